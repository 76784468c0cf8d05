#include "wpg2/drawing.h"

#include <cmath>
#include <initializer_list>

#include "wpg2/record.h"
#include "wpg2/text.h"

namespace wpg::version2 {

namespace {

enum DrawingType : uint8_t {
  kPolyline = 21,
  kPolycurve = 23,
  kRectangle = 24,
  kArc = 25,
  kCompoundPolygon = 26,
  kGroup = 32,
  kPenForeColor = 37,
  kDpPenForeColor = 38,
  kPenSize = 43,
  kBrushForeColor = 49,
  kDpBrushForeColor = 50,
};

constexpr uint16_t kFlagTaper = 0x0001;
constexpr uint16_t kFlagTranslate = 0x0002;
constexpr uint16_t kFlagSkew = 0x0004;
constexpr uint16_t kFlagScale = 0x0008;
constexpr uint16_t kFlagRotate = 0x0010;
constexpr uint16_t kFlagObjectId = 0x0020;
constexpr uint16_t kFlagLock = 0x0080;

constexpr uint16_t kPenSolid = 0;
constexpr uint16_t kPenNone = 5;
constexpr uint16_t kBrushSolid = 0;
constexpr uint16_t kBrushHollow = 1;
constexpr uint16_t kDrawModeTransparent = 1;
constexpr double kFrameUnits = 1200;
constexpr uint32_t kBatch = 128;
// A quarter ellipse as a cubic Bezier: control points this far along the tangents.
constexpr double kKappa = 0.5522847498307936;
constexpr double kPi = 3.14159265358979323846;

constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}

double fixed(int32_t raw) { return raw / 65536.0; }

struct Point {
  double x, y;
};

int16_t clamp16(double v) {
  if (!(v > -32768.0)) return -32768;  // NaN too
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(std::lround(v));
}

// How a path's points go out: counted first, then as a curved polyline (cubic segments, straight
// ones with their control points on the line), as corners of a polygon or polyline (cubic segments
// flattened into eight chords each).
enum class Form { kCurve, kCorners };

constexpr uint32_t kChords = 8;

// One call's drawing: the reader, the state, and the host, which a rebuild does not call.
class Drawer final : public TextItems {
 public:
  // `rebuilding`: reading again to a restored place, with no call at all.
  Drawer(Session& s, State& st, bool rebuilding)
      : r_(s.reader), so_(s.so), d_(st.drawing), t_(st.text), rebuilding_(rebuilding), quiet_(rebuilding) {}

  enum class Step { kGoOn, kStop, kEnded };
  // Reads one record, drawing its items, each followed by BreakItem; the first `skip` items were
  // sent before and go without calls. When the host stops after an item and more of the record's
  // items remain, the reader goes back to the record's header and `sentItems` says how many of
  // them were sent; otherwise it stands after the record and `sentItems` is 0.
  Step record(uint32_t skip, uint32_t& sentItems);

  Gate beginItem() override;
  void endItem() override;
  bool stopped() const override { return stopped_; }
  uint32_t toPass() const override { return skip_; }
  void passOver() override {
    sent_ += skip_;
    skip_ = 0;
  }
  VwPoint frame(const Matrix& m, double x, double y) const override { return toFrame(m, Point{x, y}); }

  // The path a shape's generator writes to.
  class Path {
   public:
    Path(Drawer& d, const Matrix& m, Form form, bool counting) : d_(d), m_(m), form_(form), counting_(counting) {}
    void move(Point p) {
      put(p);
      last_ = p;
    }
    void line(Point p) {
      if (form_ == Form::kCurve) {
        put({last_.x + (p.x - last_.x) / 3, last_.y + (p.y - last_.y) / 3});
        put({last_.x + 2 * (p.x - last_.x) / 3, last_.y + 2 * (p.y - last_.y) / 3});
      }
      put(p);
      last_ = p;
    }
    void cubic(Point c1, Point c2, Point p) {
      if (form_ == Form::kCurve) {
        put(c1);
        put(c2);
        put(p);
      } else {
        for (uint32_t i = 1; i <= kChords; ++i) {
          const double t = static_cast<double>(i) / kChords;
          const double u = 1 - t;
          const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
          put({a * last_.x + b * c1.x + c * c2.x + e * p.x, a * last_.y + b * c1.y + c * c2.y + e * p.y});
        }
      }
      last_ = p;
    }
    uint32_t count() const { return count_; }

   private:
    void put(Point p) {
      ++count_;
      if (!counting_) d_.point(m_, p);
    }
    Drawer& d_;
    const Matrix& m_;
    const Form form_;
    const bool counting_;
    uint32_t count_ = 0;
    Point last_{0, 0};
  };

 private:
  uint16_t readFlags(Matrix& m, uint32_t& used);
  int32_t readPosition() {
    if (d_.precision == 1) return static_cast<int32_t>(r_.dword());
    return static_cast<int16_t>(r_.word()) * 65536;
  }
  uint32_t positionBytes() const { return d_.precision == 1 ? 4 : 2; }
  Point readPoint() {
    const double x = fixed(readPosition());
    return Point{x, fixed(readPosition())};
  }
  const Matrix& ownerMatrix() const {
    static constexpr Matrix kIdentity = identity();
    return d_.depth > 0 ? d_.owners[d_.depth - 1].matrix : kIdentity;
  }
  // The flags a shape is drawn with: a compound polygon's members take its outline and fill.
  uint16_t effectiveFlags(uint16_t flags) const {
    for (uint32_t i = d_.depth; i > 0; --i) {
      const Owner& o = d_.owners[i - 1];
      if (o.isCompound != 0) return static_cast<uint16_t>((flags & kFlagClosed) | o.compoundFlags);
    }
    return flags;
  }

  VwPoint toFrame(const Matrix& m, Point p) const {
    double x = p.x * m.m11 + p.y * m.m21 + m.m31;
    double y = p.x * m.m12 + p.y * m.m22 + m.m32;
    const double w = p.x * m.m13 + p.y * m.m23 + 1;
    if (w != 0 && w != 1) {
      x /= w;
      y /= w;
    }
    const double fx = (x - static_cast<double>(d_.originX) / 65536.0) * kFrameUnits / d_.unitsX;
    const double fy = (y - static_cast<double>(d_.originY) / 65536.0) * kFrameUnits / d_.unitsY;
    return VwPoint{clamp16(fx), clamp16(fy)};
  }

  void sendPen(bool stroke);
  void sendBrush(bool fill);
  void point(const Matrix& m, Point p);
  // One item: the pen and brush, then the points the generator writes in `form`.
  template <class Generate>
  void item(const Matrix& m, uint16_t kind, Form form, bool stroke, bool fill, bool close, Generate& generate);
  // A shape as its flags ask. Straight shapes closed: one polygon with pen and brush; open: a
  // filled polygon without a pen, then the open outline. Curved shapes: the fill as a polygon of
  // the flattened path without a pen, the outline as a curved polyline. A fill without a closed
  // outline is closed by a straight segment.
  template <class Generate>
  void shape(const Matrix& m, uint16_t flags, bool curved, Generate generate);

  uint32_t readCount(const RecordHeader& h, uint32_t used, uint32_t entryBytes);
  void polyline(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m);
  void polycurve(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m);
  void rectangle(uint16_t flags, const Matrix& m);
  void arc(uint16_t flags, const Matrix& m);

  void readColor(uint32_t& color, bool wide);
  void readBrushForeColor(uint32_t length, bool wide);

  Reader& r_;
  const SoCalls& so_;
  DrawingState& d_;
  TextState& t_;
  const bool rebuilding_;
  bool quiet_;              // the item in hand makes no calls
  uint32_t skip_ = 0;       // items of the record still to pass over quietly
  uint32_t sent_ = 0;       // items of the record drawn, quietly or not
  bool stopped_ = false;    // the host stopped after an item of the record
  bool suppressed_ = false; // an item came after the stop
  VwPoint batch_[kBatch] = {};
  uint32_t filled_ = 0;
};

uint16_t Drawer::readFlags(Matrix& m, uint32_t& used) {
  const uint16_t flags = r_.word();
  used += 2;
  if (flags & kFlagLock) {
    (void)r_.dword();
    used += 4;
  }
  if (flags & kFlagObjectId) {
    used += 2;
    if (r_.word() & 0x8000u) {
      (void)r_.word();
      used += 2;
    }
  }
  auto term = [&] {
    used += 4;
    return fixed(static_cast<int32_t>(r_.dword()));
  };
  if (flags & kFlagRotate) (void)term();  // the angle: the terms below already hold it
  if (flags & (kFlagRotate | kFlagScale)) {
    m.m11 = term();
    m.m22 = term();
  }
  if (flags & (kFlagRotate | kFlagSkew)) {
    m.m21 = term();
    m.m12 = term();
  }
  if (flags & kFlagTranslate) {
    // The fraction word first, then the 32-bit integer part.
    for (double* t : {&m.m31, &m.m32}) {
      const uint16_t fraction = r_.word();
      const auto whole = static_cast<int32_t>(r_.dword());
      *t = whole + fraction / 65536.0;
      used += 6;
    }
  }
  if (flags & kFlagTaper) {
    m.m13 = term();
    m.m23 = term();
  }
  return flags;
}

void Drawer::sendPen(bool stroke) {
  VwPenRecord pen{};
  pen.style = stroke ? kPenSolid : kPenNone;
  const double width = d_.penWidth * kFrameUnits / d_.unitsX;
  pen.width = pen.width2 = static_cast<uint16_t>(width > 32767 ? 32767 : std::lround(width));
  pen.color = d_.penColor;
  if (d_.penSent != 0 && pen.style == d_.pen.style && pen.width == d_.pen.width && pen.color == d_.pen.color) return;
  d_.pen = pen;
  d_.penSent = 1;
  if (!quiet_) so_.drawAttr(VW_ATTR_PEN, sizeof pen, &pen);
}

void Drawer::sendBrush(bool fill) {
  VwBrushRecord brush{};
  brush.style = fill ? kBrushSolid : kBrushHollow;
  brush.color = d_.brushColor;
  if (d_.brushSent != 0 && brush.style == d_.brush.style && brush.color == d_.brush.color) return;
  d_.brush = brush;
  d_.brushSent = 1;
  if (!quiet_) so_.drawAttr(VW_ATTR_BRUSH, sizeof brush, &brush);
}

void Drawer::point(const Matrix& m, Point p) {
  batch_[filled_++] = toFrame(m, p);
  if (filled_ == kBatch) {
    if (!quiet_) so_.drawItem(VW_ITEM_POINTS, sizeof batch_, batch_);
    filled_ = 0;
  }
}

template <class Generate>
void Drawer::item(const Matrix& m, uint16_t kind, Form form, bool stroke, bool fill, bool close, Generate& generate) {
  if (stopped_) {
    suppressed_ = true;
    return;
  }
  Path counter(*this, m, form, true);
  generate(counter, close);
  const uint32_t count = counter.count();
  if (count < 2 || count > 32767) return;
  (void)beginItem();
  sendPen(stroke);
  sendBrush(fill);
  const VwPolyHeader header{kind, static_cast<int16_t>(count)};
  if (!quiet_) so_.drawItem(VW_ITEM_POLY_BEGIN, sizeof header, &header);
  filled_ = 0;
  Path path(*this, m, form, false);
  generate(path, close);
  if (filled_ > 0 && !quiet_) so_.drawItem(VW_ITEM_POINTS, static_cast<uint16_t>(filled_ * sizeof(VwPoint)), batch_);
  filled_ = 0;
  if (!quiet_) so_.drawItem(VW_ITEM_POLY_END, 0, nullptr);
  endItem();
}

TextItems::Gate Drawer::beginItem() {
  if (stopped_) {
    suppressed_ = true;
    return Gate::kDrop;
  }
  quiet_ = rebuilding_ || skip_ > 0;
  return quiet_ ? Gate::kQuiet : Gate::kSend;
}

void Drawer::endItem() {
  ++sent_;
  if (skip_ > 0) {
    --skip_;
  } else if (!rebuilding_ && so_.askBreak(VW_BREAK_ITEM) == Flow::kStop) {
    stopped_ = true;
  }
  quiet_ = rebuilding_;
}

template <class Generate>
void Drawer::shape(const Matrix& m, uint16_t flags, bool curved, Generate generate) {
  flags = effectiveFlags(flags);
  const bool stroke = (flags & kFlagFrame) != 0;
  const bool fill = (flags & kFlagFill) != 0;
  const bool closed = (flags & kFlagClosed) != 0;
  if (!curved && closed && (stroke || fill)) return item(m, VW_POLY_POLYGON, Form::kCorners, stroke, fill, false, generate);
  if (fill) item(m, VW_POLY_POLYGON, Form::kCorners, false, true, closed && curved, generate);
  if (stroke && curved) item(m, VW_POLY_CURVED, Form::kCurve, true, false, closed, generate);
  if (stroke && !curved) item(m, VW_POLY_POLYLINE, Form::kCorners, true, false, false, generate);
}

// A count word after `used` bytes of the body, held to the entries of `entryBytes` the body has
// room for after it.
uint32_t Drawer::readCount(const RecordHeader& h, uint32_t used, uint32_t entryBytes) {
  const uint32_t n = r_.word();
  used += 2;
  const uint32_t fits = h.length > used ? (h.length - used) / entryBytes : 0;
  return n < fits ? n : fits;
}

void Drawer::polyline(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m) {
  const uint32_t n = readCount(h, used, 2 * positionBytes());
  const int64_t first = r_.position();
  shape(m, flags, false, [&](Path& p, bool) {
    r_.seekTo(first);
    for (uint32_t i = 0; i < n; ++i) {
      const Point q = readPoint();
      if (i == 0) {
        p.move(q);
      } else {
        p.line(q);
      }
    }
  });
}

// Node k: initial control, anchor, terminal control. The path runs from anchor 0 through each
// next node's anchor with the terminal control before it and its initial control; closed, back to
// anchor 0 the same way.
void Drawer::polycurve(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m) {
  const uint32_t nodeBytes = 6 * positionBytes();
  const uint32_t n = readCount(h, used, nodeBytes);
  if (n < 2) return;
  const int64_t first = r_.position();
  shape(m, flags, true, [&](Path& p, bool close) {
    r_.seekTo(first);
    Point start[3] = {readPoint(), readPoint(), readPoint()};
    p.move(start[1]);
    Point before = start[2];
    for (uint32_t k = 1; k < n; ++k) {
      const Point initial = readPoint();
      const Point anchor = readPoint();
      p.cubic(before, initial, anchor);
      before = readPoint();
    }
    if (close) p.cubic(before, start[0], start[1]);
  });
}

void Drawer::rectangle(uint16_t flags, const Matrix& m) {
  double v[6];
  for (double& x : v) x = fixed(readPosition());
  const double left = std::fmin(v[0], v[2]);
  const double right = std::fmax(v[0], v[2]);
  const double bottom = std::fmin(v[1], v[3]);
  const double top = std::fmax(v[1], v[3]);
  const double rx = std::fmin(v[4], (right - left) / 2);
  const double ry = std::fmin(v[5], (top - bottom) / 2);
  flags = static_cast<uint16_t>(flags | kFlagClosed);
  if (rx <= 0 || ry <= 0) {
    shape(m, flags, false, [&](Path& p, bool) {
      p.move({left, bottom});
      p.line({right, bottom});
      p.line({right, top});
      p.line({left, top});
    });
    return;
  }
  // Rounded: four sides and four quarter ellipses.
  const double kx = rx * kKappa;
  const double ky = ry * kKappa;
  shape(m, flags, true, [&](Path& p, bool close) {
    p.move({left + rx, bottom});
    p.line({right - rx, bottom});
    p.cubic({right - rx + kx, bottom}, {right, bottom + ry - ky}, {right, bottom + ry});
    p.line({right, top - ry});
    p.cubic({right, top - ry + ky}, {right - rx + kx, top}, {right - rx, top});
    p.line({left + rx, top});
    p.cubic({left + rx - kx, top}, {left, top - ry + ky}, {left, top - ry});
    p.line({left, bottom + ry});
    p.cubic({left, bottom + ry - ky}, {left + rx - kx, bottom}, {left + rx, bottom});
    (void)close;
  });
}

// An elliptical arc counter-clockwise from the initial to the terminal direction, in cubic
// segments of at most a quarter turn; closed as a pie or a chord as the flags ask.
void Drawer::arc(uint16_t flags, const Matrix& m) {
  double v[8];
  for (double& x : v) x = fixed(readPosition());
  const uint16_t arcFlags = r_.word();
  const Point c{v[0], v[1]};
  const double rx = std::fabs(v[2]);
  const double ry = std::fabs(v[3]);
  if (rx == 0 || ry == 0) return;
  const bool whole = v[4] == v[6] && v[5] == v[7];
  double t0 = std::atan2(v[5] / ry, v[4] / rx);
  double t1 = std::atan2(v[7] / ry, v[6] / rx);
  if (whole) {
    t0 = kPi;  // a whole ellipse starts at 9 o'clock
    t1 = t0 + 2 * kPi;
    flags = static_cast<uint16_t>(flags | kFlagClosed);
  } else if (t1 <= t0) {
    t1 += 2 * kPi;
  }
  const auto pieces = static_cast<uint32_t>(std::fmax(1.0, std::ceil((t1 - t0) / (kPi / 2) - 1e-9)));
  const double step = (t1 - t0) / pieces;
  const bool pie = !whole && (flags & kFlagClosed) != 0 && (arcFlags & 1) == 0;
  auto at = [&](double t) { return Point{c.x + rx * std::cos(t), c.y + ry * std::sin(t)}; };
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  shape(m, flags, true, [&](Path& p, bool close) {
    p.move(at(t0));
    for (uint32_t i = 0; i < pieces; ++i) {
      const double a = t0 + step * i;
      const double b = a + step;
      p.cubic({c.x + rx * (std::cos(a) - k * std::sin(a)), c.y + ry * (std::sin(a) + k * std::cos(a))},
              {c.x + rx * (std::cos(b) + k * std::sin(b)), c.y + ry * (std::sin(b) - k * std::cos(b))}, at(b));
    }
    if (!close || whole) return;
    if (pie) p.line(c);
    p.line(at(t0));
  });
}

void Drawer::readColor(uint32_t& color, bool wide) {
  uint8_t c[8];
  r_.read(c, wide ? 8 : 4);
  color = wide ? rgb(c[1], c[3], c[5]) : rgb(c[0], c[1], c[2]);
}

// A plain colour, or a gradient, which goes as a solid fill of the colour midway between its
// first (innermost) and last (outermost) colours.
void Drawer::readBrushForeColor(uint32_t length, bool wide) {
  const uint32_t colorBytes = wide ? 8 : 4;
  if (length < 1 + colorBytes) return;
  const uint8_t gradient = r_.byte();
  if (gradient == 0) return readColor(d_.brushColor, wide);
  const uint32_t count = r_.word();
  if (count == 0 || length < 3 + uint64_t{colorBytes} * count) return;
  uint32_t first = 0;
  readColor(first, wide);
  uint32_t last = first;
  if (count > 1) {
    r_.skipForward(colorBytes * (count - 2));
    readColor(last, wide);
  }
  uint32_t mid = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t a = (first >> shift) & 0xFF;
    const uint32_t b = (last >> shift) & 0xFF;
    mid |= ((a + b + 1) / 2) << shift;
  }
  d_.brushColor = mid;
}

Drawer::Step Drawer::record(uint32_t skip, uint32_t& sentItems) {
  sentItems = 0;
  skip_ = skip;
  sent_ = 0;
  stopped_ = false;
  suppressed_ = false;
  const int64_t headerStart = r_.position();
  const RecordHeader h = readHeader(r_);
  if (h.recordClass == kEndOfData) return Step::kEnded;
  const int64_t bodyStart = r_.position();
  const uint32_t depthBefore = d_.depth;
  const uint32_t leftBefore = d_.depth > 0 ? d_.owners[d_.depth - 1].left : 0;
  if (d_.depth > 0 && d_.owners[d_.depth - 1].left > 0) --d_.owners[d_.depth - 1].left;
  if (d_.depth == 0 && h.type == kEnd) return Step::kEnded;
  const bool hidden = enterTextRecord(t_, d_.depth, h.type);  // a text path's path not shown
  Matrix own = identity();  // the record's own matrix
  uint16_t flags = 0;
  const bool object = h.type == kPolyline || h.type == kPolycurve || h.type == kRectangle || h.type == kArc ||
                      h.type == kGroup || h.type == kCompoundPolygon || isTextContainer(h.type);
  uint32_t used = 0;
  if (object) flags = readFlags(own, used);
  const Matrix m = multiply(own, ownerMatrix());
  switch (hidden ? 0 : h.type) {
    case kPolyline: polyline(h, used, flags, m); break;
    case kPolycurve: polycurve(h, used, flags, m); break;
    case kRectangle: rectangle(flags, m); break;
    case kArc: arc(flags, m); break;
    case kPenForeColor:
    case kDpPenForeColor:
      if (h.length >= (h.type == kDpPenForeColor ? 8u : 4u)) readColor(d_.penColor, h.type == kDpPenForeColor);
      break;
    case kPenSize:
      if (h.length >= 2) d_.penWidth = r_.word();
      break;
    case kBrushForeColor:
    case kDpBrushForeColor:
      // The start's own brush records (class 3, the page) do not set the drawing's brush.
      if (h.recordClass != 3) readBrushForeColor(h.length, h.type == kDpBrushForeColor);
      break;
    case kFontSettings:
    case kTextLine:
    case kTextBlock:
    case kTextPath:
    case kTextData:
      readTextRecord(t_, *this, r_, so_, TextFrame{d_.unitsX, d_.unitsY, d_.precision}, h, headerStart, used, own,
                     ownerMatrix(), d_.depth);
      break;
    default:
      break;
  }
  if (stopped_ && suppressed_) {
    // Items of this record remain: it is read again from its header, the items sent passed over.
    if (depthBefore > 0) d_.owners[depthBefore - 1].left = leftBefore;
    r_.seekTo(headerStart);
    sentItems = sent_;
    return Step::kStop;
  }
  // A record that owns others opens a level with its matrix concatenated with its owners'; one
  // past the depth limit owns nothing.
  bool pushed = false;
  if (h.extension > 0 && d_.depth < kMaxOwners) {
    // A compound inside a compound draws with the outer one's outline and fill.
    const auto compoundFlags = static_cast<uint16_t>(effectiveFlags(flags) & (kFlagFrame | kFlagFill));
    const Matrix ownerOf = h.type == kTextPath ? ownerMatrix() : m;  // a text path's matrix is its text's alone
    Owner& o = d_.owners[d_.depth++];
    o.left = h.extension;
    o.matrix = ownerOf;
    o.isCompound = h.type == kCompoundPolygon ? 1 : 0;
    o.compoundFlags = compoundFlags;
    pushed = true;
  }
  if (!pushed) {
    while (d_.depth > 0 && d_.owners[d_.depth - 1].left == 0) --d_.depth;
  }
  r_.seekTo(bodyStart + h.length);
  return stopped_ ? Step::kStop : Step::kGoOn;
}

}  // namespace

void startDrawing(State& state, int64_t start, int64_t originX, int64_t originY, uint32_t unitsX, uint32_t unitsY,
                  uint8_t precision) {
  DrawingState& d = state.drawing;
  d = DrawingState{};
  state.text = TextState{};
  d.start = start;
  d.position = start;
  d.originX = originX;
  d.originY = originY;
  d.unitsX = unitsX;
  d.unitsY = unitsY;
  d.precision = precision;
  d.penColor = rgb(0, 0, 0);
  d.brushColor = rgb(0, 0, 0);
}

int16_t readDrawing(Session& session, State& state) {
  DrawingState& d = state.drawing;
  Reader& r = session.reader;
  VwSaveData& save = session.state.save;
  const uint16_t transparent = kDrawModeTransparent;
  session.so.drawAttr(VW_ATTR_DRAW_MODE, sizeof transparent, &transparent);
  // Items of the record at the reader already sent (a record the host stopped inside).
  uint32_t skip = save.pendingRepeats > 0 ? static_cast<uint32_t>(save.pendingRepeats) : 0;
  if (r.position() != d.position || skip != d.pendingItems) {
    // A restore to another place, or to this one with another count of items sent: read from
    // the first record to there again, drawing nothing,
    // so the owners, their matrices, the pen and brush and what the host was sent of them are as
    // they were there; the calls from there on are the straight read's.
    const int64_t target = r.position();
    startDrawing(state, d.start, d.originX, d.originY, d.unitsX, d.unitsY, d.precision);
    r.seekTo(d.start);
    Drawer rebuild(session, state, true);
    uint32_t unused = 0;
    // Every record moves the reader on by at least its 4-byte header.
    while (r.position() < target && rebuild.record(0, unused) != Drawer::Step::kEnded) {
    }
  }
  Drawer drawer(session, state, false);
  // Every pass reads a record, or goes back to one it stopped inside after sending at least one
  // more of its items; the records end at the end of the data.
  for (;;) {
    uint32_t sent = 0;
    const Drawer::Step step = drawer.record(skip, sent);
    skip = 0;
    d.position = r.position();
    save.pendingRepeats = static_cast<int16_t>(sent);
    d.pendingItems = sent;
    if (step == Drawer::Step::kEnded) {
      session.so.endBreak();
      return VW_ERR_END;
    }
    if (step == Drawer::Step::kStop) return VW_OK;
  }
}

}  // namespace wpg::version2
