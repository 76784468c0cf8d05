// The raster canvas's fast paths against its general one: straight strokes drawn by drawStraight
// against the same strokes through AGG's stroker, a picture drawn in bands on threads against
// the same picture drawn whole, and text blended from masks against cairo drawing it straight.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/tool.h"
#include "wpgconv/drawing.h"
#include "wpgconv/raster.h"
#include "wpgconv/strokes.h"

namespace {

using wpgconv::Dash;
using wpgconv::Point;
using wpgconv::Rgb;
using wpgconv::Shape;
using wpgconv::ShapeKind;
using wpgconvtest::decodePng;
using wpgconvtest::Pixels;
using wpgconvtest::pixelsOf;

// Draws the shapes on a frame of 2400 x 1800 units (240 x 180 pixels at 120 dpi) of pale grey.
Pixels draw(const std::vector<Shape>& shapes, unsigned threads, bool straight, double dpi = 120) {
  wpgconv::RasterCanvas raster(dpi, threads, straight);
  raster.begin(wpgconv::Frame{2400, 1800, Rgb{230, 230, 230}});
  for (const Shape& s : shapes) raster.shape(s);
  raster.end();
  const auto png = decodePng(raster.png());
  EXPECT_EQ(png.error, "");
  return pixelsOf(png);
}

struct Difference {
  int most = 0;          // the largest difference of one channel
  double mean = 0;       // of all channels of all pixels
  double over32 = 0;     // share of pixels with a channel more than 32 apart
  std::size_t ink = 0;   // pixels of `a` away from the background
};

Difference compare(const Pixels& a, const Pixels& b) {
  Difference d;
  double sum = 0;
  std::size_t over = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    int m = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int v = std::abs(static_cast<int>((a.rgb[i] >> shift) & 0xFF) - static_cast<int>((b.rgb[i] >> shift) & 0xFF));
      sum += v;
      m = std::max(m, v);
    }
    d.most = std::max(d.most, m);
    over += m > 32 ? 1 : 0;
    d.ink += a.rgb[i] != 0xE6E6E6u ? 1 : 0;
  }
  d.mean = sum / (3.0 * static_cast<double>(a.rgb.size()));
  d.over32 = static_cast<double>(over) / static_cast<double>(a.rgb.size());
  return d;
}

// A square of solid blue under the shape tested, so that blending over a colour shows.
Shape blueSquare(double x0, double y0, double x1, double y1) {
  Shape square;
  square.kind = ShapeKind::kRectangle;
  square.x0 = x0, square.y0 = y0, square.x1 = x1, square.y1 = y1;
  square.stroke.visible = false;
  square.fill.color = Rgb{40, 90, 200};
  return square;
}

// The shapes drawn by the fast paths and by AGG alone differ by no more than the bounds say.
void expectClose(const std::vector<Shape>& shapes, double dpi, int most, double over32, double mean) {
  const Pixels fast = draw(shapes, 1, true, dpi), general = draw(shapes, 1, false, dpi);
  const Difference d = compare(fast, general);
  EXPECT_GT(d.ink, 100u) << "nothing drawn";
  EXPECT_LE(d.most, most) << "have a channel " << d.most << " apart, want at most " << most;
  EXPECT_LE(d.over32, over32) << "have " << d.over32 << " of the pixels more than 32 apart, want at most " << over32;
  EXPECT_LE(d.mean, mean) << "have a mean difference of " << d.mean << ", want at most " << mean;
}

struct LineCase {
  const char* name;
  Point from, to;
  double width;  // drawing units, 0 the thinnest
  Dash dash;
  bool opaqueGaps;
  double degrees;  // a rotation about the frame's centre
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class StraightStroke : public testing::TestWithParam<LineCase> {};

// Lines at several angles, widths and dashes, over a filled square so that blending shows: the
// fast path's picture differs from AGG's by antialiasing noise only.
TEST_P(StraightStroke, MatchesTheGeneralStroker) {
  const LineCase& c = GetParam();
  Shape line;
  line.kind = ShapeKind::kLine;
  line.points = {c.from, c.to};
  line.stroke.width = c.width;
  line.stroke.color = Rgb{200, 30, 20};
  line.stroke.dash = c.dash;
  line.stroke.opaqueGaps = c.opaqueGaps;
  line.fill.kind = wpgconv::FillKind::kNone;
  line.rotation = {c.degrees != 0, c.degrees, Point{1200, 900}};
  expectClose({blueSquare(600, 400, 1800, 1400), line}, 120, 8, 0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StraightStroke,
    testing::Values(LineCase{"Horizontal", {100, 900}, {2300, 900}, 0, Dash::kSolid, false, 0},
                    LineCase{"HorizontalOffPixel", {100, 905}, {2300, 905}, 60, Dash::kSolid, false, 0},
                    LineCase{"Vertical", {1203, 100}, {1203, 1700}, 30, Dash::kSolid, false, 0},
                    LineCase{"Shallow", {100, 300}, {2300, 1100}, 0, Dash::kSolid, false, 0},
                    LineCase{"Diagonal", {100, 100}, {1800, 1700}, 45, Dash::kSolid, false, 0},
                    LineCase{"Steep", {2000, 1700}, {1500, 100}, 25, Dash::kSolid, false, 0},
                    LineCase{"Wide", {200, 1500}, {2200, 300}, 200, Dash::kSolid, false, 0},
                    LineCase{"Dashed", {100, 300}, {2300, 1100}, 0, Dash::kDash, false, 0},
                    LineCase{"DashedWide", {100, 1500}, {2300, 200}, 40, Dash::kDash, false, 0},
                    LineCase{"Dotted", {100, 900}, {2300, 950}, 0, Dash::kDot, false, 0},
                    LineCase{"DashDotOpaque", {2300, 100}, {100, 1600}, 30, Dash::kDashDot, true, 0},
                    LineCase{"DashDotDotOpaque", {100, 700}, {2300, 700}, 0, Dash::kDashDotDot, true, 0},
                    LineCase{"SolidWithOpaqueGaps", {1203, 100}, {1203, 1700}, 9, Dash::kSolid, true, 0},
                    LineCase{"Turned", {100, 900}, {2300, 900}, 20, Dash::kDash, true, 30},
                    LineCase{"PastTheFrame", {-500, -300}, {3000, 2400}, 20, Dash::kDash, false, 0},
                    LineCase{"Short", {1000, 1000}, {1010, 1004}, 0, Dash::kSolid, false, 0}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

struct OutlineCase {
  const char* name;
  ShapeKind kind;
  std::vector<Point> points;  // none for the rectangle
  double width;
  Dash dash;
  bool opaqueGaps;
  double degrees;
};

void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

class Outline : public testing::TestWithParam<OutlineCase> {};

// Polylines, polygons and rectangles of straight segments, their corners sharp and blunt, over a
// filled square: the segments' covers and the joins' wedges added up against AGG's stroked
// outline. Pixels where both segments of a corner cover part of the inside of the turn differ
// most (their covers are added, where AGG takes the union's area): a few per corner.
TEST_P(Outline, MatchesTheGeneralStroker) {
  const OutlineCase& c = GetParam();
  Shape outline;
  outline.kind = c.kind;
  outline.points = c.points;
  outline.x0 = 300, outline.y0 = 250, outline.x1 = 2050, outline.y1 = 1530;
  outline.stroke.width = c.width;
  outline.stroke.color = Rgb{200, 30, 20};
  outline.stroke.dash = c.dash;
  outline.stroke.opaqueGaps = c.opaqueGaps;
  outline.fill.kind = wpgconv::FillKind::kNone;
  outline.rotation = {c.degrees != 0, c.degrees, Point{1200, 900}};
  expectClose({blueSquare(600, 400, 1800, 1400), outline}, 120, 96, 0.001, 0.05);
}

const std::vector<Point> kZigzag{{100, 1500}, {500, 300}, {900, 1500}, {1300, 300}, {1700, 1500}, {2100, 300}};
const std::vector<Point> kSharp{{100, 900}, {2200, 700}, {150, 1000}, {2250, 1300}};
const std::vector<Point> kStar{{1200, 100}, {1400, 1500}, {300, 600}, {2100, 600}, {1000, 1500}};

INSTANTIATE_TEST_SUITE_P(
    Outlines, Outline,
    testing::Values(OutlineCase{"Zigzag", ShapeKind::kPolyline, kZigzag, 40, Dash::kSolid, false, 0},
                    OutlineCase{"ZigzagHairline", ShapeKind::kPolyline, kZigzag, 0, Dash::kSolid, false, 0},
                    OutlineCase{"SharpTurnsBevelled", ShapeKind::kPolyline, kSharp, 50, Dash::kSolid, false, 0},
                    OutlineCase{"DashedAcrossCorners", ShapeKind::kPolyline, kZigzag, 30, Dash::kDash, false, 0},
                    OutlineCase{"OpaqueDashDot", ShapeKind::kPolyline, kZigzag, 20, Dash::kDashDot, true, 0},
                    OutlineCase{"StarPolygon", ShapeKind::kPolygon, kStar, 40, Dash::kSolid, false, 0},
                    OutlineCase{"StarDotted", ShapeKind::kPolygon, kStar, 0, Dash::kDot, false, 0},
                    OutlineCase{"Rectangle", ShapeKind::kRectangle, {}, 60, Dash::kSolid, false, 0},
                    OutlineCase{"TurnedRectangleDashed", ShapeKind::kRectangle, {}, 25, Dash::kDash, true, 25}),
    [](const testing::TestParamInfo<OutlineCase>& param) { return std::string(param.param.name); });

struct HatchCase {
  const char* name;
  ShapeKind kind;
  wpgconv::Hatch hatch;
  bool opaque;
  double degrees;
  double dpi;
};

void PrintTo(const HatchCase& c, std::ostream* os) { *os << c.name; }

class HatchFill : public testing::TestWithParam<HatchCase> {};

// Hatched shapes over a filled square: HatchCover's lines against AGG's stroked ones clipped by
// the shape, the same up to antialiasing noise.
TEST_P(HatchFill, MatchesTheGeneralPath) {
  const HatchCase& c = GetParam();
  Shape shape;
  shape.kind = c.kind;
  shape.x0 = 150, shape.y0 = 120, shape.x1 = 2210, shape.y1 = 1650;
  if (c.kind == ShapeKind::kPolygon) {  // a crossing outline, filled even-odd
    shape.points = {{150, 120}, {2200, 1600}, {2100, 200}, {300, 1500}, {1100, 60}};
  }
  shape.stroke.visible = false;
  shape.fill.kind = wpgconv::FillKind::kHatch;
  shape.fill.hatch = c.hatch;
  shape.fill.color = Rgb{10, 120, 30};
  shape.fill.opaque = c.opaque;
  shape.rotation = {c.degrees != 0, c.degrees, Point{1200, 900}};
  // Exact areas against AGG's subpixel cells: many pixels one step apart, none more than a few.
  expectClose({blueSquare(300, 300, 1300, 1300), shape}, c.dpi, 4, 0, 0.2);
}

using wpgconv::Hatch;
INSTANTIATE_TEST_SUITE_P(
    Hatches, HatchFill,
    testing::Values(HatchCase{"Horizontal", ShapeKind::kRectangle, Hatch::kHorizontal, false, 0, 120},
                    HatchCase{"VerticalOpaque", ShapeKind::kEllipse, Hatch::kVertical, true, 0, 120},
                    HatchCase{"Forward", ShapeKind::kEllipse, Hatch::kForwardDiagonal, false, 0, 96},
                    HatchCase{"BackwardOpaque", ShapeKind::kRectangle, Hatch::kBackwardDiagonal, true, 0, 150},
                    HatchCase{"Cross", ShapeKind::kPolygon, Hatch::kCross, false, 0, 120},
                    HatchCase{"DiagonalCrossOpaque", ShapeKind::kPolygon, Hatch::kDiagonalCross, true, 0, 96},
                    HatchCase{"TurnedCross", ShapeKind::kRectangle, Hatch::kCross, true, 20, 120},
                    HatchCase{"LinesCloserThanAPixel", ShapeKind::kRectangle, Hatch::kForwardDiagonal, false, 0, 10}),
    [](const testing::TestParamInfo<HatchCase>& param) { return std::string(param.param.name); });

}  // namespace


namespace {

// A drawing of every kind of item, text across the bands' edges included, cut into `bands` (0: as
// the picture's height gives) and drawn on `threads`.
Pixels everyKind(unsigned threads, int bands) {
  wpgconv::RasterCanvas raster(96, threads, true, bands);
  raster.begin(wpgconv::Frame{2400, 3600, Rgb{250, 250, 240}});
  for (int i = 0; i < 40; ++i) {
    Shape s;
    s.kind = i % 4 == 0 ? ShapeKind::kEllipse : i % 4 == 1 ? ShapeKind::kPolygon : i % 4 == 2 ? ShapeKind::kLine : ShapeKind::kRectangle;
    const double x = 100 + (i * 397) % 2000, y = 100 + (i * 811) % 3200;
    s.x0 = x, s.y0 = y, s.x1 = x + 300 + i * 7, s.y1 = y + 500;
    s.points = {Point{x, y}, Point{x + 900, y + 1300 - i * 20}, Point{x + 200, y + 700}};
    if (s.kind == ShapeKind::kLine) s.points.pop_back();
    s.stroke.width = (i % 5) * 10;
    s.stroke.color = Rgb{static_cast<uint8_t>(i * 6), 40, 90};
    s.stroke.dash = static_cast<Dash>(i % 5);
    s.stroke.opaqueGaps = i % 3 == 0;
    s.fill.kind = s.kind == ShapeKind::kLine ? wpgconv::FillKind::kNone
                                             : i % 2 == 0 ? wpgconv::FillKind::kHatch : wpgconv::FillKind::kSolid;
    s.fill.hatch = static_cast<wpgconv::Hatch>(i % 6);
    s.fill.color = Rgb{30, static_cast<uint8_t>(200 - i * 4), 60};
    s.fill.opaque = i % 4 == 1;
    raster.shape(s);
    if (i % 7 == 3) {
      wpgconv::TextRun run;
      run.origin = {x, y + 300};
      run.size = 400;
      run.family = "sans-serif";
      run.text = "Band";
      raster.text(run);
    }
  }
  raster.end();
  const auto png = decodePng(raster.png());
  EXPECT_EQ(png.error, "");
  return pixelsOf(png);
}

// Drawn whole and in bands on threads: the bands take each item that reaches them, text across
// their edges included, in the drawing's order (a line drawn over a text stays over it), and give
// the same picture up to rounding.
TEST(Bands, DrawTheSamePictureAsOneBand) {
  const Pixels whole = everyKind(1, 1), banded = everyKind(4, 0);
  ASSERT_EQ(whole.rgb.size(), banded.rgb.size());
  const Difference d = compare(whole, banded);
  EXPECT_GT(d.ink, 10000u) << "nothing drawn";
  EXPECT_LE(d.most, 4) << "have a channel " << d.most << " apart, want at most 4";
}

// The bands follow from the picture alone: one thread, two, or more than the bands draw the same
// pixels.
TEST(Bands, TheThreadsDoNotChangeThePicture) {
  ASSERT_GT(wpgconv::RasterCanvas::bandCount(288), 2) << "the picture has too few bands to show it";
  const Pixels one = everyKind(1, 0);
  for (const unsigned threads : {2u, 7u}) {
    const Pixels other = everyKind(threads, 0);
    ASSERT_EQ(one.rgb.size(), other.rgb.size());
    EXPECT_TRUE(one.rgb == other.rgb) << "a picture drawn on " << threads << " threads differs from one on one";
  }
}

}  // namespace

namespace {

// A band of more pixels than the outline covers may take draws its outlines through AGG: a
// rectangle's sides of 12 pixels still show on a picture of 2400 x 2400 pixels in one band.
TEST(Bands, OutlinesOfAVeryLargeBandAreDrawn) {
  wpgconv::RasterCanvas raster(120, 1);
  raster.begin(wpgconv::Frame{24000, 24000, Rgb{255, 255, 255}});
  Shape box;
  box.kind = ShapeKind::kRectangle;
  box.x0 = 1200, box.y0 = 1200, box.x1 = 12000, box.y1 = 12000;
  box.stroke.width = 120;
  box.stroke.color = Rgb{0, 0, 0};
  box.fill.kind = wpgconv::FillKind::kNone;
  raster.shape(box);
  raster.end();
  const auto png = decodePng(raster.png());
  ASSERT_EQ(png.error, "");
  EXPECT_EQ(png.rgb(120, 600), 0x000000u) << "the left side";
  EXPECT_EQ(png.rgb(600, 1200), 0x000000u) << "the bottom side";
  EXPECT_EQ(png.rgb(600, 600), 0xFFFFFFu) << "the inside";
}

}  // namespace

namespace {

struct TextCase {
  const char* name;
  double degrees;     // the run's own rotation
  double turn;        // a rotation in force about the frame's centre
  bool italic, bold, underline, strikeOut;
  wpgconv::Anchor anchor;
  double y;           // the reference point's height, drawing units
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextMask : public testing::TestWithParam<TextCase> {};

// A run as the canvas draws it (a mask per run, blended by the bands on threads) against cairo
// drawing the same run straight into the picture: the glyphs and lines land on the same pixels,
// nothing of them cut off, within the rounding of the blend.
TEST_P(TextMask, DrawsTheRunAsCairoDoes) {
  const TextCase& c = GetParam();
  const double dpi = 120, scale = dpi / 1200.0;
  const Rgb paper{230, 230, 230}, ink{20, 60, 160};
  wpgconv::TextRun run;
  run.origin = {1200, c.y};
  run.size = 300;
  run.degrees = c.degrees;
  run.rotation = {c.turn != 0, c.turn, Point{1200, 900}};
  run.italic = c.italic;
  run.weight = c.bold ? 700 : 400;
  run.underline = c.underline;
  run.strikeOut = c.strikeOut;
  run.anchor = c.anchor;
  run.family = "serif";
  run.color = ink;
  run.text = "Wafy jQ 0.8";

  wpgconv::RasterCanvas raster(dpi, 3);
  raster.begin(wpgconv::Frame{2400, 1800, paper});
  raster.text(run);
  raster.end();
  const auto png = decodePng(raster.png());
  ASSERT_EQ(png.error, "");
  const Pixels drawn = pixelsOf(png);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 180);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, paper.r / 255.0, paper.g / 255.0, paper.b / 255.0);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  if (c.turn != 0) {
    cairo_translate(cr, 1200, 900);
    cairo_rotate(cr, c.turn * M_PI / 180.0);
    cairo_translate(cr, -1200, -900);
  }
  cairo_translate(cr, run.origin.x, run.origin.y);
  cairo_rotate(cr, run.degrees * M_PI / 180.0);
  cairo_select_font_face(cr, "serif", c.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         c.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, run.size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, run.text.c_str(), &ext);
  const double x = c.anchor == wpgconv::Anchor::kMiddle ? -ext.x_advance / 2
                   : c.anchor == wpgconv::Anchor::kEnd  ? -ext.x_advance
                                                        : 0;
  cairo_set_source_rgb(cr, ink.r / 255.0, ink.g / 255.0, ink.b / 255.0);
  cairo_move_to(cr, x, 0);
  cairo_show_text(cr, run.text.c_str());
  cairo_set_line_width(cr, std::max(run.size / 15, 1200.0 / dpi));
  if (c.underline) {
    cairo_move_to(cr, x, run.size / 10);
    cairo_rel_line_to(cr, ext.x_advance, 0);
  }
  if (c.strikeOut) {
    cairo_move_to(cr, x, -run.size * 0.3);
    cairo_rel_line_to(cr, ext.x_advance, 0);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Pixels straight;
  straight.width = 240;
  straight.height = 180;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < 180; ++y) {
    for (int i = 0; i < 240; ++i) {
      uint32_t v;
      std::memcpy(&v, data + y * stride + 4 * i, sizeof v);
      straight.rgb.push_back(v & 0xFFFFFFu);
    }
  }
  cairo_surface_destroy(surface);

  ASSERT_EQ(drawn.rgb.size(), straight.rgb.size());
  const Difference d = compare(straight, drawn);
  EXPECT_GT(d.ink, 300u) << "nothing drawn";
  EXPECT_LE(d.most, 2) << "have a channel " << d.most << " apart, want at most 2";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TextMask,
    testing::Values(TextCase{"Plain", 0, 0, false, false, false, false, wpgconv::Anchor::kStart, 900},
                    TextCase{"ItalicBoldLined", 0, 0, true, true, true, true, wpgconv::Anchor::kMiddle, 900},
                    TextCase{"Turned", 35, 0, false, false, true, false, wpgconv::Anchor::kStart, 900},
                    TextCase{"UpsideDownAtTheEnd", 180, 0, true, false, false, true, wpgconv::Anchor::kEnd, 900},
                    TextCase{"RotatedAboutTheFrame", 10, 60, false, true, false, false, wpgconv::Anchor::kMiddle, 700},
                    TextCase{"PartlyOffThePicture", 0, 0, false, false, true, false, wpgconv::Anchor::kStart, 80}),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// A run whose mask is larger than the chunks hold is drawn at once, after what came before and
// under what follows, the same on one thread as on several.
TEST(TextMask, ALargeRunKeepsItsPlaceInTheOrder) {
  auto draw = [](unsigned threads) {
    wpgconv::RasterCanvas raster(120, threads);
    raster.begin(wpgconv::Frame{24000, 24000, Rgb{255, 255, 255}});
    raster.shape(blueSquare(0, 0, 24000, 24000));
    wpgconv::TextRun run;
    run.origin = {0, 20000};
    run.size = 24000;
    run.family = "sans-serif";
    run.color = Rgb{0, 0, 0};
    run.text = "MW";
    raster.text(run);
    Shape over = blueSquare(11000, 11000, 13000, 13000);
    over.fill.color = Rgb{200, 20, 20};
    raster.shape(over);
    raster.end();
    const auto png = decodePng(raster.png());
    EXPECT_EQ(png.error, "");
    return pixelsOf(png);
  };
  const Pixels one = draw(1), several = draw(3);
  ASSERT_EQ(one.rgb.size(), several.rgb.size());
  EXPECT_TRUE(one.rgb == several.rgb) << "the run drawn on three threads differs from one";
  std::size_t black = 0, blue = 0;
  for (const uint32_t v : several.rgb) {
    black += v == 0x000000u ? 1 : 0;
    blue += v == 0x285AC8u ? 1 : 0;
  }
  EXPECT_GT(black, several.rgb.size() / 10) << "the text is not drawn over the square";
  EXPECT_GT(blue, several.rgb.size() / 10) << "the square under the text is not drawn";
  EXPECT_EQ(several.at(1200, 1200), 0xC81414u) << "the square drawn after the text is not over it";
}

}  // namespace
