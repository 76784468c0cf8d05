// Version-1 pictures inside version-2 object capsules: the version-1 items, placed by the
// capsule's rectangle and matrices; which image a capsule draws; the picture's own attributes,
// which do not reach the drawing after it; pictures cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "builder/wpg2_builder.h"
#include "support/cases.h"
#include "support/host.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::Host;
using namespace wpgbuild;

template <class T>
T payloadAs(const Call& c) {
  T v{};
  std::memcpy(&v, c.payload.data(), std::min(c.payload.size(), sizeof v));
  return v;
}

std::string boxText(const VwBox& b) {
  return std::to_string(b.x1) + "," + std::to_string(b.y1) + " " + std::to_string(b.x2) + "," + std::to_string(b.y2);
}

// Each item as a line: its kind and box, or its poly kind and count with up to four points, or
// its text's position and characters.
std::vector<std::string> items(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  std::size_t pointsShown = 0;
  for (const Call& c : calls) {
    if (c.id != VW_SO_DRAW_ITEM) continue;
    switch (c.args[0]) {
      case VW_ITEM_LINE: out.push_back("line " + boxText(payloadAs<VwBox>(c))); break;
      case VW_ITEM_RECTANGLE: out.push_back("rect " + boxText(payloadAs<VwBox>(c))); break;
      case VW_ITEM_ELLIPSE: out.push_back("ellipse " + boxText(payloadAs<VwBox>(c))); break;
      case VW_ITEM_ARC:
      case VW_ITEM_ARC_FLAG1:
      case VW_ITEM_ARC_FLAG2: {
        const auto a = payloadAs<VwArc>(c);
        const char* name = c.args[0] == VW_ITEM_ARC ? "arc " : c.args[0] == VW_ITEM_ARC_FLAG1 ? "pie " : "chord ";
        out.push_back(name + boxText(a.box) + " " + std::to_string(a.startAngle) + "-" + std::to_string(a.endAngle));
        break;
      }
      case VW_ITEM_POLY_BEGIN: {
        const auto h = payloadAs<VwPolyHeader>(c);
        out.push_back("poly" + std::to_string(h.kind) + ":" + std::to_string(h.count));
        pointsShown = 0;
        break;
      }
      case VW_ITEM_POINTS:
        for (std::size_t i = 0; i + 4 <= c.payload.size() && pointsShown < 4; i += 4, ++pointsShown) {
          VwPoint p;
          std::memcpy(&p, c.payload.data() + i, 4);
          out.back().append(" ").append(std::to_string(p.x)).append(",").append(std::to_string(p.y));
        }
        break;
      case VW_ITEM_TEXT: {
        const auto t = payloadAs<VwTextRecord>(c);
        out.push_back("text " + std::to_string(t.x) + "," + std::to_string(t.y) + " " +
                      std::string(c.payload.begin() + 8, c.payload.end()));
        break;
      }
      default: break;
    }
  }
  return out;
}

std::vector<Call> readAll(const Bytes& file, uint32_t wanted = 0) {
  Host h(file);
  if (wanted != 0) {
    h.rec.subscribe(h.doc);
    h.rec.wanted = wanted;
  }
  EXPECT_EQ(h.open(), VW_OK);
  EXPECT_EQ(h.section(), VW_OK);
  h.rec.clear();
  h.readToEnd();
  return h.rec.calls;
}

// A version-1 picture 1000 by 500: a line corner to corner, a rectangle, a whole ellipse, a
// polygon, a pie; `more` adds records before its end.
Bytes picture(bool withPrefix, const std::function<void(WpgBuilder&)>& more = {}) {
  WpgBuilder b;
  if (withPrefix) b.prefix();
  b.start(1000, 500).lineAttributes(1, 1, 2).fillAttributes(1, 2);
  b.line(0, 0, 1000, 500).rectangle(100, 100, 200, 100).ellipse(500, 250, 100, 50);
  b.polygon({{0, 0}, {10, 0}, {10, 10}}).ellipse(800, 100, 40, 40, 0, 0, 90, 1);
  if (more) more(b);
  return b.end().bytes();
}

// A drawing 2400 by 1200 with `add`'s records, then a line from 1, 1 to 2, 2.
Bytes drawing(const std::function<void(Wpg2Builder&)>& add) {
  Wpg2Builder b;
  b.prefix().start(2400, 1200);
  add(b);
  return b.polyline(kWpg2Frame, {{1, 1}, {2, 2}}).end().bytes();
}

// The frame 1000 by 500 onto 100, 100 to 600, 350: half size, moved by 100, 100.
constexpr Wpg2Rect kHalf{100, 100, 600, 350};
const std::string kAfter = "poly1:2 1,1 2,2";

// A quarter turn counter-clockwise, then a move right by 700.
Wpg2Transform quarterTurn() {
  Wpg2Transform t;
  t.scale = {{0, 0}};
  t.skew = {{-1, 1}};  // m21, m12
  t.translate = {{700, 0}};
  return t;
}

struct EmbeddedCase {
  const char* name;
  Bytes file;
  std::vector<std::string> items;
};

class Wpg2Embedded : public testing::TestWithParam<EmbeddedCase> {};

TEST_P(Wpg2Embedded, ItemsPlacedByTheCapsule) { EXPECT_EQ(items(readAll(GetParam().file)), GetParam().items); }

// The picture's items at half size: each keeps its call.
const std::vector<std::string> kHalfItems{
    "line 100,100 600,350", "rect 150,150 250,200", "ellipse 300,200 400,250",
    "poly2:3 100,100 105,100 105,105", "pie 480,130 520,170 0-900", kAfter};

INSTANTIATE_TEST_SUITE_P(
    Pictures, Wpg2Embedded,
    testing::Values(
        EmbeddedCase{"with_prefix", drawing([](Wpg2Builder& b) { b.objectCapsule(kHalf, {{1, 0}}).objectImage(picture(true)); }),
                     kHalfItems},
        EmbeddedCase{"without_prefix", drawing([](Wpg2Builder& b) {
                       b.objectCapsule(kHalf, {{1, 0}}).objectImage(picture(false), {9, 9});
                     }),
                     kHalfItems},
        // Unevenly scaled: the rectangle and the whole ellipse stay upright and keep their calls;
        // the pie goes as curves, its fill a polygon of eight chords and its outline a curve of one
        // quarter segment and the two sides.
        EmbeddedCase{"uneven_box", drawing([](Wpg2Builder& b) {
                       b.objectCapsule({100, 100, 600, 600}, {{1, 0}}).objectImage(picture(false));
                     }),
                     {"line 100,100 600,600", "rect 150,200 250,300", "ellipse 300,300 400,400",
                      "poly2:3 100,100 105,100 105,110", "poly2:10 520,200 520,208 518,216 517,222",
                      "poly3:10 520,200 520,222 511,240 500,240", kAfter}},
        // A quarter turn: x' = 700 - y, y' = x. The line stays a line, the rectangle becomes a
        // polygon, the whole ellipse curves (fill, then outline) from its 3 o'clock point, 600, 250
        // in the picture, turning towards its top, 500, 300.
        EmbeddedCase{"rotated", drawing([](Wpg2Builder& b) {
                       b.objectCapsule(kHalf, {{1, 0}}, quarterTurn()).objectImage(picture(false));
                     }),
                     {"line 600,100 350,600", "poly2:4 550,150 550,250 500,250 500,150",
                      "poly2:33 475,400 470,399 465,396 461,391", "poly3:13 475,400 461,400 450,378 450,350",
                      "poly2:3 600,100 600,105 595,105", "poly2:10 550,520 546,520 542,518 539,517",
                      "poly3:10 550,520 539,520 530,511 530,500", kAfter}},
        // Inside a group moved by 1000: the group's matrix applies after the capsule's.
        EmbeddedCase{"in_a_group", drawing([](Wpg2Builder& b) {
                       b.group(1, Wpg2Transform::translation(1000, 0)).objectCapsule(kHalf, {{1, 0}});
                       b.objectImage(WpgBuilder().start(1000, 500).line(0, 0, 1000, 500).end().bytes());
                     }),
                     {"line 1100,100 1600,350", kAfter}},
        // Its bitmaps are passed over, and the items after them drawn.
        EmbeddedCase{"with_a_bitmap", drawing([](Wpg2Builder& b) {
                       b.objectCapsule(kHalf, {{1, 0}});
                       b.objectImage(WpgBuilder().start(1000, 500).bitmap(2, 1, 1, {0x81, 0x40}).line(0, 0, 10, 10).end().bytes());
                     }),
                     {"line 100,100 105,105", kAfter}},
        // A record that runs past the image's data ends the picture there, and the drawing goes on.
        EmbeddedCase{"cut_short", drawing([](Wpg2Builder& b) {
                       Bytes inner = WpgBuilder().start(1000, 500).line(0, 0, 10, 10).line(0, 0, 20, 20).bytes();
                       inner.resize(inner.size() - 3);
                       b.objectCapsule(kHalf, {{1, 0}}).objectImage(inner);
                     }),
                     {"line 100,100 105,105", kAfter}},
        // A point list whose count runs past the image's data: not drawn, and the picture ends.
        EmbeddedCase{"points_past_the_image", drawing([](Wpg2Builder& b) {
                       WpgBuilder inner;
                       inner.start(1000, 500).record(6, pointListBody(40, {{0, 0}, {10, 10}})).line(0, 0, 10, 10);
                       b.objectCapsule(kHalf, {{1, 0}}).objectImage(inner.end().bytes());
                     }),
                     {kAfter}},
        // Without a Start record first there is no frame: passed over.
        EmbeddedCase{"no_start", drawing([](Wpg2Builder& b) {
                       b.objectCapsule(kHalf, {{1, 0}}).objectImage(WpgBuilder().line(0, 0, 10, 10).end().bytes());
                     }),
                     {kAfter}},
        // Version 2 before version 1; one for rendering only before either; editors' ones never.
        EmbeddedCase{"version_2_preferred", drawing([](Wpg2Builder& b) {
                       b.objectCapsule(kHalf, {{1, 0}, {2, 0}});
                       b.objectImage(picture(false)).objectImage(Wpg2Builder().polyline(kWpg2Frame, {{7, 7}, {8, 8}}).bytes());
                     }),
                     {"poly1:2 7,7 8,8", kAfter}},
        EmbeddedCase{"render_only_version_1", drawing([](Wpg2Builder& b) {
                       b.objectCapsule(kHalf, {{2, 0}, {1, 0x10}, {1, 0}});
                       b.objectImage(Wpg2Builder().polyline(kWpg2Frame, {{7, 7}, {8, 8}}).bytes());
                       b.objectImage(WpgBuilder().start(1000, 500).line(0, 0, 10, 10).end().bytes());
                       b.objectImage(picture(false));
                     }),
                     {"line 100,100 105,105", kAfter}},
        // In a hidden layer nothing of it is drawn; the layer after it is shown again.
        EmbeddedCase{"in_a_hidden_layer", drawing([](Wpg2Builder& b) {
                       b.layer(2).objectCapsule(kHalf, {{1, 0}}).objectImage(picture(false)).layer(0);
                     }),
                     {kAfter}},
        EmbeddedCase{"edit_only_passed_over", drawing([](Wpg2Builder& b) {
                       b.objectCapsule(kHalf, {{1, 0x20}}).objectImage(picture(false));
                     }),
                     {kAfter}}),
    wpgtest::CaseName());

// Inside a compound polygon that the host gets as one path, the picture's items cannot be its
// sub-paths: the picture is passed over. A host that did not ask gets its items.
TEST(Wpg2Embedded, PassedOverInsideOnePath) {
  const Bytes file = drawing([](Wpg2Builder& b) {
    b.compoundPolygon(2, kWpg2Frame | kWpg2Fill).polyline(kWpg2Closed, {{5, 5}, {9, 5}, {9, 9}});
    b.objectCapsule(kHalf, {{1, 0}}).objectImage(WpgBuilder().start(1000, 500).line(0, 0, 10, 10).end().bytes());
  });
  EXPECT_EQ(items(readAll(file, VW_EXT_KIND_PATHS)), (std::vector<std::string>{"poly2:3 5,5 9,5 9,9", kAfter}));
  EXPECT_EQ(items(readAll(file)), (std::vector<std::string>{"poly2:3 5,5 9,5 9,9", "line 100,100 105,105", kAfter}));
}

// The picture's colours come from its own palette, which its colour maps change; its pen and
// brush reach the host before its items, and the drawing's own are sent again after it.
TEST(Wpg2Embedded, AttributesStayInsideThePicture) {
  const Bytes inner = WpgBuilder().start(1000, 500).colorMap(1, {0x123456}).lineAttributes(1, 1, 4).fillAttributes(1, 2)
                          .polygon({{0, 0}, {10, 0}, {10, 10}}).end().bytes();
  const Bytes file = drawing([&](Wpg2Builder& b) {
    b.penColor(0xFF0000).brushColor(0x00FF00).polyline(kWpg2Frame | kWpg2Fill | kWpg2Closed, {{5, 5}, {9, 5}, {9, 9}});
    b.objectCapsule(kHalf, {{1, 0}}).objectImage(inner);
    // A second picture without a colour map: entry 1 is the built-in one again.
    b.objectCapsule(kHalf, {{1, 0}}).objectImage(WpgBuilder().start(1000, 500).lineAttributes(1, 1, 4).line(0, 0, 1, 1).end().bytes());
    b.polyline(kWpg2Frame | kWpg2Fill | kWpg2Closed, {{5, 5}, {9, 5}, {9, 9}});
  });
  std::vector<std::pair<uint32_t, uint32_t>> colors;  // pen and brush colour before each item
  VwPenRecord pen{};
  VwBrushRecord brush{};
  for (const Call& c : readAll(file)) {
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_PEN) pen = payloadAs<VwPenRecord>(c);
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_BRUSH) brush = payloadAs<VwBrushRecord>(c);
    if (c.id == VW_SO_DRAW_ITEM && (c.args[0] == VW_ITEM_POLY_BEGIN || c.args[0] == VW_ITEM_LINE)) {
      colors.emplace_back(pen.color, brush.color);
    }
  }
  Host builtIn(WpgBuilder().prefix().start(100, 100).lineAttributes(1, 1, 4).line(0, 0, 1, 1).end().bytes());
  ASSERT_EQ(builtIn.open(), VW_OK);
  ASSERT_EQ(builtIn.section(), VW_OK);
  builtIn.readToEnd();
  uint32_t builtInOne = 0;
  for (const Call& c : builtIn.rec.calls) {
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_PEN) builtInOne = payloadAs<VwPenRecord>(c).color;
  }
  const uint32_t red = 0x0000FF, green = 0x00FF00;
  const uint32_t mapped = 0x563412;  // 0x123456 as a ColorValue: blue, green, red from the top
  ASSERT_EQ(colors.size(), 5u);
  EXPECT_EQ(colors[0], std::make_pair(red, green));
  EXPECT_EQ(colors[1].first, mapped);
  EXPECT_NE(colors[1].second, green);
  EXPECT_EQ(colors[2].first, builtInOne);
  EXPECT_NE(builtInOne, mapped);
  EXPECT_EQ(colors[3], std::make_pair(red, green));
  EXPECT_EQ(colors[4], std::make_pair(red, green));
}

// Text: its position placed, its font's height scaled with the capsule, the picture's text
// colour before it; the drawing's own text afterwards gets its own font again.
TEST(Wpg2Embedded, TextPlacedWithItsFont) {
  TextAttributes ta;
  ta.height = 200;
  ta.color = 2;
  const Bytes inner = WpgBuilder().start(1000, 500).record(13, textAttributesBody(ta))
                          .record(12, graphicsTextBody(2, 200, 100, {'h', 'i'})).end().bytes();
  const std::vector<Call> calls = readAll(drawing([&](Wpg2Builder& b) {
    b.objectCapsule(kHalf, {{1, 0}}).objectImage(inner);
    b.textLine({50, 60}).record(kWpg2TextData, Body().raw({'v', '2'}));
  }));
  std::vector<int> heights;
  int colors = 0;
  for (const Call& c : calls) {
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_FONT) heights.push_back(payloadAs<VwFontRecord>(c).height);
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_TEXT_COLOR) ++colors;
  }
  const std::vector<std::string> have = items(calls);
  ASSERT_GE(have.size(), 2u);
  EXPECT_EQ(have[0], "text 200,150 hi");
  ASSERT_EQ(heights.size(), 2u);
  EXPECT_EQ(heights[0], 100);
  EXPECT_NE(heights[1], 100);
  EXPECT_EQ(colors, 2);
}

// A host that asked for strokes and gradients is told the plain ones before the picture's items,
// and the drawing's own again before its next item.
TEST(Wpg2Embedded, PlainStrokeAndFillInsideThePicture) {
  const Bytes file = drawing([](Wpg2Builder& b) {
    b.penStyle(1).brushGradient(1, {0xFF0000, 0x0000FF});
    b.polyline(kWpg2Frame | kWpg2Fill | kWpg2Closed, {{5, 5}, {9, 5}, {9, 9}});
    b.objectCapsule(kHalf, {{1, 0}}).objectImage(picture(false));
    b.polyline(kWpg2Frame | kWpg2Fill | kWpg2Closed, {{5, 5}, {9, 5}, {9, 9}});
  });
  std::vector<std::string> events;
  for (const Call& c : readAll(file, VW_EXT_KIND_STROKES | VW_EXT_KIND_GRADIENTS)) {
    if (c.id == VW_SO_EXTENSION && c.args[0] == VW_EXT_STROKE) {
      events.push_back("dashes " + std::to_string(payloadAs<VwExtStroke>(c).dashCount));
    } else if (c.id == VW_SO_EXTENSION && c.args[0] == VW_EXT_GRADIENT) {
      events.push_back("gradient " + std::to_string(payloadAs<VwExtGradient>(c).type));
    } else if (c.id == VW_SO_DRAW_ITEM && c.args[0] != VW_ITEM_POINTS && c.args[0] != VW_ITEM_POLY_END) {
      events.push_back("item");
    }
  }
  const std::vector<std::string> want{"dashes 2", "gradient 1", "item",  // the drawing's
                                      "dashes 0", "gradient 0", "item", "item", "item", "item", "item",
                                      "dashes 2", "gradient 1", "item", "item"};  // its own, then the last line
  EXPECT_EQ(events, want);
}

}  // namespace
