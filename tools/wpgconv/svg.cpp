#include "wpgconv/svg.h"

#include <cmath>
#include <cstdio>

namespace wpgconv {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string escape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string pointList(const std::vector<Point>& pts) {
  std::string s;
  for (const Point& p : pts) {
    if (!s.empty()) s += ' ';
    s += svgNumber(p.x) + "," + svgNumber(p.y);
  }
  return s;
}

Point onEllipse(const Shape& s, double degrees) {
  const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
  const double rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
  const double a = degrees * kPi / 180.0;
  // Counter-clockwise on the page, whose y grows downwards.
  return {cx + rx * std::cos(a), cy - ry * std::sin(a)};
}

// An elliptic arc from the start angle over the sweep, drawn counter-clockwise; a whole turn is
// drawn as two halves, since one SVG arc cannot return to its start.
std::string arcPath(const Shape& s, bool fromCentre, bool close) {
  const double rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
  const Point p0 = onEllipse(s, s.startDegrees);
  std::string d;
  if (fromCentre) {
    d = "M" + svgNumber((s.x0 + s.x1) / 2) + "," + svgNumber((s.y0 + s.y1) / 2) + " L";
  } else {
    d = "M";
  }
  d += svgNumber(p0.x) + "," + svgNumber(p0.y);
  const std::string radii = " A" + svgNumber(rx) + "," + svgNumber(ry) + " 0 ";
  if (s.sweepDegrees >= 360.0) {
    const Point mid = onEllipse(s, s.startDegrees + 180.0);
    d += radii + "0,0 " + svgNumber(mid.x) + "," + svgNumber(mid.y);
    d += radii + "0,0 " + svgNumber(p0.x) + "," + svgNumber(p0.y);
  } else {
    const Point p1 = onEllipse(s, s.startDegrees + s.sweepDegrees);
    d += radii + (s.sweepDegrees > 180.0 ? "1" : "0") + ",0 " + svgNumber(p1.x) + "," + svgNumber(p1.y);
  }
  if (close) d += " Z";
  return d;
}

std::string bezierPath(const std::vector<Point>& pts) {
  std::string d = "M" + svgNumber(pts[0].x) + "," + svgNumber(pts[0].y);
  std::size_t i = 1;
  for (; i + 3 <= pts.size(); i += 3) {
    d += " C" + svgNumber(pts[i].x) + "," + svgNumber(pts[i].y) + " " + svgNumber(pts[i + 1].x) + "," +
         svgNumber(pts[i + 1].y) + " " + svgNumber(pts[i + 2].x) + "," + svgNumber(pts[i + 2].y);
  }
  for (; i < pts.size(); ++i) d += " L" + svgNumber(pts[i].x) + "," + svgNumber(pts[i].y);
  return d;
}

std::string rotationAttr(const Rotation& r, double extraDegrees = 0, Point at = {}) {
  std::string t;
  if (r.active && r.degrees != 0) {
    t += "rotate(" + svgNumber(r.degrees) + " " + svgNumber(r.centre.x) + " " + svgNumber(r.centre.y) + ")";
  }
  if (extraDegrees != 0) {
    if (!t.empty()) t += ' ';
    t += "rotate(" + svgNumber(extraDegrees) + " " + svgNumber(at.x) + " " + svgNumber(at.y) + ")";
  }
  return t.empty() ? std::string() : " transform=\"" + t + "\"";
}

const char* base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<uint8_t>& in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    for (int k = 3; k >= 0; --k) out += base64Digits[(v >> (6 * k)) & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint32_t{in[i]} << 16;
    if (i + 1 < in.size()) v |= uint32_t{in[i + 1]} << 8;
    out += base64Digits[(v >> 18) & 63];
    out += base64Digits[(v >> 12) & 63];
    out += i + 1 < in.size() ? base64Digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string svgNumber(double v) {
  const double r = std::round(v * 1000.0) / 1000.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", r == 0 ? 0.0 : r);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

void SvgCanvas::begin(const Frame& frame) {
  frame_ = frame;
  body_.clear();
  defs_.clear();
  patterns_.clear();
  body_ += "<rect width=\"" + svgNumber(frame.width) + "\" height=\"" + svgNumber(frame.height) +
           "\" fill=\"" + hex(frame.background) + "\"/>\n";
}

std::string SvgCanvas::patternFor(const Fill& f) {
  const std::string key = std::to_string(static_cast<int>(f.hatch)) + hex(f.color) + (f.opaque ? "o" : "t");
  const auto found = patterns_.find(key);
  if (found != patterns_.end()) return found->second;
  const std::string id = "hatch" + std::to_string(patterns_.size() + 1);
  patterns_[key] = id;
  const double s = kHatchSpacing, h = s / 2, e = s / 10;
  const std::string n = svgNumber(s);
  std::string lines;
  auto line = [&](double x1, double y1, double x2, double y2) {
    lines += "<line x1=\"" + svgNumber(x1) + "\" y1=\"" + svgNumber(y1) + "\" x2=\"" + svgNumber(x2) + "\" y2=\"" +
             svgNumber(y2) + "\"/>";
  };
  const bool horizontal = f.hatch == Hatch::kHorizontal || f.hatch == Hatch::kCross;
  const bool vertical = f.hatch == Hatch::kVertical || f.hatch == Hatch::kCross;
  const bool forward = f.hatch == Hatch::kForwardDiagonal || f.hatch == Hatch::kDiagonalCross;
  const bool backward = f.hatch == Hatch::kBackwardDiagonal || f.hatch == Hatch::kDiagonalCross;
  if (horizontal) line(0, h, s, h);
  if (vertical) line(h, 0, h, s);
  if (forward) {  // top left to bottom right, with the corners of the neighbouring tiles' lines
    line(-e, -e, s + e, s + e);
    line(-e, s - e, e, s + e);
    line(s - e, -e, s + e, e);
  }
  if (backward) {  // bottom left to top right
    line(-e, s + e, s + e, -e);
    line(-e, e, e, -e);
    line(s - e, s + e, s + e, s - e);
  }
  defs_ += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + n + "\" height=\"" + n + "\">";
  if (f.opaque) defs_ += "<rect width=\"" + n + "\" height=\"" + n + "\" fill=\"" + hex(frame_.background) + "\"/>";
  defs_ += "<g stroke=\"" + hex(f.color) + "\" stroke-width=\"" + svgNumber(kHairline) + "\">" + lines + "</g>";
  defs_ += "</pattern>\n";
  return id;
}

std::string SvgCanvas::paint(const Shape& s) {
  std::string a;
  switch (s.fill.kind) {
    case FillKind::kNone: a += " fill=\"none\""; break;
    case FillKind::kSolid: a += " fill=\"" + hex(s.fill.color) + "\""; break;
    case FillKind::kHatch: a += " fill=\"url(#" + patternFor(s.fill) + ")\""; break;
  }
  if (!s.stroke.visible) {
    a += " stroke=\"none\"";
    return a;
  }
  const double width = s.stroke.width > 0 ? s.stroke.width : kHairline;
  a += " stroke=\"" + hex(s.stroke.color) + "\" stroke-width=\"" + svgNumber(width) + "\"";
  const std::vector<double> dashes = dashPattern(s.stroke.dash, std::max(width, kHairline));
  if (!dashes.empty()) {
    a += " stroke-dasharray=\"";
    for (std::size_t i = 0; i < dashes.size(); ++i) a += (i != 0 ? " " : "") + svgNumber(dashes[i]);
    a += "\"";
  }
  return a;
}

void SvgCanvas::shape(const Shape& s) {
  std::string element;
  std::string geometry;
  switch (s.kind) {
    case ShapeKind::kLine:
      element = "line";
      geometry = " x1=\"" + svgNumber(s.points[0].x) + "\" y1=\"" + svgNumber(s.points[0].y) + "\" x2=\"" +
                 svgNumber(s.points[1].x) + "\" y2=\"" + svgNumber(s.points[1].y) + "\"";
      break;
    case ShapeKind::kPolyline:
      element = "polyline";
      geometry = " points=\"" + pointList(s.points) + "\"";
      break;
    case ShapeKind::kPolygon:
      element = "polygon";
      geometry = " points=\"" + pointList(s.points) + "\"";
      break;
    case ShapeKind::kBezier:
      element = "path";
      geometry = " d=\"" + bezierPath(s.points) + "\"";
      break;
    case ShapeKind::kRectangle:
      element = "rect";
      geometry = " x=\"" + svgNumber(s.x0) + "\" y=\"" + svgNumber(s.y0) + "\" width=\"" + svgNumber(s.x1 - s.x0) +
                 "\" height=\"" + svgNumber(s.y1 - s.y0) + "\"";
      break;
    case ShapeKind::kEllipse:
      element = "ellipse";
      geometry = " cx=\"" + svgNumber((s.x0 + s.x1) / 2) + "\" cy=\"" + svgNumber((s.y0 + s.y1) / 2) + "\" rx=\"" +
                 svgNumber((s.x1 - s.x0) / 2) + "\" ry=\"" + svgNumber((s.y1 - s.y0) / 2) + "\"";
      break;
    case ShapeKind::kArc:
    case ShapeKind::kPie:
    case ShapeKind::kChord:
      element = "path";
      geometry = " d=\"" + arcPath(s, s.kind == ShapeKind::kPie, s.kind != ShapeKind::kArc) + "\"";
      break;
  }
  const std::string transform = rotationAttr(s.rotation);
  const std::string paintAttrs = paint(s);
  // Dashes over an opaque background: the background colour first, under the gaps.
  if (s.stroke.visible && s.stroke.dash != Dash::kSolid && s.stroke.opaqueGaps) {
    const double width = s.stroke.width > 0 ? s.stroke.width : kHairline;
    body_ += "<" + element + geometry + " fill=\"none\" stroke=\"" + hex(frame_.background) + "\" stroke-width=\"" +
             svgNumber(width) + "\"" + transform + "/>\n";
  }
  body_ += "<" + element + geometry + paintAttrs + transform + "/>\n";
}

void SvgCanvas::text(const TextRun& run) {
  std::string a = "<text x=\"" + svgNumber(run.origin.x) + "\" y=\"" + svgNumber(run.origin.y + run.baselineShift) +
                  "\" font-family=\"" + (run.face.empty() ? "" : "'" + run.face + "', ") + run.family +
                  "\" font-size=\"" + svgNumber(run.size) + "\"";
  if (run.weight != 400) a += " font-weight=\"" + std::to_string(run.weight) + "\"";
  if (run.italic) a += " font-style=\"italic\"";
  if (run.underline || run.strikeOut) {
    a += std::string(" text-decoration=\"") + (run.underline ? "underline" : "") +
         (run.underline && run.strikeOut ? " " : "") + (run.strikeOut ? "line-through" : "") + "\"";
  }
  if (run.anchor == Anchor::kMiddle) a += " text-anchor=\"middle\"";
  if (run.anchor == Anchor::kEnd) a += " text-anchor=\"end\"";
  a += " fill=\"" + hex(run.color) + "\" xml:space=\"preserve\"";
  a += rotationAttr(run.rotation, run.degrees, run.origin);
  body_ += a + ">" + escape(run.text) + "</text>\n";
}

void SvgCanvas::end() {
  svg_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + svgNumber(frame_.width / 1200.0) +
          "in\" height=\"" + svgNumber(frame_.height / 1200.0) + "in\" viewBox=\"0 0 " + svgNumber(frame_.width) +
          " " + svgNumber(frame_.height) + "\">\n";
  if (!defs_.empty()) svg_ += "<defs>\n" + defs_ + "</defs>\n";
  svg_ += "<g fill-rule=\"evenodd\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\">\n" + body_ + "</g>\n</svg>\n";
}

std::string svgForImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& png) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
         "width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n"
         "<image width=\"" + w + "\" height=\"" + h + "\" style=\"image-rendering:pixelated\" "
         "xlink:href=\"data:image/png;base64," + base64(png) + "\"/>\n</svg>\n";
}

}  // namespace wpgconv
