// WPG version 2 drawings: each object record and what its flags change, the pen and brush, the
// matrices of objects and their owners, and stops and restores.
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

// One item as the host saw it: kind, points, and the pen style and brush style in force.
struct Shape {
  int kind = 0;
  std::vector<std::pair<int, int>> points;
  int pen = -1;    // pen style; -1 none sent yet
  int brush = -1;  // brush style
  uint32_t penColor = 0;
  uint32_t brushColor = 0;
  int penWidth = 0;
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
        ShapeCase{"arc_whole_ellipse", one([](Wpg2Builder& b) { b.arc(kWpg2Frame, {0, 0}, 100, 50, {1, 1}, {1, 1}); }),
                  {{VW_POLY_CURVED, 13}}},
        // Members of a compound polygon are drawn with its outline and fill, not their own.
        ShapeCase{"compound_members", one([](Wpg2Builder& b) {
                    b.compoundPolygon(2, kWpg2Fill).polyline(kWpg2Frame, kTriangle).polyline(kWpg2Frame, kTriangle);
                  }),
                  {{VW_POLY_POLYGON, 3}, {VW_POLY_POLYGON, 3}}},
        ShapeCase{"too_few_points", one([](Wpg2Builder& b) { b.polyline(kWpg2Frame, {{1, 1}}); }), {}},
        // A vertex count past the record's length draws only the points the record holds.
        ShapeCase{"count_past_the_record", one([](Wpg2Builder& b) {
                    b.record(kWpg2Polyline, wpg2Flags(kWpg2Frame).u16(500).i16(1).i16(2).i16(3).i16(4));
                  }),
                  {{VW_POLY_POLYLINE, 2}}}),
    wpgtest::CaseName());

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

TEST(Wpg2Resume, RestoreAfterEveryItem) {
  Host straight(resumable());
  ASSERT_EQ(straight.open(), VW_OK);
  ASSERT_EQ(straight.section(), VW_OK);
  straight.rec.clear();
  straight.readToEnd();
  const std::vector<Call> all = withoutDrawMode(straight.rec.calls);
  std::vector<std::size_t> afterItem;  // where the calls after each BreakItem begin
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].id == VW_SO_BREAK && all[i].args[0] == VW_BREAK_ITEM) afterItem.push_back(i + 1);
  }
  ASSERT_EQ(afterItem.size(), 5u);  // the arc's fill and outline are two items
  for (std::size_t stop = 1; stop < afterItem.size(); ++stop) {
    const std::vector<Call> want(all.begin() + static_cast<std::ptrdiff_t>(afterItem[stop - 1]), all.end());
    Host first(resumable());
    ASSERT_EQ(first.open(), VW_OK);
    ASSERT_EQ(first.section(), VW_OK);
    first.rec.breakAnswers.assign(stop, 0);
    first.rec.breakAnswers.back() = 1;
    ASSERT_EQ(first.read(), VW_OK);
    const VwSaveData saved = first.save();

    // Straight on in the same block.
    Host again(resumable());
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

    Host fresh(resumable());
    ASSERT_EQ(fresh.open(), VW_OK);
    ASSERT_EQ(fresh.section(), VW_OK);
    fresh.restore(saved);
    fresh.rec.clear();
    fresh.readToEnd();
    EXPECT_EQ(withoutDrawMode(fresh.rec.calls), want) << "fresh block, stop " << stop;
  }
}

}  // namespace
