#include "wpgconv/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wpgconv {

namespace {

template <class T>
bool load(std::span<const uint8_t> payload, T& out) {
  if (payload.size() < sizeof(T)) return false;
  std::memcpy(&out, payload.data(), sizeof(T));
  return true;
}

// Where a text's baseline lies from its reference point, as a share of the font size.
constexpr double kAscent = 0.8;
constexpr double kDescent = 0.2;
// The size of a font whose height is 0: 1/6 inch.
constexpr double kDefaultFontSize = 200.0;

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes 0x80 to 0x9F of the Windows Latin-1 code page; 0xFFFD where it has no character.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

std::vector<double> dashPattern(Dash dash, double unit) {
  const double u = unit;
  switch (dash) {
    case Dash::kSolid: return {};
    case Dash::kDash: return {6 * u, 2 * u};
    case Dash::kDot: return {u, u};
    case Dash::kDashDot: return {6 * u, 2 * u, u, 2 * u};
    case Dash::kDashDotDot: return {6 * u, 2 * u, u, 2 * u, u, 2 * u};
  }
  return {};
}

std::string textToUtf8(std::span<const uint8_t> chars) {
  std::string out;
  out.reserve(chars.size());
  for (const uint8_t c : chars) {
    if (c < 0x20) {
      appendUtf8(out, 0x2400u + c);
    } else if (c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c == 0x7F) {
      appendUtf8(out, 0x2421u);
    } else if (c < 0xA0) {
      appendUtf8(out, kCp1252High[c - 0x80]);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

const char* genericFamily(uint8_t pitchAndFamily) {
  switch (pitchAndFamily >> 4) {
    case 1: return "serif";
    case 2: return "sans-serif";
    case 3: return "monospace";
    case 4: return "cursive";
    case 5: return "fantasy";
    default: return (pitchAndFamily & 3) == 1 ? "monospace" : "sans-serif";
  }
}

Rgb resolveColor(uint32_t value, const std::vector<Rgb>& palette) {
  if ((value >> 24) == 1) {
    const uint32_t index = value & 0xFFFF;
    return index < palette.size() ? palette[index] : Rgb{0, 0, 0};
  }
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
          static_cast<uint8_t>((value >> 16) & 0xFF)};
}

void DrawingInterpreter::begin(const wpghost::Picture& picture) {
  palette_ = picture.palette;
  const VwVectorHeader& h = picture.vector;
  frameLeft_ = h.frameLeft;
  frameTop_ = h.frameTop;
  background_ = resolveColor(h.background, palette_);
  Frame frame;
  frame.width = static_cast<double>(h.frameRight) - h.frameLeft;
  frame.height = static_cast<double>(h.frameTop) - h.frameBottom;
  frame.background = background_;
  canvas_.begin(frame);
}

Point DrawingInterpreter::toCanvas(int16_t x, int16_t y) const { return {x - frameLeft_, frameTop_ - y}; }

Stroke DrawingInterpreter::stroke() const {
  Stroke s;
  s.color = resolveColor(pen_.color, palette_);
  s.width = pen_.width;
  s.opaqueGaps = drawMode_ == 2;
  switch (pen_.style) {
    case 1: s.dash = Dash::kDash; break;
    case 2: s.dash = Dash::kDot; break;
    case 3: s.dash = Dash::kDashDot; break;
    case 4: s.dash = Dash::kDashDotDot; break;
    case 5: s.visible = false; break;
    default: break;
  }
  return s;
}

Fill DrawingInterpreter::fill() const {
  Fill f;
  f.color = resolveColor(brush_.color, palette_);
  f.opaque = drawMode_ == 2;
  switch (brush_.style) {
    case 1: f.kind = FillKind::kNone; break;
    case 2:
      f.kind = FillKind::kHatch;
      f.hatch = brush_.hatch <= 5 ? static_cast<Hatch>(brush_.hatch) : Hatch::kHorizontal;
      break;
    default: f.kind = FillKind::kSolid; break;
  }
  return f;
}

void DrawingInterpreter::box(Shape& s, const VwBox& b) const {
  const Point a = toCanvas(b.x1, b.y1);
  const Point c = toCanvas(b.x2, b.y2);
  s.x0 = std::min(a.x, c.x);
  s.x1 = std::max(a.x, c.x);
  s.y0 = std::min(a.y, c.y);
  s.y1 = std::max(a.y, c.y);
}

void DrawingInterpreter::emit(Shape s) {
  s.stroke = stroke();
  if (s.kind == ShapeKind::kLine || s.kind == ShapeKind::kPolyline || s.kind == ShapeKind::kBezier ||
      s.kind == ShapeKind::kArc) {
    s.fill.kind = FillKind::kNone;
  } else {
    s.fill = fill();
  }
  s.rotation = rotation_;
  canvas_.shape(s);
}

void DrawingInterpreter::attribute(int32_t code, std::span<const uint8_t> payload) {
  switch (code) {
    case VW_ATTR_PEN: load(payload, pen_); break;
    case VW_ATTR_BRUSH: load(payload, brush_); break;
    case VW_ATTR_FONT: load(payload, font_); break;
    case VW_ATTR_TEXT_COLOR: load(payload, textColor_); break;
    case VW_ATTR_DRAW_MODE: load(payload, drawMode_); break;
    case VW_ATTR_TRANSFORM: {
      VwTransformRecord t;
      if (!load(payload, t)) break;
      if (t.kind == VW_TRANSFORM_ROTATE) {
        rotation_.active = true;
        rotation_.degrees = -t.angle / 10.0;
        rotation_.centre = toCanvas(t.centreX, t.centreY);
      } else if (t.kind == VW_TRANSFORM_END) {
        rotation_ = Rotation{};
      }
      break;
    }
    default: break;
  }
}

void DrawingInterpreter::flushPoly() {
  if (!inPoly_) return;
  inPoly_ = false;
  Shape s;
  switch (polyKind_) {
    case VW_POLY_POLYGON: s.kind = ShapeKind::kPolygon; break;
    case VW_POLY_CURVED: s.kind = ShapeKind::kBezier; break;
    default: s.kind = ShapeKind::kPolyline; break;
  }
  s.points = std::move(polyPoints_);
  polyPoints_.clear();
  if (!s.points.empty()) emit(std::move(s));
}

void DrawingInterpreter::arc(ShapeKind kind, std::span<const uint8_t> payload) {
  VwArc a;
  if (!load(payload, a)) return;
  Shape s;
  s.kind = kind;
  box(s, a.box);
  const double start = a.startAngle / 10.0;
  double sweep = std::fmod(a.endAngle / 10.0 - start, 360.0);
  if (sweep <= 0) sweep += 360.0;  // equal angles draw the whole ellipse
  double startNorm = std::fmod(start, 360.0);
  if (startNorm < 0) startNorm += 360.0;
  s.startDegrees = startNorm;
  s.sweepDegrees = sweep;
  emit(std::move(s));
}

void DrawingInterpreter::text(std::span<const uint8_t> payload) {
  VwTextRecord head;
  if (payload.size() < offsetof(VwTextRecord, chars)) return;
  std::memcpy(&head, payload.data(), offsetof(VwTextRecord, chars));
  const auto chars = payload.subspan(offsetof(VwTextRecord, chars));
  TextRun run;
  run.origin = toCanvas(head.x, head.y);
  run.size = font_.height != 0 ? std::abs(static_cast<double>(font_.height)) : kDefaultFontSize;
  switch (head.align & 6) {
    case 6: run.anchor = Anchor::kMiddle; break;
    case 2: run.anchor = Anchor::kEnd; break;
    default: run.anchor = Anchor::kStart; break;
  }
  if ((head.align & 24) == 24) {
    run.baselineShift = 0;
  } else if ((head.align & 8) != 0) {
    run.baselineShift = -kDescent * run.size;
  } else {
    run.baselineShift = kAscent * run.size;
  }
  run.degrees = -font_.escapement / 10.0;
  run.weight = font_.weight != 0 ? font_.weight : 400;
  run.italic = font_.italic != 0;
  run.underline = font_.underline != 0;
  run.strikeOut = font_.strikeOut != 0;
  run.family = genericFamily(font_.pitchAndFamily);
  run.color = resolveColor(textColor_, palette_);
  run.text = textToUtf8(chars);
  run.rotation = rotation_;
  if (!run.text.empty()) canvas_.text(run);
}

void DrawingInterpreter::item(int32_t code, std::span<const uint8_t> payload) {
  if (code != VW_ITEM_POINTS && code != VW_ITEM_POLY_END) flushPoly();
  switch (code) {
    case VW_ITEM_LINE: {
      VwBox b;
      if (!load(payload, b)) break;
      Shape s;
      s.kind = ShapeKind::kLine;
      s.points = {toCanvas(b.x1, b.y1), toCanvas(b.x2, b.y2)};
      emit(std::move(s));
      break;
    }
    case VW_ITEM_POLY_BEGIN: {
      VwPolyHeader h;
      if (!load(payload, h)) break;
      inPoly_ = true;
      polyKind_ = h.kind;
      polyPoints_.clear();
      break;
    }
    case VW_ITEM_POINTS:
      if (!inPoly_) break;
      for (std::size_t i = 0; i + sizeof(VwPoint) <= payload.size(); i += sizeof(VwPoint)) {
        VwPoint p;
        std::memcpy(&p, payload.data() + i, sizeof p);
        polyPoints_.push_back(toCanvas(p.x, p.y));
      }
      break;
    case VW_ITEM_POLY_END: flushPoly(); break;
    case VW_ITEM_RECTANGLE:
    case VW_ITEM_ELLIPSE: {
      VwBox b;
      if (!load(payload, b)) break;
      Shape s;
      s.kind = code == VW_ITEM_RECTANGLE ? ShapeKind::kRectangle : ShapeKind::kEllipse;
      box(s, b);
      emit(std::move(s));
      break;
    }
    case VW_ITEM_ARC: arc(ShapeKind::kArc, payload); break;
    case VW_ITEM_ARC_FLAG1: arc(ShapeKind::kPie, payload); break;
    case VW_ITEM_ARC_FLAG2: arc(ShapeKind::kChord, payload); break;
    case VW_ITEM_TEXT: text(payload); break;
    default: break;
  }
}

void DrawingInterpreter::end() {
  flushPoly();
  canvas_.end();
}

}  // namespace wpgconv
