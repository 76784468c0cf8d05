#include "wpg2/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "wpg2/bitmap.h"
#include "wpg2/embedded_v1.h"
#include "wpg2/record.h"
#include "wpg2/text.h"

namespace wpg::version2 {

namespace {

enum DrawingType : uint8_t {
  kLayer = 6,
  kPenStyleDefinition = 8,
  kPolyline = 21,
  kPolyspline = 22,
  kPolycurve = 23,
  kRectangle = 24,
  kArc = 25,
  kCompoundPolygon = 26,
  kGroup = 32,
  kPenForeColor = 37,
  kDpPenForeColor = 38,
  kPenBackColor = 39,
  kDpPenBackColor = 40,
  kPenStyle = 41,
  kPenPattern = 42,
  kPenSize = 43,
  kDpPenSize = 44,
  kLineCap = 45,
  kLineJoin = 46,
  kBrushGradient = 47,
  kDpBrushGradient = 48,
  kBrushForeColor = 49,
  kDpBrushForeColor = 50,
  kBrushBackColor = 51,
  kDpBrushBackColor = 52,
  kBrushPattern = 53,
};

// The predefined pen styles 1 to 15: on and off lengths in 1/1200 inch, the frame's unit.
struct PredefinedDashes {
  uint8_t count;
  uint16_t length[8];
};
constexpr PredefinedDashes kPredefinedDashes[16] = {
    {0, {}},
    {2, {218, 73}},
    {2, {145, 73}},
    {2, {73, 73}},
    {2, {36, 36}},
    {2, {18, 18}},
    {2, {18, 55}},
    {6, {18, 55, 18, 55, 18, 127}},
    {4, {164, 55, 18, 55}},
    {6, {145, 36, 138, 36, 18, 36}},
    {6, {91, 55, 91, 55, 18, 55}},
    {8, {91, 36, 91, 36, 18, 36, 18, 36}},
    {4, {182, 73, 73, 73}},
    {6, {182, 36, 55, 36, 55, 36}},
    {6, {255, 73, 255, 73, 73, 73}},
    {8, {273, 36, 273, 36, 55, 36, 55, 36}},
};

// Dashes no longer than this are dots.
constexpr uint16_t kDotLength = 36;

constexpr uint16_t kFlagTaper = 0x0001;
constexpr uint16_t kFlagTranslate = 0x0002;
constexpr uint16_t kFlagSkew = 0x0004;
constexpr uint16_t kFlagScale = 0x0008;
constexpr uint16_t kFlagRotate = 0x0010;
constexpr uint16_t kFlagObjectId = 0x0020;
constexpr uint16_t kFlagLock = 0x0080;
constexpr uint16_t kFlagLocal = 0x0400;
constexpr uint16_t kFlagWinding = 0x1000;
constexpr uint16_t kLayerInvisible = 0x0002;

// Object capsule descriptions: 8 bytes each, the format first, then its revision and flags.
constexpr uint32_t kDescriptionBytes = 8;
constexpr uint8_t kFormatWpg1 = 1;
constexpr uint8_t kFormatWpg2 = 2;
constexpr uint8_t kRenderOnly = 0x10;
constexpr uint8_t kEditOnly = 0x20;

constexpr uint16_t kPenSolid = 0;
constexpr uint16_t kPenDash = 1;
constexpr uint16_t kPenDot = 2;
constexpr uint16_t kPenDashDot = 3;
constexpr uint16_t kPenDashDotDot = 4;
constexpr uint16_t kPenNone = 5;
constexpr uint16_t kBrushSolid = 0;
constexpr uint16_t kBrushHollow = 1;
constexpr uint16_t kBrushHatched = 2;
constexpr uint16_t kNoHatch = 0xFFFF;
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

// The designed pen style nearest to a dash pattern: dashes only, dots only, dashes with one dot
// between, or with more.
uint16_t nearestPenStyle(const Dashes& d) {
  uint32_t dots = 0, dashes = 0;
  for (uint32_t i = 0; i < d.count; i += 2) (d.length[i] <= kDotLength ? dots : dashes)++;
  if (dots + dashes == 0) return kPenSolid;
  if (dots == 0) return kPenDash;
  if (dashes == 0) return kPenDot;
  return dots == 1 ? kPenDashDot : kPenDashDotDot;
}

// A blend of two colours with `part` of the first.
uint32_t blend(uint32_t fore, uint32_t back, double part) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const double v = ((fore >> shift) & 0xFF) * part + ((back >> shift) & 0xFF) * (1 - part);
    out |= static_cast<uint32_t>(std::lround(v)) << shift;
  }
  return out;
}

// What a predefined pattern (1 to 31) becomes: a hatch (0 to 5) of the designed brush, or the
// share of the foreground colour in a solid blend of foreground and background.
struct PatternForm {
  uint16_t hatch;  // kNoHatch: a blend
  double part;
};
PatternForm patternForm(uint16_t pattern) {
  switch (pattern) {
    case 1: return {kNoHatch, 0.5};
    case 2: return {kNoHatch, 0.25};
    case 3: return {kNoHatch, 0.125};
    case 4: case 5: return {4, 0};    // crosshatch
    case 6: case 7: return {5, 0};    // crosshatch: diagonal
    case 8: case 9: return {0, 0};    // horizontal lines
    case 10: case 11: return {1, 0};  // vertical lines
    case 12: case 13: return {2, 0};  // diagonals
    case 14: case 15: return {3, 0};
    default: break;
  }
  if (pattern >= 16 && pattern <= 31) return {kNoHatch, 0.5};
  return {kNoHatch, 1};  // solid, and patterns that only a definition gives
}

// How a path's points go out: counted first, then as a curved polyline (cubic segments, straight
// ones with their control points on the line), as corners of a polygon or polyline (cubic segments
// flattened into eight chords each).
enum class Form { kCurve, kCorners };

constexpr uint32_t kChords = 8;

// The matrix that stretches the rectangle from `left`, `bottom` of `width` and `height` over a
// capsule's rectangle (16.16).
Matrix placeOver(const int32_t box[4], double left, double bottom, double width, double height) {
  Matrix place = identity();
  place.m11 = (fixed(box[2]) - fixed(box[0])) / width;
  place.m22 = (fixed(box[3]) - fixed(box[1])) / height;
  place.m31 = fixed(box[0]) - left * place.m11;
  place.m32 = fixed(box[1]) - bottom * place.m22;
  return place;
}

// One call's drawing: the reader, the state, and the host, which a rebuild does not call.
class Drawer final : public TextItems {
 public:
  // `rebuilding`: reading again to a restored place, with no call at all.
  Drawer(Session& s, State& st, bool rebuilding)
      : s_(s),
        st_(st),
        r_(s.reader),
        so_(s.so),
        d_(st.drawing),
        t_(st.text),
        bitmaps_((s.state.extensions & VW_EXT_KIND_BITMAPS) != 0),
        strokes_((s.state.extensions & VW_EXT_KIND_STROKES) != 0),
        compounds_((s.state.extensions & VW_EXT_KIND_PATHS) != 0),
        gradients_((s.state.extensions & VW_EXT_KIND_GRADIENTS) != 0),
        rebuilding_(rebuilding),
        quiet_(rebuilding) {}

  // kCut: the end of the file cuts a record short. kStopInBitmap: the host stopped inside a
  // bitmap's rows; the reader stands after the last row sent.
  enum class Step { kGoOn, kStop, kEnded, kCut, kStopInBitmap };
  // Reads one record, drawing its items, each followed by BreakItem; the first `skip` items were
  // sent before and go without calls, and at a bitmap the first `bitmapRows` rows. When the host
  // stops after an item and more of the record's items remain, the reader goes back to the
  // record's header and `sentItems` says how many of them were sent; otherwise it stands after
  // the record and `sentItems` is 0.
  Step record(uint32_t skip, uint32_t& sentItems, uint32_t bitmapRows = 0);
  // Goes on with the rows of the bitmap the last read stopped inside.
  Step continueBitmap();
  // At the end of the records: the paths still open end, without breaks.
  void closeAll() { popTo(0, PathBreak::kNone); }
  // Whether the record at the reader begins by ending a path (its owner's last record or an
  // image's end came before it), as its first item. The owners stay as they are.
  bool pathEndsHere() {
    const OwnersMark mark = markOwners();
    skip_ = 1;
    sent_ = 0;
    closeImages(r_.position(), PathBreak::kCounted);
    const bool ended = skip_ == 0;
    backToMark(mark);
    return ended;
  }
  // How far the owners reach, and the precision and layer they leave in force: closing owners
  // changes only these, so going back to a mark reopens them as they were.
  struct OwnersMark {
    uint32_t depth;
    uint8_t precision;
    uint8_t hidden;
  };
  OwnersMark markOwners() const { return {d_.depth, d_.precision, d_.hidden}; }
  void backToMark(const OwnersMark& mark) {
    d_.depth = mark.depth;
    d_.precision = mark.precision;
    d_.hidden = mark.hidden;
  }
  // Begins again the path the reader stands inside, if any; says whether there was one.
  bool reopenPath() {
    for (uint32_t i = 0; i < d_.depth; ++i) {
      if (d_.owners[i].isPath != 0) {
        beginPath(d_.owners[i].pathFlags);
        return true;
      }
    }
    return false;
  }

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
      started_ = true;
    }
    bool started() const { return started_; }
    bool counting() const { return counting_; }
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
    // `n` corners straight from the file, where the points need no matrix (plainPoints).
    void corners(uint32_t n) {
      if (counting_) {
        count_ += n;
      } else {
        d_.plainPoints(n);
        count_ += n;
      }
    }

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
    bool started_ = false;
  };

 private:
  uint16_t readFlags(Matrix& m, uint32_t& used);
  int32_t readPosition() { return static_cast<int32_t>(version2::readPosition(r_, d_.precision)); }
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
  void sendStroke();
  void sendBrush(bool fill);
  void point(const Matrix& m, Point p);
  // Whether points under `m` go to the frame as the file has them, less a whole offset: single
  // precision, no matrix, 1200 units an inch, the extent's corner on a whole unit.
  bool plain(const Matrix& m) const {
    return d_.precision == 0 && m.m11 == 1 && m.m22 == 1 && m.m12 == 0 && m.m21 == 0 && m.m13 == 0 && m.m23 == 0 &&
           m.m31 == 0 && m.m32 == 0 && d_.unitsX == kFrameUnits && d_.unitsY == kFrameUnits &&
           d_.originX % 65536 == 0 && d_.originY % 65536 == 0;
  }
  // Reads `n` points in single precision into the batch, as point() would send them under a plain
  // matrix; whole points the reader's window holds are taken in bulk.
  void plainPoints(uint32_t n);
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
  void polyspline(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m);
  void rectangle(uint16_t flags, const Matrix& m);
  // The first path record of a text path, the curve its text follows: its points noted in the
  // text state, nothing drawn; the reader goes back to where it was.
  void takeCurve(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m);
  void arc(uint16_t flags, const Matrix& m);
  void ellipse(const VwBox& box, bool stroke, bool fill);

  // Object capsules and the object image they draw.
  uint8_t chooseImage(const RecordHeader& h, uint32_t used, int32_t box[4], uint8_t& format);
  bool openImage(const RecordHeader& h, int64_t bodyStart, const Owner& capsule);
  bool openVersion1(int64_t end, const Owner& capsule);
  Step version1Record(int64_t headerStart, uint32_t& sentItems);
  Owner& push(uint32_t left, const Matrix& m);
  // Closes the images whose data ends at or before `at`, and then the owners they completed.
  // How a path that ends asks BreakItem: not at all (at the end of the records), as the last
  // item of the record just read, or as an item of the record about to be read (an image's end
  // cuts the path short there), counted in `sent_` so a read resumed there passes over it.
  enum class PathBreak { kNone, kAfter, kCounted };
  void closeImages(int64_t at, PathBreak mode);
  void closeInnermostImage();
  // Closes the owners whose records are all read; a path that ends asks BreakItem as `mode` says.
  void popCompleted(PathBreak mode) {
    uint32_t depth = d_.depth;
    while (depth > 0 && d_.owners[depth - 1].kind != kOwnerImage && d_.owners[depth - 1].left == 0) --depth;
    popTo(depth, mode);
  }
  void popTo(uint32_t depth, PathBreak mode);
  // An owner with the LOC flag at `level`: its attributes kept as it opens, and given back at its
  // end. What the host holds stays as it is: an item after it gets the pen and brush again when
  // they differ.
  void keepLocal(uint32_t level);
  void restoreLocal(uint32_t level);
  bool inPath() const {
    for (uint32_t i = 0; i < d_.depth; ++i) {
      if (d_.owners[i].isPath != 0) return true;
    }
    return false;
  }
  void beginPath(uint16_t flags);

  void readColor(uint32_t& color, bool wide);
  void readBrushForeColor(uint32_t length, bool wide);
  void readBrushGradient(const RecordHeader& h);
  void sendGradient();
  void setPenStyle(uint16_t number);
  void definePenStyle(const RecordHeader& h);

  // Bitmaps: the placed box, and the rows (true when the host stopped inside them).
  VwBox placedBox(const Owner& bitmap) const;
  bool bitmap(const RecordHeader& h, int64_t headerStart, int64_t bodyStart, const Owner& owner, uint32_t skipRows);
  bool sendRows();
  void endBitmap();

  Session& s_;
  State& st_;
  Reader& r_;
  const SoCalls& so_;
  DrawingState& d_;
  TextState& t_;
  const bool bitmaps_;  // the host asked for bitmaps inside drawings
  const bool strokes_;  // and for caps, joins and dashes
  const bool compounds_;  // and for compound polygons as paths
  const bool gradients_;  // and for gradients
  const bool rebuilding_;
  bool quiet_;              // the item in hand makes no calls
  bool capturing_ = false;  // a shape's points go to the text path's curve, not to the host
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
  pen.style = stroke ? d_.attr.penStyle : kPenNone;
  const double width = d_.attr.penWidth * kFrameUnits / d_.unitsX;
  pen.width = pen.width2 = static_cast<uint16_t>(width > 32767 ? 32767 : std::lround(width));
  // A patterned pen: a solid one of its colours blended as the pattern covers.
  const PatternForm form = patternForm(d_.attr.penPattern);
  pen.color = blend(d_.attr.penColor, d_.attr.penBack, form.hatch == kNoHatch ? form.part : 0.5);
  if (stroke && strokes_) sendStroke();
  if (d_.penSent != 0 && pen.style == d_.pen.style && pen.width == d_.pen.width && pen.color == d_.pen.color) return;
  d_.pen = pen;
  d_.penSent = 1;
  if (!quiet_) so_.drawAttr(VW_ATTR_PEN, sizeof pen, &pen);
}

void Drawer::sendStroke() {
  const Stroke& have = d_.attr.stroke;
  Stroke& sent = d_.strokeSent;
  const bool same = d_.strokeSentValid != 0 && have.capStart == sent.capStart && have.capEnd == sent.capEnd &&
                    have.join == sent.join && have.dashes.count == sent.dashes.count &&
                    std::equal(have.dashes.length, have.dashes.length + have.dashes.count, sent.dashes.length);
  if (same) return;
  sent = have;
  d_.strokeSentValid = 1;
  if (quiet_) return;
  VwExtStroke out{};
  out.size = sizeof out;
  out.capStart = have.capStart;
  out.capEnd = have.capEnd;
  out.join = have.join;
  out.dashCount = have.dashes.count;
  for (uint32_t i = 0; i < have.dashes.count; ++i) out.dashes[i] = have.dashes.length[i];
  so_.extension(VW_EXT_STROKE, sizeof out, &out);
}

// The brush: a gradient as a solid fill of its middle colour; a pattern as the designed hatch
// nearest to it, or as a solid blend of its foreground and background colours.
void Drawer::sendBrush(bool fill) {
  if (fill && gradients_) sendGradient();
  VwBrushRecord brush{};
  brush.style = fill ? kBrushSolid : kBrushHollow;
  brush.color = d_.attr.brushColor;
  if (d_.attr.gradient != 0) {
    brush.color = d_.attr.gradientMid;
  } else if (fill) {
    const PatternForm form = patternForm(d_.attr.brushPattern);
    if (form.hatch != kNoHatch) {
      brush.style = kBrushHatched;
      brush.hatch = form.hatch;
    } else {
      brush.color = blend(d_.attr.brushColor, d_.attr.brushBack, form.part);
    }
  }
  if (d_.brushSent != 0 && brush.style == d_.brush.style && brush.color == d_.brush.color &&
      brush.hatch == d_.brush.hatch) {
    return;
  }
  d_.brush = brush;
  d_.brushSent = 1;
  if (!quiet_) so_.drawAttr(VW_ATTR_BRUSH, sizeof brush, &brush);
}

void Drawer::plainPoints(uint32_t n) {
  const auto ox = static_cast<int32_t>(d_.originX / 65536);
  const auto oy = static_cast<int32_t>(d_.originY / 65536);
  auto put = [&](int32_t x, int32_t y) {
    batch_[filled_++] = VwPoint{static_cast<int16_t>(std::clamp(x - ox, -32768, 32767)),
                                static_cast<int16_t>(std::clamp(y - oy, -32768, 32767))};
    if (filled_ == kBatch) {
      if (!quiet_) so_.drawItem(VW_ITEM_POINTS, sizeof batch_, batch_);
      filled_ = 0;
    }
  };
  // Every pass puts at least one point.
  while (n > 0) {
    const uint32_t room = std::min(n, kBatch - filled_);
    const uint32_t whole = r_.available(4 * room) / 4;
    if (whole == 0) {
      const auto x = static_cast<int16_t>(r_.word());
      put(x, static_cast<int16_t>(r_.word()));
      --n;
      continue;
    }
    // The file's x and y words are the point's, less the offset.
    VwPoint* to = batch_ + filled_;
    std::memcpy(to, r_.take(4 * whole), 4 * whole);
    if (ox != 0 || oy != 0) {
      for (uint32_t i = 0; i < whole; ++i) {
        to[i].x = static_cast<int16_t>(std::clamp(to[i].x - ox, -32768, 32767));
        to[i].y = static_cast<int16_t>(std::clamp(to[i].y - oy, -32768, 32767));
      }
    }
    filled_ += whole;
    if (filled_ == kBatch) {
      if (!quiet_) so_.drawItem(VW_ITEM_POINTS, sizeof batch_, batch_);
      filled_ = 0;
    }
    n -= whole;
  }
}

void Drawer::point(const Matrix& m, Point p) {
  if (capturing_) return addCurvePoint(t_, toFrame(m, p));
  batch_[filled_++] = toFrame(m, p);
  if (filled_ == kBatch) {
    if (!quiet_) so_.drawItem(VW_ITEM_POINTS, sizeof batch_, batch_);
    filled_ = 0;
  }
}

template <class Generate>
void Drawer::item(const Matrix& m, uint16_t kind, Form form, bool stroke, bool fill, bool close, Generate& generate) {
  if (d_.hidden != 0) return;
  if (stopped_) {
    suppressed_ = true;
    return;
  }
  Path counter(*this, m, form, true);
  generate(counter, close);
  const uint32_t count = counter.count();
  if (count < 2 || count > 32767) return;
  (void)beginItem();
  // A sub-path of a compound's one shape draws with the pen and brush its path began with: no
  // attribute may come between the path's items.
  if (!inPath()) {
    sendPen(stroke);
    sendBrush(fill);
  }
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
  if (d_.hidden != 0) return Gate::kDrop;  // a hidden layer's text is not drawn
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
  } else if (!rebuilding_ && !inPath() && so_.askBreak(VW_BREAK_ITEM) == Flow::kStop) {
    stopped_ = true;
  }
  quiet_ = rebuilding_;
}

// One ellipse item, sent as item() sends a path.
void Drawer::ellipse(const VwBox& box, bool stroke, bool fill) {
  if (d_.hidden != 0 || (!stroke && !fill)) return;
  if (stopped_) {
    suppressed_ = true;
    return;
  }
  quiet_ = rebuilding_ || skip_ > 0;
  sendPen(stroke);
  sendBrush(fill);
  if (!quiet_) so_.drawItem(VW_ITEM_ELLIPSE, sizeof box, &box);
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
  if (capturing_) {
    // The curve a text path's text follows: its outline's corners, closed back to the start.
    Path path(*this, m, Form::kCorners, false);
    generate(path, closed);
    if (closed && t_.pathCount > 0) {
      addCurvePoint(t_, t_.pathPoints[0]);
      t_.pathClosed = 1;
    }
    return;
  }
  if (inPath()) {
    if (!stroke && !fill) return;
    // A sub-path of the compound's one shape: open or closed as the member says; the host fills
    // every sub-path closed.
    if (curved) return item(m, VW_POLY_CURVED, Form::kCurve, stroke, fill, closed, generate);
    return item(m, closed ? VW_POLY_POLYGON : VW_POLY_POLYLINE, Form::kCorners, stroke, fill, false, generate);
  }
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
  const bool plainPoints = plain(m) && !capturing_;
  shape(m, flags, false, [&](Path& p, bool) {
    if (plainPoints) {
      // Counting reads nothing: the corners are the vertices.
      if (!p.counting()) r_.seekTo(first);
      return p.corners(n);
    }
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

// A uniform cubic B-spline over the control points, as cubic Bezier segments: open, with its end
// points taken three times so that it runs from the first point to the last; closed, periodic,
// its last spans using the first points again. Two points are a straight line.
void Drawer::polyspline(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m) {
  const uint32_t n = readCount(h, used, 2 * positionBytes());
  if (n < 2) return;
  const int64_t first = r_.position();
  shape(m, flags, true, [&](Path& p, bool close) {
    r_.seekTo(first);
    Point window[4] = {};
    uint32_t have = 0;
    // One more control point: with four in hand, one span.
    auto feed = [&](Point q) {
      if (have == 4) {
        for (int i = 0; i < 3; ++i) window[i] = window[i + 1];
        have = 3;
      }
      window[have++] = q;
      if (have < 4) return;
      const Point& a = window[0];
      const Point& b = window[1];
      const Point& c = window[2];
      const Point& d = window[3];
      const Point start{(a.x + 4 * b.x + c.x) / 6, (a.y + 4 * b.y + c.y) / 6};
      if (!p.started()) p.move(start);
      p.cubic({(4 * b.x + 2 * c.x) / 6, (4 * b.y + 2 * c.y) / 6}, {(2 * b.x + 4 * c.x) / 6, (2 * b.y + 4 * c.y) / 6},
              {(b.x + 4 * c.x + d.x) / 6, (b.y + 4 * c.y + d.y) / 6});
    };
    Point head[3] = {};
    Point q{};
    for (uint32_t i = 0; i < n; ++i) {
      q = readPoint();
      if (i < 3) head[i] = q;
      if (!close && i == 0) {
        feed(q);
        feed(q);
      }
      feed(q);
    }
    if (close) {
      for (uint32_t i = 0; i < 3; ++i) feed(head[i % n]);
    } else {
      feed(q);
      feed(q);
    }
  });
}

void Drawer::takeCurve(const RecordHeader& h, uint32_t used, uint16_t flags, const Matrix& m) {
  const int64_t at = r_.position();
  t_.pathTaken = 1;
  t_.pathCount = 0;
  t_.pathClosed = 0;
  capturing_ = true;
  switch (h.type) {
    case kPolyline: polyline(h, used, flags, m); break;
    case kPolycurve: polycurve(h, used, flags, m); break;
    case kPolyspline: polyspline(h, used, flags, m); break;
    case kRectangle: rectangle(flags, m); break;
    case kArc: arc(flags, m); break;
    default: break;
  }
  capturing_ = false;
  r_.seekTo(at);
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
  if (whole && m.m12 == 0 && m.m21 == 0 && m.m13 == 0 && m.m23 == 0 && !inPath() && !capturing_) {
    // Whole and upright after its matrix: the designed ellipse, stroked and filled at once.
    const VwPoint a = toFrame(m, {c.x - rx, c.y - ry});
    const VwPoint b = toFrame(m, {c.x + rx, c.y + ry});
    const uint16_t f = effectiveFlags(flags);
    return ellipse(VwBox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
                   (f & kFlagFrame) != 0, (f & kFlagFill) != 0);
  }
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

// The description to draw, of a format this reader draws (version-1 or version-2 WPG) and not
// for editors only: one for rendering only before any other, then version 2 before version 1,
// then the first; kNoImage when there is none.
uint8_t Drawer::chooseImage(const RecordHeader& h, uint32_t used, int32_t box[4], uint8_t& format) {
  for (int i = 0; i < 4; ++i) box[i] = readPosition();
  used += 4 * positionBytes();
  const uint32_t count = readCount(h, used, kDescriptionBytes);
  uint8_t chosen = kNoImage;
  int best = -1;
  for (uint32_t i = 0; i < count && i < kNoImage; ++i) {
    uint8_t description[kDescriptionBytes];
    r_.read(description, kDescriptionBytes);
    const uint8_t f = description[0];
    if ((f != kFormatWpg1 && f != kFormatWpg2) || (description[2] & kEditOnly) != 0) continue;
    const int rank = ((description[2] & kRenderOnly) != 0 ? 2 : 0) + (f == kFormatWpg2 ? 1 : 0);
    if (rank <= best) continue;
    best = rank;
    chosen = static_cast<uint8_t>(i);
    format = f;
  }
  return chosen;
}

Owner& Drawer::push(uint32_t left, const Matrix& m) {
  Owner& o = d_.owners[d_.depth++];
  o = Owner{};
  o.left = left;
  o.matrix = m;
  o.chosen = kNoImage;
  return o;
}

// The chosen object image of a capsule: a version-2 picture with or without its prefix and
// Start WPG. Its records are read in place, inside the image's data: with a Start WPG its image
// extent is stretched over the capsule's rectangle, without one its coordinates are the
// capsule's own. False when there is nothing to draw (no room, or an empty extent).
bool Drawer::openImage(const RecordHeader& h, int64_t bodyStart, const Owner& capsule) {
  if (d_.depth + 2 > kMaxOwners || h.length < 2) return false;
  const int64_t end = bodyStart + h.length;
  const uint32_t accessory = r_.word();
  int64_t first = bodyStart + 2 + accessory;
  if (first > end) return false;
  r_.seekTo(first);
  uint8_t magic[4] = {};
  if (end - first >= 4) r_.read(magic, 4);
  if (magic[0] == 0xFF && magic[1] == 'W' && magic[2] == 'P' && magic[3] == 'C') {
    const uint32_t offset = r_.dword();
    if (offset > end - first) return false;
    first += offset;
  }
  r_.seekTo(first);
  if (capsule.format == kFormatWpg1) return openVersion1(end, capsule);
  Matrix m = capsule.matrix;
  uint8_t precision = d_.precision;
  uint32_t startOwns = 0;
  const RecordHeader start = first < end ? readHeader(r_) : RecordHeader{kEndOfData, 0, 0, 0};
  if (start.recordClass != kEndOfData && start.type == kStart) {
    const int64_t startBody = r_.position();
    const StartRecord s = readStart(r_);
    const double width = static_cast<double>(s.extent[2] - s.extent[0]);
    const double height = static_cast<double>(s.extent[3] - s.extent[1]);
    if (width == 0 || height == 0) return false;
    m = multiply(placeOver(capsule.box, fixed(static_cast<int32_t>(s.extent[0])), fixed(static_cast<int32_t>(s.extent[1])),
                           width / 65536.0, height / 65536.0),
                 m);
    precision = s.precision;
    startOwns = start.extension;
    first = startBody + start.length;
    if (first > end) return false;
  }
  r_.seekTo(first);
  Owner& image = push(0, m);
  image.kind = kOwnerImage;
  image.format = kFormatWpg2;
  image.end = end;
  image.precision = d_.precision;
  image.hidden = d_.hidden;
  d_.precision = precision;
  // The start's own records (its palette, its page's brush) are owned by it, as in a file.
  if (startOwns > 0) push(startOwns, m);
  return true;
}

// A version-1 picture: its frame (0, 0 to the width and height of its Start record) stretched
// over the capsule's rectangle. Its items cannot be sub-paths of a compound's one shape: inside
// one it is passed over.
bool Drawer::openVersion1(int64_t end, const Owner& capsule) {
  uint16_t width = 0, height = 0;
  if (inPath() || !readVersion1Start(r_, end, width, height) || !startEmbedded(s_)) return false;
  Owner& image = push(0, multiply(placeOver(capsule.box, 0, 0, width, height), capsule.matrix));
  image.kind = kOwnerImage;
  image.format = kFormatWpg1;
  image.end = end;
  image.precision = d_.precision;
  image.hidden = d_.hidden;
  return true;
}

// A record of the version-1 picture the reader stands in; where the picture ends, its image
// closes and the reader goes to the image's end.
Drawer::Step Drawer::version1Record(int64_t headerStart, uint32_t& sentItems) {
  const Owner& image = d_.owners[d_.depth - 1];
  const EmbeddedTarget target{d_, t_, strokes_, gradients_};
  if (!readEmbeddedRecord(s_, target, *this, image.matrix, image.end)) closeInnermostImage();
  if (stopped_ && suppressed_) {
    // Items of this record remain: it is read again from its header, the items sent passed over.
    r_.seekTo(headerStart);
    sentItems = sent_;
  }
  return stopped_ ? Step::kStop : Step::kGoOn;
}

void Drawer::closeImages(int64_t at, PathBreak mode) {
  for (uint32_t i = 0; i < d_.depth; ++i) {
    const Owner& o = d_.owners[i];
    if (o.kind == kOwnerImage && at >= o.end) {
      d_.precision = o.precision;
      d_.hidden = o.hidden;
      popTo(i, mode);
      break;
    }
  }
  if (!stopped_) popCompleted(mode);
}

void Drawer::keepLocal(uint32_t level) {
  d_.owners[level].local = 1;
  LocalSet& set = d_.localSets[level];
  set.attr = d_.attr;
  set.face = t_.defaultFace;
  set.hasFace = t_.hasDefault;
  set.gradientChanges = d_.gradientChanges;
}

void Drawer::restoreLocal(uint32_t level) {
  const LocalSet& set = d_.localSets[level];
  d_.attr = set.attr;
  t_.defaultFace = set.face;
  t_.hasDefault = set.hasFace;
  // The gradient changed inside: the count given back says the host holds it only when the host
  // was last told of the gradient in force where the owner opened; else it is told again.
  if (d_.gradientChanges != set.gradientChanges) {
    d_.gradientChanges = d_.gradientToldAt <= set.gradientChanges ? set.gradientChanges : d_.gradientChanges + 1;
  }
}

// A compound polygon sent as one path ends with its owner: the path's end, then BreakItem as
// after any drawn record. Where an image's end cuts it short (a malformed nesting) the end and
// its BreakItem count as an item of the record that follows: a stop there leaves the owners as
// they were, and the read resumed at that record passes over the end already sent.
void Drawer::popTo(uint32_t depth, PathBreak mode) {
  while (d_.depth > depth) {
    const Owner& o = d_.owners[--d_.depth];
    if (o.local != 0) restoreLocal(d_.depth);
    if (o.isPath == 0) continue;
    if (mode == PathBreak::kCounted) {
      ++sent_;
      if (skip_ > 0) {
        --skip_;
        continue;
      }
    }
    if (!quiet_) so_.extension(VW_EXT_PATH_END, 0, nullptr);
    if (mode != PathBreak::kNone && !rebuilding_ && so_.askBreak(VW_BREAK_ITEM) == Flow::kStop) {
      stopped_ = true;
      return;
    }
  }
}

// The pen and brush of the compound, then the path's beginning with its fill rule.
void Drawer::beginPath(uint16_t flags) {
  const bool stroke = (flags & kFlagFrame) != 0;
  const bool fill = (flags & kFlagFill) != 0;
  sendPen(stroke);
  sendBrush(fill);
  if (quiet_) return;
  VwExtPath path{};
  path.size = sizeof path;
  path.fillRule = (flags & kFlagWinding) != 0 ? VW_EXT_FILL_NONZERO : VW_EXT_FILL_EVEN_ODD;
  path.flags = static_cast<uint16_t>((fill ? VW_EXT_PATH_FILL : 0) | (stroke ? VW_EXT_PATH_STROKE : 0));
  so_.extension(VW_EXT_PATH_BEGIN, sizeof path, &path);
}

// End WPG inside an image: its picture ends there.
void Drawer::closeInnermostImage() {
  for (uint32_t i = d_.depth; i > 0; --i) {
    const Owner& o = d_.owners[i - 1];
    if (o.kind != kOwnerImage) continue;
    const int64_t end = o.end;
    closeImages(end, PathBreak::kAfter);
    r_.seekTo(end);
    return;
  }
}

// The bitmap's rectangle through its matrix: the upright box around the four placed corners.
VwBox Drawer::placedBox(const Owner& bitmap) const {
  const double x[2] = {fixed(bitmap.box[0]), fixed(bitmap.box[2])};
  const double y[2] = {fixed(bitmap.box[1]), fixed(bitmap.box[3])};
  VwBox box{32767, 32767, -32768, -32768};
  for (const double cx : x) {
    for (const double cy : y) {
      const VwPoint p = toFrame(bitmap.matrix, {cx, cy});
      box.x1 = std::min(box.x1, p.x);
      box.y1 = std::min(box.y1, p.y);
      box.x2 = std::max(box.x2, p.x);
      box.y2 = std::max(box.y2, p.y);
    }
  }
  return box;
}

// A Bitmap Data record its Bitmap owns: announced with its box, header and palette, then its rows,
// each but the last followed by SoBreak(ScanLine); then its end and BreakItem. One that cannot be
// decoded is announced as refused. The first `skipRows` rows were sent before: they are decoded
// without calls, and the bitmap is not announced again.
bool Drawer::bitmap(const RecordHeader& h, int64_t headerStart, int64_t bodyStart, const Owner& owner,
                    uint32_t skipRows) {
  BitmapInfo& b = st_.bitmap;
  const bool head = readBitmapDataHead(r_, h.length, b);
  VwExtBitmap out{};
  out.size = sizeof out;
  out.recordType = kBitmap;
  out.box = placedBox(owner);
  const bool ok = head && decodable(b) && prepareBitmap(s_, b) == VW_OK;
  if (!head || !decodable(b)) {
    b.bitsPerPixel = formatBits(b.format);
    b.outBits = sentBits(b.format);
  }
  out.header = bitmapHeader(b);
  const Palette& palette = b.format == 12 ? greyRamp() : st_.palette;
  out.paletteCount = b.outBits == 4 ? 16 : b.outBits == 8 ? 256 : 0;
  for (uint32_t i = 0; i < out.paletteCount; ++i) {
    out.palette[i][0] = palette.entry[i].red;
    out.palette[i][1] = palette.entry[i].green;
    out.palette[i][2] = palette.entry[i].blue;
  }
  if (!ok) {
    if (skipRows == 0) so_.extension(VW_EXT_BITMAP_REFUSED, sizeof out, &out);
  } else {
    if (skipRows == 0) so_.extension(VW_EXT_BITMAP_BEGIN, sizeof out, &out);
    d_.bitmapRecord = headerStart;
    d_.bitmapEnd = bodyStart + h.length;
    startBitmap(s_, st_);
    while (st_.decoder.rows < skipRows && st_.decoder.rows < b.height) (void)decodeRow(s_, st_, false);
    st_.decoder.position = r_.position();
    if (sendRows()) return true;
    so_.extension(VW_EXT_BITMAP_END, 0, nullptr);
  }
  d_.bitmapRecord = 0;
  ++sent_;
  if (so_.askBreak(VW_BREAK_ITEM) == Flow::kStop) stopped_ = true;
  return false;
}

// Rows until the height, or until the host stops at the break after one.
bool Drawer::sendRows() {
  const BitmapInfo& b = st_.bitmap;
  while (st_.decoder.rows < b.height) {
    const uint8_t* row = decodeRow(s_, st_, true);
    so_.extension(VW_EXT_BITMAP_ROW, b.outBytes, row);
    if (st_.decoder.rows < b.height && so_.askBreak(VW_BREAK_SCAN_LINE) == Flow::kStop) return true;
  }
  return false;
}

Drawer::Step Drawer::continueBitmap() {
  if (sendRows()) return Step::kStopInBitmap;
  so_.extension(VW_EXT_BITMAP_END, 0, nullptr);
  r_.seekTo(d_.bitmapEnd);
  d_.bitmapRecord = 0;
  return so_.askBreak(VW_BREAK_ITEM) == Flow::kStop ? Step::kStop : Step::kGoOn;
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
  if (gradient == 0) {
    if (d_.attr.gradient != 0) ++d_.gradientChanges;
    d_.attr.gradient = 0;
    return readColor(d_.attr.brushColor, wide);
  }
  const uint32_t count = r_.word();
  if (count == 0 || length < 3 + uint64_t{colorBytes} * count) return;
  const int64_t colorsStart = r_.position();
  uint32_t first = 0;
  readColor(first, wide);
  uint32_t last = first;
  if (count > 1) {
    r_.skipForward(colorBytes * (count - 2));
    readColor(last, wide);
  }
  // A gradient resets the pattern; a pattern after it takes its first colour for its foreground.
  ++d_.gradientChanges;
  d_.attr.gradient = gradient;
  d_.attr.brushPattern = 0;
  d_.attr.brushColor = first;
  d_.attr.gradientMid = blend(first, last, 0.5);
  // The colours, the first ones the payload holds, and their positions.
  r_.seekTo(colorsStart);
  d_.attr.gradientCount = static_cast<uint8_t>(std::min<uint32_t>(count, VW_EXT_GRADIENT_CAPACITY));
  for (uint32_t i = 0; i < d_.attr.gradientCount; ++i) {
    uint32_t c = 0;
    readColor(c, wide);
    for (uint32_t k = 0; k < 3; ++k) d_.attr.gradientColors[i][k] = static_cast<uint8_t>(c >> (8 * k));
  }
  r_.seekTo(colorsStart + int64_t{colorBytes} * count);
  const uint32_t positions = length >= 3 + uint64_t{colorBytes} * count + 2 * (count - 1) ? count - 1 : 0;
  for (uint32_t i = 0; i < VW_EXT_GRADIENT_CAPACITY; ++i) {
    d_.attr.gradientPositions[i] = static_cast<uint16_t>(i < positions ? r_.word() : 0);
  }
}

// Brush Gradient: the angle, the reference point, granularity and anchor, and with the anchor
// the extent (16-bit values, or 32-bit in the DP form).
void Drawer::readBrushGradient(const RecordHeader& h) {
  const bool wide = h.type == kDpBrushGradient;
  if (h.length < 9) return;
  ++d_.gradientChanges;
  d_.attr.gradientAngle = static_cast<int32_t>(r_.dword());
  d_.attr.gradientCenter[0] = r_.word();
  d_.attr.gradientCenter[1] = r_.word();
  const uint8_t flags = r_.byte();
  d_.attr.gradientSmooth = (flags & 0x40) != 0 ? 1 : 0;
  d_.attr.gradientAnchored = (flags & 0x80) != 0 && h.length >= 9 + (wide ? 16u : 8u) ? 1 : 0;
  for (int32_t& v : d_.attr.gradientExtent) {
    v = d_.attr.gradientAnchored == 0 ? 0 : wide ? static_cast<int32_t>(r_.dword()) : static_cast<int16_t>(r_.word()) * 65536;
  }
}

void Drawer::sendGradient() {
  if (d_.gradientToldAt == d_.gradientChanges) return;
  VwExtGradient g{};
  g.size = sizeof g;
  if (d_.attr.gradient != 0) {
    g.type = d_.attr.gradient;
    g.colorCount = d_.attr.gradientCount;
    g.smooth = d_.attr.gradientSmooth;
    g.anchored = d_.attr.gradientAnchored;
    g.angle = d_.attr.gradientAngle;
    g.centerX = d_.attr.gradientCenter[0];
    g.centerY = d_.attr.gradientCenter[1];
    if (g.anchored != 0) {
      static constexpr Matrix kPage = identity();
      const VwPoint a = toFrame(kPage, {fixed(d_.attr.gradientExtent[0]), fixed(d_.attr.gradientExtent[1])});
      const VwPoint b = toFrame(kPage, {fixed(d_.attr.gradientExtent[2]), fixed(d_.attr.gradientExtent[3])});
      g.extent = VwBox{a.x, a.y, b.x, b.y};
    }
    std::copy(d_.attr.gradientPositions, d_.attr.gradientPositions + VW_EXT_GRADIENT_CAPACITY, g.positions);
    std::memcpy(g.colors, d_.attr.gradientColors, sizeof g.colors);
  }
  d_.gradientToldAt = d_.gradientChanges;
  d_.gradientToldType = d_.attr.gradient;
  if (!quiet_) so_.extension(VW_EXT_GRADIENT, sizeof g, &g);
}

// A pen style: solid, one of the predefined 1 to 15, or one a definition made; any other is the
// default, solid.
void Drawer::setPenStyle(uint16_t number) {
  Dashes dashes{};
  if (number < 16) {
    dashes.count = kPredefinedDashes[number].count;
    for (uint32_t i = 0; i < dashes.count; ++i) dashes.length[i] = kPredefinedDashes[number].length[i];
  } else {
    const uint32_t defined = std::min(d_.penDefinitionCount, kMaxPenDefinitions);
    for (uint32_t i = 0; i < defined; ++i) {
      if (d_.penDefinitions[i].number == number) dashes = d_.penDefinitions[i].dashes;
    }
  }
  d_.attr.stroke.dashes = dashes;
  d_.attr.penStyle = nearestPenStyle(dashes);
}

// A Pen Style Definition: its lengths in the file's units, to frame units, the pairs past what a
// pattern holds dropped. The last kMaxPenDefinitions definitions are kept, a number defined again
// replacing its old one.
void Drawer::definePenStyle(const RecordHeader& h) {
  if (h.length < 4) return;
  const uint16_t number = r_.word();
  const uint32_t pairs = readCount(h, 2, 2 * positionBytes());
  PenDefinition def{};
  def.number = number;
  for (uint32_t i = 0; i < pairs && i < kMaxDashes / 2; ++i) {
    for (uint32_t k = 0; k < 2; ++k) {
      const double v = std::fabs(fixed(readPosition())) * kFrameUnits / d_.unitsX;
      def.dashes.length[2 * i + k] = static_cast<uint16_t>(std::fmin(std::round(v), 32767.0));
    }
    def.dashes.count = static_cast<uint8_t>(2 * i + 2);
  }
  const uint32_t defined = std::min(d_.penDefinitionCount, kMaxPenDefinitions);
  for (uint32_t i = 0; i < defined; ++i) {
    if (d_.penDefinitions[i].number == number) {
      d_.penDefinitions[i] = def;
      return;
    }
  }
  d_.penDefinitions[d_.penDefinitionCount % kMaxPenDefinitions] = def;
  ++d_.penDefinitionCount;
}

Drawer::Step Drawer::record(uint32_t skip, uint32_t& sentItems, uint32_t bitmapRows) {
  sentItems = 0;
  skip_ = skip;
  sent_ = 0;
  stopped_ = false;
  suppressed_ = false;
  const int64_t headerStart = r_.position();
  // A stop at this record leaves the owners as they were before it, so that the record, the
  // paths its start ends included, is read again with the items sent passed over.
  const OwnersMark atStart = markOwners();
  closeImages(headerStart, PathBreak::kCounted);
  if (stopped_) {
    backToMark(atStart);
    sentItems = sent_;
    return Step::kStop;
  }
  if (d_.depth > 0 && d_.owners[d_.depth - 1].kind == kOwnerImage && d_.owners[d_.depth - 1].format == kFormatWpg1) {
    return version1Record(headerStart, sentItems);
  }
  const RecordHeader h = readHeader(r_);
  const int64_t bodyStart = r_.position();
  // A record is drawn only when all of it lies in the data: the end of the file inside it, short
  // of where the records before it have led, or where an owner still owns records cuts the
  // drawing short there; the end of the file just where a record would begin ends the records.
  if (r_.pastEnd()) return r_.endsAt(headerStart) && d_.depth == 0 ? Step::kEnded : Step::kCut;
  if (h.recordClass == kEndOfData) return Step::kEnded;
  if (!r_.holds(bodyStart + h.length)) return Step::kCut;
  const uint32_t depthBefore = d_.depth;
  Owner* const parent = d_.depth > 0 ? &d_.owners[d_.depth - 1] : nullptr;
  const uint32_t leftBefore = parent != nullptr ? parent->left : 0;
  if (parent != nullptr && parent->kind != kOwnerImage && parent->left > 0) --parent->left;
  if (d_.depth == 0 && h.type == kEnd) return Step::kEnded;
  if (h.type == kEnd) {
    closeInnermostImage();
    return stopped_ ? Step::kStop : Step::kGoOn;
  }
  const bool hidden = enterTextRecord(t_, d_.depth, h.type);  // a text path's path not shown
  Matrix own = identity();  // the record's own matrix
  uint16_t flags = 0;
  const bool object = h.type == kPolyline || h.type == kPolycurve || h.type == kPolyspline || h.type == kRectangle ||
                      h.type == kArc ||
                      h.type == kGroup || h.type == kCompoundPolygon || h.type == kObjectCapsule ||
                      h.type == kBitmap || isTextContainer(h.type);
  uint32_t used = 0;
  if (object) flags = readFlags(own, used);
  const Matrix m = multiply(own, ownerMatrix());
  if (isTextCurve(t_, d_.depth, h.type)) takeCurve(h, used, flags, m);
  uint8_t chosen = kNoImage;
  uint8_t format = 0;
  int32_t box[4] = {};
  bool inImage = false;  // the reader stands at the first record of an object image's data
  bool inRows = false;   // the host stopped inside a bitmap's rows
  const bool ofBitmap = parent != nullptr && parent->kind == kOwnerBitmap;
  switch (hidden ? 0 : h.type) {
    case kBitmap:
      // Its palette and data follow, owned by it; the palette starts from the default map.
      for (int32_t& v : box) v = readPosition();
      st_.palette = kDefaultColorMap;
      break;
    case kColorPalette:
    case kDpColorPalette:
      if (ofBitmap) applyColorPalette(r_, st_.palette, h.length, h.type == kDpColorPalette);
      break;
    case kBitmapData:
      // A compound polygon cannot own a bitmap: inside a path one is passed over.
      if (ofBitmap && bitmaps_ && d_.hidden == 0 && !rebuilding_ && !inPath()) {
        inRows = bitmap(h, headerStart, bodyStart, *parent, bitmapRows);
      }
      break;
    case kLayer:
      // A layer runs to the next one; attribute records in a hidden one still take effect.
      if (h.length >= 4) {
        (void)r_.word();  // its major and minor identifiers
        d_.hidden = (r_.word() & kLayerInvisible) != 0 ? 1 : 0;
      }
      break;
    case kObjectCapsule: chosen = chooseImage(h, used, box, format); break;
    case kObjectImage:
      if (parent != nullptr && parent->kind == kOwnerCapsule && parent->images++ == parent->chosen) {
        inImage = openImage(h, bodyStart, *parent);
      }
      break;
    case kPolyline: polyline(h, used, flags, m); break;
    case kPolycurve: polycurve(h, used, flags, m); break;
    case kPolyspline: polyspline(h, used, flags, m); break;
    case kRectangle: rectangle(flags, m); break;
    case kArc: arc(flags, m); break;
    case kPenForeColor:
    case kDpPenForeColor:
      if (h.length >= (h.type == kDpPenForeColor ? 8u : 4u)) readColor(d_.attr.penColor, h.type == kDpPenForeColor);
      break;
    case kPenBackColor:
    case kDpPenBackColor:
      if (h.length >= (h.type == kDpPenBackColor ? 8u : 4u)) readColor(d_.attr.penBack, h.type == kDpPenBackColor);
      break;
    case kPenSize:
      if (h.length >= 2) d_.attr.penWidth = r_.word();
      break;
    case kDpPenSize:
      // 16.16 fixed point, in file units.
      if (h.length >= 4) d_.attr.penWidth = static_cast<uint16_t>(std::min<uint64_t>((uint64_t{r_.dword()} + 0x8000u) >> 16, 65535));
      break;
    case kPenStyleDefinition: definePenStyle(h); break;
    case kPenStyle:
      if (h.length >= 2) setPenStyle(r_.word());
      break;
    case kPenPattern:
      if (h.length >= 2) d_.attr.penPattern = r_.word();
      break;
    case kLineCap:
      // Flat, round, square; arrows, reserved and user caps are flat.
      if (h.length >= 2) {
        for (uint8_t* cap : {&d_.attr.stroke.capStart, &d_.attr.stroke.capEnd}) {
          const uint8_t v = r_.byte();
          *cap = v <= 2 ? v : 0;
        }
      }
      break;
    case kLineJoin:
      // None and bevel are bevel, then miter and round; user joins are bevel.
      if (h.length >= 1) {
        const uint8_t v = r_.byte();
        d_.attr.stroke.join = v == 2 ? VW_EXT_JOIN_MITER : v == 3 ? VW_EXT_JOIN_ROUND : VW_EXT_JOIN_BEVEL;
      }
      break;
    case kBrushBackColor:
    case kDpBrushBackColor:
      if (h.recordClass != 3 && h.length >= (h.type == kDpBrushBackColor ? 8u : 4u)) {
        readColor(d_.attr.brushBack, h.type == kDpBrushBackColor);
      }
      break;
    case kBrushGradient:
    case kDpBrushGradient:
      if (h.recordClass != 3) readBrushGradient(h);
      break;
    case kBrushPattern:
      if (h.recordClass != 3 && h.length >= 2) {
        d_.attr.brushPattern = r_.word();
        if (d_.attr.gradient != 0) ++d_.gradientChanges;
        d_.attr.gradient = 0;
      }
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
    backToMark(atStart);
    r_.seekTo(headerStart);
    sentItems = sent_;
    return Step::kStop;
  }
  // A record that owns others opens a level with its matrix concatenated with its owners'; one
  // past the depth limit owns nothing.
  if (inImage) return Step::kGoOn;
  if (h.extension > 0 && d_.depth < kMaxOwners) {
    // A compound inside a compound draws with the outer one's outline and fill.
    const auto compoundFlags = static_cast<uint16_t>(effectiveFlags(flags) & (kFlagFrame | kFlagFill));
    const Matrix ownerOf = h.type == kTextPath ? ownerMatrix() : m;  // a text path's matrix is its text's alone
    Owner& o = push(h.extension, ownerOf);
    o.isCompound = h.type == kCompoundPolygon ? 1 : 0;
    o.compoundFlags = compoundFlags;
    // LOC: what the records inside change comes back at its end.
    if ((flags & kFlagLocal) != 0 && (h.type == kGroup || h.type == kObjectCapsule)) keepLocal(d_.depth - 1);
    if (h.type == kObjectCapsule || h.type == kBitmap) {
      o.kind = h.type == kBitmap ? kOwnerBitmap : kOwnerCapsule;
      o.chosen = chosen;
      o.format = format;
      for (int i = 0; i < 4; ++i) o.box[i] = box[i];
    }
    if (h.type == kCompoundPolygon && compounds_ && d_.hidden == 0 && !inPath()) {
      o.isPath = 1;
      o.pathFlags = static_cast<uint16_t>(compoundFlags | (flags & kFlagWinding));
      beginPath(o.pathFlags);
    }
  } else {
    popCompleted(PathBreak::kAfter);
  }
  // Inside a bitmap's rows the owners are already as after the record: going on with the rows
  // then needs nothing else.
  if (inRows) return Step::kStopInBitmap;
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
  d.startPrecision = precision;
  d.attr.penColor = rgb(0, 0, 0);
  d.attr.brushColor = rgb(0, 0, 0);
  d.attr.penBack = rgb(255, 255, 255);
  d.attr.brushBack = rgb(255, 255, 255);
  // Caps, join and dashes: the host is told them before the first item that strokes, whatever
  // they are, since the designed pen it holds has none and its own default join is not the
  // format's bevel. The host starts from no gradient.
  d.strokeSentValid = 0;
  d.attr.gradientSmooth = 1;
  d.attr.gradientCenter[0] = d.attr.gradientCenter[1] = 32767;
}

int16_t readDrawing(Session& session, State& state) {
  DrawingState& d = state.drawing;
  Reader& r = session.reader;
  VwSaveData& save = session.state.save;
  const uint16_t transparent = kDrawModeTransparent;
  session.so.drawAttr(VW_ATTR_DRAW_MODE, sizeof transparent, &transparent);
  // Items of the record at the reader already sent (a record the host stopped inside).
  uint32_t skip = save.pendingRepeats > 0 ? static_cast<uint32_t>(save.pendingRepeats) : 0;
  // A host that asked for bitmaps may have stopped inside one's rows: SaveData's reserved word
  // holds its Bitmap Data record.
  const bool bitmaps = (session.state.extensions & VW_EXT_KIND_BITMAPS) != 0;
  const int64_t inBitmap = bitmaps ? save.reserved : 0;
  Drawer drawer(session, state, false);
  Drawer::Step step = Drawer::Step::kGoOn;
  uint32_t sent = 0;
  if (inBitmap != 0 && inBitmap == d.bitmapRecord && r.position() == d.position &&
      save.rowsEmitted == state.decoder.rows) {
    // Where the last read stopped: the rows go on.
    step = drawer.continueBitmap();
  } else if (inBitmap != 0 || r.position() != d.position || skip != d.pendingItems) {
    // A restore to another place, or to this one with another count of items sent: read from
    // the first record to there again, drawing nothing, so the owners, their matrices, the pen
    // and brush and what the host was sent of them are as they were there; the calls from there
    // on are the straight read's. Inside a bitmap, there is its record, whose rows before the
    // restored one are decoded again without calls.
    const int64_t target = inBitmap != 0 ? inBitmap : r.position();
    // From the drawing's own precision: a read that ended inside an image left the image's.
    startDrawing(state, d.start, d.originX, d.originY, d.unitsX, d.unitsY, d.startPrecision);
    r.seekTo(d.start);
    Drawer rebuild(session, state, true);
    uint32_t unused = 0;
    // Every record moves the reader on by at least its 4-byte header.
    while (r.position() < target && rebuild.record(0, unused) == Drawer::Step::kGoOn) {
    }
    // A path that the record here ends, after the host was sent that end: the owners stay as
    // a stop there left them, so the record's read passes over the end as an item sent, as it
    // does when the read goes on in the same block. Otherwise no stop falls inside a path, so
    // only a position the host made up lands there: the path is begun again, so that what the
    // host sees has each path's end after its beginning, and no item counts as sent before,
    // since its end must now be sent whatever the saved count says.
    const bool endSent = inBitmap == 0 && skip > 0 && rebuild.pathEndsHere();
    if (!endSent && drawer.reopenPath()) skip = 0;
    // A reserved word that names no record the walk meets is dropped: reading goes on there.
    if (inBitmap != 0 && r.position() == inBitmap) {
      step = drawer.record(0, sent, save.rowsEmitted);
      skip = 0;
    }
  }
  // Every pass reads a record, or goes back to one it stopped inside after sending at least one
  // more of its items; the records end at the end of the data.
  for (;;) {
    if (step == Drawer::Step::kGoOn) {
      step = drawer.record(skip, sent);
      skip = 0;
    }
    d.position = r.position();
    save.pendingRepeats = static_cast<int16_t>(sent);
    d.pendingItems = sent;
    // Only a host that asked for bitmaps has the reserved word written.
    if (bitmaps) save.reserved = 0;
    if (step == Drawer::Step::kEnded || step == Drawer::Step::kCut) {
      drawer.closeAll();
      session.so.endBreak();
      return step == Drawer::Step::kCut ? VW_ERR_TRUNCATED : VW_ERR_END;
    }
    if (step == Drawer::Step::kStopInBitmap) {
      save.reserved = static_cast<uint32_t>(d.bitmapRecord);
      save.rowsEmitted = static_cast<uint16_t>(state.decoder.rows);
      return VW_OK;
    }
    if (step == Drawer::Step::kStop) return VW_OK;
    sent = 0;
  }
}

}  // namespace wpg::version2
