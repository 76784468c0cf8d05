// The host's reading of a drawing's callbacks, shared by every output: pens, brushes, fonts, the
// text colour, the draw mode and rotations become resolved shapes and text runs on a Canvas.
//
// Canvas coordinates are drawing units (1/1200 inch) with the origin at the top left of the
// frame and y growing downwards, so that the picture stands upright; the file's y grows upwards.
#pragma once

#include <cstdint>
#include <optional>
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
  // What the filter's extension told of the stroke, when it told anything: caps, join and the
  // dash lengths (drawing units) that replace `dash`.
  bool told = false;
  uint8_t cap = VW_EXT_CAP_FLAT;
  uint8_t join = VW_EXT_JOIN_BEVEL;
  std::vector<double> dashes;
};

enum class FillKind { kNone, kSolid, kHatch };

// Hatches, with the numbering of the Windows hatch styles.
enum class Hatch { kHorizontal, kVertical, kForwardDiagonal, kBackwardDiagonal, kCross, kDiagonalCross };

struct Fill {
  FillKind kind = FillKind::kSolid;
  Rgb color{255, 255, 255};
  Hatch hatch = Hatch::kHorizontal;
  bool opaque = false;  // the background shows between the hatch lines
  // A solid fill that the filter's extension told is a gradient (`color` its middle colour): its
  // type, angle (degrees), reference point (fractions of the shape's box from its top left) and
  // colours, the first at the reference point.
  uint8_t gradient = 0;
  double angle = 0;
  double centerX = 0.5, centerY = 0.5;
  std::vector<Rgb> stops;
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
  // A Bezier that is one shape of several sub-paths: each a run of `points`, straight or curved,
  // open or closed; filled together, even-odd unless `nonzero`.
  struct SubPath {
    std::size_t first = 0, count = 0;
    bool curved = false, closed = false;
  };
  std::vector<SubPath> subpaths;
  bool nonzero = false;
};

enum class Anchor { kStart, kMiddle, kEnd };

struct TextRun {
  Point origin;            // the text's reference point
  double baselineShift = 0;// from the reference point to the baseline, along the text's down direction
  Anchor anchor = Anchor::kStart;
  double size = 0;         // font size (the em) in drawing units
  double degrees = 0;      // rotation about the origin, clockwise on the page
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  std::string face;        // the font's face name, when it names one
  std::string family;      // a generic family: serif, sans-serif, monospace, cursive, fantasy
  Rgb color;
  std::string text;        // UTF-8
  Rotation rotation;       // a rotation in force around the text, applied after `degrees`
};

struct Frame {
  double width = 0, height = 0;  // drawing units
  Rgb background{255, 255, 255};
};

// A bitmap placed on the canvas: the box it fills and its pixels, three bytes (red, green, blue)
// each, the top row first.
struct Image {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 <= x1, y0 <= y1
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The pixels of a bitmap inside a drawing, in the colours of its palette: 1, 4 and 8 bits index
// it (an index past it is black), 24 bits are red, green, blue; other depths show as gray.
std::vector<uint8_t> bitmapPixels(const wpghost::PlacedBitmap& bitmap);

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void begin(const Frame& frame) = 0;
  virtual void shape(const Shape& shape) = 0;
  virtual void text(const TextRun& run) = 0;
  // A bitmap inside the drawing; a canvas that shows no pictures passes over it.
  virtual void image(const Image& /*image*/) {}
  virtual void end() = 0;
};

// Dash lengths, on then off, for a line whose width (or, for the thinnest line, one output pixel)
// is `unit`: they grow with the width, but no dash is shorter than kMinDash and no gap shorter
// than kMinGap, so that the styles stay apart on thin lines. Empty for a solid line.
std::vector<double> dashPattern(Dash dash, double unit);
inline constexpr double kMinDash = 90.0;  // 0.075 inch
inline constexpr double kMinGap = 24.0;   // 0.02 inch

// Hatch lines lie 1/12 inch apart, aligned to the frame's top left, whatever the output.
inline constexpr double kHatchSpacing = 100.0;

// The characters of a text item as UTF-8: printable ASCII as it is, the other bytes of the
// Windows Latin-1 code page as their characters, control bytes as their visible symbols.
std::string textToUtf8(std::span<const uint8_t> chars);

// The family a text is drawn in, chosen as a graphics system's font mapper does: Roman serif,
// Swiss sans-serif, modern monospace; decorative, script and unspecified families by pitch (fixed
// pitch monospace, any other sans-serif). Only a font that names its face is taken at its word
// for a script or decorative family (cursive, fantasy): the filter calls every font number it
// does not know decorative.
const char* genericFamily(uint8_t pitchAndFamily, bool namedFace = false);

// A logical font's face name: its printable characters up to the first zero, or "" for none.
std::string faceName(const VwFontRecord& font);

// The em size of a logical font's height: above 0 the height is that of the character cell
// (ascent and descent), below 0 the em itself; 0 gives a cell of 1/6 inch.
double emSize(int16_t height);
// A font's cell is kCellPerEm times its em, as in common faces; its baseline lies kAscent of the
// cell below the cell's top.
inline constexpr double kCellPerEm = 1.15;
inline constexpr double kAscent = 0.8;   // of the cell, above the baseline
inline constexpr double kDescent = 0.2;  // of the cell, below the baseline

// A box on the canvas, x0 <= x1 and y0 <= y1.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  bool meets(const Box& other) const {
    return x0 <= other.x1 && other.x0 <= x1 && y0 <= other.y1 && other.y0 <= y1;
  }
};

// The smallest box around whatever is added: points, and placed boxes (shapes, texts, pictures),
// each turned by the rotation in force around it.
class Bounds {
 public:
  void add(Point p, const Rotation& rotation = {});
  void add(const Box& box, const Rotation& rotation = {});
  bool empty() const { return empty_; }
  const Box& box() const { return box_; }

 private:
  bool empty_ = true;
  Box box_;
};

// What a shape covers, its stroke included; what a text covers, estimated from its font size and
// number of characters, since the face the output shows is not known here.
Bounds shapeBounds(const Shape& shape);
Bounds textBounds(const TextRun& run, std::size_t characters);

// A ColorValue in the picture's terms: RGB as it is, a palette index through the announced
// palette (black when the index is outside it), a palette RGB as its RGB.
Rgb resolveColor(uint32_t value, const std::vector<Rgb>& palette);

// Reads a drawing's attributes and items and draws them on a canvas.
class DrawingInterpreter : public wpghost::Sink {
 public:
  // With a view, the canvas shows that box (in frame coordinates) instead of the frame.
  explicit DrawingInterpreter(Canvas& canvas, std::optional<Box> view = std::nullopt)
      : canvas_(canvas), view_(view) {}

  void begin(const wpghost::Picture& picture) override;
  void attribute(int32_t code, std::span<const uint8_t> payload) override;
  void item(int32_t code, std::span<const uint8_t> payload) override;
  void placedBitmap(const wpghost::PlacedBitmap& bitmap, bool refused) override;
  void stroke(const VwExtStroke& s) override {
    told_ = s;
    toldAny_ = true;
  }
  void pathBegin(const VwExtPath& p) override;
  void gradient(const VwExtGradient& g) override { gradient_ = g; }
  void pathEnd() override;
  void end() override;

  // What was drawn, in frame coordinates (the frame's top left at 0, 0, y downwards); empty when
  // nothing was.
  const Bounds& drawn() const { return drawn_; }
  // Something was drawn, and none of it meets the frame.
  bool outsideFrame() const { return !drawn_.empty() && !meetsFrame_; }

 private:
  Point toCanvas(int16_t x, int16_t y) const;
  Stroke stroke() const;
  Fill fill() const;
  void box(Shape& s, const VwBox& b) const;
  void arc(ShapeKind kind, std::span<const uint8_t> payload);
  void text(std::span<const uint8_t> payload);
  void flushPoly();
  void emit(Shape s);
  void placed(const Bounds& b);

  Canvas& canvas_;
  std::optional<Box> view_;
  std::vector<Rgb> palette_;
  double frameLeft_ = 0, frameTop_ = 0;
  Box frame_;       // in frame coordinates
  Point origin_;    // the canvas's top left, in frame coordinates
  Bounds drawn_;
  bool meetsFrame_ = false;
  // The device defaults until the filter says otherwise: a black hairline pen, a white brush,
  // black text.
  VwPenRecord pen_{0, 0, 0, 0, 0};
  VwBrushRecord brush_{0, 0, 0x00FFFFFF, 0, 0};
  VwFontRecord font_{};
  VwExtStroke told_{};
  VwExtGradient gradient_{};
  bool toldAny_ = false;
  uint32_t textColor_ = 0;
  uint16_t drawMode_ = 1;
  Rgb background_{255, 255, 255};
  Rotation rotation_;
  std::optional<Shape> path_;  // a shape of sub-paths being gathered
  bool inPoly_ = false;
  uint16_t polyKind_ = 0;
  std::vector<Point> polyPoints_;
};

}  // namespace wpgconv
