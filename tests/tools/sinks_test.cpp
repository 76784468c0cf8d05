// The host's reading of callbacks, driven by made-up callback sequences: bitmaps as PNG, drawings
// as SVG and as raster pictures, and the trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/tool.h"
#include "wpgconv/bitmap.h"
#include "wpgconv/drawing.h"
#include "wpgconv/raster.h"
#include "wpgconv/svg.h"
#include "wpgconv/trace.h"

namespace {

using wpgconvtest::Bytes;
using wpgconvtest::decodePng;
using wpgconvtest::parseSvg;
using wpghost::Picture;
using wpghost::Rgb;

template <class T>
std::span<const uint8_t> bytesOf(const T& v) {
  return {reinterpret_cast<const uint8_t*>(&v), sizeof v};
}

Picture bitmapPicture(uint16_t width, uint16_t height, uint16_t bpp, std::vector<Rgb> palette) {
  Picture p;
  p.kind = VW_SECTION_BITMAP;
  p.bitmap = VwBitmapHeader{20, static_cast<uint16_t>(bpp == 1 ? 4 : 8), width, height, width, 1, bpp, 1, 0, 0};
  p.palette = std::move(palette);
  return p;
}

std::vector<Rgb> grayRamp(std::size_t n, bool withWhite) {
  std::vector<Rgb> p;
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(i * 200 / n);
    p.push_back({v, static_cast<uint8_t>(v + 1), v});
  }
  if (withWhite) p[5] = {255, 255, 255};
  return p;
}

struct BitmapCase {
  const char* name;
  uint16_t bpp;
  std::vector<Rgb> palette;
  Bytes row;             // the one row sent, of a picture 4 pixels wide and 2 rows high
  uint8_t colorType;     // of the PNG
  uint8_t bitDepth;
  std::size_t paletteEntries;
  std::vector<uint32_t> firstRow;  // 0xRRGGBB per pixel
};

void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }

class BitmapPngTest : public testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapPngTest, RowsPaletteAndWhiteForRowsNotSent) {
  const BitmapCase& c = GetParam();
  wpgconv::BitmapPng sink;
  sink.begin(bitmapPicture(4, 2, c.bpp, c.palette));
  sink.scanLine(c.row);
  sink.end();
  ASSERT_EQ(sink.error(), "");
  const auto png = decodePng(sink.png());
  ASSERT_EQ(png.error, "");
  EXPECT_EQ(png.width, 4u);
  EXPECT_EQ(png.height, 2u);
  EXPECT_EQ(png.colorType, c.colorType) << "have colour type " << int(png.colorType) << ", want " << int(c.colorType);
  EXPECT_EQ(png.bitDepth, c.bitDepth) << "have depth " << int(png.bitDepth) << ", want " << int(c.bitDepth);
  EXPECT_EQ(png.palette.size() / 3, c.paletteEntries);
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(png.rgb(x, 0), c.firstRow[x]) << "pixel " << x << " of the row sent: have " << std::hex << png.rgb(x, 0)
                                            << ", want " << c.firstRow[x];
    EXPECT_EQ(png.rgb(x, 1), 0xFFFFFFu) << "pixel " << x << " of the row not sent is not white";
  }
}

const std::vector<Rgb> kGray16 = grayRamp(16, true);
const std::vector<Rgb> kGray16NoWhite = grayRamp(16, false);
const std::vector<Rgb> kGray256 = grayRamp(256, true);
const std::vector<Rgb> kGray256NoWhite = grayRamp(256, false);

uint32_t hexOf(Rgb c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

INSTANTIATE_TEST_SUITE_P(
    Depths, BitmapPngTest,
    testing::Values(
        BitmapCase{"OneBitBlackForZero", 1, {}, {0xA0}, 0, 1, 0, {0xFFFFFF, 0, 0xFFFFFF, 0}},
        BitmapCase{"FourBitsThroughPalette", 4, kGray16, {0x01, 0x2F}, 3, 4, 16,
                   {hexOf(kGray16[0]), hexOf(kGray16[1]), hexOf(kGray16[2]), hexOf(kGray16[15])}},
        BitmapCase{"FourBitsWithoutWhiteGetAWhiteEntry", 4, kGray16NoWhite, {0x01, 0x2F}, 3, 8, 17,
                   {hexOf(kGray16NoWhite[0]), hexOf(kGray16NoWhite[1]), hexOf(kGray16NoWhite[2]),
                    hexOf(kGray16NoWhite[15])}},
        BitmapCase{"EightBitsThroughPalette", 8, kGray256, {0, 7, 128, 255}, 3, 8, 256,
                   {hexOf(kGray256[0]), hexOf(kGray256[7]), hexOf(kGray256[128]), hexOf(kGray256[255])}},
        BitmapCase{"EightBitsWithoutWhiteBecomeRgb", 8, kGray256NoWhite, {0, 7, 128, 255}, 2, 8, 0,
                   {hexOf(kGray256NoWhite[0]), hexOf(kGray256NoWhite[7]), hexOf(kGray256NoWhite[128]),
                    hexOf(kGray256NoWhite[255])}},
        BitmapCase{"ShortPaletteShowsBlack", 4, {{10, 20, 30}}, {0x01, 0x00}, 3, 8, 17,
                   {0x0A141E, 0, 0x0A141E, 0x0A141E}},
        BitmapCase{"TwentyFourBitsRedGreenBlue", 24, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}, 2, 8, 0,
                   {0x010203, 0x040506, 0x070809, 0xFAFBFC}}),
    [](const testing::TestParamInfo<BitmapCase>& i) { return i.param.name; });

TEST(BitmapPng, RefusesPicturesItCannotShow) {
  for (const auto& [picture, want] : std::vector<std::pair<Picture, std::string>>{
           {bitmapPicture(4, 2, 3, {}), "bitmap of 3 bits per pixel cannot be shown"},
           {bitmapPicture(0, 2, 8, {}), "bitmap of 0 x 2 pixels has nothing to show"},
           {bitmapPicture(4, 0, 1, {}), "bitmap of 4 x 0 pixels has nothing to show"}}) {
    wpgconv::BitmapPng sink;
    sink.begin(picture);
    sink.scanLine(Bytes(8, 0));
    sink.end();
    EXPECT_EQ(sink.error(), want);
    EXPECT_TRUE(sink.png().empty());
  }
}

TEST(BitmapPng, RowsPastTheHeightAreIgnored) {
  wpgconv::BitmapPng sink;
  sink.begin(bitmapPicture(8, 1, 1, {}));
  sink.scanLine(Bytes{0x0F});
  sink.scanLine(Bytes{0xF0});
  sink.end();
  const auto png = decodePng(sink.png());
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.rows.size(), 1u);
  EXPECT_EQ(png.rows[0], Bytes{0x0F});
}

// ---- Drawings ----------------------------------------------------------------------------------

// Sends a drawing to a sink the way the filter does, one typed call per attribute or item.
struct Drawing {
  wpghost::Sink& sink;
  void begin(int16_t width, int16_t height, std::vector<Rgb> palette = {}) {
    Picture p;
    p.kind = VW_SECTION_VECTOR;
    p.vector = VwVectorHeader{20, 0, height, width, 0, 1200, 1200, 5, 0x00FFFFFF};
    p.palette = std::move(palette);
    sink.begin(p);
  }
  void pen(uint16_t style, uint16_t width, uint32_t color) {
    const VwPenRecord r{style, width, width, 0, color};
    sink.attribute(VW_ATTR_PEN, bytesOf(r));
  }
  void brush(uint16_t style, uint32_t color, uint16_t hatch = 0) {
    const VwBrushRecord r{style, 0, color, hatch, 0};
    sink.attribute(VW_ATTR_BRUSH, bytesOf(r));
  }
  void drawMode(uint16_t mode) { sink.attribute(VW_ATTR_DRAW_MODE, bytesOf(mode)); }
  void box(int32_t code, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const VwBox b{x1, y1, x2, y2};
    sink.item(code, bytesOf(b));
  }
  void arc(int32_t code, VwBox b, int16_t start, int16_t end) {
    const VwArc a{b, start, end};
    sink.item(code, bytesOf(a));
  }
  void poly(uint16_t kind, const std::vector<VwPoint>& pts) {
    const VwPolyHeader h{kind, static_cast<int16_t>(pts.size())};
    sink.item(VW_ITEM_POLY_BEGIN, bytesOf(h));
    sink.item(VW_ITEM_POINTS, {reinterpret_cast<const uint8_t*>(pts.data()), pts.size() * sizeof(VwPoint)});
    sink.item(VW_ITEM_POLY_END, {});
  }
  void rotate(uint16_t kind, int16_t cx, int16_t cy, int16_t angle) {
    VwTransformRecord t{};
    t.one = 1;
    t.kind = kind;
    t.centreX = cx;
    t.centreY = cy;
    t.angle = angle;
    sink.attribute(VW_ATTR_TRANSFORM, bytesOf(t));
  }
  void font(int16_t height, int16_t escapement, int16_t weight, uint8_t pitchAndFamily, const std::string& face = "") {
    VwFontRecord f{};
    f.height = height;
    f.escapement = escapement;
    f.orientation = escapement;
    f.weight = weight;
    f.pitchAndFamily = pitchAndFamily;
    std::memcpy(f.faceName, face.data(), std::min(face.size(), sizeof f.faceName));
    sink.attribute(VW_ATTR_FONT, bytesOf(f));
  }
  void textColor(uint32_t c) { sink.attribute(VW_ATTR_TEXT_COLOR, bytesOf(c)); }
  void text(int16_t x, int16_t y, uint16_t align, const std::string& chars) {
    VwTextRecord t{};
    t.x = x;
    t.y = y;
    t.align = align;
    t.count = static_cast<int16_t>(chars.size());
    std::memcpy(t.chars, chars.data(), chars.size());
    sink.item(VW_ITEM_TEXT, {reinterpret_cast<const uint8_t*>(&t), 8 + chars.size()});
  }
};

TEST(SvgCanvas, FrameInInchesFlippedUprightWithEveryShape) {
  wpgconv::SvgCanvas svg;
  wpgconv::DrawingInterpreter reader(svg);
  Drawing d{reader};
  std::vector<Rgb> palette(16);
  palette[3] = {0x12, 0x34, 0x56};
  d.begin(2400, 1200, palette);
  d.pen(1, 30, VW_COLOR_INDEX_FORM + 3);           // dashed, a palette colour
  d.box(VW_ITEM_LINE, 100, 200, 300, 400);
  d.pen(0, 0, VW_COLOR_PALETTE_RGB_FORM + 0x0000FF);  // the thinnest line, palette RGB red
  d.brush(2, 0x00FF00, 4);                           // green cross hatch
  d.drawMode(2);
  d.box(VW_ITEM_RECTANGLE, 100, 100, 500, 300);
  d.brush(1, 0);
  d.poly(VW_POLY_POLYGON, {{0, 0}, {100, 0}, {50, 100}});
  d.poly(VW_POLY_POLYLINE, {{0, 0}, {10, 10}});
  d.poly(VW_POLY_CURVED, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  d.poly(VW_POLY_GROUPED, {{5, 5}, {6, 6}});
  d.rotate(VW_TRANSFORM_ROTATE, 600, 600, 450);
  d.box(VW_ITEM_ELLIPSE, 500, 500, 700, 700);
  d.rotate(VW_TRANSFORM_END, 600, 600, 450);
  d.arc(VW_ITEM_ARC, {0, 0, 200, 200}, 0, 900);
  d.arc(VW_ITEM_ARC_FLAG1, {0, 0, 200, 200}, 0, 900);
  d.arc(VW_ITEM_ARC_FLAG2, {0, 0, 200, 200}, 0, 900);
  d.font(230, 900, 700, 0x21);
  d.textColor(0x000000FF);
  d.text(1000, 500, VW_TEXT_CENTRE + VW_TEXT_BASELINE, "A<\x01\xE9");
  reader.end();

  const auto doc = parseSvg(svg.svg());
  ASSERT_EQ(doc.error, "") << svg.svg();
  const auto* root = doc.first("svg");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->attrs.at("width"), "2in");
  EXPECT_EQ(root->attrs.at("height"), "1in");
  EXPECT_EQ(root->attrs.at("viewBox"), "0 0 2400 1200");
  // The first line: y counted down from the frame's top; its dashes over a white background.
  ASSERT_EQ(doc.count("line"), 1u + 2u /* the line, then the two of the cross hatch pattern */);
  const wpgconvtest::SvgElement* dashed = nullptr;
  for (const auto& e : doc.elements) {
    if (e.name == "line" && e.attrs.count("stroke-dasharray") != 0) dashed = &e;
  }
  ASSERT_NE(dashed, nullptr);
  EXPECT_EQ(dashed->attrs.at("y1"), "1000");
  EXPECT_EQ(dashed->attrs.at("y2"), "800");
  EXPECT_EQ(dashed->attrs.at("stroke"), "#123456");
  EXPECT_EQ(dashed->attrs.at("stroke-dasharray"), "180 60");
  std::size_t hatched = 0;
  for (const auto& e : doc.elements) {
    if (e.name == "rect" && e.attrs.count("fill") != 0 && e.attrs.at("fill") == "url(#hatch1)") {
      ++hatched;
      EXPECT_EQ(e.attrs.at("y"), "900");
      EXPECT_EQ(e.attrs.at("height"), "200");
      EXPECT_EQ(e.attrs.at("stroke"), "#ff0000");
      EXPECT_EQ(e.attrs.at("stroke-width"), "12.5");
    }
  }
  EXPECT_EQ(hatched, 1u);
  ASSERT_EQ(doc.count("pattern"), 1u);
  EXPECT_EQ(doc.count("polygon"), 1u);
  EXPECT_EQ(doc.count("polyline"), 2u);  // the polyline and the grouped point list
  EXPECT_EQ(doc.count("ellipse"), 1u);
  EXPECT_EQ(doc.first("ellipse")->attrs.at("transform"), "rotate(-45 600 600)");
  // The curve and three arcs.
  ASSERT_EQ(doc.count("path"), 4u);
  std::vector<std::string> paths;
  for (const auto& e : doc.elements) {
    if (e.name == "path") paths.push_back(e.attrs.at("d"));
  }
  EXPECT_EQ(paths[0], "M0,1200 C0,1100 100,1100 100,1200");
  EXPECT_EQ(paths[1], "M200,1100 A100,100 0 0,0 100,1000");           // open
  EXPECT_EQ(paths[2], "M100,1100 L200,1100 A100,100 0 0,0 100,1000 Z");  // pie
  EXPECT_EQ(paths[3], "M200,1100 A100,100 0 0,0 100,1000 Z");         // chord
  const auto* text = doc.first("text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->attrs.at("text-anchor"), "middle");
  EXPECT_EQ(text->attrs.at("font-family"), "sans-serif");
  EXPECT_EQ(text->attrs.at("font-weight"), "700");
  EXPECT_EQ(text->attrs.at("font-size"), "200");  // the em of a cell 230 high
  EXPECT_EQ(text->attrs.at("fill"), "#ff0000");
  EXPECT_EQ(text->attrs.at("y"), "700");  // at the baseline, not mirrored
  EXPECT_EQ(text->attrs.at("transform"), "rotate(-90 1000 700)");
  EXPECT_EQ(text->text, "A<\u2401\u00e9");
}

TEST(TextToUtf8, EveryByteIsShown) {
  EXPECT_EQ(wpgconv::textToUtf8(Bytes{'a', 0x00, 0x1F, 0x7F, 0x80, 0x81, 0xA0, 0xFF}),
            "a\u2400\u241f\u2421\u20ac\ufffd\u00a0\u00ff");
}

// ---- Fonts ---------------------------------------------------------------------------------------

struct FamilyCase {
  const char* name;
  uint8_t pitchAndFamily;
  bool named;
  const char* family;
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class GenericFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(GenericFamily, AsAFontMapperChoosesIt) {
  const FamilyCase& c = GetParam();
  EXPECT_STREQ(wpgconv::genericFamily(c.pitchAndFamily, c.named), c.family);
}

INSTANTIATE_TEST_SUITE_P(
    Families, GenericFamily,
    testing::Values(FamilyCase{"Roman", 0x12, false, "serif"}, FamilyCase{"Swiss", 0x21, false, "sans-serif"},
                    FamilyCase{"Modern", 0x30, false, "monospace"},
                    // What the filter says of every font number it does not know.
                    FamilyCase{"UnknownFontNumber", 0x51, false, "monospace"},
                    FamilyCase{"DecorativeVariablePitch", 0x52, false, "sans-serif"},
                    FamilyCase{"ScriptFixedPitch", 0x41, false, "monospace"},
                    FamilyCase{"ScriptDefaultPitch", 0x40, false, "sans-serif"},
                    FamilyCase{"NamedDecorative", 0x52, true, "fantasy"},
                    FamilyCase{"NamedScript", 0x42, true, "cursive"},
                    FamilyCase{"NoFamilyFixedPitch", 0x01, false, "monospace"},
                    FamilyCase{"NoFamily", 0x00, false, "sans-serif"},
                    FamilyCase{"NoFamilyNamed", 0x00, true, "sans-serif"}),
    [](const testing::TestParamInfo<FamilyCase>& i) { return i.param.name; });

TEST(FaceName, PrintableUpToTheFirstZero) {
  VwFontRecord f{};
  EXPECT_EQ(wpgconv::faceName(f), "");
  const char name[] = " Old Style\"<>\0Junk";
  std::memcpy(f.faceName, name, sizeof name);
  EXPECT_EQ(wpgconv::faceName(f), "Old Style");
  std::memset(f.faceName, 'A', sizeof f.faceName);  // no zero at all
  EXPECT_EQ(wpgconv::faceName(f), std::string(sizeof f.faceName, 'A'));
}

// A positive height is the character cell, a negative one the em, as logical fonts have it.
TEST(EmSize, CellHeightEmOrDefault) {
  EXPECT_DOUBLE_EQ(wpgconv::emSize(230), 200.0);
  EXPECT_DOUBLE_EQ(wpgconv::emSize(-200), 200.0);
  EXPECT_DOUBLE_EQ(wpgconv::emSize(0), 200.0 / 1.15);
}

// A named face goes first, its family behind it; the face of an unnamed font is the family alone.
TEST(SvgCanvas, FontFamilyNamesTheFaceWhenTheFontDoes) {
  wpgconv::SvgCanvas svg;
  wpgconv::DrawingInterpreter reader(svg);
  Drawing d{reader};
  d.begin(2400, 1200);
  d.font(230, 0, 400, 0x52, "Old Display");
  d.text(0, 600, 0, "named");
  d.font(230, 0, 700, 0x51);
  d.text(0, 300, 0, "unknown");
  reader.end();
  const auto doc = parseSvg(svg.svg());
  ASSERT_EQ(doc.error, "") << svg.svg();
  std::vector<std::string> families;
  for (const auto& e : doc.elements) {
    if (e.name == "text") families.push_back(e.attrs.at("font-family"));
  }
  EXPECT_EQ(families, (std::vector<std::string>{"'Old Display', fantasy", "monospace"}));
}

// The rows of a PNG that hold ink (any pixel not white), from the first to the last.
std::pair<int, int> inkRows(const wpgconvtest::Png& png) {
  int first = -1, last = -1;
  for (uint32_t y = 0; y < png.height; ++y) {
    for (uint32_t x = 0; x < png.width; ++x) {
      if (png.rgb(x, y) != 0xFFFFFFu) {
        if (first < 0) first = static_cast<int>(y);
        last = static_cast<int>(y);
        break;
      }
    }
  }
  return {first, last};
}

// Capitals of a font whose cell is one inch stand about 0.62 inch high (cap height 0.72 em, the
// em 1/1.15 of the cell), not the 0.72 inch they would if the height were the em; the text's top
// stays at the top of the cell.
TEST(RasterCanvas, AFontsHeightIsItsCell) {
  wpgconv::RasterCanvas raster(100);
  wpgconv::DrawingInterpreter reader(raster);
  Drawing d{reader};
  d.begin(6000, 2400);
  d.font(1200, 0, 400, 0x21);
  d.text(100, 1800, VW_TEXT_TOP, "HEH");
  reader.end();
  const auto png = decodePng(raster.png());
  ASSERT_EQ(png.error, "");
  const auto [first, last] = inkRows(png);
  ASSERT_GE(first, 0) << "no text drawn";
  const int capital = last - first + 1;
  EXPECT_GE(capital, 55) << "capitals " << capital << " pixels high";
  EXPECT_LE(capital, 68) << "capitals " << capital << " pixels high";
  // The cell's top is at 600 units, 50 pixels; the capitals begin below it by the cell's ascent
  // less their height, about 17 pixels.
  EXPECT_GE(first, 50);
  EXPECT_LE(first, 80);
}

TEST(ResolveColor, ThreeForms) {
  const std::vector<Rgb> palette{{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(wpgconv::resolveColor(0x00563412, palette), (Rgb{0x12, 0x34, 0x56}));
  EXPECT_EQ(wpgconv::resolveColor(0x01000001, palette), (Rgb{4, 5, 6}));
  EXPECT_EQ(wpgconv::resolveColor(0x01000002, palette), (Rgb{0, 0, 0}));
  EXPECT_EQ(wpgconv::resolveColor(0x02563412, palette), (Rgb{0x12, 0x34, 0x56}));
}

// A quarter ellipse, 0 to 90 degrees, of a box 0..1200 on both axes at 100 dpi: the pie covers
// the point near the centre inside the quarter, the chord does not; both cover the point near the
// arc's middle, which the open arc leaves white.
TEST(RasterCanvas, PieAndChordAndArcAreReadCounterClockwise) {
  struct Case {
    int32_t code;
    bool nearCentre, nearArc;
  };
  for (const Case& c : {Case{VW_ITEM_ARC_FLAG1, true, true}, Case{VW_ITEM_ARC_FLAG2, false, true},
                        Case{VW_ITEM_ARC, false, false}}) {
    wpgconv::RasterCanvas raster(100);
    wpgconv::DrawingInterpreter reader(raster);
    Drawing d{reader};
    d.begin(1200, 1200);
    d.pen(5, 0, 0);
    d.brush(0, 0x000000FF);
    d.arc(c.code, {0, 0, 1200, 1200}, 0, 900);
    reader.end();
    ASSERT_EQ(raster.error(), "");
    const auto png = decodePng(raster.png());
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, 100u);
    ASSERT_EQ(png.height, 100u);
    // Upper right quarter on the page: x above the centre, y above it in the file.
    const uint32_t centre = png.rgb(55, 45), arc = png.rgb(80, 20), opposite = png.rgb(30, 70);
    EXPECT_EQ(centre == 0xFF0000, c.nearCentre) << "code " << c.code << ": near the centre have " << std::hex << centre;
    EXPECT_EQ(arc == 0xFF0000, c.nearArc) << "code " << c.code << ": near the arc have " << std::hex << arc;
    EXPECT_EQ(opposite, 0xFFFFFFu) << "code " << c.code << ": the lower left quarter is painted";
  }
}

TEST(RasterCanvas, SizeFollowsTheResolutionAndHatchesShowBothColours) {
  wpgconv::RasterCanvas raster(192);
  wpgconv::DrawingInterpreter reader(raster);
  Drawing d{reader};
  d.begin(2400, 1200);
  d.pen(5, 0, 0);
  d.drawMode(2);
  d.brush(2, 0x00FF0000, 0);  // blue horizontal hatch on white
  d.box(VW_ITEM_RECTANGLE, 0, 0, 2400, 1200);
  reader.end();
  const auto png = decodePng(raster.png());
  ASSERT_EQ(png.error, "");
  EXPECT_EQ(png.width, 384u);
  EXPECT_EQ(png.height, 192u);
  // Hatch lines every 1/12 inch, 16 pixels at 192 dpi, the first at 8 pixels from the top. A line
  // one pixel wide on a pixel boundary covers the two rows it straddles by half each.
  std::size_t blue = 0, white = 0;
  for (uint32_t y = 0; y < png.height; ++y) {
    const uint32_t c = png.rgb(100, y);
    blue += (c & 0xFF) > 0x80 && (c >> 16) <= 0x80 ? 1 : 0;
    white += c == 0xFFFFFF ? 1 : 0;
  }
  EXPECT_GE(blue, 12u);
  EXPECT_GE(white, 150u);
  EXPECT_NE(png.rgb(100, 8) & 0xFF0000, 0xFF0000u) << "no hatch line at y 8";
}

TEST(RasterCanvas, RefusesAPictureTooLargeForTheResolution) {
  wpgconv::RasterCanvas raster(9600);
  wpgconv::DrawingInterpreter reader(raster);
  Drawing d{reader};
  d.begin(32000, 32000);
  reader.end();
  EXPECT_NE(raster.error().find("too large"), std::string::npos) << raster.error();
  EXPECT_TRUE(raster.png().empty());
}

TEST(TraceWriter, OneLinePerCallWithFieldsByName) {
  wpgconv::TraceWriter t;
  t.entryResult(wpghost::Entry::kStreamOpen, 0);
  t.sectionKind(VW_SECTION_BITMAP);
  t.bitmapHeader(VwBitmapHeader{20, 8, 2, 1, 2, 1, 8, 1, 0, 0});
  t.paletteBegin();
  t.paletteEntry(1, 2, 3);
  t.paletteEnd();
  t.scanLine(Bytes{0xAB, 0x01});
  t.breakCall(VW_BREAK_END, 0, 1);
  const VwPolyHeader h{VW_POLY_POLYGON, -1};
  t.drawItem(VW_ITEM_POLY_BEGIN, bytesOf(h));
  t.drawItem(VW_ITEM_POLY_END, {});
  t.drawAttr(VW_ATTR_DRAW_MODE, Bytes{2, 0, 9});
  t.drawItem(VW_ITEM_TEXT, Bytes{1, 0, 2, 0, 30, 0, 2, 0, 'A', 0x80});
  t.drawAttr(999, Bytes{0xFE});
  EXPECT_EQ(t.text(),
            "VwStreamOpen -> 0\n"
            "SoSectionKind kind=4 bitmap\n"
            "SoBitmapHeader size=20 kindFlags=8 width=2 height=1 secondWidth=2 one1=1 bitsPerPixel=8 one2=1 "
            "zero1=0 zero2=0\n"
            "SoPaletteBegin\n"
            "SoPaletteEntry #0 red=1 green=2 blue=3\n"
            "SoPaletteEnd\n"
            "SoScanLine #0 ab01\n"
            "SoBreak code=2 End arg=0 -> 1\n"
            "SoDrawItem 775 PolyBegin size=4 kind=2 count=-1\n"
            "SoDrawItem 776 PolyEnd size=0\n"
            "SoDrawAttr 263 DrawMode size=3 mode=2 extra=09\n"
            "SoDrawItem 786 Text size=10 x=1 y=2 align=30 count=2 chars=\"A\\x80\"\n"
            "SoDrawAttr 999 ? size=1 raw=fe\n");
}

// ---- Dashes --------------------------------------------------------------------------------------

struct DashCase {
  const char* name;
  double unit;
};

void PrintTo(const DashCase& c, std::ostream* os) { *os << c.name; }

class DashPattern : public testing::TestWithParam<DashCase> {};

// Every style keeps dashes and gaps long enough to tell apart, at any width: dashes at least
// 0.075 inch, gaps at least 0.02 inch, dots as long as the line is wide; wider lines have longer
// dashes.
TEST_P(DashPattern, DashesAndGapsKeepTheirLeastLength) {
  const double u = GetParam().unit;
  using wpgconv::Dash;
  struct Want {
    Dash dash;
    std::vector<bool> isDot;  // per dash of the pattern, on and off alternating
  };
  for (const Want& w : {Want{Dash::kDash, {false}}, Want{Dash::kDot, {true}}, Want{Dash::kDashDot, {false, true}},
                        Want{Dash::kDashDotDot, {false, true, true}}}) {
    const std::vector<double> p = wpgconv::dashPattern(w.dash, u);
    ASSERT_EQ(p.size(), 2 * w.isDot.size()) << "style " << static_cast<int>(w.dash);
    for (std::size_t i = 0; i < w.isDot.size(); ++i) {
      const double on = p[2 * i], off = p[2 * i + 1];
      if (w.isDot[i]) {
        EXPECT_DOUBLE_EQ(on, u) << "dot " << i << " of style " << static_cast<int>(w.dash);
      } else {
        EXPECT_GE(on, 0.075 * 1200) << "dash " << i << " of style " << static_cast<int>(w.dash);
        EXPECT_GE(on, 6 * u);
      }
      EXPECT_GE(off, 0.02 * 1200) << "gap " << i << " of style " << static_cast<int>(w.dash);
      EXPECT_GE(off, w.dash == Dash::kDot ? u : 2 * u);
    }
  }
  EXPECT_TRUE(wpgconv::dashPattern(Dash::kSolid, u).empty());
}

INSTANTIATE_TEST_SUITE_P(Widths, DashPattern,
                         testing::Values(DashCase{"PixelAt600Dpi", 2.0}, DashCase{"CssPixel", 12.5},
                                         DashCase{"OnePoint", 1200.0 / 72}, DashCase{"TenthInch", 120.0}),
                         [](const testing::TestParamInfo<DashCase>& i) { return i.param.name; });

// In SVG the thinnest line is one CSS pixel, 12.5 units: its dash-dot pattern keeps a dash of
// 0.075 inch and gaps of 2 pixels, the dot one pixel.
TEST(SvgCanvas, DashesOfAHairlineKeepTheirLength) {
  wpgconv::SvgCanvas svg;
  wpgconv::DrawingInterpreter reader(svg);
  Drawing d{reader};
  d.begin(1200, 600);
  d.pen(3, 0, 0);
  d.box(VW_ITEM_LINE, 0, 300, 1200, 300);
  reader.end();
  const auto doc = parseSvg(svg.svg());
  ASSERT_EQ(doc.error, "");
  ASSERT_NE(doc.first("line"), nullptr);
  EXPECT_EQ(doc.first("line")->attrs.at("stroke-dasharray"), "90 25 12.5 25");
}

// The runs of ink and of white along row y, from the first ink on, as lengths in pixels.
std::vector<int> runsAlong(const wpgconvtest::Png& png, uint32_t y) {
  std::vector<int> runs;
  bool ink = false;
  for (uint32_t x = 0; x < png.width; ++x) {
    const bool here = png.rgb(x, y) != 0xFFFFFFu;
    if (runs.empty() && !here) continue;
    if (runs.empty() || here != ink) {
      runs.push_back(0);
      ink = here;
    }
    ++runs.back();
  }
  return runs;
}

// A dashed hairline at 600 dpi, where its width is one pixel of 2 units: dashes at least 0.075
// inch (45 pixels) and gaps at least 0.02 inch (12 pixels), not 12 and 4 pixels as a pattern
// scaled to the width alone would give; a dotted one keeps one-pixel dots with gaps between.
TEST(RasterCanvas, DashesOfAHairlineKeepTheirLengthAtAnyResolution) {
  wpgconv::RasterCanvas raster(600);
  wpgconv::DrawingInterpreter reader(raster);
  Drawing d{reader};
  d.begin(1200, 600);
  d.pen(1, 0, 0);  // dash, the thinnest line
  d.box(VW_ITEM_LINE, 0, 400, 1200, 400);
  d.pen(2, 0, 0);  // dot
  d.box(VW_ITEM_LINE, 0, 200, 1200, 200);
  reader.end();
  const auto png = decodePng(raster.png());
  ASSERT_EQ(png.error, "");
  // The dashed line lies 200 units below the frame's top, at pixel row 100, the dotted one at row
  // 200; each may spread to a row beside it: look at the row with the most ink.
  auto inkiest = [&](uint32_t y0) {
    uint32_t best = y0, most = 0;
    for (uint32_t y = y0 - 2; y <= y0 + 2; ++y) {
      uint32_t n = 0;
      for (uint32_t x = 0; x < png.width; ++x) n += png.rgb(x, y) != 0xFFFFFFu ? 1 : 0;
      if (n > most) {
        most = n;
        best = y;
      }
    }
    return best;
  };
  const std::vector<int> dash = runsAlong(png, inkiest(100));
  ASSERT_GE(dash.size(), 4u);
  for (std::size_t i = 0; i + 1 < dash.size(); ++i) {  // the last run may be cut by the frame
    if (i % 2 == 0) {
      EXPECT_GE(dash[i], 44) << "dash " << i / 2;
    } else {
      EXPECT_GE(dash[i], 11) << "gap " << i / 2;
    }
  }
  const std::vector<int> dot = runsAlong(png, inkiest(200));
  ASSERT_GE(dot.size(), 4u);
  EXPECT_LE(dot[0], 3) << "a dot";
  EXPECT_GE(dot[1], 11) << "the gap after a dot";
}

// ---- What a drawing covers ---------------------------------------------------------------------

struct BoundsCase {
  const char* name;
  wpgconv::Shape shape;
  wpgconv::Box want;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

wpgconv::Shape boxShape(wpgconv::ShapeKind kind, double x0, double y0, double x1, double y1, double start = 0,
                        double sweep = 0) {
  wpgconv::Shape s;
  s.kind = kind;
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  s.startDegrees = start;
  s.sweepDegrees = sweep;
  s.stroke.visible = false;
  return s;
}

wpgconv::Shape withRotation(wpgconv::Shape s, double degrees, wpgconv::Point centre) {
  s.rotation = {true, degrees, centre};
  return s;
}

wpgconv::Shape pointShape(wpgconv::ShapeKind kind, std::vector<wpgconv::Point> points, double strokeWidth = -1) {
  wpgconv::Shape s;
  s.kind = kind;
  s.points = std::move(points);
  s.stroke.visible = strokeWidth >= 0;
  s.stroke.width = strokeWidth;
  return s;
}

class ShapeBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(ShapeBounds, CoverWhatIsDrawn) {
  const BoundsCase& c = GetParam();
  const wpgconv::Bounds b = wpgconv::shapeBounds(c.shape);
  ASSERT_FALSE(b.empty());
  const wpgconv::Box& have = b.box();
  EXPECT_NEAR(have.x0, c.want.x0, 1e-6);
  EXPECT_NEAR(have.y0, c.want.y0, 1e-6);
  EXPECT_NEAR(have.x1, c.want.x1, 1e-6);
  EXPECT_NEAR(have.y1, c.want.y1, 1e-6);
}

using wpgconv::ShapeKind;
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeBounds,
    testing::Values(
        BoundsCase{"Polyline", pointShape(ShapeKind::kPolyline, {{10, 50}, {-20, 5}, {30, 40}}), {-20, 5, 30, 50}},
        // A stroke of 20 units adds 10 on every side; the thinnest line 1/192 inch.
        BoundsCase{"StrokedLine", pointShape(ShapeKind::kLine, {{0, 0}, {100, 0}}, 20), {-10, -10, 110, 10}},
        BoundsCase{"Hairline", pointShape(ShapeKind::kLine, {{0, 0}, {100, 0}}, 0), {-6.25, -6.25, 106.25, 6.25}},
        // The curve from (0, 0) to (300, 0) with both controls at y 100 bulges to 75, not 100.
        BoundsCase{"Bezier", pointShape(ShapeKind::kBezier, {{0, 0}, {100, 100}, {200, 100}, {300, 0}}),
                   {0, 0, 300, 75}},
        BoundsCase{"BezierWithLeftOverPoint",
                   pointShape(ShapeKind::kBezier, {{0, 0}, {100, 100}, {200, 100}, {300, 0}, {400, -50}}),
                   {0, -50, 400, 75}},
        BoundsCase{"Rectangle", boxShape(ShapeKind::kRectangle, 10, 20, 30, 40), {10, 20, 30, 40}},
        BoundsCase{"Ellipse", boxShape(ShapeKind::kEllipse, -100, -50, 100, 50), {-100, -50, 100, 50}},
        // A quarter turn about the centre: the ellipse stands upright.
        BoundsCase{"RotatedEllipse", withRotation(boxShape(ShapeKind::kEllipse, -100, -50, 100, 50), 90, {0, 0}),
                   {-50, -100, 50, 100}},
        // Turned by 45 degrees, a circle of radius 100 about a point 100 to its left: its centre
        // goes to (70.71, 70.71), and it stays a circle.
        BoundsCase{"RotatedCircleAboutAnotherPoint",
                   withRotation(boxShape(ShapeKind::kEllipse, 0, -100, 200, 100), 45, {0, 0}),
                   {70.710678 - 100, 70.710678 - 100, 70.710678 + 100, 70.710678 + 100}},
        // The upper right quarter, 0 to 90 degrees counter-clockwise on the page (y down).
        BoundsCase{"QuarterArc", boxShape(ShapeKind::kArc, -100, -100, 100, 100, 0, 90), {0, -100, 100, 0}},
        BoundsCase{"QuarterPie", boxShape(ShapeKind::kPie, -100, -100, 100, 100, 45, 90),
                   {-70.710678, -100, 70.710678, 0}},
        BoundsCase{"ArcOverTheLeft", boxShape(ShapeKind::kChord, -100, -100, 100, 100, 135, 90),
                   {-100, -70.710678, -70.710678, 70.710678}}),
    [](const testing::TestParamInfo<BoundsCase>& i) { return i.param.name; });

// A text's box: up from the baseline by the cell's ascent, down by its descent, along by 0.6 em
// per character from its anchor, turned with the text.
TEST(TextBounds, FromTheAnchorAlongTheText) {
  wpgconv::TextRun run;
  run.origin = {1000, 1000};
  run.size = 100;  // a cell of 115
  run.anchor = wpgconv::Anchor::kEnd;
  const wpgconv::Box b = wpgconv::textBounds(run, 10).box();
  EXPECT_NEAR(b.x0, 400, 1e-6);
  EXPECT_NEAR(b.x1, 1000, 1e-6);
  EXPECT_NEAR(b.y0, 1000 - 92, 1e-6);
  EXPECT_NEAR(b.y1, 1000 + 23, 1e-6);
  run.anchor = wpgconv::Anchor::kStart;
  run.degrees = 90;  // clockwise on the page: the text runs downwards
  const wpgconv::Box turned = wpgconv::textBounds(run, 10).box();
  EXPECT_NEAR(turned.x0, 1000 - 23, 1e-6);
  EXPECT_NEAR(turned.x1, 1000 + 92, 1e-6);
  EXPECT_NEAR(turned.y0, 1000, 1e-6);
  EXPECT_NEAR(turned.y1, 1600, 1e-6);
}

// The reader says when a drawing draws only outside its frame, what it covers, and with that box
// as a view draws the same picture moved into it.
TEST(DrawingInterpreter, TellsADrawingOutsideItsFrameAndDrawsAView) {
  struct Case {
    const char* name;
    std::vector<VwBox> lines;
    bool outside;
  };
  const std::vector<VwBox> below{{0, -500, 600, -400}, {100, -900, 200, -800}};
  auto draw = [](wpgconv::DrawingInterpreter& reader, const std::vector<VwBox>& lines) {
    Drawing d{reader};
    d.begin(1200, 600);
    d.pen(0, 20, 0);
    for (const VwBox& b : lines) d.box(VW_ITEM_LINE, b.x1, b.y1, b.x2, b.y2);
    reader.end();
  };
  for (const Case& c : {Case{"AllBelow", below, true}, Case{"OneInside", {below[0], {100, 100, 200, 200}}, false},
                        Case{"Straddling", {{-300, -300, 300, 300}}, false}, Case{"Nothing", {}, false}}) {
    wpgconv::SvgCanvas svg;
    wpgconv::DrawingInterpreter reader(svg);
    draw(reader, c.lines);
    EXPECT_EQ(reader.outsideFrame(), c.outside) << c.name;
    EXPECT_EQ(reader.drawn().empty(), c.lines.empty()) << c.name;
  }
  wpgconv::SvgCanvas first;
  wpgconv::DrawingInterpreter scout(first);
  draw(scout, below);
  // On the canvas the lines run from (0, 1100) to (600, 1000) and (100, 1500) to (200, 1400),
  // 10 units more on every side for the pen.
  const wpgconv::Box b = scout.drawn().box();
  EXPECT_EQ(b.x0, -10);
  EXPECT_EQ(b.y0, 990);
  EXPECT_EQ(b.x1, 610);
  EXPECT_EQ(b.y1, 1510);
  wpgconv::SvgCanvas svg;
  wpgconv::DrawingInterpreter reader(svg, b);
  draw(reader, below);
  const auto doc = parseSvg(svg.svg());
  ASSERT_EQ(doc.error, "");
  EXPECT_EQ(doc.first("svg")->attrs.at("viewBox"), "0 0 620 520");
  EXPECT_EQ(wpgconvtest::lineEnds(doc.first("line")), "10,110 610,10");
  EXPECT_EQ(reader.drawn().box().y0, 990) << "what is drawn stays in frame coordinates";
}

}  // namespace
