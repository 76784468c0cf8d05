// The host's reading of a drawing's callbacks, shared by every output: pens, brushes, fonts, the
// text colour, the draw mode and rotations become resolved shapes and text runs on a Canvas.
//
// Canvas coordinates are drawing units (1/1200 inch) with the origin at the top left of the
// frame and y growing downwards, so that the picture stands upright; the file's y grows upwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/session.h"

namespace wpgconv {

using wpghost::Rgb;

struct Point {
  double x = 0, y = 0;
};

enum class Dash { kSolid, kDash, kDot, kDashDot, kDashDotDot };

struct Stroke {
  bool visible = true;
  Rgb color;
  double width = 0;        // drawing units; 0 is the thinnest line the output can show
  Dash dash = Dash::kSolid;
  bool opaqueGaps = false; // the gaps of a dashed line show the background
};

enum class FillKind { kNone, kSolid, kHatch };

// Hatches, with the numbering of the Windows hatch styles.
enum class Hatch { kHorizontal, kVertical, kForwardDiagonal, kBackwardDiagonal, kCross, kDiagonalCross };

struct Fill {
  FillKind kind = FillKind::kSolid;
  Rgb color{255, 255, 255};
  Hatch hatch = Hatch::kHorizontal;
  bool opaque = false;  // the background shows between the hatch lines
};

// A rotation about a centre, in canvas terms: positive degrees turn clockwise on the page.
struct Rotation {
  bool active = false;
  double degrees = 0;
  Point centre;
};

enum class ShapeKind { kLine, kPolyline, kPolygon, kBezier, kRectangle, kEllipse, kArc, kPie, kChord };

struct Shape {
  ShapeKind kind = ShapeKind::kLine;
  // Line, polyline, polygon: the points. Bezier: a start point, then control, control and end
  // point for each segment; points left over after the last whole segment are joined by lines.
  std::vector<Point> points;
  // Rectangle, ellipse and arcs: the box, with x0 <= x1 and y0 <= y1.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Arcs: start angle and sweep in degrees, counter-clockwise as the page shows it, 0 pointing to
  // the right; the sweep is above 0 and at most 360.
  double startDegrees = 0, sweepDegrees = 0;
  Stroke stroke;
  Fill fill;  // kNone for open shapes
  Rotation rotation;
};

enum class Anchor { kStart, kMiddle, kEnd };

struct TextRun {
  Point origin;            // the text's reference point
  double baselineShift = 0;// from the reference point to the baseline, along the text's down direction
  Anchor anchor = Anchor::kStart;
  double size = 0;         // font size in drawing units
  double degrees = 0;      // rotation about the origin, clockwise on the page
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  std::string family;      // a generic family: serif, sans-serif, monospace, cursive, fantasy
  Rgb color;
  std::string text;        // UTF-8
  Rotation rotation;       // a rotation in force around the text, applied after `degrees`
};

struct Frame {
  double width = 0, height = 0;  // drawing units
  Rgb background{255, 255, 255};
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void begin(const Frame& frame) = 0;
  virtual void shape(const Shape& shape) = 0;
  virtual void text(const TextRun& run) = 0;
  virtual void end() = 0;
};

// Dash lengths, on then off, for a line whose width (or, for the thinnest line, one output pixel)
// is `unit`. Empty for a solid line.
std::vector<double> dashPattern(Dash dash, double unit);

// Hatch lines lie 1/12 inch apart, aligned to the frame's top left, whatever the output.
inline constexpr double kHatchSpacing = 100.0;

// The characters of a text item as UTF-8: printable ASCII as it is, the other bytes of the
// Windows Latin-1 code page as their characters, control bytes as their visible symbols.
std::string textToUtf8(std::span<const uint8_t> chars);

// A generic family from a logical font's pitch and family byte.
const char* genericFamily(uint8_t pitchAndFamily);

// A ColorValue in the picture's terms: RGB as it is, a palette index through the announced
// palette (black when the index is outside it), a palette RGB as its RGB.
Rgb resolveColor(uint32_t value, const std::vector<Rgb>& palette);

// Reads a drawing's attributes and items and draws them on a canvas.
class DrawingInterpreter : public wpghost::Sink {
 public:
  explicit DrawingInterpreter(Canvas& canvas) : canvas_(canvas) {}

  void begin(const wpghost::Picture& picture) override;
  void attribute(int32_t code, std::span<const uint8_t> payload) override;
  void item(int32_t code, std::span<const uint8_t> payload) override;
  void end() override;

 private:
  Point toCanvas(int16_t x, int16_t y) const;
  Stroke stroke() const;
  Fill fill() const;
  void box(Shape& s, const VwBox& b) const;
  void arc(ShapeKind kind, std::span<const uint8_t> payload);
  void text(std::span<const uint8_t> payload);
  void flushPoly();
  void emit(Shape s);

  Canvas& canvas_;
  std::vector<Rgb> palette_;
  double frameLeft_ = 0, frameTop_ = 0;
  // The device defaults until the filter says otherwise: a black hairline pen, a white brush,
  // black text.
  VwPenRecord pen_{0, 0, 0, 0, 0};
  VwBrushRecord brush_{0, 0, 0x00FFFFFF, 0, 0};
  VwFontRecord font_{};
  uint32_t textColor_ = 0;
  uint16_t drawMode_ = 1;
  Rgb background_{255, 255, 255};
  Rotation rotation_;
  bool inPoly_ = false;
  uint16_t polyKind_ = 0;
  std::vector<Point> polyPoints_;
};

}  // namespace wpgconv
