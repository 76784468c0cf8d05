/*
 * Turns drawing shapes, text runs and bitmaps into SVG text, and wraps bitmaps as uncompressed PNG
 * data inside it. The canvas expects begin first, then the drawing calls, then end: begin stores
 * the frame and opens the group whose defaults the shapes inherit, and end closes it. A shape
 * passes through geometry, which opens its element, then paint and the rotation, which add
 * attributes before it is closed. Hatch and gradient definitions are shared by number; hatches
 * known beforehand go to the head, while others collect in lateDefs_ until end places them. The
 * same code serves a document built in memory and one streamed to a caller's Output.
 */
#include "wpgconv/svg.h"

#include <cmath>

namespace wpgconv {

namespace {

constexpr double kPi = 3.14159265358979323846;

void hex(Output& out, Rgb c) { out.hexColor(c.r, c.g, c.b); }

// Works byte by byte; the four characters replaced are single ASCII bytes, so a multi-byte UTF-8
// sequence passes through whole.
void escape(Output& out, const std::string& s) {
  for (const char c : s) {
    switch (c) {
      case '&': out.write("&amp;"); break;
      case '<': out.write("&lt;"); break;
      case '>': out.write("&gt;"); break;
      case '"': out.write("&quot;"); break;
      default: out.put(c); break;
    }
  }
}

// The comma joins the two numbers of a pair, which leaves the space free to separate one pair from
// the next in point lists and path data.
void point(Output& out, double x, double y) {
  out.number(x);
  out.put(',');
  out.number(y);
}

void point(Output& out, const Point& p) { point(out, p.x, p.y); }

void pointList(Output& out, const std::vector<Point>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i != 0) out.put(' ');
    point(out, pts[i]);
  }
}

// name="value" with a leading space, for a number.
void attr(Output& out, std::string_view name, double v) {
  out.put(' ');
  out.write(name);
  out.write("=\"");
  out.number(v);
  out.put('"');
}

// Angle 0 is the right end of the box and 90 its top: in a box from (0, 0) to (200, 200), 90
// degrees gives (100, 0).
Point onEllipse(const Shape& s, double degrees) {
  const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
  const double rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
  const double a = degrees * kPi / 180.0;
  // Counter-clockwise on the page, whose y grows downwards.
  return {cx + rx * std::cos(a), cy - ry * std::sin(a)};
}

// An elliptic arc from the start angle over the sweep, drawn counter-clockwise; a whole turn is
// drawn as two halves, since one SVG arc cannot return to its start.
void arcPath(Output& out, const Shape& s, bool fromCentre, bool close) {
  // A quarter from 0 degrees in a box from (0, 0) to (200, 200) has radii 100 and runs from (200,
  // 100) to (100, 0), giving "M200,100 A100,100 0 0,0 100,0".
  const double rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
  const Point p0 = onEllipse(s, s.startDegrees);
  out.put('M');
  // A pie begins at the centre with a line out to the arc, so that the closing Z draws the second
  // straight side. Without the centre, Z draws the chord.
  if (fromCentre) {
    point(out, (s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
    out.write(" L");
  }
  point(out, p0);
  const auto radii = [&]() {
    out.write(" A");
    point(out, rx, ry);
    out.write(" 0 ");
  };
  // Sweeps beyond 360 end here too and are drawn as one full turn. Both halves use the same radii
  // and meet at the point opposite the start.
  if (s.sweepDegrees >= 360.0) {
    const Point mid = onEllipse(s, s.startDegrees + 180.0);
    radii();
    out.write("0,0 ");
    point(out, mid);
    radii();
    out.write("0,0 ");
    point(out, p0);
  } else {
    const Point p1 = onEllipse(s, s.startDegrees + s.sweepDegrees);
    radii();
    // The first flag picks the longer way round and is needed past 180 degrees, as two arcs of the
    // same radii join the end points. The second, 0, keeps the direction counter-clockwise on the
    // page.
    out.write(s.sweepDegrees > 180.0 ? "1,0 " : "0,0 ");
    point(out, p1);
  }
  if (close) out.write(" Z");
}

// Expects at least one point, the start; after it, each three points are two controls and an end.
void bezierPath(Output& out, const std::vector<Point>& pts) {
  out.put('M');
  point(out, pts[0]);
  std::size_t i = 1;
  for (; i + 3 <= pts.size(); i += 3) {
    out.write(" C");
    point(out, pts[i]);
    out.put(' ');
    point(out, pts[i + 1]);
    out.put(' ');
    point(out, pts[i + 2]);
  }
  // Points left over after the last full triple become straight lines: with six points, 1 to 3
  // make a curve and 4 and 5 a line each.
  for (; i < pts.size(); ++i) {
    out.write(" L");
    point(out, pts[i]);
  }
}

void rotation(Output& out, double degrees, double x, double y) {
  out.write("rotate(");
  out.number(degrees);
  out.put(' ');
  out.number(x);
  out.put(' ');
  out.number(y);
  out.put(')');
}

// Writes nothing when neither turn applies. SVG applies the rightmost transform first, so the
// extra turn about `at` happens before the outer rotation, which then carries the already turned
// element round its own centre. Swapping the two would move the result.
void rotationAttr(Output& out, const Rotation& r, double extraDegrees = 0, Point at = {}) {
  const bool outer = r.active && r.degrees != 0;
  if (!outer && extraDegrees == 0) return;
  out.write(" transform=\"");
  if (outer) rotation(out, r.degrees, r.centre.x, r.centre.y);
  if (extraDegrees != 0) {
    if (outer) out.put(' ');
    rotation(out, extraDegrees, at.x, at.y);
  }
  out.put('"');
}

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void base64(Output& out, std::span<const uint8_t> in) {
  char group[4];
  std::size_t i = 0;
  // Three bytes make 24 bits, cut into four digits of 6 bits from the top. Each group is written
  // at once, so no encoded copy of the whole input is held.
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    for (int k = 0; k < 4; ++k) group[k] = kBase64Digits[(v >> (6 * (3 - k))) & 63];
    out.write(std::string_view(group, 4));
  }
  // One or two bytes remain; the missing ones count as zero bits and "=" fills the unused digits.
  // A single byte 0x4D gives the values 19 and 16, so "TQ==".
  if (i < in.size()) {
    uint32_t v = uint32_t{in[i]} << 16;
    if (i + 1 < in.size()) v |= uint32_t{in[i + 1]} << 8;
    group[0] = kBase64Digits[(v >> 18) & 63];
    group[1] = kBase64Digits[(v >> 12) & 63];
    group[2] = i + 1 < in.size() ? kBase64Digits[(v >> 6) & 63] : '=';
    group[3] = '=';
    out.write(std::string_view(group, 4));
  }
}

}  // namespace

// Goes through the same Output::number as the canvas, so a number formatted here reads the same as
// one in a drawing.
std::string svgNumber(double v) {
  MemoryOutput out;
  out.number(v);
  return out.text();
}

void SvgPatterns::shape(const Shape& s) {
  if (s.fill.kind != FillKind::kHatch) return;
  // Compares the same fields as SvgCanvas::keyOf, so fills kept apart here also get separate
  // patterns there. A field added to one test belongs in the other.
  for (const Fill& f : fills_) {
    if (f.hatch == s.fill.hatch && f.color == s.fill.color && f.opaque == s.fill.opaque) return;
  }
  fills_.push_back(s.fill);
}

// out_ refers to the object memory_ owns, so memory_ must stay declared before out_ in the class:
// members are initialised in order of declaration.
SvgCanvas::SvgCanvas() : memory_(std::make_unique<MemoryOutput>()), out_(*memory_) {}

// memory_ stays null here, which is how begin, end and svg tell streaming from memory. `out` is
// held by reference and must outlive the canvas; the fills are copied.
SvgCanvas::SvgCanvas(Output& out, const std::vector<Fill>& patterns) : out_(out), announced_(patterns) {}

SvgCanvas::~SvgCanvas() = default;

// The background of an opaque hatch is left out of the key because it comes from the frame and is
// the same for the whole drawing.
SvgCanvas::PatternKey SvgCanvas::keyOf(const Fill& f) {
  return {static_cast<int>(f.hatch), f.color.r, f.color.g, f.color.b, f.opaque};
}

void SvgCanvas::begin(const Frame& frame) {
  // Must be stored before the patterns are written below, since opaque tiles take their background
  // from frame_.
  frame_ = frame;
  patterns_.clear();
  gradients_.clear();
  lateDefs_.clear();
  out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out_.write("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
  out_.write(" width=\"");
  // A drawing unit is 1/1200 inch, so a frame 2400 wide becomes "2in", while the viewBox keeps the
  // units and coordinates go out unscaled.
  out_.number(frame.width / 1200.0);
  out_.write("in\" height=\"");
  out_.number(frame.height / 1200.0);
  out_.write("in\" viewBox=\"0 0 ");
  out_.number(frame.width);
  out_.put(' ');
  out_.number(frame.height);
  out_.write("\">\n");
  if (!announced_.empty()) {
    out_.write("<defs>\n");
    for (const Fill& f : announced_) {
      // A repeated fill keeps its first number. Numbers are the map's size plus one, so they run
      // from 1 without gaps, here and in patternFor.
      if (patterns_.count(keyOf(f)) != 0) continue;
      const int id = static_cast<int>(patterns_.size()) + 1;
      patterns_[keyOf(f)] = id;
      pattern(out_, id, f);
    }
  }
  // Taken before the closing tag, so with announced patterns the place lies inside their defs
  // element, and without them it is where a new defs element can go. Text is appended after it, so
  // the offset stays valid until end.
  if (memory_) bodyAt_ = memory_->size();
  if (!announced_.empty()) out_.write("</defs>\n");
  out_.write("<g fill-rule=\"evenodd\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\">\n");
  out_.write("<rect");
  attr(out_, "width", frame.width);
  attr(out_, "height", frame.height);
  out_.write(" fill=\"");
  hex(out_, frame.background);
  out_.write("\"/>\n");
}

void SvgCanvas::pattern(Output& out, int id, const Fill& f) {
  // The tile repeats every s units. Lines along the axes run through its middle, h, so their whole
  // width lies within one tile. Diagonals overshoot the edges by e, so that their butt ends fall
  // outside the tile and leave no notches at its corners.
  const double s = kHatchSpacing, h = s / 2, e = s / 10;
  out.write("<pattern id=\"hatch");
  out.integer(id);
  out.write("\" patternUnits=\"userSpaceOnUse\"");
  attr(out, "width", s);
  attr(out, "height", s);
  out.put('>');
  // Without this rectangle the tile is transparent between its lines and shows what was drawn
  // before the shape.
  if (f.opaque) {
    out.write("<rect");
    attr(out, "width", s);
    attr(out, "height", s);
    out.write(" fill=\"");
    hex(out, frame_.background);
    out.write("\"/>");
  }
  out.write("<g stroke=\"");
  hex(out, f.color);
  out.write("\"");
  attr(out, "stroke-width", kHairline);
  out.put('>');
  auto line = [&](double x1, double y1, double x2, double y2) {
    out.write("<line");
    attr(out, "x1", x1);
    attr(out, "y1", y1);
    attr(out, "x2", x2);
    attr(out, "y2", y2);
    out.write("/>");
  };
  const bool horizontal = f.hatch == Hatch::kHorizontal || f.hatch == Hatch::kCross;
  const bool vertical = f.hatch == Hatch::kVertical || f.hatch == Hatch::kCross;
  const bool forward = f.hatch == Hatch::kForwardDiagonal || f.hatch == Hatch::kDiagonalCross;
  const bool backward = f.hatch == Hatch::kBackwardDiagonal || f.hatch == Hatch::kDiagonalCross;
  if (horizontal) line(0, h, s, h);
  if (vertical) line(h, 0, h, s);
  if (forward) {  // top left to bottom right, with the corners of the neighbouring tiles' lines
    // The second and third lines pass through the bottom left and top right corners, where the
    // neighbours' diagonals spill half their width into this tile. Without them the hatch would
    // thin out at those corners.
    line(-e, -e, s + e, s + e);
    line(-e, s - e, e, s + e);
    line(s - e, -e, s + e, e);
  }
  if (backward) {  // bottom left to top right
    line(-e, s + e, s + e, -e);
    line(-e, e, e, -e);
    line(s - e, s + e, s + e, s - e);
  }
  out.write("</g></pattern>\n");
}

int SvgCanvas::patternFor(const Fill& f) {
  const auto found = patterns_.find(keyOf(f));
  if (found != patterns_.end()) return found->second;
  // Not found beforehand: its definition goes in late, where the output allows.
  const int id = static_cast<int>(patterns_.size()) + 1;
  patterns_[keyOf(f)] = id;
  // Built apart from out_, because paint calls this in the middle of an element's attributes,
  // where a definition cannot be written.
  MemoryOutput def;
  pattern(def, id, f);
  lateDefs_ += def.text();
  return id;
}

// Adds the fill and stroke attributes to the element geometry left open. Cap, join and fill rule
// are written where they may differ from the defaults begin put on the group.
void SvgCanvas::paint(const Shape& s) {
  switch (s.fill.kind) {
    case FillKind::kNone: out_.write(" fill=\"none\""); break;
    case FillKind::kSolid:
      // The number was set by shape just before; it stands in for the solid colour.
      if (gradientInUse_ != 0) {
        out_.write(" fill=\"url(#gradient");
        out_.integer(gradientInUse_);
        out_.write(")\"");
        break;
      }
      out_.write(" fill=\"");
      hex(out_, s.fill.color);
      out_.put('"');
      break;
    case FillKind::kHatch:
      out_.write(" fill=\"url(#hatch");
      out_.integer(patternFor(s.fill));
      out_.write(")\"");
      break;
  }
  if (!s.stroke.visible) {
    out_.write(" stroke=\"none\"");
    return;
  }
  // A width of zero or less becomes the hairline, 12.5 drawing units, which is one CSS pixel.
  const double width = s.stroke.width > 0 ? s.stroke.width : kHairline;
  out_.write(" stroke=\"");
  hex(out_, s.stroke.color);
  out_.put('"');
  attr(out_, "stroke-width", width);
  // A stroke's own dash lengths win when it is told and has some; otherwise they follow from the
  // dash kind. The width handed over is at least the hairline: a stroke 4 wide asks for the dashes
  // of one 12.5 wide.
  const std::vector<double> dashes =
      s.stroke.told && !s.stroke.dashes.empty() ? s.stroke.dashes : dashPattern(s.stroke.dash, std::max(width, kHairline));
  // A butt cap writes nothing, as the group already sets it. Strokes that are not told take both
  // cap and join from the group.
  if (s.stroke.told) {
    if (s.stroke.cap == VW_EXT_CAP_ROUND) out_.write(" stroke-linecap=\"round\"");
    if (s.stroke.cap == VW_EXT_CAP_SQUARE) out_.write(" stroke-linecap=\"square\"");
    out_.write(s.stroke.join == VW_EXT_JOIN_MITER  ? " stroke-linejoin=\"miter\""
               : s.stroke.join == VW_EXT_JOIN_ROUND ? " stroke-linejoin=\"round\""
                                                    : " stroke-linejoin=\"bevel\"");
  }
  if (!dashes.empty()) {
    out_.write(" stroke-dasharray=\"");
    for (std::size_t i = 0; i < dashes.size(); ++i) {
      if (i != 0) out_.put(' ');
      out_.number(dashes[i]);
    }
    out_.put('"');
  }
}

// The element's name and the attributes that place it.
void SvgCanvas::geometry(const Shape& s) {
  // Leaves the element open, with no closing bracket, so that the caller can add paint and
  // rotation. shape relies on this to write the same outline twice with different strokes.
  switch (s.kind) {
    case ShapeKind::kLine:
      out_.write("<line");
      attr(out_, "x1", s.points[0].x);
      attr(out_, "y1", s.points[0].y);
      attr(out_, "x2", s.points[1].x);
      attr(out_, "y2", s.points[1].y);
      break;
    case ShapeKind::kPolyline:
    case ShapeKind::kPolygon:
      out_.write(s.kind == ShapeKind::kPolyline ? "<polyline points=\"" : "<polygon points=\"");
      pointList(out_, s.points);
      out_.put('"');
      break;
    case ShapeKind::kBezier:
      out_.write("<path d=\"");
      // With no subpaths listed, the points are one open curve; otherwise each subpath is a range
      // of `first` and `count` in the shared list, which must lie within it. All subpaths go into
      // a single path element, so that the fill rule works across them and holes stay open.
      if (s.subpaths.empty()) {
        bezierPath(out_, s.points);
      } else {
        for (const Shape::SubPath& sub : s.subpaths) {
          if (&sub != &s.subpaths.front()) out_.put(' ');
          const std::vector<Point> pts(s.points.begin() + static_cast<std::ptrdiff_t>(sub.first),
                                       s.points.begin() + static_cast<std::ptrdiff_t>(sub.first + sub.count));
          if (sub.curved) {
            bezierPath(out_, pts);
          } else {
            // SVG reads further pairs after the first of an M as line ends, so "M0,0 10,0 10,10"
            // draws two lines without any L.
            out_.put('M');
            pointList(out_, pts);
          }
          if (sub.closed) out_.write(" Z");
        }
      }
      out_.put('"');
      // Overrides the even-odd rule inherited from the group.
      if (s.nonzero) out_.write(" fill-rule=\"nonzero\"");
      break;
    case ShapeKind::kRectangle:
      out_.write("<rect");
      attr(out_, "x", s.x0);
      attr(out_, "y", s.y0);
      attr(out_, "width", s.x1 - s.x0);
      attr(out_, "height", s.y1 - s.y0);
      break;
    case ShapeKind::kEllipse:
      out_.write("<ellipse");
      attr(out_, "cx", (s.x0 + s.x1) / 2);
      attr(out_, "cy", (s.y0 + s.y1) / 2);
      attr(out_, "rx", (s.x1 - s.x0) / 2);
      attr(out_, "ry", (s.y1 - s.y0) / 2);
      break;
    case ShapeKind::kArc:
    case ShapeKind::kPie:
    case ShapeKind::kChord:
      out_.write("<path d=\"");
      // A pie starts from the centre and is closed, a chord is closed only, and an arc is neither.
      arcPath(out_, s, s.kind == ShapeKind::kPie, s.kind != ShapeKind::kArc);
      out_.put('"');
      break;
  }
}

void SvgCanvas::shape(const Shape& s) {
  // Dashes over an opaque background: the background colour first, under the gaps.
  if (s.stroke.visible && s.stroke.dash != Dash::kSolid && s.stroke.opaqueGaps) {
    const double width = s.stroke.width > 0 ? s.stroke.width : kHairline;
    // This first copy has a solid stroke and no fill; the dashed copy is then drawn over it with
    // the same width and rotation, so the background colour shows in the gaps.
    geometry(s);
    out_.write(" fill=\"none\" stroke=\"");
    hex(out_, frame_.background);
    out_.put('"');
    attr(out_, "stroke-width", width);
    rotationAttr(out_, s.rotation);
    out_.write("/>\n");
  }
  // Has to come before geometry: gradientFor may write a whole gradient element to out_, which
  // cannot stand inside the shape's open tag.
  gradientInUse_ = s.fill.kind == FillKind::kSolid && s.fill.gradient != 0 ? gradientFor(s.fill) : 0;
  geometry(s);
  paint(s);
  gradientInUse_ = 0;
  rotationAttr(out_, s.rotation);
  out_.write("/>\n");
}

// Gradients over the shape's box (its bounding box units). Type 1, linear: the first colour along
// the line through the reference point, the last at the box's edge, mirrored beyond it, the bands
// horizontal at angle 0 and turned by the angle. The others: radial about the reference point,
// the last colour reaching the corners. Colours evenly spaced.
int SvgCanvas::gradientFor(const Fill& f) {
  // The element is built without its id, so the text itself serves as the key: two fills that
  // produce the same text share one gradient.
  MemoryOutput def;
  const bool linear = f.gradient == 1;
  if (linear) {
    const double a = f.angle * 3.14159265358979323846 / 180;
    def.write("<linearGradient spreadMethod=\"reflect\"");
    attr(def, "x1", f.centerX);
    attr(def, "y1", f.centerY);
    // The line is half a box long. From a centre of (0.5, 0.5), angle 0 ends at (0.5, 1), the
    // bottom edge, and angle 90 at (0, 0.5), the left edge.
    attr(def, "x2", f.centerX - 0.5 * std::sin(a));
    attr(def, "y2", f.centerY + 0.5 * std::cos(a));
  } else {
    def.write("<radialGradient");
    attr(def, "cx", f.centerX);
    attr(def, "cy", f.centerY);
    // About half the diagonal of the unit box, the distance from its middle to a corner.
    attr(def, "r", 0.7071);
  }
  def.write(">");
  for (std::size_t i = 0; i < f.stops.size(); ++i) {
    def.write("<stop");
    // Three stops fall at 0, 0.5 and 1. A single stop goes to 0, which avoids dividing by zero.
    attr(def, "offset", f.stops.size() > 1 ? static_cast<double>(i) / static_cast<double>(f.stops.size() - 1) : 0.0);
    def.write(" stop-color=\"");
    hex(def, f.stops[i]);
    def.write("\"/>");
  }
  def.write(linear ? "</linearGradient>\n" : "</radialGradient>\n");
  const std::string body = def.text();
  const auto found = gradients_.find(body);
  if (found != gradients_.end()) return found->second;
  const int id = static_cast<int>(gradients_.size()) + 1;
  gradients_[body] = id;
  // The element, with its id, before the shape: paint servers may stand anywhere in the document.
  out_.write(linear ? "<linearGradient id=\"gradient" : "<radialGradient id=\"gradient");
  out_.integer(id);
  out_.put('"');
  // The tag name was already written together with the id, so its copy at the start of the body is
  // cut off. The lengths must match the names used when the body was built.
  out_.write(body.substr(linear ? std::string("<linearGradient").size() : std::string("<radialGradient").size()));
  return id;
}

void SvgCanvas::text(const TextRun& run) {
  out_.write("<text");
  attr(out_, "x", run.origin.x);
  attr(out_, "y", run.origin.y + run.baselineShift);
  out_.write(" font-family=\"");
  if (!run.face.empty()) {
    out_.put('\'');
    out_.write(run.face);
    out_.write("', ");
  }
  out_.write(run.family);
  out_.put('"');
  attr(out_, "font-size", run.size);
  // 400 is the normal weight, which SVG assumes when none is given.
  if (run.weight != 400) {
    out_.write(" font-weight=\"");
    out_.integer(run.weight);
    out_.put('"');
  }
  if (run.italic) out_.write(" font-style=\"italic\"");
  if (run.underline || run.strikeOut) {
    out_.write(" text-decoration=\"");
    if (run.underline) out_.write("underline");
    if (run.underline && run.strikeOut) out_.put(' ');
    if (run.strikeOut) out_.write("line-through");
    out_.put('"');
  }
  if (run.anchor == Anchor::kMiddle) out_.write(" text-anchor=\"middle\"");
  if (run.anchor == Anchor::kEnd) out_.write(" text-anchor=\"end\"");
  out_.write(" fill=\"");
  hex(out_, run.color);
  // Keeps leading, trailing and repeated spaces, which SVG would otherwise collapse.
  out_.write("\" xml:space=\"preserve\"");
  // The run turns about its origin without the baseline shift, so shifted text moves along with
  // the turned line instead of straight down the page.
  rotationAttr(out_, run.rotation, run.degrees, run.origin);
  out_.put('>');
  escape(out_, run.text);
  out_.write("</text>\n");
}

void SvgCanvas::end() {
  // Streamed output cannot be reopened at its head, so late patterns are defined here at the end;
  // the shapes' url references find them by id wherever they stand.
  if (!lateDefs_.empty() && !memory_) {
    out_.write("<defs>\n");
    out_.write(lateDefs_);
    out_.write("</defs>\n");
  }
  out_.write("</g>\n</svg>\n");
  // In memory they go back to the place begin noted, ahead of the shapes. They need a defs element
  // of their own when begin opened none.
  if (!lateDefs_.empty() && memory_) {
    memory_->insert(bodyAt_, announced_.empty() ? "<defs>\n" + lateDefs_ + "</defs>\n" : lateDefs_);
  }
}

// Gives a reference, not a copy: in memory mode it is tied to the canvas's own buffer, and when
// streaming it is an empty string.
const std::string& SvgCanvas::svg() {
  static const std::string kNone;
  return memory_ ? memory_->text() : kNone;
}

namespace {

// Inverting at both ends lets a caller pass an earlier result as `crc` and carry on over further
// bytes.
uint32_t crc32(const uint8_t* p, std::size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The subtraction turns the low bit into a mask of all ones or all zeros, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  be32(out, static_cast<uint32_t>(data.size()));
  // Marks the place after the length, because a chunk's CRC covers its type and data but not its
  // length.
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(out.data() + at, out.size() - at));
}

}  // namespace

// The PNG of an image, its rows in stored (uncompressed) deflate blocks: every host of the drawing
// writer makes the same bytes, with or without a compressor at hand.
std::vector<uint8_t> storedPng(const Image& image) {
  std::vector<uint8_t> raw;
  // Three bytes a pixel with no padding between rows; image.rgb must hold at least this times the
  // height. Each row in `raw` is one byte longer, for its filter type.
  const std::size_t rowBytes = std::size_t{image.width} * 3;
  raw.reserve((rowBytes + 1) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), image.rgb.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
               image.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // The Adler-32 checksum of the zlib stream, taken over the raw rows and not over the deflate
  // blocks. Reducing at every step keeps both sums well inside 32 bits.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t at = 0;
  // A stored block holds at most 65535 bytes, and the last one carries the flag 1: 70000 bytes
  // make blocks of 65535 and 4465. The loop runs at least once, so even empty data gets the final
  // block a deflate stream needs.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    // The length and its complement go low byte first, unlike the checksum and the PNG fields,
    // which be32 writes high byte first. A block of 7 bytes has 07 00 F8 FF.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  be32(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  be32(header, image.width);
  be32(header, image.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  pngChunk(png, "IHDR", header);
  pngChunk(png, "IDAT", z);
  pngChunk(png, "IEND", {});
  return png;
}

// The pixels are stretched to the box whatever their own proportions, and shown as hard-edged
// squares instead of being smoothed.
void SvgCanvas::image(const Image& image) {
  out_.write("<image");
  attr(out_, "x", image.x0);
  attr(out_, "y", image.y0);
  attr(out_, "width", image.x1 - image.x0);
  attr(out_, "height", image.y1 - image.y0);
  // The namespace on the element itself, so drawings without bitmaps stay as they were.
  out_.write(" preserveAspectRatio=\"none\" style=\"image-rendering:pixelated\""
             " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"data:image/png;base64,");
  base64(out_, storedPng(image));
  out_.write("\"/>\n");
}

// The PNG is embedded as given and its header is not read, so the caller must pass its real pixel
// size. One pixel becomes one SVG unit.
void svgForImage(Output& out, uint32_t width, uint32_t height, std::span<const uint8_t> png) {
  out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
            "width=\"");
  out.integer(width);
  out.write("\" height=\"");
  out.integer(height);
  out.write("\" viewBox=\"0 0 ");
  out.integer(width);
  out.put(' ');
  out.integer(height);
  out.write("\">\n<image width=\"");
  out.integer(width);
  out.write("\" height=\"");
  out.integer(height);
  out.write("\" style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,");
  base64(out, png);
  out.write("\"/>\n</svg>\n");
}

}  // namespace wpgconv
