#include "wpg2/embedded_v1.h"

#include <array>
#include <cmath>
#include <cstring>

#include "vector/record_case.h"
#include "wpg/palette.h"
#include "wpg/record.h"

namespace wpg::version2 {

namespace {

constexpr uint16_t kPenNone = 5;
constexpr uint16_t kBrushHollow = 1;
constexpr uint32_t kStartBody = 6;  // two bytes, then the width and the height
constexpr uint32_t kChords = 8;     // a cubic segment of a filled curve, flattened
constexpr double kFrameUnits = 1200;
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kBatch = 128;
constexpr uint32_t kMaxPathPoints = 64;  // four quarter turns and a pie's two sides, in either form
// What the scan-line buffer holds while a picture is read: its palette, then its attributes.
constexpr uint32_t kHeldBytes = sizeof(wpg::Palette) + sizeof(EmbeddedState);

struct Point {
  double x, y;
};

template <class T>
T load(const void* payload, int32_t size) {
  T v{};
  std::memcpy(&v, payload, size > 0 && static_cast<uint32_t>(size) < sizeof v ? static_cast<uint32_t>(size) : sizeof v);
  return v;
}

// Receives the calls of the version-1 record cases and sends them on placed: the points through
// the placement to the frame, each item through the drawing's gate, with the picture's pen and
// brush (or its font and text colour) before it when the host holds others. A placement that
// keeps a shape's form keeps its call; an ellipse or arc that it turns, skews, mirrors or scales
// unevenly goes as curves, a rectangle that it turns or skews as a polygon.
class Placer {
 public:
  Placer(Session& s, EmbeddedState& e, VectorState& v, const EmbeddedTarget& t, TextItems& items, const Matrix& m,
         int64_t end)
      : r_(s.reader), so_(s.so), e_(e), v_(v), t_(t), items_(items), m_(m), end_(end) {
    const DrawingState& d = t.drawing;
    sx_ = kFrameUnits / d.unitsX;
    sy_ = kFrameUnits / d.unitsY;
    upright_ = m.m12 == 0 && m.m21 == 0 && m.m13 == 0 && m.m23 == 0;
    const double ax = m.m11 * sx_, ay = m.m22 * sy_;
    similar_ = upright_ && ax > 0 && ay > 0 && std::fabs(ax - ay) <= 1e-9 * std::fmax(ax, ay);
  }

  void attribute(int32_t code, int32_t size, const void* payload);
  void item(int32_t code, int32_t size, const void* payload);
  // An item's data ran past the image's end: it was not drawn, and the picture ends.
  bool overran() const { return overran_; }

 private:
  VwPoint place(double x, double y) const { return items_.frame(m_, x, y); }
  VwPoint place(Point p) const { return place(p.x, p.y); }
  // A direction in the picture's units to the frame, as the placement's linear part takes it.
  Point direction(double x, double y) const {
    return {(x * m_.m11 + y * m_.m21) * sx_, (x * m_.m12 + y * m_.m22) * sy_};
  }
  bool open(bool within);
  bool sending() const { return gate_ == TextItems::Gate::kSend; }
  void penAndBrush(const VwPenRecord& pen, const VwBrushRecord& brush);
  void plainStroke();
  void plainFill();
  void put(VwPoint p);
  void flush();
  void polyBegin(const void* payload, int32_t size);
  void box(int32_t code, VwBox b);
  void ellipse(int32_t code, const VwArc& a);
  void curves(int32_t code, const VwArc& a);
  void path(uint16_t kind, const VwPenRecord& pen, const VwBrushRecord& brush, const VwPoint* points, uint32_t n);
  void text(int32_t size, const void* payload);

  Reader& r_;
  const SoCalls& so_;
  EmbeddedState& e_;
  VectorState& v_;
  const EmbeddedTarget& t_;
  TextItems& items_;
  const Matrix& m_;
  const int64_t end_;
  double sx_ = 1, sy_ = 1;   // page units to frame units
  bool upright_ = false;     // the placement neither turns, skews nor tapers
  bool similar_ = false;     // and scales both axes alike, without mirroring
  TextItems::Gate gate_ = TextItems::Gate::kDrop;
  bool overran_ = false;
  bool inPoly_ = false;
  bool rotating_ = false;
  VwTransformRecord rotation_{};
  VwPoint batch_[kBatch] = {};
  uint32_t filled_ = 0;
};

// Routines of the table the record cases send through; the first user word is the placer.
int32_t WPGFILTER_CALLBACK placedItem(int32_t code, int32_t size, const void* payload, VwUserWord user, VwUserWord) {
  reinterpret_cast<Placer*>(user)->item(code, size, payload);
  return 0;
}
int32_t WPGFILTER_CALLBACK placedAttribute(int32_t code, int32_t size, const void* payload, VwUserWord user,
                                           VwUserWord) {
  reinterpret_cast<Placer*>(user)->attribute(code, size, payload);
  return 0;
}

const VwSoRoutine* placerRoutines() {
  static const std::array<VwSoRoutine, VW_SO_ID_MAX> table = [] {
    std::array<VwSoRoutine, VW_SO_ID_MAX> t{};
    t[VW_SO_DRAW_ITEM - 1] = reinterpret_cast<VwSoRoutine>(&placedItem);
    t[VW_SO_DRAW_ATTR - 1] = reinterpret_cast<VwSoRoutine>(&placedAttribute);
    return t;
  }();
  return table.data();
}

void Placer::attribute(int32_t code, int32_t size, const void* payload) {
  switch (code) {
    case VW_ATTR_TEXT_COLOR:
      e_.textColor = load<uint32_t>(payload, size);
      e_.colorSet = 1;
      break;
    case VW_ATTR_FONT: e_.fontSet = 1; break;
    case VW_ATTR_TRANSFORM:
      rotation_ = load<VwTransformRecord>(payload, size);
      rotating_ = rotation_.kind == VW_TRANSFORM_ROTATE;
      break;
    default:
      // The pen and brush are the cases' own state, sent before the items that use them; the
      // drawing is transparent throughout.
      break;
  }
}

void Placer::item(int32_t code, int32_t size, const void* payload) {
  switch (code) {
    case VW_ITEM_POLY_BEGIN: polyBegin(payload, size); break;
    case VW_ITEM_POINTS:
      if (!inPoly_) break;
      for (int32_t i = 0; i + 4 <= size; i += 4) {
        const VwPoint p = load<VwPoint>(static_cast<const uint8_t*>(payload) + i, 4);
        put(place(p.x, p.y));
      }
      break;
    case VW_ITEM_POLY_END:
      if (!inPoly_) break;
      flush();
      if (sending()) so_.drawItem(VW_ITEM_POLY_END, 0, nullptr);
      inPoly_ = false;
      items_.endItem();
      break;
    case VW_ITEM_LINE:
    case VW_ITEM_RECTANGLE: box(code, load<VwBox>(payload, size)); break;
    case VW_ITEM_ELLIPSE: {
      VwArc a{};
      a.box = load<VwBox>(payload, size);
      a.endAngle = 3600;
      ellipse(code, a);
      break;
    }
    case VW_ITEM_ARC:
    case VW_ITEM_ARC_FLAG1:
    case VW_ITEM_ARC_FLAG2: ellipse(code, load<VwArc>(payload, size)); break;
    case VW_ITEM_TEXT: text(size, payload); break;
    default: break;
  }
}

// Whether the item is made: not when its data runs past the image's end (the picture ends), nor
// when the gate drops it.
bool Placer::open(bool within) {
  if (!within) {
    overran_ = true;
    return false;
  }
  gate_ = items_.beginItem();
  return gate_ != TextItems::Gate::kDrop;
}

// The pen and brush as the host should hold them; a host that asked for strokes or gradients is
// told the plain ones first, since the picture has neither caps, joins, dashes nor gradients.
void Placer::penAndBrush(const VwPenRecord& pen, const VwBrushRecord& brush) {
  DrawingState& d = t_.drawing;
  if (t_.strokes && pen.style != kPenNone) plainStroke();
  if (d.penSent == 0 || std::memcmp(&d.pen, &pen, sizeof pen) != 0) {
    d.pen = pen;
    d.penSent = 1;
    if (sending()) so_.drawAttr(VW_ATTR_PEN, sizeof pen, &pen);
  }
  if (t_.gradients && brush.style != kBrushHollow) plainFill();
  if (d.brushSent == 0 || std::memcmp(&d.brush, &brush, sizeof brush) != 0) {
    d.brush = brush;
    d.brushSent = 1;
    if (sending()) so_.drawAttr(VW_ATTR_BRUSH, sizeof brush, &brush);
  }
}

void Placer::plainStroke() {
  DrawingState& d = t_.drawing;
  const Stroke& s = d.strokeSent;
  if (d.strokeSentValid != 0 && s.capStart == 0 && s.capEnd == 0 && s.join == 0 && s.dashes.count == 0) return;
  d.strokeSent = Stroke{};
  d.strokeSentValid = 1;
  if (!sending()) return;
  VwExtStroke out{};
  out.size = sizeof out;
  so_.extension(VW_EXT_STROKE, sizeof out, &out);
}

// The host is told the plain brush; the drawing's own gradient, if it has one, is told again
// before its next filled item.
void Placer::plainFill() {
  DrawingState& d = t_.drawing;
  if (d.gradientToldType == 0) return;
  d.gradientToldType = 0;
  d.gradientToldAt = d.attr.gradient == 0 ? d.gradientChanges : d.gradientChanges - 1;
  if (!sending()) return;
  VwExtGradient g{};
  g.size = sizeof g;
  so_.extension(VW_EXT_GRADIENT, sizeof g, &g);
}

void Placer::put(VwPoint p) {
  batch_[filled_++] = p;
  if (filled_ == kBatch) flush();
}

void Placer::flush() {
  if (filled_ > 0 && sending()) so_.drawItem(VW_ITEM_POINTS, static_cast<uint16_t>(filled_ * sizeof(VwPoint)), batch_);
  filled_ = 0;
}

// A point list: the same kind and count, its points placed. Its points must lie in the image.
void Placer::polyBegin(const void* payload, int32_t size) {
  const VwPolyHeader h = load<VwPolyHeader>(payload, size);
  const int64_t bytes = h.count > 0 ? int64_t{4} * h.count : 0;
  inPoly_ = open(r_.position() + bytes <= end_);
  if (!inPoly_) return;
  penAndBrush(v_.pen, v_.brush);
  filled_ = 0;
  if (sending()) so_.drawItem(VW_ITEM_POLY_BEGIN, sizeof h, &h);
}

// A line keeps its form under any placement; a rectangle under an upright one.
void Placer::box(int32_t code, VwBox b) {
  if (!open(r_.position() <= end_)) return;
  if (code == VW_ITEM_RECTANGLE && !upright_) {
    const VwPoint corners[4] = {place(b.x1, b.y1), place(b.x2, b.y1), place(b.x2, b.y2), place(b.x1, b.y2)};
    return path(VW_POLY_POLYGON, v_.pen, v_.brush, corners, 4);
  }
  penAndBrush(v_.pen, v_.brush);
  const VwPoint a = place(b.x1, b.y1);
  const VwPoint c = place(b.x2, b.y2);
  const VwBox placed{a.x, a.y, c.x, c.y};
  if (sending()) so_.drawItem(code, sizeof placed, &placed);
  items_.endItem();
}

// An upright unrotated whole ellipse stays the ellipse item; arcs and rotated ellipses keep their
// items (and rotation) under a placement that scales alike; every other goes as curves.
void Placer::ellipse(int32_t code, const VwArc& a) {
  if (!(code == VW_ITEM_ELLIPSE && !rotating_ && upright_) && !similar_) return curves(code, a);
  if (!open(r_.position() <= end_)) return;
  penAndBrush(v_.pen, v_.brush);
  const VwPoint p = place(a.box.x1, a.box.y1);
  const VwPoint q = place(a.box.x2, a.box.y2);
  VwArc placed = a;
  placed.box = VwBox{p.x, p.y, q.x, q.y};
  if (sending()) {
    VwTransformRecord t = rotation_;
    if (rotating_) {
      const VwPoint c = place(rotation_.centreX, rotation_.centreY);
      t.centreX = c.x;
      t.centreY = c.y;
      so_.drawAttr(VW_ATTR_TRANSFORM, sizeof t, &t);
    }
    so_.drawItem(code, code == VW_ITEM_ELLIPSE ? sizeof placed.box : sizeof placed, &placed);
    if (rotating_) {
      t.kind = VW_TRANSFORM_END;
      so_.drawAttr(VW_ATTR_TRANSFORM, sizeof t, &t);
    }
  }
  items_.endItem();
}

// The ellipse or arc as cubic segments of at most a quarter turn, counter-clockwise from the
// start angle over the sweep (equal angles: a whole turn), rotated about its rotation's centre:
// the fill of a whole ellipse, pie or chord as a polygon of the flattened path without a pen,
// then the outline as a curved polyline without a brush.
void Placer::curves(int32_t code, const VwArc& a) {
  const bool whole = code == VW_ITEM_ELLIPSE;
  const bool pie = code == VW_ITEM_ARC_FLAG1;
  const bool closed = whole || pie || code == VW_ITEM_ARC_FLAG2;
  const Point c{(a.box.x1 + a.box.x2) / 2.0, (a.box.y1 + a.box.y2) / 2.0};
  const double rx = (a.box.x2 - a.box.x1) / 2.0, ry = (a.box.y2 - a.box.y1) / 2.0;
  double start = a.startAngle / 10.0;
  double sweep = std::fmod(a.endAngle / 10.0 - start, 360.0);
  if (whole || sweep <= 0) sweep += 360.0;
  if (whole) start = 0, sweep = 360.0;
  const double turn = rotating_ ? rotation_.angle * kPi / 1800.0 : 0;
  const Point about = rotating_ ? Point{static_cast<double>(rotation_.centreX), static_cast<double>(rotation_.centreY)} : c;
  const auto turned = [&](Point p) {
    const double dx = p.x - about.x, dy = p.y - about.y;
    return Point{about.x + dx * std::cos(turn) - dy * std::sin(turn), about.y + dx * std::sin(turn) + dy * std::cos(turn)};
  };
  const auto at = [&](double t) { return turned({c.x + rx * std::cos(t), c.y + ry * std::sin(t)}); };
  const auto pieces = static_cast<uint32_t>(std::fmax(1.0, std::ceil(sweep / 90.0 - 1e-9)));
  const double t0 = start * kPi / 180.0;
  const double step = sweep * kPi / 180.0 / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  VwPoint curve[kMaxPathPoints];
  VwPoint flat[kMaxPathPoints];
  uint32_t nc = 0, nf = 0;
  const Point first = at(t0);
  curve[nc++] = flat[nf++] = place(first);
  Point last = first;
  for (uint32_t i = 0; i < pieces; ++i) {
    const double ta = t0 + step * i, tb = ta + step;
    const Point c1 = turned({c.x + rx * (std::cos(ta) - k * std::sin(ta)), c.y + ry * (std::sin(ta) + k * std::cos(ta))});
    const Point c2 = turned({c.x + rx * (std::cos(tb) + k * std::sin(tb)), c.y + ry * (std::sin(tb) - k * std::cos(tb))});
    const Point end = at(tb);
    curve[nc++] = place(c1);
    curve[nc++] = place(c2);
    curve[nc++] = place(end);
    for (uint32_t j = 1; j <= kChords; ++j) {
      const double t = static_cast<double>(j) / kChords, u = 1 - t;
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      flat[nf++] = place(w0 * last.x + w1 * c1.x + w2 * c2.x + w3 * end.x, w0 * last.y + w1 * c1.y + w2 * c2.y + w3 * end.y);
    }
    last = end;
  }
  // A straight side of the curve: its control points a third and two thirds along.
  const auto side = [&](Point from, Point to) {
    curve[nc++] = place(from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3);
    curve[nc++] = place(from.x + 2 * (to.x - from.x) / 3, from.y + 2 * (to.y - from.y) / 3);
    curve[nc++] = place(to);
  };
  if (closed && !whole) {
    const Point centre = turned(c);
    if (pie) {
      side(last, centre);
      flat[nf++] = place(centre);
      last = centre;
    }
    side(last, first);
  }
  VwPenRecord noPen = v_.pen;
  noPen.style = kPenNone;
  VwBrushRecord noBrush = v_.brush;
  noBrush.style = kBrushHollow;
  if (closed && v_.brush.style != kBrushHollow) {
    if (!open(r_.position() <= end_)) return;
    path(VW_POLY_POLYGON, noPen, v_.brush, flat, nf);
  }
  if (v_.pen.style != kPenNone) {
    if (!open(r_.position() <= end_)) return;
    path(VW_POLY_CURVED, v_.pen, noBrush, curve, nc);
  }
}

// One opened item of placed points.
void Placer::path(uint16_t kind, const VwPenRecord& pen, const VwBrushRecord& brush, const VwPoint* points, uint32_t n) {
  penAndBrush(pen, brush);
  if (sending()) {
    const VwPolyHeader h{kind, static_cast<int16_t>(n)};
    so_.drawItem(VW_ITEM_POLY_BEGIN, sizeof h, &h);
    so_.drawItem(VW_ITEM_POINTS, static_cast<uint16_t>(n * sizeof(VwPoint)), points);
    so_.drawItem(VW_ITEM_POLY_END, 0, nullptr);
  }
  items_.endItem();
}

// A text item at its placed position, with the picture's font (its height and direction placed)
// and text colour before it once a text record has set them.
void Placer::text(int32_t size, const void* payload) {
  if (!open(r_.position() <= end_)) return;
  TextState& t = t_.text;
  if (e_.fontSet != 0) {
    VwFontRecord font = v_.font;
    if (!(upright_ && m_.m11 > 0 && m_.m22 > 0)) {
      // The baseline's direction and the lengths across and along it, through the placement.
      const double e = v_.font.escapement * kPi / 1800.0;
      const Point along = direction(std::cos(e), std::sin(e));
      const Point across = direction(-std::sin(e), std::cos(e));
      double tenths = std::round(std::atan2(along.y, along.x) * 1800.0 / kPi);
      if (tenths < 0) tenths += 3600;
      font.escapement = font.orientation = static_cast<int16_t>(tenths >= 3600 ? 0 : tenths);
      font.height = clamp16(v_.font.height * std::hypot(across.x, across.y));
      font.width = clamp16(v_.font.width * std::hypot(along.x, along.y));
    } else {
      font.height = clamp16(v_.font.height * m_.m22 * sy_);
      font.width = clamp16(v_.font.width * m_.m11 * sx_);
    }
    if (t.fontSent == 0 || std::memcmp(&t.font, &font, sizeof font) != 0) {
      t.font = font;
      t.fontSent = 1;
      if (sending()) so_.drawAttr(VW_ATTR_FONT, sizeof font, &font);
    }
  }
  if (e_.colorSet != 0 && (t.colorSent == 0 || t.color != e_.textColor)) {
    t.color = e_.textColor;
    t.colorSent = 1;
    if (sending()) so_.drawAttr(VW_ATTR_TEXT_COLOR, sizeof t.color, &t.color);
  }
  if (sending()) {
    VwTextRecord record = load<VwTextRecord>(payload, size);
    const VwPoint at = place(record.x, record.y);
    record.x = at.x;
    record.y = at.y;
    so_.drawItem(VW_ITEM_TEXT, static_cast<uint16_t>(size), &record);
  }
  items_.endItem();
}

// Reads `kSize` bytes of fixed body and runs its case on them, as the version-1 loop does.
template <uint32_t kSize, void (*kCase)(Drawing&, RecordCase&, const uint8_t*)>
void fixedBody(Drawing& d, RecordCase& rc) {
  uint8_t body[kSize];
  d.reader.read(body, kSize);
  kCase(d, rc, body);
}

}  // namespace

bool readVersion1Start(Reader& r, int64_t end, uint16_t& width, uint16_t& height) {
  uint32_t length = 0;
  if (r.position() >= end || readRecordHeader(r, length) != wpg::kStart) return false;
  const int64_t body = r.position();
  if (length < kStartBody || body + length > end) return false;
  r.skip();
  r.skip();
  width = r.word();
  height = r.word();
  r.seekTo(body + length);
  // The frame a version-1 read would announce: 0 to the width and height as 16-bit values.
  return static_cast<int16_t>(width) > 0 && static_cast<int16_t>(height) > 0;
}

bool startEmbedded(Session& s) {
  if (s.state.scanLine == nullptr || s.state.scanLineSize < kHeldBytes) return false;
  std::memcpy(s.state.scanLine, &kBuiltInPalette, sizeof(wpg::Palette));
  const EmbeddedState e{};
  std::memcpy(s.state.scanLine + sizeof(wpg::Palette), &e, sizeof e);
  return true;
}

bool readEmbeddedRecord(Session& s, const EmbeddedTarget& target, TextItems& items, const Matrix& m, int64_t end) {
  Reader& r = s.reader;
  if (r.position() >= end || s.state.scanLine == nullptr || s.state.scanLineSize < kHeldBytes) return false;
  EmbeddedState e;
  std::memcpy(&e, s.state.scanLine + sizeof(wpg::Palette), sizeof e);
  uint32_t length = 0;
  const uint8_t type = readRecordHeader(r, length);
  if (type == kEndOfRecords || type == wpg::kEnd) return false;
  if (r.position() + length > end) return false;

  VectorState v{};
  v.pen = e.pen;
  v.brush = e.brush;
  v.font = e.font;
  v.textAlign = e.textAlign;
  Document doc{};
  std::memcpy(&doc.palette, s.state.scanLine, sizeof doc.palette);
  doc.firstTwoMapped = e.firstTwoMapped;
  Placer placer(s, e, v, target, items, m, end);
  const SoCalls calls(placerRoutines(), reinterpret_cast<VwUserWord>(&placer), 0);
  Drawing d{r, calls, doc, v};
  RecordCase rc;
  rc.length = length;
  switch (type) {
    case kFillAttributes: fixedBody<kFillBody, fillAttributes>(d, rc); break;
    case kLineAttributes: fixedBody<kPenBody, lineAttributes>(d, rc); break;
    case kLine: fixedBody<kLineBody, line>(d, rc); break;
    case kRectangle: fixedBody<kRectangleBody, rectangle>(d, rc); break;
    case kPolyline: polyline(d, rc, VW_POLY_POLYLINE); break;
    case kPolygon: polyline(d, rc, VW_POLY_POLYGON); break;
    case kCurvedPolyline: curvedPolyline(d, rc); break;
    case kGroupedPoints: groupedPoints(d, rc); break;
    case kEllipse: ellipse(d, rc); break;
    case kTextAttributes: textAttributes(d, rc); break;
    case kGraphicsText: graphicsText(d, rc); break;
    case kGraphicsText2: graphicsText2(d, rc); break;
    case kExtendedAttributes: extendedAttributes(d, rc); break;
    case kStartFigure:
    case kStartChart: startFigure(d, rc); break;
    case wpg::kStart: startRecord(d, rc); break;
    case kColorMap:
      rc.consumed = applyColorMap(r, doc.palette, &doc.firstTwoMapped);
      std::memcpy(s.state.scanLine, &doc.palette, sizeof doc.palette);
      e.firstTwoMapped = doc.firstTwoMapped;
      break;
    default:
      // Bitmaps among them: the picture's bitmaps are passed over.
      break;
  }
  // As the version-1 loop: the rest of the body the case left, from where it stands.
  if (rc.consumed < rc.length) r.skipForward(rc.length - rc.consumed);
  e.pen = v.pen;
  e.brush = v.brush;
  e.font = v.font;
  e.textAlign = v.textAlign;
  std::memcpy(s.state.scanLine + sizeof(wpg::Palette), &e, sizeof e);
  return !placer.overran() && r.position() <= end;
}

}  // namespace wpg::version2
