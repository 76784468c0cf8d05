/*
 * Turns a drawing's records into shapes, text and images on a canvas, and measures the area they
 * cover. Attribute records only change the current state, and an item takes that state when it is
 * emitted, so the order of records decides how things look. begin has to come first, because it
 * stores the palette and the frame corner that colours and coordinates depend on. Points collect
 * until their poly is flushed, either as a shape or as a subpath of an open path. Bounds are
 * recorded just before the canvas is called.
 */
#include "wpgconv/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wpgconv {

namespace {

// Copies the record out, because a payload need not be aligned for T. A payload that is too short
// leaves out untouched, and bytes beyond the record are ignored.
template <class T>
bool load(std::span<const uint8_t> payload, T& out) {
  if (payload.size() < sizeof(T)) return false;
  std::memcpy(&out, payload.data(), sizeof(T));
  return true;
}

constexpr double kPi = 3.14159265358979323846;

// The cell height of a font whose height is 0: 1/6 inch.
constexpr double kDefaultCellHeight = 200.0;

// The thinnest line an output draws, as it counts in the bounds: one pixel at 96 dpi.
constexpr double kThinnestLine = 1200.0 / 96.0;

// The advance of an average character, as a share of the em: that of a fixed-pitch face, which is
// wider than most proportional ones.
constexpr double kAverageAdvance = 0.6;

// Writes at most three bytes, enough for code points up to 0xFFFF, which is as far as textToUtf8
// goes. For example 0x20AC becomes E2 82 AC.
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

// Lengths alternate between on and off, starting with on. A unit of 100 asks for dashes of 600 and
// gaps of 200; for small units the minimums take over, so that the pattern does not close up. An
// empty list means an unbroken line.
std::vector<double> dashPattern(Dash dash, double unit) {
  const double u = unit;
  const double on = std::max(6 * u, kMinDash);
  const double off = std::max(2 * u, kMinGap);
  switch (dash) {
    case Dash::kSolid: return {};
    case Dash::kDash: return {on, off};
    case Dash::kDot: return {u, std::max(u, kMinGap)};
    case Dash::kDashDot: return {on, off, u, off};
    case Dash::kDashDotDot: return {on, off, u, off, u, off};
  }
  return {};
}

// Each byte becomes one visible character, so nothing is dropped from the text. Control codes turn
// into their Unicode control pictures, byte 0x09 into U+2409, and bytes from 0xA0 up are their own
// code points, 0xE9 giving U+00E9.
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

// The high four bits hold the family and the low two the pitch, where 1 is fixed: 0x31 gives
// monospace. Script and decorative families are used only with a named face; without one the pitch
// alone decides.
const char* genericFamily(uint8_t pitchAndFamily, bool namedFace) {
  const char* byPitch = (pitchAndFamily & 3) == 1 ? "monospace" : "sans-serif";
  switch (pitchAndFamily >> 4) {
    case 1: return "serif";
    case 2: return "sans-serif";
    case 3: return "monospace";
    case 4: return namedFace ? "cursive" : byPitch;
    case 5: return namedFace ? "fantasy" : byPitch;
    default: return byPitch;
  }
}

// The loop is bounded by the array, so a name that fills it without a terminator is read
// correctly. Spaces at both ends are trimmed, and a name with nothing else in it comes back empty,
// which textual fallbacks take as no named face.
std::string faceName(const VwFontRecord& font) {
  std::string name;
  for (const char c : font.faceName) {
    if (c == '\0') break;
    // Letters, digits and the few marks face names use; nothing that would need quoting.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '-' || c == '_' || c == '.';
    if (plain) name += c;
  }
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// A negative height is the em itself, so -200 gives 200. A positive one is the height of the
// character cell and is scaled down to the em, and 0 stands for the default cell.
double emSize(int16_t height) {
  if (height < 0) return -static_cast<double>(height);
  return (height > 0 ? height : kDefaultCellHeight) / kCellPerEm;
}

namespace {

// On a page whose y grows downwards, positive degrees turn clockwise: at 90 degrees a point 10 to
// the right of the centre lands 10 below it.
Point turned(Point p, const Rotation& r) {
  if (!r.active || r.degrees == 0) return p;
  const double a = r.degrees * kPi / 180.0;
  const double dx = p.x - r.centre.x, dy = p.y - r.centre.y;
  return {r.centre.x + dx * std::cos(a) - dy * std::sin(a), r.centre.y + dx * std::sin(a) + dy * std::cos(a)};
}

}  // namespace

// The first point replaces the box instead of widening it; otherwise the initial zeros would pull
// every box to the origin.
void Bounds::add(Point p, const Rotation& rotation) {
  const Point q = turned(p, rotation);
  if (empty_) {
    box_ = {q.x, q.y, q.x, q.y};
    empty_ = false;
    return;
  }
  box_.x0 = std::min(box_.x0, q.x);
  box_.y0 = std::min(box_.y0, q.y);
  box_.x1 = std::max(box_.x1, q.x);
  box_.y1 = std::max(box_.y1, q.y);
}

// After a turn any corner can be the outermost one, so all four are added. The result is the
// upright box around the turned one.
void Bounds::add(const Box& b, const Rotation& rotation) {
  add(Point{b.x0, b.y0}, rotation);
  add(Point{b.x1, b.y0}, rotation);
  add(Point{b.x0, b.y1}, rotation);
  add(Point{b.x1, b.y1}, rotation);
}

namespace {

// The extremes of one cubic Bezier segment on one axis: where its derivative, a quadratic in t,
// is 0 inside the segment.
void bezierExtremes(double p0, double c1, double c2, double p1, double t[2], int& n) {
  // These are the coefficients of the derivative divided by 3, which has the same zeros. For the
  // values 0, 4, 4, 0 they are a = 0, b = -8 and c = 4, so the extreme is at t = 0.5, where the
  // curve reaches 3.
  const double a = -p0 + 3 * c1 - 3 * c2 + p1, b = 2 * (p0 - 2 * c1 + c2), c = c1 - p0;
  n = 0;
  auto keep = [&](double v) {
    // The ends of a segment are added by the caller, so only zeros strictly between them matter.
    if (v > 0 && v < 1) t[n++] = v;
  };
  // With a close to 0 the derivative is a straight line with at most one zero, and the quadratic
  // formula would divide by almost nothing.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) keep(-c / b);
    return;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  keep((-b + root) / (2 * a));
  keep((-b - root) / (2 * a));
}

Point bezierAt(const Point& p0, const Point& c1, const Point& c2, const Point& p1, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y};
}

// The angle (degrees) lies on the arc from `start` over `sweep`, counter-clockwise.
bool onArc(double degrees, double start, double sweep) {
  // Measured from the start of the arc and brought into 0 to 360, so arcs across 0 work: 10
  // degrees on an arc from 350 over 30 is 20 into it and counts.
  double d = std::fmod(degrees - start, 360.0);
  if (d < 0) d += 360.0;
  return d <= sweep;
}

}  // namespace

// Computes the upright box of the shape after its rotation, and widens it for the stroke if that
// is visible. A shape without points gives empty bounds.
Bounds shapeBounds(const Shape& s) {
  Bounds path;
  const Rotation& r = s.rotation;
  switch (s.kind) {
    case ShapeKind::kLine:
    case ShapeKind::kPolyline:
    case ShapeKind::kPolygon:
      for (const Point& p : s.points) path.add(p, r);
      break;
    case ShapeKind::kBezier: {
      // Turned first: a turned curve is the curve of its turned points, and its extremes on the
      // page's axes are what counts.
      std::vector<Point> p;
      p.reserve(s.points.size());
      for (const Point& q : s.points) p.push_back(turned(q, r));
      if (p.empty()) break;
      path.add(p[0]);
      std::size_t i = 1;
      // Each segment takes three further points, two controls and an end, and begins where the
      // previous one stopped. An end is added directly, while controls count only through the
      // extremes of the curve.
      for (; i + 3 <= p.size(); i += 3) {
        path.add(p[i + 2]);
        // Room for two extremes on each axis; those for y are stored behind the nx found for x.
        double t[4];
        int nx = 0, ny = 0;
        bezierExtremes(p[i - 1].x, p[i].x, p[i + 1].x, p[i + 2].x, t, nx);
        bezierExtremes(p[i - 1].y, p[i].y, p[i + 1].y, p[i + 2].y, t + nx, ny);
        for (int k = 0; k < nx + ny; ++k) path.add(bezierAt(p[i - 1], p[i], p[i + 1], p[i + 2], t[k]));
      }
      // Points left over that do not make up a whole segment are added as they are.
      for (; i < p.size(); ++i) path.add(p[i]);
      break;
    }
    case ShapeKind::kRectangle:
      path.add(Box{s.x0, s.y0, s.x1, s.y1}, r);
      break;
    case ShapeKind::kEllipse:
    case ShapeKind::kArc:
    case ShapeKind::kPie:
    case ShapeKind::kChord: {
      const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
      const double rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
      const bool whole = s.kind == ShapeKind::kEllipse;
      const double start = whole ? 0 : s.startDegrees, sweep = whole ? 360 : s.sweepDegrees;
      // A point at angle a (counter-clockwise on the page, whose y grows downwards) turned by
      // the rotation: its x is extreme where tan a = ry sin t / (rx cos t), its y where
      // tan a = -ry cos t / (rx sin t), t the rotation's angle.
      const double turn = r.active ? r.degrees * kPi / 180.0 : 0.0;
      const double ax = std::atan2(ry * std::sin(turn), rx * std::cos(turn)) * 180.0 / kPi;
      const double ay = std::atan2(-ry * std::cos(turn), rx * std::sin(turn)) * 180.0 / kPi;
      auto at = [&](double degrees) {
        const double a = degrees * kPi / 180.0;
        path.add(Point{cx + rx * std::cos(a), cy - ry * std::sin(a)}, r);
      };
      at(start);
      at(start + sweep);
      // Each axis has two extremes half a turn apart. Those beyond the ends of an arc are not
      // drawn and must not widen the box, so they are tested first; for a whole ellipse all four
      // pass.
      for (const double a : {ax, ax + 180.0, ay, ay + 180.0}) {
        if (onArc(a, start, sweep)) at(a);
      }
      // The two straight edges of a pie meet at the centre, which can lie outside the box of its
      // arc.
      if (s.kind == ShapeKind::kPie) path.add(Point{cx, cy}, r);
      break;
    }
  }
  if (path.empty() || !s.stroke.visible) return path;
  // Half the line falls on each side of the outline. A pen of width 0 still counts as 12.5 units,
  // so it adds 6.25 on each side.
  const double half = std::max(s.stroke.width, kThinnestLine) / 2;
  const Box& b = path.box();
  Bounds stroked;
  stroked.add(Box{b.x0 - half, b.y0 - half, b.x1 + half, b.y1 + half});
  return stroked;
}

// An estimate from the number of characters, as no font is measured: 10 characters at size 100
// count as 600 wide, starting at -300 when centred. The box is built around the text's origin,
// turned by the run's own angle, moved into place, and only then turned by the page rotation.
Bounds textBounds(const TextRun& run, std::size_t characters) {
  const double cell = run.size * kCellPerEm;
  const double width = static_cast<double>(characters) * kAverageAdvance * run.size;
  double left = 0;
  if (run.anchor == Anchor::kMiddle) left = -width / 2;
  if (run.anchor == Anchor::kEnd) left = -width;
  const double top = run.baselineShift - kAscent * cell, bottom = run.baselineShift + kDescent * cell;
  const Rotation own{true, run.degrees, {0, 0}};
  Bounds b;
  for (const Point corner :
       {Point{left, top}, Point{left + width, top}, Point{left, bottom}, Point{left + width, bottom}}) {
    const Point p = turned(corner, own);
    b.add(Point{run.origin.x + p.x, run.origin.y + p.y}, run.rotation);
  }
  return b;
}

// A top byte of 1 makes the low 16 bits an index, so 0x01000002 is palette entry 2, and an index
// past the end gives black. Any other value holds red in its lowest byte, then green and blue:
// 0x000000FF is red.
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
  // The height is top minus bottom because y grows upwards in the file.
  frame_ = {0, 0, static_cast<double>(h.frameRight) - h.frameLeft, static_cast<double>(h.frameTop) - h.frameBottom};
  Frame frame;
  frame.width = frame_.width();
  frame.height = frame_.height();
  // The view becomes the canvas: its corner goes into origin_, which toCanvas subtracts from each
  // point, and its size replaces that of the frame.
  if (view_) {
    origin_ = {view_->x0, view_->y0};
    frame.width = view_->width();
    frame.height = view_->height();
  }
  frame.background = background_;
  canvas_.begin(frame);
}

// Moves the frame's top left corner to 0, 0 and turns y downwards. With the frame's left at 100,
// its top at 900 and no view, the point 150, 800 becomes 50, 100.
Point DrawingInterpreter::toCanvas(int16_t x, int16_t y) const {
  return {x - frameLeft_ - origin_.x, frameTop_ - y - origin_.y};
}

// Adds the view's corner back, so the recorded bounds are relative to the frame with or without a
// view. That is what lets a box measured in one reading serve as the view of the next.
void DrawingInterpreter::placed(const Bounds& b) {
  if (b.empty()) return;
  const Box& c = b.box();
  const Box inFrame{c.x0 + origin_.x, c.y0 + origin_.y, c.x1 + origin_.x, c.y1 + origin_.y};
  drawn_.add(inFrame);
  if (inFrame.meets(frame_)) meetsFrame_ = true;
}

Stroke DrawingInterpreter::stroke() const {
  Stroke s;
  s.color = resolveColor(pen_.color, palette_);
  s.width = pen_.width;
  // Draw mode 2 paints the gaps of dashed lines, and fill below treats the same mode as opaque.
  s.opaqueGaps = drawMode_ == 2;
  switch (pen_.style) {
    case 1: s.dash = Dash::kDash; break;
    case 2: s.dash = Dash::kDot; break;
    case 3: s.dash = Dash::kDashDot; break;
    case 4: s.dash = Dash::kDashDotDot; break;
    case 5: s.visible = false; break;
    default: break;
  }
  // Details told separately from the pen record are added to it; colour, width and visibility
  // still come from the pen.
  if (toldAny_) {
    s.told = true;
    s.cap = told_.capStart;
    s.join = told_.join;
    for (uint32_t i = 0; i < told_.dashCount; ++i) s.dashes.push_back(told_.dashes[i]);
  }
  return s;
}

// Builds the fill from the current brush. A gradient only takes the place of a solid fill, so
// hollow and hatched brushes ignore it.
Fill DrawingInterpreter::fill() const {
  Fill f;
  f.color = resolveColor(brush_.color, palette_);
  f.opaque = drawMode_ == 2;
  switch (brush_.style) {
    case 1: f.kind = FillKind::kNone; break;
    case 2:
      f.kind = FillKind::kHatch;
      // A hatch number beyond the known ones falls back to horizontal lines, so the cast cannot
      // leave the range of the enumeration.
      f.hatch = brush_.hatch <= 5 ? static_cast<Hatch>(brush_.hatch) : Hatch::kHorizontal;
      break;
    default: f.kind = FillKind::kSolid; break;
  }
  if (f.kind == FillKind::kSolid && gradient_.type != 0 && gradient_.colorCount > 0) {
    f.gradient = gradient_.type;
    // The angle is fixed point with 16 fraction bits, so 2949120 means 45 degrees. The centre runs
    // from 0 to 65535 across the shape, and its y is flipped to match the canvas.
    f.angle = gradient_.angle / 65536.0;
    f.centerX = gradient_.centerX / 65535.0;
    f.centerY = 1 - gradient_.centerY / 65535.0;
    for (uint32_t i = 0; i < gradient_.colorCount; ++i) {
      f.stops.push_back({gradient_.colors[i][0], gradient_.colors[i][1], gradient_.colors[i][2]});
    }
  }
  return f;
}

// The corners may come in either order and y changes direction, so they are sorted here; the
// bounds and radii computed later count on x0 <= x1 and y0 <= y1.
void DrawingInterpreter::box(Shape& s, const VwBox& b) const {
  const Point a = toCanvas(b.x1, b.y1);
  const Point c = toCanvas(b.x2, b.y2);
  s.x0 = std::min(a.x, c.x);
  s.x1 = std::max(a.x, c.x);
  s.y0 = std::min(a.y, c.y);
  s.y1 = std::max(a.y, c.y);
}

// Gives the shape the pen, brush and rotation in force now, records its bounds and draws it.
// Shapes come here with their geometry already in canvas coordinates.
void DrawingInterpreter::emit(Shape s) {
  s.stroke = stroke();
  // Must be asked before the kind, since a path with subpaths is marked as a Bezier and would
  // otherwise lose its fill.
  if (!s.subpaths.empty()) {
    s.fill = fill();
  } else if (s.kind == ShapeKind::kLine || s.kind == ShapeKind::kPolyline || s.kind == ShapeKind::kBezier ||
      s.kind == ShapeKind::kArc) {
    s.fill.kind = FillKind::kNone;
  } else {
    s.fill = fill();
  }
  s.rotation = rotation_;
  placed(shapeBounds(s));
  canvas_.shape(s);
}

// Expands the rows to three bytes per pixel, top row first and without padding. Indexes outside
// the palette get the default colour.
std::vector<uint8_t> bitmapPixels(const wpghost::PlacedBitmap& bitmap) {
  const uint32_t width = bitmap.header.width;
  const uint32_t bits = bitmap.header.bitsPerPixel;
  const std::size_t rowBytes = bitmap.rowBytes();
  // Starts out zeroed, so rows that never arrived stay black when rowCount is less than the
  // header's height.
  std::vector<uint8_t> rgb(std::size_t{width} * bitmap.header.height * 3, 0);
  auto put = [&](std::size_t at, const Rgb& c) {
    rgb[at] = c.r;
    rgb[at + 1] = c.g;
    rgb[at + 2] = c.b;
  };
  auto entry = [&](uint32_t index) { return index < bitmap.palette.size() ? bitmap.palette[index] : Rgb{}; };
  for (uint32_t y = 0; y < bitmap.rowCount && y < bitmap.header.height; ++y) {
    const uint8_t* row = bitmap.rows.data() + std::size_t{y} * rowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      const std::size_t at = (std::size_t{y} * width + x) * 3;
      switch (bits) {
        // The leftmost pixel is in the highest bit, and likewise in the upper half of the byte for
        // 4 bits: pixel 0 takes a shift of 7 and pixel 9 reads bit 6 of the second byte.
        case 1: put(at, entry((row[x / 8] >> (7 - x % 8)) & 1u)); break;
        case 4: put(at, entry(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu)); break;
        case 8: put(at, entry(row[x])); break;
        case 24: put(at, {row[3 * x], row[3 * x + 1], row[3 * x + 2]}); break;
        // Any other depth still fills its area, in middle grey.
        default: put(at, {128, 128, 128}); break;
      }
    }
  }
  return rgb;
}

void DrawingInterpreter::placedBitmap(const wpghost::PlacedBitmap& bitmap, bool refused) {
  const VwBox& b = bitmap.box;
  const Point a = toCanvas(b.x1, b.y1);
  const Point c = toCanvas(b.x2, b.y2);
  Image image;
  image.x0 = std::min(a.x, c.x);
  image.x1 = std::max(a.x, c.x);
  image.y0 = std::min(a.y, c.y);
  image.y1 = std::max(a.y, c.y);
  Bounds bounds;
  bounds.add(Box{image.x0, image.y0, image.x1, image.y1});
  // Recorded before the check below, so a refused or empty bitmap still counts towards what the
  // drawing covers although no image is drawn.
  placed(bounds);
  if (refused || bitmap.header.width == 0 || bitmap.header.height == 0) return;
  image.width = bitmap.header.width;
  image.height = bitmap.header.height;
  image.rgb = bitmapPixels(bitmap);
  canvas_.image(image);
}

// Replaces one piece of the current state and draws nothing. A record that is too short leaves the
// earlier value in force.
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
        // Angles come in tenths of a degree with the opposite direction to turned, hence the sign:
        // 900 becomes -90. The rotation then applies to all that is emitted until the end record
        // clears it.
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

// Ends the open poly, if there is one, and either draws it or adds it to the open path. Calling it
// again does nothing, because inPoly_ is cleared first.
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
  // A vector that was moved from has no guaranteed contents, so it is emptied before the next poly
  // uses it.
  polyPoints_.clear();
  if (path_ && !s.points.empty()) {
    Shape::SubPath sub;
    // Subpaths refer to the shared point list by position, so the start is taken before the new
    // points are appended.
    sub.first = path_->points.size();
    sub.count = s.points.size();
    sub.curved = s.kind == ShapeKind::kBezier;
    // A polygon is closed by its kind, a curve only if it returns to its first point. Comparing
    // exactly works because equal file coordinates give equal canvas coordinates.
    sub.closed = s.kind == ShapeKind::kPolygon || (sub.curved && s.points.front().x == s.points.back().x &&
                                                   s.points.front().y == s.points.back().y);
    path_->points.insert(path_->points.end(), s.points.begin(), s.points.end());
    path_->subpaths.push_back(sub);
    return;
  }
  if (!s.points.empty()) emit(std::move(s));
}

// From here until pathEnd, finished polys are collected into this one shape and not drawn singly,
// which lets the fill rule work across all of them.
void DrawingInterpreter::pathBegin(const VwExtPath& p) {
  path_.emplace();
  path_->kind = ShapeKind::kBezier;
  path_->nonzero = p.fillRule == VW_EXT_FILL_NONZERO;
}

void DrawingInterpreter::pathEnd() {
  if (!path_) return;
  Shape s = std::move(*path_);
  // Closed before emitting, so that later polys are drawn on their own again. A path that received
  // no points draws nothing.
  path_.reset();
  // The pen and brush the filter sent before the path stroke and fill it (a hollow brush for a
  // shape that is not filled).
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
  // Brings the sweep into the range above 0 up to 360. From 350 to 10 degrees the difference is
  // -340, which becomes 20.
  if (sweep <= 0) sweep += 360.0;  // equal angles draw the whole ellipse
  double startNorm = std::fmod(start, 360.0);
  if (startNorm < 0) startNorm += 360.0;
  s.startDegrees = startNorm;
  s.sweepDegrees = sweep;
  emit(std::move(s));
}

void DrawingInterpreter::text(std::span<const uint8_t> payload) {
  VwTextRecord head;
  // Only the fixed part ahead of the characters is required and copied; the characters are taken
  // from the payload, whatever their number.
  if (payload.size() < offsetof(VwTextRecord, chars)) return;
  std::memcpy(&head, payload.data(), offsetof(VwTextRecord, chars));
  const auto chars = payload.subspan(offsetof(VwTextRecord, chars));
  TextRun run;
  run.origin = toCanvas(head.x, head.y);
  run.size = emSize(font_.height);
  const double cell = run.size * kCellPerEm;
  // Bits 2 and 4 hold the horizontal alignment: both set centre the text, 2 alone ends it at the
  // origin, and anything else starts it there.
  switch (head.align & 6) {
    case 6: run.anchor = Anchor::kMiddle; break;
    case 2: run.anchor = Anchor::kEnd; break;
    default: run.anchor = Anchor::kStart; break;
  }
  // Bits 8 and 16 hold the vertical alignment. Both together put the baseline on the origin, 8
  // alone puts the bottom of the cell there by raising the baseline, and otherwise the top of the
  // cell is there and the baseline lies an ascent below.
  if ((head.align & 24) == 24) {
    run.baselineShift = 0;
  } else if ((head.align & 8) != 0) {
    run.baselineShift = -kDescent * cell;
  } else {
    run.baselineShift = kAscent * cell;
  }
  run.degrees = -font_.escapement / 10.0;
  run.weight = font_.weight != 0 ? font_.weight : 400;
  run.italic = font_.italic != 0;
  run.underline = font_.underline != 0;
  run.strikeOut = font_.strikeOut != 0;
  run.face = faceName(font_);
  run.family = genericFamily(font_.pitchAndFamily, !run.face.empty());
  run.color = resolveColor(textColor_, palette_);
  run.text = textToUtf8(chars);
  run.rotation = rotation_;
  if (run.text.empty()) return;
  // Counts the original bytes, one for each character, since the UTF-8 text can be longer.
  placed(textBounds(run, chars.size()));
  canvas_.text(run);
}

void DrawingInterpreter::item(int32_t code, std::span<const uint8_t> payload) {
  // An item of another kind ends a poly that had no end record, which keeps the drawing order: the
  // poly is drawn before the item that follows it.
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
      // Points may be spread over several records and are appended in order. An incomplete point
      // at the end of a payload is ignored.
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
  // A poly still open when the picture ends is drawn now, before the canvas is closed.
  flushPoly();
  canvas_.end();
}

}  // namespace wpgconv
