// WPG version 2 drawings: each object record and what its flags change, the pen and brush, the
// matrices of objects and their owners, and stops and restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "builder/wpg2_builder.h"
#include "support/cases.h"
#include "support/host.h"
#include "support/resume.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::Host;
using namespace wpgbuild;

// One item as the host saw it: kind, points, and the pen style and brush style in force.
struct Shape {
  int kind = 0;
  std::vector<std::pair<int, int>> points;
  int pen = -1;    // pen style; -1 none sent yet
  int brush = -1;  // brush style
  uint32_t penColor = 0;
  uint32_t brushColor = 0;
  int penWidth = 0;
  int hatch = 0;
  bool operator==(const Shape&) const = default;
};

template <class T>
T payloadAs(const Call& c) {
  T v{};
  if (c.payload.size() == sizeof v) std::memcpy(&v, c.payload.data(), sizeof v);
  return v;
}

std::vector<Shape> shapes(const Host& host) {
  std::vector<Shape> out;
  VwPenRecord pen{};
  pen.style = 0xFFFF;
  VwBrushRecord brush{};
  brush.style = 0xFFFF;
  for (const Call& c : host.rec.calls) {
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_PEN) pen = payloadAs<VwPenRecord>(c);
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_BRUSH) brush = payloadAs<VwBrushRecord>(c);
    if (c.id != VW_SO_DRAW_ITEM) continue;
    if (c.args[0] == VW_ITEM_POLY_BEGIN) {
      Shape s;
      s.kind = payloadAs<VwPolyHeader>(c).kind;
      s.pen = pen.style == 0xFFFF ? -1 : pen.style;
      s.brush = brush.style == 0xFFFF ? -1 : brush.style;
      s.penColor = pen.color;
      s.brushColor = brush.color;
      s.penWidth = pen.width;
      s.hatch = brush.hatch;
      out.push_back(s);
    } else if (c.args[0] == VW_ITEM_POINTS && !out.empty()) {
      for (std::size_t i = 0; i + 4 <= c.payload.size(); i += 4) {
        VwPoint p;
        std::memcpy(&p, c.payload.data() + i, 4);
        out.back().points.emplace_back(p.x, p.y);
      }
    }
  }
  return out;
}

std::vector<Shape> drawn(const Bytes& file) {
  Host host(file);
  EXPECT_EQ(host.open(), VW_OK);
  EXPECT_EQ(host.section(), VW_OK);
  host.readToEnd();
  // Every item's count is the number of points sent.
  for (const Call& c : host.rec.only(VW_SO_DRAW_ITEM)) {
    if (c.args[0] == VW_ITEM_POLY_BEGIN) {
      EXPECT_GT(payloadAs<VwPolyHeader>(c).count, 1);
    }
  }
  return shapes(host);
}

using Points = std::vector<std::pair<int, int>>;
const std::vector<Wpg2Point> kTriangle{{100, 100}, {700, 100}, {400, 600}};
const Points kTrianglePoints{{100, 100}, {700, 100}, {400, 600}};

struct PolylineCase {
  const char* name;
  uint16_t flags;
  std::vector<std::pair<int, int>> kindsPenBrush;  // kind, pen style * 10 + brush style
};

class Wpg2Polyline : public testing::TestWithParam<PolylineCase> {};

TEST_P(Wpg2Polyline, FlagsChooseOutlineAndFill) {
  const PolylineCase& c = GetParam();
  const auto s = drawn(Wpg2Builder().prefix().start(2400, 1200).polyline(c.flags, kTriangle).end().bytes());
  std::vector<std::pair<int, int>> have;
  for (const Shape& x : s) {
    have.emplace_back(x.kind, x.pen * 10 + x.brush);
    EXPECT_EQ(x.points, kTrianglePoints);
  }
  EXPECT_EQ(have, c.kindsPenBrush);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, Wpg2Polyline,
    testing::Values(PolylineCase{"frame", kWpg2Frame, {{VW_POLY_POLYLINE, 1}}},
                    PolylineCase{"frame_closed", kWpg2Frame | kWpg2Closed, {{VW_POLY_POLYGON, 1}}},
                    PolylineCase{"fill_closed", kWpg2Fill | kWpg2Closed, {{VW_POLY_POLYGON, 50}}},
                    PolylineCase{"all", kWpg2Frame | kWpg2Fill | kWpg2Closed, {{VW_POLY_POLYGON, 0}}},
                    // A fill without a closed outline: filled as closed, outlined open.
                    PolylineCase{"fill_open", kWpg2Fill, {{VW_POLY_POLYGON, 50}}},
                    PolylineCase{"frame_fill_open", kWpg2Frame | kWpg2Fill, {{VW_POLY_POLYGON, 50}, {VW_POLY_POLYLINE, 1}}},
                    PolylineCase{"neither", kWpg2Closed, {}}),
    wpgtest::CaseName());

TEST(Wpg2Attributes, PenColourWidthAndBrushColourInFrameUnits) {
  Wpg2Start st;
  st.unitsX = st.unitsY = 600;
  st.extent = {0, 0, 1200, 600};
  const auto s = drawn(Wpg2Builder().prefix().start(st).penColor(0x112233).penSize(12).brushColor(0x445566)
                           .polyline(kWpg2Frame | kWpg2Fill | kWpg2Closed, kTriangle).end().bytes());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].penColor, 0x332211u);
  EXPECT_EQ(s[0].brushColor, 0x665544u);
  EXPECT_EQ(s[0].penWidth, 24);
  // 600 units an inch: every coordinate doubles.
  EXPECT_EQ(s[0].points, (Points{{200, 200}, {1400, 200}, {800, 1200}}));
}

// The defaults before any attribute: black pen of width 0, black brush.
TEST(Wpg2Attributes, Defaults) {
  const auto s = drawn(Wpg2Builder().prefix().start(2400, 1200).polyline(kWpg2Frame | kWpg2Fill | kWpg2Closed, kTriangle)
                           .end().bytes());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].penColor, 0u);
  EXPECT_EQ(s[0].brushColor, 0u);
  EXPECT_EQ(s[0].penWidth, 0);
}

// A gradient goes as a solid fill of the colour midway between its first and last colours; the
// start's own brush (class 3, the page) does not set the drawing's brush.
TEST(Wpg2Attributes, GradientAsItsMiddleColourAndThePageBrushIgnored) {
  Wpg2Builder b;
  Wpg2Start st;
  st.extent = {0, 0, 2400, 1200};
  st.extension = 1;
  b.prefix().start(st).record(kWpg2BrushForeColor, Body().u8(0).u8(0xFF).u8(0xFF).u8(0xFF).u8(0), 0, 3);
  b.polyline(kWpg2Fill | kWpg2Closed, kTriangle).brushGradient(1, {0xFF0000, 0x00FF00, 0x0000FF});
  b.polyline(kWpg2Fill | kWpg2Closed, kTriangle).end();
  const auto s = drawn(b.bytes());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].brushColor, 0u);
  EXPECT_EQ(s[1].brushColor, 0x800080u);
}

// ---- Matrices ----------------------------------------------------------------------------------

Wpg2Transform scale(double sx, double sy) { return Wpg2Transform::scaling(sx, sy); }
Wpg2Transform translate(double tx, double ty) { return Wpg2Transform::translation(tx, ty); }

// The object's matrix first, then its owner's: (0, 0) moved by 100 and then doubled is at 200.
TEST(Wpg2Matrix, ObjectFirstThenOwner) {
  const auto s = drawn(Wpg2Builder().prefix().start(2400, 1200).group(1, scale(2, 2))
                           .polyline(kWpg2Frame, {{0, 0}, {10, 0}}, translate(100, 50)).end().bytes());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].points, (Points{{200, 100}, {220, 100}}));
}

TEST(Wpg2Matrix, NestedOwnersConcatenateOutwards) {
  const auto s = drawn(Wpg2Builder().prefix().start(2400, 1200).group(1, translate(1000, 0)).group(1, scale(3, 1))
                           .polyline(kWpg2Frame, {{10, 10}, {20, 10}}).polyline(kWpg2Frame, {{10, 10}, {20, 10}})
                           .end().bytes());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].points, (Points{{1030, 10}, {1060, 10}}));
  // The groups owned one record each: the second polyline stands outside them.
  EXPECT_EQ(s[1].points, (Points{{10, 10}, {20, 10}}));
}

// The translation is the 16-bit fraction, then the 32-bit integer part.
TEST(Wpg2Matrix, TranslationFractionWordFirst) {
  const auto s = drawn(Wpg2Builder().prefix().start(2400, 1200).polyline(kWpg2Frame, {{0, 0}, {1, 0}}, translate(300.5, 20))
                           .end().bytes());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].points, (Points{{301, 20}, {302, 20}}));
  // Written integer first, the fraction word reads as 300 of 65536 and the integer from the
  // wrong bytes: far from the picture.
  Wpg2Transform wrong = translate(300, 20);
  wrong.integerFirst = true;
  const auto w = drawn(Wpg2Builder().prefix().start(2400, 1200).polyline(kWpg2Frame, {{0, 0}, {1, 0}}, wrong).end().bytes());
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].points[0], (std::pair<int, int>{300, 20}));
}

// A skew moves x by y; the rectangle stays four corners.
TEST(Wpg2Matrix, SkewedRectangle) {
  Wpg2Transform t;
  t.skew = {{0.5, 0}};
  const auto s = drawn(Wpg2Builder().prefix().start(2400, 1200).rectangle(kWpg2Frame, {0, 0, 100, 200}, 0, 0, t)
                           .end().bytes());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].kind, VW_POLY_POLYGON);
  EXPECT_EQ(s[0].points, (Points{{0, 0}, {100, 0}, {200, 200}, {100, 200}}));
}

// ---- Shapes ------------------------------------------------------------------------------------

struct ShapeCase {
  const char* name;
  Bytes file;
  std::vector<std::pair<int, std::size_t>> kindsAndCounts;
};

Bytes one(const std::function<void(Wpg2Builder&)>& add) {
  Wpg2Builder b;
  b.prefix().start(2400, 1200);
  add(b);
  return b.end().bytes();
}

class Wpg2Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Wpg2Shapes, KindsAndPoints) {
  std::vector<std::pair<int, std::size_t>> have;
  for (const Shape& s : drawn(GetParam().file)) have.emplace_back(s.kind, s.points.size());
  EXPECT_EQ(have, GetParam().kindsAndCounts);
}

constexpr uint16_t kAll = kWpg2Frame | kWpg2Fill | kWpg2Closed;

INSTANTIATE_TEST_SUITE_P(
    Records, Wpg2Shapes,
    testing::Values(
        ShapeCase{"rectangle_square", one([](Wpg2Builder& b) { b.rectangle(kWpg2Frame | kWpg2Fill, {0, 0, 10, 10}); }),
                  {{VW_POLY_POLYGON, 4}}},
        // Rounded: the fill as a polygon of the flattened outline, the outline as a curve.
        ShapeCase{"rectangle_rounded",
                  one([](Wpg2Builder& b) { b.rectangle(kWpg2Frame | kWpg2Fill, {0, 0, 100, 100}, 10, 10); }),
                  {{VW_POLY_POLYGON, 37}, {VW_POLY_CURVED, 25}}},
        ShapeCase{"polycurve_open", one([](Wpg2Builder& b) {
                    b.polycurve(kWpg2Frame, {{{{0, 0}, {0, 0}, {10, 0}}}, {{{20, 10}, {20, 20}, {0, 0}}}});
                  }),
                  {{VW_POLY_CURVED, 4}}},
        ShapeCase{"polycurve_closed_filled", one([](Wpg2Builder& b) {
                    b.polycurve(kAll, {{{{0, 0}, {0, 0}, {10, 0}}}, {{{20, 10}, {20, 20}, {0, 0}}}});
                  }),
                  {{VW_POLY_POLYGON, 17}, {VW_POLY_CURVED, 7}}},
        ShapeCase{"arc_open_quarter", one([](Wpg2Builder& b) { b.arc(kWpg2Frame, {0, 0}, 100, 50, {1, 0}, {0, 1}); }),
                  {{VW_POLY_CURVED, 4}}},
        ShapeCase{"arc_pie", one([](Wpg2Builder& b) { b.arc(kAll, {0, 0}, 100, 50, {1, 0}, {0, 1}, 0); }),
                  {{VW_POLY_POLYGON, 11}, {VW_POLY_CURVED, 10}}},
        ShapeCase{"arc_chord", one([](Wpg2Builder& b) { b.arc(kAll, {0, 0}, 100, 50, {1, 0}, {0, 1}, 1); }),
                  {{VW_POLY_POLYGON, 10}, {VW_POLY_CURVED, 7}}},
        // Whole but skewed: four quarter curves from 9 o'clock (upright it is the designed ellipse).
        ShapeCase{"arc_whole_ellipse_skewed", one([](Wpg2Builder& b) {
                    Wpg2Transform skew;
                    skew.skew = {{0.5, 0}};
                    b.arc(kWpg2Frame, {0, 0}, 100, 50, {1, 1}, {1, 1}, 0, skew);
                  }),
                  {{VW_POLY_CURVED, 13}}},
        // Members of a compound polygon are drawn with its outline and fill, not their own.
        ShapeCase{"compound_members", one([](Wpg2Builder& b) {
                    b.compoundPolygon(2, kWpg2Fill).polyline(kWpg2Frame, kTriangle).polyline(kWpg2Frame, kTriangle);
                  }),
                  {{VW_POLY_POLYGON, 3}, {VW_POLY_POLYGON, 3}}},
        // Open: the end points three times, five spans from the first point to the last.
        ShapeCase{"polyspline_open", one([](Wpg2Builder& b) { b.polyspline(kWpg2Frame, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}); }),
                  {{VW_POLY_CURVED, 16}}},
        // Closed: periodic, one span a point; the fill is its flattened path.
        ShapeCase{"polyspline_closed_filled",
                  one([](Wpg2Builder& b) { b.polyspline(kAll, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}); }),
                  {{VW_POLY_POLYGON, 33}, {VW_POLY_CURVED, 13}}},
        ShapeCase{"polyspline_one_point", one([](Wpg2Builder& b) { b.polyspline(kWpg2Frame, {{1, 1}}); }), {}},
        ShapeCase{"too_few_points", one([](Wpg2Builder& b) { b.polyline(kWpg2Frame, {{1, 1}}); }), {}},
        // A vertex count past the record's length draws only the points the record holds.
        ShapeCase{"count_past_the_record", one([](Wpg2Builder& b) {
                    b.record(kWpg2Polyline, wpg2Flags(kWpg2Frame).u16(500).i16(1).i16(2).i16(3).i16(4));
                  }),
                  {{VW_POLY_POLYLINE, 2}}}),
    wpgtest::CaseName());

// A whole ellipse that stays upright is the designed ellipse item, outlined and filled at once,
// its box through the matrix.
TEST(Wpg2Shapes, AnUprightWholeEllipseIsTheEllipseItem) {
  Host h(one([](Wpg2Builder& b) {
    b.group(1, scale(2, -1)).arc(kAll, {100, -300}, 50, 20, {1, 1}, {1, 1});
    b.arc(kWpg2Closed, {0, 0}, 5, 5, {1, 1}, {1, 1});  // neither outlined nor filled: nothing
  }));
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.readToEnd();
  std::vector<std::string> items;
  for (const Call& c : h.rec.only(VW_SO_DRAW_ITEM)) {
    std::string s = std::to_string(c.args[0]);
    if (c.args[0] == VW_ITEM_ELLIPSE) {
      const VwBox b = payloadAs<VwBox>(c);
      char sep = ' ';
      for (const int v : {b.x1, b.y1, b.x2, b.y2}) {
        s += sep;
        s += std::to_string(v);
        sep = ',';
      }
    }
    items.push_back(s);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"771 100,280,300,320"}));
  EXPECT_EQ(h.rec.only(VW_SO_BREAK).size(), 2u);  // the item, then the end
}

TEST(Wpg2Shapes, ArcEndsLieOnTheEllipse) {
  const auto s = drawn(one([](Wpg2Builder& b) { b.arc(kWpg2Frame, {1000, 500}, 100, 50, {1, 0}, {0, 1}); }));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].points.front(), (std::pair<int, int>{1100, 500}));
  EXPECT_EQ(s[0].points.back(), (std::pair<int, int>{1000, 550}));
}

// ---- Stops and restores -----------------------------------------------------------------------

Bytes resumable() {
  Wpg2Builder b;
  b.prefix().start(2400, 1200).penColor(0xFF0000).group(3, scale(2, 2)).polyline(kWpg2Frame, kTriangle);
  b.brushColor(0x00FF00).rectangle(kWpg2Fill, {0, 0, 50, 50}, 5, 5);
  b.polyline(kWpg2Frame | kWpg2Closed, kTriangle, translate(5, 5)).arc(kAll, {300, 300}, 40, 40, {1, 0}, {-1, 0});
  return b.end().bytes();
}

// The calls after a restore, in the same block after reading on or in a fresh one, are the
// straight read's from there (the draw mode each read begins with aside).
std::vector<Call> withoutDrawMode(const std::vector<Call>& calls) {
  std::vector<Call> out;
  for (const Call& c : calls) {
    if (!(c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_DRAW_MODE)) out.push_back(c);
  }
  return out;
}

// A version-1 picture of random attributes, colour maps, shapes, text and a bitmap, each of
// which the version-1 reader sends; sometimes cut short inside a record.
Bytes randomVersion1(std::mt19937& random) {
  WpgBuilder v1;
  if (random() % 2 != 0) v1.prefix();
  v1.start(1000, 600);
  const int records = 2 + static_cast<int>(random() % 6);
  for (int i = 0; i < records; ++i) {
    const int x = static_cast<int>(random() % 900);
    switch (random() % 9) {
      case 0: v1.lineAttributes(static_cast<unsigned>(random() % 8), static_cast<unsigned>(random() % 16), static_cast<unsigned>(random() % 5)); break;
      case 1: v1.fillAttributes(static_cast<unsigned>(random() % 12), static_cast<unsigned>(random() % 16)); break;
      case 2: v1.colorMap(static_cast<uint16_t>(random() % 16), {static_cast<uint32_t>(random() & 0xFFFFFF)}); break;
      case 3: v1.line(x, 0, 0, x / 2).polyline({{x, 10}, {x / 2, 300}, {5, 5}}); break;
      case 4: v1.rectangle(x, x / 2, 60, 40).polygon({{0, 0}, {x, 50}, {x / 3, 200}}); break;
      case 5: v1.ellipse(x, 300, 80, 40, static_cast<int>(random() % 2) * 30, 0, random() % 2 != 0 ? 360 : 120, static_cast<unsigned>(random() % 3)); break;
      case 6: {
        TextAttributes ta;
        ta.height = static_cast<uint16_t>(50 + random() % 100);
        ta.color = static_cast<uint8_t>(random() % 16);
        v1.record(13, textAttributesBody(ta)).record(12, graphicsTextBody(3, x, 100, {'a', 'b', 'c'}));
        break;
      }
      case 7: v1.curvedPolyline({{x, 0}, {x + 10, 40}, {x + 20, 40}, {x + 30, 0}}).bitmap(2, 1, 1, {0x81, 0x40}); break;
      default: v1.record(36, extendedAttributesBody(0x0808, static_cast<uint32_t>(random() & 0xFFFFFF), static_cast<uint32_t>(random() & 0xFFFFFF))); break;
    }
  }
  Bytes picture = v1.end().bytes();
  if (random() % 5 == 0) picture.resize(picture.size() - 1 - random() % 8);
  return picture;
}

// A drawing made from `seed`: shapes, attributes, groups, hidden and visible layers and capsules
// with pictures inside, version-2 ones and version-1 ones, in a random order and nesting; half the
// groups and capsules local (LOC).
// Returns the logical records it wrote.
uint32_t addRandom(Wpg2Builder& b, std::mt19937& random, int depth) {
  const int records = 2 + static_cast<int>(random() % 5);
  uint32_t logical = 0;
  for (int i = 0; i < records; ++i) {
    const int x = static_cast<int>(random() % 500);
    ++logical;
    switch (random() % (depth < 3 ? 11 : 7)) {
      case 0: b.polyline(kWpg2Frame | (random() % 2 != 0 ? kWpg2Fill : 0), {{x, 0}, {x + 40, 90}, {0, x}}); break;
      case 1:
        if (random() % 3 == 0) {
          b.arc(kAll, {x, x}, 30, 20, {1, 1}, {1, 1});  // whole: the designed ellipse
        } else {
          b.arc(kAll, {x, x}, 30, 20, {1, 0}, {0, 1}, random() % 2);
        }
        break;
      case 2: b.rectangle(kWpg2Frame | kWpg2Fill, {x, x, x + 80, x + 60}, 8, 8); break;
      case 3:
        b.penColor(random() & 0xFFFFFF);
        if (random() % 2 != 0) {
          b.brushColor(random() & 0xFFFFFF);
        } else {
          b.brushGradient(static_cast<uint8_t>(1 + random() % 10), {static_cast<uint32_t>(random() & 0xFFFFFF), 0x00FF00});
        }
        ++logical;
        break;
      case 4:
        b.penSize(static_cast<uint16_t>(random() % 9)).penStyle(static_cast<uint16_t>(random() % 17));
        b.record(45, Body().u8(static_cast<unsigned>(random() % 3)).u8(static_cast<unsigned>(random() % 3))).brushPattern(static_cast<uint16_t>(random() % 20));
        logical += 3;
        break;
      case 5: b.layer(random() % 3 == 0 ? 2 : 0); break;
      case 6: {
        // A 4-bit bitmap of 5 rows, run-length coded, with a palette half the time.
        const bool palette = random() % 2 != 0;
        b.bitmap({x, 0, x + 50, 50}, palette ? 2 : 1);
        if (palette) b.colorPalette(1, {static_cast<uint32_t>(random() & 0xFFFFFF)});
        if (random() % 4 == 0) {
          // Data too short for its own fields: refused, whatever bitmap came before.
          b.record(wpgbuild::kWpg2BitmapData, Body().u16(6));
        } else {
          b.bitmapData(6, 5, 3, 1, Wpg2BitmapData().literal({0x12, 0x34, 0x56}).repeatRaster(2).white(3).xorRaster().black(3).data());
        }
        break;
      }
      case 7: {
        Wpg2Builder inner;
        const uint32_t owned = addRandom(inner, random, depth + 1);
        const uint16_t local = random() % 2 != 0 ? kWpg2Local : 0;
        b.group(owned + 1, translate(x, 7), local).raw(inner.bytes()).compoundPolygon(2, kAll).polyline(kWpg2Frame, kTriangle);
        b.polycurve(kWpg2Closed, {{{{0, 0}, {5, 5}, {10, 0}}}, {{{20, 20}, {30, 0}, {40, 5}}}});
        break;
      }
      case 8: {
        // A version-1 picture, half the time with its prefix, placed unevenly, turned or alike.
        const Bytes picture = randomVersion1(random);
        const int form = static_cast<int>(random() % 3);
        Wpg2Transform t = form == 0 ? scale(1, 2) : form == 1 ? scale(0.5, 0.5) : Wpg2Transform{};
        if (form == 2) {
          t.scale = {{0.6, 0.6}};
          t.skew = {{-0.8, 0.8}};
          t.translate = {{400, 0}};
        }
        b.objectCapsule({x, 0, x + 300, 200}, {{2, 0x20}, {1, 0}}, t).objectImage(Bytes(20, 0xAB)).objectImage(picture);
        break;
      }
      default: {
        Wpg2Builder inner;
        const bool withStart = random() % 2 != 0;
        if (withStart) inner.start(400, 300);
        addRandom(inner, random, depth + 1);
        if (withStart) inner.end();
        const uint16_t local = random() % 2 != 0 ? kWpg2Local : 0;
        b.objectCapsule({x, 0, x + 200, 150}, {{2, 0}}, scale(1, 2), local).objectImage(inner.bytes());
        break;
      }
    }
  }
  return logical;
}

Bytes generated(unsigned seed) {
  std::mt19937 random(seed);
  Wpg2Builder b;
  // A line first: a picture whose only object is a bitmap would be a bitmap section.
  b.prefix().start(2400, 1200).polyline(kWpg2Frame, kTriangle);
  addRandom(b, random, 0);
  return b.end().bytes();
}

class Wpg2Resume : public testing::TestWithParam<unsigned> {};

Bytes resumeFile(unsigned seed) { return seed == 0 ? resumable() : generated(seed); }

TEST_P(Wpg2Resume, RestoreAfterEveryItem) {
  const Bytes file = resumeFile(GetParam());
  Host straight(file);
  ASSERT_EQ(straight.open(), VW_OK);
  ASSERT_EQ(straight.section(), VW_OK);
  straight.rec.clear();
  straight.readToEnd();
  const std::vector<Call> all = withoutDrawMode(straight.rec.calls);
  std::vector<std::size_t> afterItem;  // where the calls after each BreakItem begin
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].id == VW_SO_BREAK && all[i].args[0] == VW_BREAK_ITEM) afterItem.push_back(i + 1);
  }
  if (GetParam() == 0) {
    ASSERT_EQ(afterItem.size(), 5u);  // the arc's fill and outline are two items
  }
  for (std::size_t stop = 1; stop < afterItem.size(); ++stop) {
    const std::vector<Call> want(all.begin() + static_cast<std::ptrdiff_t>(afterItem[stop - 1]), all.end());
    Host first(file);
    ASSERT_EQ(first.open(), VW_OK);
    ASSERT_EQ(first.section(), VW_OK);
    first.rec.breakAnswers.assign(stop, 0);
    first.rec.breakAnswers.back() = 1;
    ASSERT_EQ(first.read(), VW_OK);
    const VwSaveData saved = first.save();

    // Straight on in the same block.
    Host again(file);
    ASSERT_EQ(again.open(), VW_OK);
    ASSERT_EQ(again.section(), VW_OK);
    again.rec.breakAnswers.assign(stop, 0);
    again.rec.breakAnswers.back() = 1;
    ASSERT_EQ(again.read(), VW_OK);
    again.rec.clear();
    again.readToEnd();
    EXPECT_EQ(withoutDrawMode(again.rec.calls), want) << "going on, stop " << stop;

    first.readToEnd();
    first.rec.clear();
    first.restore(saved);
    first.readToEnd();
    EXPECT_EQ(withoutDrawMode(first.rec.calls), want) << "same block, stop " << stop;

    Host fresh(file);
    ASSERT_EQ(fresh.open(), VW_OK);
    ASSERT_EQ(fresh.section(), VW_OK);
    fresh.restore(saved);
    fresh.rec.clear();
    fresh.readToEnd();
    EXPECT_EQ(withoutDrawMode(fresh.rec.calls), want) << "fresh block, stop " << stop;
  }
}

// With bitmaps asked for, stops inside their rows too.
TEST_P(Wpg2Resume, AtEveryBreakAskingForBitmaps) {
  const Bytes file = resumeFile(GetParam());
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file, {.asking = true, .freshBlock = false}));
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file, {.asking = true, .freshBlock = true}));
  constexpr uint32_t kBoth = VW_EXT_KIND_BITMAPS | VW_EXT_KIND_STROKES | VW_EXT_KIND_PATHS | VW_EXT_KIND_GRADIENTS;
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file, {.asking = true, .freshBlock = false, .wanted = kBoth}));
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file, {.asking = true, .freshBlock = true, .wanted = kBoth}));
}

// 0 is the drawing above; the others are generated.
INSTANTIATE_TEST_SUITE_P(Drawings, Wpg2Resume, testing::Range(0u, 25u));

// ---- Layers and object capsules ---------------------------------------------------------------

// A picture to put inside an object image: with its Start WPG (extent 0, 0 to 100, 100), or only
// its records.
Bytes innerPicture(bool withStart, bool withPrefix = false) {
  Wpg2Builder b;
  if (withPrefix) b.prefix(false);
  if (withStart) b.start(100, 100);
  b.polyline(kWpg2Frame, {{0, 0}, {50, 100}});
  if (withStart) b.end();
  return b.bytes();
}

struct StructureCase {
  const char* name;
  Bytes file;
  std::vector<Points> drawn;  // the points of each item, in order
};

class Wpg2Structure : public testing::TestWithParam<StructureCase> {};

TEST_P(Wpg2Structure, DrawsWhatIsVisibleAndPlacesCapsules) {
  std::vector<Points> have;
  for (const Shape& s : drawn(GetParam().file)) have.push_back(s.points);
  EXPECT_EQ(have, GetParam().drawn);
}

const std::vector<Wpg2Point> kLine{{10, 20}, {30, 40}};
const Points kLinePoints{{10, 20}, {30, 40}};
constexpr Wpg2Rect kBox{1000, 0, 1200, 400};
// The inner picture's line stretched over kBox: x doubled from 1000, y quadrupled.
const Points kPlacedLine{{1000, 0}, {1100, 400}};

INSTANTIATE_TEST_SUITE_P(
    Records, Wpg2Structure,
    testing::Values(
        StructureCase{"hidden_layer", one([](Wpg2Builder& b) {
                        b.layer(2).polyline(kWpg2Frame, kLine).layer(1).polyline(kWpg2Frame, {{1, 1}, {2, 2}});
                      }),
                      {{{1, 1}, {2, 2}}}},
        StructureCase{"hidden_layer_inside_a_group", one([](Wpg2Builder& b) {
                        b.group(2).layer(2).polyline(kWpg2Frame, kLine).polyline(kWpg2Frame, kLine);
                      }),
                      {}},
        StructureCase{"capsule_with_start",
                      one([](Wpg2Builder& b) { b.objectCapsule(kBox, {{2, 0}}).objectImage(innerPicture(true)); }),
                      {kPlacedLine}},
        StructureCase{"capsule_with_prefix_and_start",
                      one([](Wpg2Builder& b) { b.objectCapsule(kBox, {{2, 0}}).objectImage(innerPicture(true, true)); }),
                      {kPlacedLine}},
        // Without Start WPG the records are in the capsule's own coordinates, under its matrix.
        StructureCase{"capsule_records_only", one([](Wpg2Builder& b) {
                        b.objectCapsule(kBox, {{2, 0}}, translate(5, 0)).objectImage(innerPicture(false), {1, 2, 3});
                      }),
                      {{{5, 0}, {55, 100}}}},
        // A format the reader does not draw is passed over; the editors' description too, and one
        // for rendering only wins over the first usable one.
        StructureCase{"capsule_other_formats", one([](Wpg2Builder& b) {
                        b.objectCapsule(kBox, {{6, 0}, {2, 0x20}, {2, 0}, {2, 0x10}});
                        b.objectImage(Bytes(40, 0xAB)).objectImage(innerPicture(false));
                        b.objectImage(innerPicture(false)).objectImage(innerPicture(true));
                        b.polyline(kWpg2Frame, kLine);
                      }),
                      {kPlacedLine, kLinePoints}},
        StructureCase{"capsule_nothing_drawable", one([](Wpg2Builder& b) {
                        b.objectCapsule(kBox, {{1, 0}}).objectImage(innerPicture(false)).polyline(kWpg2Frame, kLine);
                      }),
                      {kLinePoints}},
        // The inner End WPG ends the inner picture; the rest of the image's data is not drawn.
        StructureCase{"capsule_inner_end", one([](Wpg2Builder& b) {
                        Bytes inner = innerPicture(true);
                        const Bytes more = Wpg2Builder().polyline(kWpg2Frame, {{7, 7}, {8, 8}}).bytes();
                        inner.insert(inner.end(), more.begin(), more.end());
                        b.objectCapsule(kBox, {{2, 0}}).objectImage(inner).polyline(kWpg2Frame, kLine);
                      }),
                      {kPlacedLine, kLinePoints}},
        // An inner hidden layer stays inside the image.
        StructureCase{"capsule_inner_layer", one([](Wpg2Builder& b) {
                        const Bytes inner = Wpg2Builder().layer(2).polyline(kWpg2Frame, {{7, 7}, {8, 8}}).bytes();
                        b.objectCapsule(kBox, {{2, 0}}).objectImage(inner).polyline(kWpg2Frame, kLine);
                      }),
                      {kLinePoints}},
        // An accessory length past the image's data: nothing inside is drawn.
        StructureCase{"capsule_accessory_too_long", one([](Wpg2Builder& b) {
                        b.objectCapsule(kBox, {{2, 0}});
                        b.record(kWpg2ObjectImage, Body().u16(5000).raw(innerPicture(false)));
                        b.polyline(kWpg2Frame, kLine);
                      }),
                      {kLinePoints}}),
    wpgtest::CaseName());

// Text in a hidden layer is not drawn either; shown again after the next layer.
TEST(Wpg2Structure, HiddenLayerHidesText) {
  Host h(one([](Wpg2Builder& b) {
    b.layer(2).text({10, 10}, Wpg2Text().chars("hidden")).layer(0).text({10, 10}, Wpg2Text().chars("shown"));
  }));
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.readToEnd();
  std::vector<std::string> texts;
  for (const Call& c : h.rec.only(VW_SO_DRAW_ITEM)) {
    if (c.args[0] == VW_ITEM_TEXT && c.payload.size() >= 8) texts.emplace_back(c.payload.begin() + 8, c.payload.end());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"shown"}));
}

// Capsules nested inside each other's images, deeper than the owners the reader keeps: the inner
// ones are passed over and reading goes on after the outermost.
TEST(Wpg2Structure, NestedCapsulesAreBounded) {
  Bytes inner = Wpg2Builder().polyline(kWpg2Frame, kLine).bytes();
  for (int i = 0; i < 40; ++i) {
    Wpg2Builder b;
    b.objectCapsule({0, 0, 100, 100}, {{2, 0}}).objectImage(inner);
    inner = b.bytes();
  }
  const auto s = drawn(one([&](Wpg2Builder& b) { b.raw(inner).polyline(kWpg2Frame, {{1, 1}, {2, 2}}); }));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].points, (Points{{1, 1}, {2, 2}}));
}

// ---- Bitmaps inside drawings ------------------------------------------------------------------

std::vector<Call> readAsking(const Bytes& file, bool asking = true) {
  Host h(file);
  if (asking) h.rec.subscribe(h.doc);
  EXPECT_EQ(h.open(), VW_OK);
  EXPECT_EQ(h.section(), VW_OK);
  h.readToEnd();
  return h.rec.calls;
}

bool isEvent(const Call& c, int code) { return c.id == VW_SO_EXTENSION && c.args.at(0) == code; }

// What the host learnt of each bitmap: its announcement (begin or refused) and its rows.
struct Placed {
  int event = 0;
  VwExtBitmap bitmap{};
  std::vector<Bytes> rows;
  bool ended = false;
};

std::vector<Placed> placed(const std::vector<Call>& calls) {
  std::vector<Placed> out;
  for (const Call& c : calls) {
    if (isEvent(c, VW_EXT_BITMAP_BEGIN) || isEvent(c, VW_EXT_BITMAP_REFUSED)) {
      Placed p;
      p.event = static_cast<int>(c.args[0]);
      EXPECT_EQ(c.payload.size(), sizeof p.bitmap);
      std::memcpy(&p.bitmap, c.payload.data(), std::min(c.payload.size(), sizeof p.bitmap));
      out.push_back(p);
    } else if (isEvent(c, VW_EXT_BITMAP_ROW) && !out.empty()) {
      out.back().rows.push_back(c.payload);
    } else if (isEvent(c, VW_EXT_BITMAP_END) && !out.empty()) {
      out.back().ended = true;
    }
  }
  return out;
}

struct PlacedCase {
  const char* name;
  Bytes file;
  int event;
  VwBox box;
  int bits;
  std::vector<Bytes> rows;
};

class Wpg2PlacedBitmap : public testing::TestWithParam<PlacedCase> {};

// Each bitmap arrives between the items with its box, header and rows; a host that does not ask
// sees the items alone.
TEST_P(Wpg2PlacedBitmap, ArrivesAsTheHostAsked) {
  const PlacedCase& c = GetParam();
  const std::vector<Call> calls = readAsking(c.file);
  const std::vector<Placed> p = placed(calls);
  ASSERT_EQ(p.size(), c.event == 0 ? 0u : 1u);
  if (c.event != 0) {
    EXPECT_EQ(p[0].event, c.event);
    const VwExtBitmap& b = p[0].bitmap;
    EXPECT_EQ(b.size, sizeof(VwExtBitmap));
    EXPECT_EQ(b.recordType, 27);
    EXPECT_EQ(b.angle, 0);
    EXPECT_EQ((std::vector<int>{b.box.x1, b.box.y1, b.box.x2, b.box.y2}),
              (std::vector<int>{c.box.x1, c.box.y1, c.box.x2, c.box.y2}));
    EXPECT_EQ(b.header.bitsPerPixel, c.bits);
    EXPECT_EQ(p[0].rows, c.rows);
    EXPECT_EQ(p[0].ended, c.event == VW_EXT_BITMAP_BEGIN);
  }
  // Each bitmap is one item: one BreakItem after it, and a BreakScanLine after every row but the
  // last.
  std::size_t lines = 0;
  for (const Call& x : calls) lines += x.id == VW_SO_BREAK && x.args[0] == VW_BREAK_SCAN_LINE ? 1 : 0;
  EXPECT_EQ(lines, c.rows.empty() ? 0 : c.rows.size() - 1);
  std::vector<Call> designed;
  for (const Call& x : calls) {
    if (x.id != VW_SO_EXTENSION && !(x.id == VW_SO_BREAK && x.args[0] == VW_BREAK_SCAN_LINE)) designed.push_back(x);
  }
  // Without asking: the same calls less the bitmap's and its BreakItem.
  std::vector<Call> without = readAsking(c.file, false);
  const std::size_t items = [&] {
    std::size_t n = 0;
    for (const Call& x : designed) n += x.id == VW_SO_BREAK && x.args[0] == VW_BREAK_ITEM ? 1 : 0;
    return n;
  }();
  std::size_t itemsWithout = 0;
  for (const Call& x : without) itemsWithout += x.id == VW_SO_BREAK && x.args[0] == VW_BREAK_ITEM ? 1 : 0;
  EXPECT_EQ(itemsWithout + (c.event != 0 ? 1 : 0), items);
  for (const Call& x : without) EXPECT_NE(x.id, VW_SO_EXTENSION);
}

Bytes withBitmap(const std::function<void(Wpg2Builder&)>& add) {
  return one([&](Wpg2Builder& b) {
    b.polyline(kWpg2Frame, kLine);
    add(b);
    b.polyline(kWpg2Frame, kLine);
  });
}

const Bytes kFourBitRows = Wpg2BitmapData().literal({0x12, 0x30}).repeatRaster(1).data();

INSTANTIATE_TEST_SUITE_P(
    Records, Wpg2PlacedBitmap,
    testing::Values(
        // A palette the bitmap owns; rows of 3 pixels, 4 bits each as the file has them.
        PlacedCase{"four_bit", withBitmap([](Wpg2Builder& b) {
                     b.bitmap({100, 200, 400, 600}, 2).colorPalette(0, {0x112233}).bitmapData(3, 2, 3, 1, kFourBitRows);
                   }),
                   VW_EXT_BITMAP_BEGIN, {100, 200, 400, 600}, 4, {{0x12, 0x30}, {0x12, 0x30}}},
        // Its matrix and its owner's place it; a rotation by a quarter turn gives the upright box
        // around the placed corners.
        PlacedCase{"placed_by_matrices", withBitmap([](Wpg2Builder& b) {
                     b.group(1, scale(2, 2)).raw(Wpg2Builder().bitmap({0, 0, 100, 50}, 1).bitmapData(3, 2, 3, 1, kFourBitRows).bytes());
                   }),
                   VW_EXT_BITMAP_BEGIN, {0, 0, 200, 100}, 4, {{0x12, 0x30}, {0x12, 0x30}}},
        PlacedCase{"rotated", withBitmap([](Wpg2Builder& b) {
                     Wpg2Transform turn;
                     turn.scale = {{0, 0}};
                     turn.skew = {{-1, 1}};
                     turn.translate = {{500, 0}};
                     b.record(kWpg2Bitmap, wpg2Flags(0, turn).i16(0).i16(0).i16(100).i16(50).u16(0).u16(0), 1);
                     b.bitmapData(3, 2, 3, 1, kFourBitRows);
                   }),
                   VW_EXT_BITMAP_BEGIN, {450, 0, 500, 100}, 4, {{0x12, 0x30}, {0x12, 0x30}}},
        PlacedCase{"grey_24_bit_widened", withBitmap([](Wpg2Builder& b) {
                     b.bitmap({0, 0, 10, 10}, 1).bitmapData(1, 1, 5, 0, {0x00, 0x80});
                   }),
                   VW_EXT_BITMAP_BEGIN, {0, 0, 10, 10}, 24, {{0x80, 0x80, 0x80}}},
        // 8 bytes a pixel over 40000 pixels: rows past the limit.
        PlacedCase{"rows_too_long", withBitmap([](Wpg2Builder& b) {
                     b.bitmap({0, 0, 10, 10}, 1).bitmapData(40000, 1, 11, 1, {0x7F, 0xFF});
                   }),
                   VW_EXT_BITMAP_REFUSED, {0, 0, 10, 10}, 24, {}},
        PlacedCase{"unknown_format", withBitmap([](Wpg2Builder& b) {
                     b.bitmap({0, 0, 10, 10}, 1).bitmapData(2, 2, 40, 0, {1, 2, 3, 4});
                   }),
                   VW_EXT_BITMAP_REFUSED, {0, 0, 10, 10}, 24, {}},
        PlacedCase{"hidden_layer", withBitmap([](Wpg2Builder& b) {
                     b.layer(2).bitmap({0, 0, 10, 10}, 1).bitmapData(3, 2, 3, 1, kFourBitRows).layer(0);
                   }),
                   0, {}, 0, {}},
        // Bitmap Data that no Bitmap owns is not a bitmap.
        PlacedCase{"data_alone", withBitmap([](Wpg2Builder& b) { b.bitmapData(3, 2, 3, 1, kFourBitRows); }), 0, {}, 0, {}}),
    wpgtest::CaseName());

// The palette announced: the default colour map with the entries the bitmap's palette sets; a
// later bitmap without a palette starts from the default map again.
TEST(Wpg2PlacedBitmap, PaletteIsTheDefaultMapWithTheBitmapsOwnEntries) {
  const std::vector<Placed> p = placed(readAsking(one([](Wpg2Builder& b) {
    b.bitmap({0, 0, 10, 10}, 2).colorPalette(1, {0xA0B0C0}).bitmapData(3, 2, 3, 1, kFourBitRows);
    b.bitmap({0, 0, 10, 10}, 1).bitmapData(3, 2, 4, 0, Bytes(6, 1));
  })));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].bitmap.paletteCount, 16u);
  EXPECT_EQ((std::vector<int>{p[0].bitmap.palette[1][0], p[0].bitmap.palette[1][1], p[0].bitmap.palette[1][2]}),
            (std::vector<int>{0xA0, 0xB0, 0xC0}));
  EXPECT_EQ(p[1].bitmap.paletteCount, 256u);
  EXPECT_EQ(std::memcmp(p[0].bitmap.palette[0], p[1].bitmap.palette[0], 3), 0);
  EXPECT_NE(std::memcmp(p[0].bitmap.palette[1], p[1].bitmap.palette[1], 3), 0);
}

TEST(Wpg2PlacedBitmap, SaveDataNamesTheBitmapOnlyInsideItsRows) {
  Host h(generated(8));
  h.rec.subscribe(h.doc);
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.rec.defaultAnswer = 1;  // stop at every break
  std::vector<uint32_t> reserved;
  for (int i = 0; i < 1000 && h.read() == VW_OK; ++i) reserved.push_back(h.save().reserved);
  const std::vector<Call> breaks = h.rec.only(VW_SO_BREAK);
  ASSERT_GE(breaks.size(), reserved.size());
  std::size_t inside = 0;
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    EXPECT_EQ(reserved[i] != 0, breaks[i].args[0] == VW_BREAK_SCAN_LINE) << "stop " << i;
    inside += reserved[i] != 0 ? 1 : 0;
  }
  EXPECT_GT(inside, 0u);
}

// The open spline runs from its first control point to its last; the closed one over a square
// stays inside it, through the points a sixth of the way in.
TEST(Wpg2Shapes, PolysplineEnds) {
  const auto open = drawn(one([](Wpg2Builder& b) { b.polyspline(kWpg2Frame, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}); }));
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].points.front(), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(open[0].points.back(), (std::pair<int, int>{0, 60}));
  const auto closed = drawn(one([](Wpg2Builder& b) { b.polyspline(kWpg2Frame | kWpg2Closed, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}); }));
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].points.front(), (std::pair<int, int>{50, 10}));
  EXPECT_EQ(closed[0].points.back(), closed[0].points.front());
}

// ---- Pen and brush styles ----------------------------------------------------------------------

struct StyleCase {
  const char* name;
  Bytes attributes;  // records before a filled and outlined triangle
  int pen;
  uint32_t penColor;
  int penWidth;
  int brush;
  int hatch;
  uint32_t brushColor;
};

class Wpg2Styles : public testing::TestWithParam<StyleCase> {};

TEST_P(Wpg2Styles, AsTheNearestDesignedPenAndBrush) {
  const StyleCase& c = GetParam();
  Wpg2Builder b;
  b.prefix().start(2400, 1200).raw(c.attributes).polyline(kAll, kTriangle);
  const auto s = drawn(b.end().bytes());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].pen, c.pen);
  EXPECT_EQ(s[0].penColor, c.penColor);
  EXPECT_EQ(s[0].penWidth, c.penWidth);
  EXPECT_EQ(s[0].brush, c.brush);
  if (c.brush == 2) {
    EXPECT_EQ(s[0].hatch, c.hatch);
  }
  EXPECT_EQ(s[0].brushColor, c.brushColor);
}

Bytes records(const std::function<void(Wpg2Builder&)>& add) {
  Wpg2Builder b;
  add(b);
  return b.bytes();
}

// Colours as the host gets them: 0xBBGGRR.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Records, Wpg2Styles,
    testing::Values(
        StyleCase{"defaults", {}, 0, 0, 0, 0, 0, 0},
        StyleCase{"pen_style_dashes", records([](Wpg2Builder& b) { b.penStyle(3); }), 1, 0, 0, 0, 0, 0},
        StyleCase{"pen_style_dots", records([](Wpg2Builder& b) { b.penStyle(5); }), 2, 0, 0, 0, 0, 0},
        StyleCase{"pen_style_dash_dot", records([](Wpg2Builder& b) { b.penStyle(8); }), 3, 0, 0, 0, 0, 0},
        StyleCase{"pen_style_dash_dot_dot", records([](Wpg2Builder& b) { b.penStyle(11); }), 4, 0, 0, 0, 0, 0},
        // A style no record defined is the default, solid, not the one before it.
        StyleCase{"pen_style_unknown", records([](Wpg2Builder& b) { b.penStyle(3).penStyle(200); }), 0, 0, 0, 0, 0, 0},
        // Defined as 10 on, 50 off: dots.
        StyleCase{"pen_style_defined", records([](Wpg2Builder& b) {
                    b.record(8, Body().u16(300).u16(1).i16(10).i16(50)).penStyle(300);
                  }),
                  2, 0, 0, 0, 0, 0},
        // A patterned pen: its colours blended, half and half for a pattern that is not a grey.
        StyleCase{"pen_pattern", records([](Wpg2Builder& b) {
                    b.penColor(0xFF0000).record(39, Body().u8(0).u8(0).u8(0xFF).u8(0)).record(42, Body().u16(9));
                  }),
                  0, 0x800080, 0, 0, 0, 0},
        // 2.5 units rounds to 3.
        StyleCase{"dp_pen_size", records([](Wpg2Builder& b) { b.record(44, Body().u32(0x28000).u32(0x28000)); }), 0, 0, 3, 0, 0, 0},
        StyleCase{"brush_pattern_grey", records([](Wpg2Builder& b) {
                    b.brushColor(0xFF0000).record(51, Body().u8(0xFF).u8(0xFF).u8(0xFF).u8(0)).brushPattern(2);
                  }),
                  0, 0, 0, 0, 0, 0xBFBFFF},
        StyleCase{"brush_pattern_lines", records([](Wpg2Builder& b) { b.brushColor(0xFF0000).brushPattern(10); }), 0, 0, 0, 2, 1, kRed},
        StyleCase{"brush_pattern_crosshatch", records([](Wpg2Builder& b) { b.brushColor(0xFF0000).brushPattern(6); }), 0, 0, 0, 2, 5, kRed},
        StyleCase{"brush_pattern_bricks", records([](Wpg2Builder& b) { b.brushColor(0xFF0000).brushPattern(18); }), 0, 0, 0, 0, 0, 0x8080FF},
        StyleCase{"brush_pattern_defined", records([](Wpg2Builder& b) { b.brushColor(0xFF0000).brushPattern(40); }), 0, 0, 0, 0, 0, kRed},
        // A gradient resets the pattern; a pattern after it cancels it, with the gradient's first
        // colour as its foreground.
        StyleCase{"gradient_resets_pattern", records([](Wpg2Builder& b) {
                    b.brushPattern(10).brushGradient(1, {0xFF0000, 0x0000FF});
                  }),
                  0, 0, 0, 0, 0, 0x800080},
        StyleCase{"pattern_after_gradient", records([](Wpg2Builder& b) {
                    b.brushGradient(1, {0xFF0000, 0x0000FF}).brushPattern(1);
                  }),
                  0, 0, 0, 0, 0, 0x8080FF},
        // The page's brush (class 3) changes nothing; Color Transfer is not applied.
        StyleCase{"page_pattern_and_color_transfer", records([](Wpg2Builder& b) {
                    b.record(53, Body().u16(10), 0, 3).record(11, Body().u16(1).u8(2).u8(4).u32(0x8000)).brushColor(kWhite);
                  }),
                  0, 0, 0, 0, 0, kWhite}),
    wpgtest::CaseName());

// ---- Caps, joins and dashes through the extension ----------------------------------------------

// The payloads of the extension's events of `code`, as T.
template <class T>
std::vector<T> eventsOf(const std::vector<Call>& calls, int code) {
  std::vector<T> out;
  for (const Call& c : calls) {
    if (!isEvent(c, code)) continue;
    T v{};
    EXPECT_EQ(c.payload.size(), sizeof v);
    std::memcpy(&v, c.payload.data(), std::min(c.payload.size(), sizeof v));
    out.push_back(v);
  }
  return out;
}

std::vector<VwExtStroke> strokes(const std::vector<Call>& calls) { return eventsOf<VwExtStroke>(calls, VW_EXT_STROKE); }

std::vector<Call> readWanting(const Bytes& file, uint32_t wanted) {
  Host h(file);
  h.rec.wanted = wanted;
  h.rec.subscribe(h.doc);
  EXPECT_EQ(h.open(), VW_OK);
  EXPECT_EQ(h.section(), VW_OK);
  h.readToEnd();
  return h.rec.calls;
}

// Sent before the first item that strokes, the defaults too (the host's own join for the designed
// pen is not bevel), then before one when they differ from what the host was told: here after
// the caps and join change, again when the dashes change, not for the fill-only item, and back to
// solid.
TEST(Wpg2Strokes, SentWhenTheyChangeBeforeAStrokedItem) {
  const Bytes file = one([](Wpg2Builder& b) {
    b.polyline(kWpg2Fill | kWpg2Closed, kTriangle);  // strokes nothing: nothing sent
    b.polyline(kWpg2Frame, kLine);  // the defaults
    b.record(45, Body().u8(1).u8(2)).record(46, Body().u8(2)).polyline(kWpg2Frame, kLine);
    b.penStyle(8).polyline(kWpg2Fill | kWpg2Closed, kTriangle).polyline(kWpg2Frame, kLine).polyline(kWpg2Frame, kLine);
    b.record(45, Body().u8(10).u8(7)).record(46, Body().u8(11)).penStyle(0).polyline(kWpg2Frame, kLine);
  });
  const std::vector<Call> calls = readWanting(file, VW_EXT_KIND_STROKES);
  const auto s = strokes(calls);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].size, sizeof(VwExtStroke));
  EXPECT_EQ((std::vector<int>{s[0].capStart, s[0].capEnd, s[0].join, s[0].dashCount}),
            (std::vector<int>{VW_EXT_CAP_FLAT, VW_EXT_CAP_FLAT, VW_EXT_JOIN_BEVEL, 0}));
  // The first event comes after the fill-only item's break.
  const auto firstStroke = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return isEvent(c, VW_EXT_STROKE); });
  EXPECT_EQ(std::count_if(calls.begin(), firstStroke, [](const Call& c) { return c.id == VW_SO_BREAK; }), 1);
  EXPECT_EQ((std::vector<int>{s[1].capStart, s[1].capEnd, s[1].join, s[1].dashCount}),
            (std::vector<int>{VW_EXT_CAP_ROUND, VW_EXT_CAP_SQUARE, VW_EXT_JOIN_MITER, 0}));
  EXPECT_EQ(s[2].dashCount, 4);
  EXPECT_EQ((std::vector<int>{s[2].dashes[0], s[2].dashes[1], s[2].dashes[2], s[2].dashes[3]}),
            (std::vector<int>{164, 55, 18, 55}));
  // Arrow and reserved caps are flat, user joins bevel.
  EXPECT_EQ((std::vector<int>{s[3].capStart, s[3].capEnd, s[3].join, s[3].dashCount}),
            (std::vector<int>{VW_EXT_CAP_FLAT, VW_EXT_CAP_FLAT, VW_EXT_JOIN_BEVEL, 0}));
  EXPECT_TRUE(strokes(readWanting(file, VW_EXT_KIND_BITMAPS)).empty());
  // Without it the designed calls are those of a host that asked for nothing.
  std::vector<Call> asked = readWanting(file, VW_EXT_KIND_STROKES);
  std::erase_if(asked, [](const Call& c) { return c.id == VW_SO_EXTENSION; });
  std::vector<Call> plain = readWanting(file, 0);
  std::erase_if(plain, [](const Call& c) { return c.id == VW_SO_EXTENSION; });
  EXPECT_EQ(asked, plain);
}

// A defined style's lengths in the file's units, as frame units: at 600 an inch, doubled.
TEST(Wpg2Strokes, DefinedDashesInFrameUnits) {
  Wpg2Start st;
  st.unitsX = st.unitsY = 600;
  st.extent = {0, 0, 1200, 600};
  Wpg2Builder b;
  b.prefix().start(st).record(8, Body().u16(99).u16(2).i16(30).i16(10).i16(5).i16(10)).penStyle(99);
  const auto s = strokes(readWanting(b.polyline(kWpg2Frame, kLine).end().bytes(), VW_EXT_KIND_STROKES));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ((std::vector<int>(s[0].dashes, s[0].dashes + s[0].dashCount)), (std::vector<int>{60, 20, 10, 20}));
}

// ---- Compound polygons as one shape through the extension -------------------------------------

// What a host asking for paths sees: the extension's events by code, the items by kind and the
// breaks by code, in order.
std::vector<std::string> pathCalls(const Bytes& file, uint32_t wanted) {
  std::vector<std::string> out;
  for (const Call& c : readWanting(file, wanted)) {
    if (c.id == VW_SO_EXTENSION && c.args[0] == VW_EXT_PATH_BEGIN) {
      VwExtPath p{};
      EXPECT_EQ(c.payload.size(), sizeof p);
      std::memcpy(&p, c.payload.data(), std::min(c.payload.size(), sizeof p));
      out.push_back("begin rule=" + std::to_string(p.fillRule) + " flags=" + std::to_string(p.flags));
    } else if (c.id == VW_SO_EXTENSION && c.args[0] == VW_EXT_PATH_END) {
      out.push_back("end");
    } else if (c.id == VW_SO_DRAW_ITEM && c.args[0] == VW_ITEM_POLY_BEGIN) {
      out.push_back("poly " + std::to_string(payloadAs<VwPolyHeader>(c).kind));
    } else if (c.id == VW_SO_BREAK && c.args[0] == VW_BREAK_ITEM) {
      out.push_back("break");
    }
  }
  return out;
}

struct PathCase {
  const char* name;
  Bytes file;
  std::vector<std::string> calls;
};

class Wpg2Paths : public testing::TestWithParam<PathCase> {};

TEST_P(Wpg2Paths, OneShapeWithItsFillRule) { EXPECT_EQ(pathCalls(GetParam().file, VW_EXT_KIND_PATHS), GetParam().calls); }

const std::vector<std::array<Wpg2Point, 3>> kCurveNodes{{{{0, 0}, {0, 0}, {10, 0}}}, {{{20, 10}, {20, 20}, {0, 0}}}};

INSTANTIATE_TEST_SUITE_P(
    Records, Wpg2Paths,
    testing::Values(
        // Members are sub-paths: open or closed as they say, curves as curves; no break between.
        PathCase{"even_odd", one([](Wpg2Builder& b) {
                   b.compoundPolygon(3, kWpg2Frame | kWpg2Fill).polyline(kWpg2Closed, kTriangle).polyline(0, kTriangle);
                   b.polycurve(kWpg2Closed, kCurveNodes).polyline(kWpg2Frame, kLine);
                 }),
                 {"begin rule=0 flags=3", "poly 2", "poly 1", "poly 3", "end", "break", "poly 1", "break"}},
        PathCase{"winding_fill_only", one([](Wpg2Builder& b) {
                   b.compoundPolygon(1, kWpg2Fill | 0x1000).polyline(kWpg2Closed, kTriangle);
                 }),
                 {"begin rule=1 flags=1", "poly 2", "end", "break"}},
        // A compound inside a compound is part of the outer one's shape.
        PathCase{"nested", one([](Wpg2Builder& b) {
                   b.compoundPolygon(2, kWpg2Fill).compoundPolygon(1, kWpg2Frame).polyline(kWpg2Closed, kTriangle);
                   b.polyline(kWpg2Closed, kTriangle);
                 }),
                 {"begin rule=0 flags=1", "poly 2", "poly 2", "end", "break"}},
        // Neither outline nor fill: nothing drawn but the empty shape.
        PathCase{"neither", one([](Wpg2Builder& b) { b.compoundPolygon(1, 0).polyline(kWpg2Closed, kTriangle); }),
                 {"begin rule=0 flags=0", "end", "break"}},
        PathCase{"hidden", one([](Wpg2Builder& b) {
                   b.layer(2).compoundPolygon(1, kWpg2Fill).polyline(kWpg2Closed, kTriangle);
                 }),
                 {}}),
    wpgtest::CaseName());

// Without asking, each member is drawn on its own as before.
TEST(Wpg2Paths, WithoutAskingEachMemberIsAShape) {
  const Bytes file = one([](Wpg2Builder& b) {
    b.compoundPolygon(2, kWpg2Frame | kWpg2Fill).polyline(kWpg2Closed, kTriangle).polycurve(kWpg2Closed, kCurveNodes);
  });
  EXPECT_EQ(pathCalls(file, VW_EXT_KIND_BITMAPS), (std::vector<std::string>{"poly 2", "break", "poly 2", "break", "poly 3", "break"}));
}

// ---- Gradients through the extension ----------------------------------------------------------

std::vector<VwExtGradient> gradients(const std::vector<Call>& calls) {
  return eventsOf<VwExtGradient>(calls, VW_EXT_GRADIENT);
}

// Told before a filled item when it changed: the colours and positions of the brush colour record,
// the geometry of Brush Gradient; not for an item that only strokes, not again while it stays, and
// type 0 once the brush is plain again.
TEST(Wpg2Gradients, ToldBeforeAFilledItemWhenItChanged) {
  const Bytes file = one([](Wpg2Builder& b) {
    b.record(47, Body().u32(45 << 16).u16(0).u16(65535).u8(0x80).i16(0).i16(0).i16(1200).i16(600));
    b.record(49, Body().u8(3).u16(3).u8(255).u8(0).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0).u8(0).u8(255).u8(0).u16(2).u16(5));
    b.polyline(kWpg2Frame, kLine).polyline(kAll, kTriangle).polyline(kAll, kTriangle);
    b.brushColor(0x123456).polyline(kAll, kTriangle);
  });
  const auto g = gradients(readWanting(file, VW_EXT_KIND_GRADIENTS));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].size, sizeof(VwExtGradient));
  EXPECT_EQ((std::vector<int>{g[0].type, g[0].colorCount, g[0].smooth, g[0].anchored}), (std::vector<int>{3, 3, 0, 1}));
  EXPECT_EQ(g[0].angle, 45 << 16);
  EXPECT_EQ((std::vector<int>{g[0].centerX, g[0].centerY}), (std::vector<int>{0, 65535}));
  EXPECT_EQ((std::vector<int>{g[0].extent.x1, g[0].extent.y1, g[0].extent.x2, g[0].extent.y2}), (std::vector<int>{0, 0, 1200, 600}));
  EXPECT_EQ((std::vector<int>{g[0].positions[0], g[0].positions[1], g[0].positions[2]}), (std::vector<int>{2, 5, 0}));
  EXPECT_EQ((std::vector<int>{g[0].colors[0][0], g[0].colors[1][1], g[0].colors[2][2], g[0].colors[2][0]}),
            (std::vector<int>{255, 255, 255, 0}));
  EXPECT_EQ(g[1].type, 0);
  EXPECT_EQ(g[1].colorCount, 0);
  // The designed brush is the middle colour either way.
  const auto s = drawn(file);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1].brushColor, 0x800080u);
  EXPECT_TRUE(gradients(readWanting(file, VW_EXT_KIND_BITMAPS)).empty());
}

}  // namespace
// ---- Attributes local to a group or capsule (LOC) -----------------------------------------------

// Outside: a blue pen 4 wide, a green brush. Inside the owner: a red pen 10 wide, a white brush
// and a shape; after it a shape again, drawn with the outer attributes when the owner is local.
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

void outerAttributes(Wpg2Builder& b) { b.penColor(0x0000FF).penSize(4).brushColor(0x00FF00); }
// The inner attributes and a shape drawn with them: four records.
void innerAttributes(Wpg2Builder& b) {
  b.penColor(0xFF0000).penSize(10).brushColor(0xFFFFFF).polyline(kAll, kTriangle);
}
Bytes innerPicture() { return records(innerAttributes); }

struct LocalCase {
  const char* name;
  Bytes owners;   // the owner (or owners) with the inner attributes inside
  bool restored;  // the shape after them has the outer attributes
  bool drawsInside = true;  // the shape before the last has the inner attributes
};

class Wpg2Local : public testing::TestWithParam<LocalCase> {};

TEST_P(Wpg2Local, AttributesInsideEndWithTheOwner) {
  const LocalCase& c = GetParam();
  const auto s = drawn(one([&](Wpg2Builder& b) {
    outerAttributes(b);
    b.raw(c.owners).polyline(kAll, kTriangle);
  }));
  ASSERT_GE(s.size(), 2u);
  const Shape& inside = s[s.size() - 2];
  const Shape& after = s.back();
  const std::vector<uint32_t> outer{kBlue, 4, kGreen};
  const std::vector<uint32_t> inner{kRed, 10, kWhite};
  if (c.drawsInside) {
    EXPECT_EQ((std::vector<uint32_t>{inside.penColor, uint32_t(inside.penWidth), inside.brushColor}), inner);
  }
  EXPECT_EQ((std::vector<uint32_t>{after.penColor, uint32_t(after.penWidth), after.brushColor}),
            c.restored ? outer : inner);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, Wpg2Local,
    testing::Values(
        LocalCase{"group", records([](Wpg2Builder& b) { innerAttributes(b.group(4, {}, kWpg2Local)); }), true},
        LocalCase{"group_without_loc", records([](Wpg2Builder& b) { innerAttributes(b.group(4)); }), false},
        LocalCase{"group_with_a_matrix", records([](Wpg2Builder& b) { innerAttributes(b.group(4, scale(1, 1), kWpg2Local)); }),
                  true},
        LocalCase{"capsule", records([](Wpg2Builder& b) {
                    b.objectCapsule({0, 0, 2400, 1200}, {{2, 0}}, {}, kWpg2Local).objectImage(innerPicture());
                  }),
                  true},
        LocalCase{"capsule_image_with_start", records([](Wpg2Builder& b) {
                    Wpg2Builder image;
                    image.start(2400, 1200);
                    innerAttributes(image);
                    b.objectCapsule({0, 0, 2400, 1200}, {{2, 0}}, {}, kWpg2Local).objectImage(image.end().bytes());
                  }),
                  true},
        LocalCase{"capsule_without_loc", records([](Wpg2Builder& b) {
                    b.objectCapsule({0, 0, 2400, 1200}, {{2, 0}}).objectImage(innerPicture());
                  }),
                  false},
        // A plain group inside a local one: its changes end with the local one.
        LocalCase{"plain_inside_local", records([](Wpg2Builder& b) { innerAttributes(b.group(1, {}, kWpg2Local).group(4)); }),
                  true},
        // A local group inside a plain one: at the local one's end; the plain one ends with it.
        LocalCase{"local_inside_plain", records([](Wpg2Builder& b) { innerAttributes(b.group(1).group(4, {}, kWpg2Local)); }),
                  true},
        // A local group sixteen owners deep, the deepest an owner opens.
        LocalCase{"deepest_owner", records([](Wpg2Builder& b) {
                    for (int i = 0; i < 15; ++i) b.group(1);
                    innerAttributes(b.group(4, {}, kWpg2Local));
                  }),
                  true},
        // Changed inside, nothing drawn there: the host was never sent them.
        LocalCase{"nothing_drawn_inside", records([](Wpg2Builder& b) {
                    b.polyline(kAll, kTriangle).group(3, {}, kWpg2Local).penColor(0xFF0000).penSize(10).brushColor(0xFFFFFF);
                  }),
                  true, false},
        // LOC on a shape owns nothing and changes nothing.
        LocalCase{"loc_on_a_polyline", records([](Wpg2Builder& b) {
                    b.polyline(kAll | kWpg2Local, kTriangle);
                    innerAttributes(b);
                  }),
                  false}),
    wpgtest::CaseName());

// After a local owner the host gets the pen and brush again only where they differ from what it
// holds: not at all when nothing was drawn inside.
TEST(Wpg2Local, AttributesSentAgainOnlyWhenTheHostHoldsOthers) {
  auto attributeCalls = [](const Bytes& file) {
    Host host(file);
    EXPECT_EQ(host.open(), VW_OK);
    EXPECT_EQ(host.section(), VW_OK);
    host.readToEnd();
    return host.rec.only(VW_SO_DRAW_ATTR).size();
  };
  const Bytes quiet = one([](Wpg2Builder& b) {
    outerAttributes(b);
    b.polyline(kAll, kTriangle).group(2, {}, kWpg2Local).penColor(0xFF0000).brushColor(0xFFFFFF).polyline(kAll, kTriangle);
  });
  // Draw mode, pen, brush.
  EXPECT_EQ(attributeCalls(quiet), 3u);
  const Bytes drawnInside = one([](Wpg2Builder& b) {
    outerAttributes(b);
    b.polyline(kAll, kTriangle).group(3, {}, kWpg2Local).penColor(0xFF0000).brushColor(0xFFFFFF).polyline(kAll, kTriangle);
    b.polyline(kAll, kTriangle);
  });
  // And the inner pen and brush, then the outer ones again.
  EXPECT_EQ(attributeCalls(drawnInside), 7u);
}

// Caps, joins, dashes and gradients set inside a local group end with it: the host that asked is
// told of the outer ones before the next item that needs them.
TEST(Wpg2Local, StrokesAndGradientsComeBack) {
  const Bytes file = one([](Wpg2Builder& b) {
    b.brushGradient(1, {0xFF0000, 0x0000FF}).polyline(kAll, kTriangle);
    b.group(4, {}, kWpg2Local).record(46, Body().u8(3)).penStyle(3).brushColor(0x00FF00).polyline(kAll, kTriangle);
    b.polyline(kAll, kTriangle);
  });
  const std::vector<Call> calls = readWanting(file, VW_EXT_KIND_STROKES | VW_EXT_KIND_GRADIENTS);
  const auto s = strokes(calls);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ((std::vector<int>{s[0].join, s[0].dashCount}), (std::vector<int>{VW_EXT_JOIN_BEVEL, 0}));
  EXPECT_EQ((std::vector<int>{s[1].join, s[1].dashCount}), (std::vector<int>{VW_EXT_JOIN_ROUND, 2}));
  EXPECT_EQ((std::vector<int>{s[2].join, s[2].dashCount}), (std::vector<int>{VW_EXT_JOIN_BEVEL, 0}));
  const auto g = eventsOf<VwExtGradient>(calls, VW_EXT_GRADIENT);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ((std::vector<int>{g[0].type, g[1].type, g[2].type}), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ((std::vector<int>{g[2].colors[0][0], g[2].colors[1][2]}), (std::vector<int>{255, 255}));
}

// A gradient set and told inside a local group, where the outer one was never told: the outer
// one is told after it; one changed inside but never told leaves the host as it was.
TEST(Wpg2Local, GradientToldAgainOnlyWhenTheHostHoldsAnother) {
  auto gradients = [](const std::function<void(Wpg2Builder&)>& inside) {
    const Bytes file = one([&](Wpg2Builder& b) {
      b.brushGradient(1, {0xFF0000, 0x0000FF}).polyline(kAll, kTriangle);
      b.group(2, {}, kWpg2Local);
      inside(b);
      b.polyline(kAll, kTriangle);
    });
    std::vector<int> types;
    for (const auto& g : eventsOf<VwExtGradient>(readWanting(file, VW_EXT_KIND_GRADIENTS), VW_EXT_GRADIENT)) {
      types.push_back(g.type);
    }
    return types;
  };
  EXPECT_EQ(gradients([](Wpg2Builder& b) { b.brushGradient(2, {0, 0xFFFFFF}).polyline(kWpg2Frame, kLine); }),
            (std::vector<int>{1}));
  EXPECT_EQ(gradients([](Wpg2Builder& b) { b.brushGradient(2, {0, 0xFFFFFF}).polyline(kAll, kTriangle); }),
            (std::vector<int>{1, 2, 1}));
}

// ---- Caps, joins and dashes each changed alone -------------------------------------------------

struct StrokeChange {
  const char* name;
  std::function<void(Wpg2Builder&)> set;   // one of caps, join, dashes away from the default
  std::function<void(Wpg2Builder&)> back;  // and back to it
  std::vector<int> told;                   // capStart, capEnd, join, dashCount after `set`
};

class Wpg2StrokeChange : public testing::TestWithParam<StrokeChange> {};

// The defaults at the first stroked item; then each change alone, and its way back, before the
// next stroked item; a pen change that leaves the stroke as it was tells nothing; stops and
// restores see the same.
TEST_P(Wpg2StrokeChange, ToldAloneAndBack) {
  const StrokeChange& c = GetParam();
  const Bytes file = one([&](Wpg2Builder& b) {
    b.polyline(kWpg2Frame, kLine);
    c.set(b);
    b.polyline(kWpg2Frame, kLine).penColor(0xFF0000).polyline(kWpg2Frame, kLine);
    c.back(b);
    b.polyline(kWpg2Frame, kLine).polyline(kWpg2Frame, kLine);
  });
  const auto s = strokes(readWanting(file, VW_EXT_KIND_STROKES));
  ASSERT_EQ(s.size(), 3u);
  const std::vector<int> defaults{VW_EXT_CAP_FLAT, VW_EXT_CAP_FLAT, VW_EXT_JOIN_BEVEL, 0};
  EXPECT_EQ((std::vector<int>{s[0].capStart, s[0].capEnd, s[0].join, s[0].dashCount}), defaults);
  EXPECT_EQ((std::vector<int>{s[1].capStart, s[1].capEnd, s[1].join, s[1].dashCount}), c.told);
  EXPECT_EQ((std::vector<int>{s[2].capStart, s[2].capEnd, s[2].join, s[2].dashCount}), defaults);
  for (const bool fresh : {false, true}) {
    EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file, {.asking = true, .freshBlock = fresh, .wanted = VW_EXT_KIND_STROKES}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Wpg2StrokeChange,
    testing::Values(
        StrokeChange{"cap_start", [](Wpg2Builder& b) { b.record(45, Body().u8(1).u8(0)); },
                     [](Wpg2Builder& b) { b.record(45, Body().u8(0).u8(0)); }, {VW_EXT_CAP_ROUND, 0, 0, 0}},
        StrokeChange{"cap_end", [](Wpg2Builder& b) { b.record(45, Body().u8(0).u8(2)); },
                     [](Wpg2Builder& b) { b.record(45, Body().u8(0).u8(0)); }, {0, VW_EXT_CAP_SQUARE, 0, 0}},
        StrokeChange{"join_miter", [](Wpg2Builder& b) { b.record(46, Body().u8(2)); },
                     [](Wpg2Builder& b) { b.record(46, Body().u8(1)); }, {0, 0, VW_EXT_JOIN_MITER, 0}},
        StrokeChange{"join_round_back_by_none", [](Wpg2Builder& b) { b.record(46, Body().u8(3)); },
                     [](Wpg2Builder& b) { b.record(46, Body().u8(0)); }, {0, 0, VW_EXT_JOIN_ROUND, 0}},
        StrokeChange{"dashes", [](Wpg2Builder& b) { b.penStyle(3); }, [](Wpg2Builder& b) { b.penStyle(0); },
                     {0, 0, 0, 2}},
        // Back to bevel by leaving a local group that set a round join.
        StrokeChange{"join_in_a_local_group",
                     [](Wpg2Builder& b) { b.group(2, {}, kWpg2Local).record(46, Body().u8(3)).polyline(kWpg2Frame, kLine); },
                     [](Wpg2Builder&) {}, {0, 0, VW_EXT_JOIN_ROUND, 0}}),
    wpgtest::CaseName());
