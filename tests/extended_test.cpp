// Extended attributes (explicit RGB pen and brush colours) and grouped point lists with their
// group passed over up to the group end record.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "support/case_runner.h"
#include "support/cases.h"

namespace {

using wpgtest::Body;
using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::CaseRunner;
using wpgtest::GroupedPoints;
using wpgtest::LengthForm;
using wpgtest::WpgBuilder;

template <class T>
Bytes bytesOf(const T& v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// ---- Extended attributes ---------------------------------------------------------------------

// The pen and brush a stream holds before the record, so that every field but the colour shows
// it is kept.
constexpr VwPenRecord kPen{3, 7, 7, 0, 0x01000005};
constexpr VwBrushRecord kBrush{2, 0, 0x01000006, 4, 0};

Call pen(uint32_t color) {
  VwPenRecord p = kPen;
  p.color = color;
  return wpgtest::drawAttr(VW_ATTR_PEN, bytesOf(p));
}
Call brush(uint32_t color) {
  VwBrushRecord b = kBrush;
  b.color = color;
  return wpgtest::drawAttr(VW_ATTR_BRUSH, bytesOf(b));
}

struct ExtendedCase {
  const char* name;
  uint16_t flags;
  uint32_t paletteMode;
  std::vector<Call> want;
  uint32_t wantConsumed;
};
void PrintTo(const ExtendedCase& c, std::ostream* os) { *os << c.name; }

class ExtendedAttributes : public testing::TestWithParam<ExtendedCase> {};

TEST_P(ExtendedAttributes, TakesThePenAndBrushColoursFromTheirFields) {
  const ExtendedCase& c = GetParam();
  WpgBuilder b;
  b.record(36, wpgtest::extendedAttributesBody(c.flags, 0x123456, 0xABCDEF));
  CaseRunner run(b.bytes(), c.paletteMode);
  run.state().vector.pen = kPen;
  run.state().vector.brush = kBrush;
  run.run(wpg::extendedAttributes);
  EXPECT_EQ(run.calls(), c.want) << "have\n" << wpgtest::str(run.calls()) << "want\n" << wpgtest::str(c.want);
  EXPECT_EQ(run.rc.consumed, c.wantConsumed) << "have " << run.rc.consumed << ", want " << c.wantConsumed;
  EXPECT_FALSE(run.rc.item);
}

INSTANTIATE_TEST_SUITE_P(
    Extended, ExtendedAttributes,
    testing::Values(ExtendedCase{"pen", 0x0800, 0, {pen(0x00563412)}, 6},
                    ExtendedCase{"pen_palette_mode_1", 0x0800, 1, {pen(0x02563412)}, 6},
                    ExtendedCase{"brush", 0x0008, 0, {brush(0x00EFCDAB)}, 8},
                    ExtendedCase{"brush_palette_mode_1", 0x0008, 1, {brush(0x02EFCDAB)}, 8},
                    ExtendedCase{"pen_then_brush", 0x0808, 0, {pen(0x00563412), brush(0x00EFCDAB)}, 12},
                    ExtendedCase{"field_before_the_pen", 0x8800, 0, {pen(0x00563412)}, 8},
                    ExtendedCase{"field_before_the_brush", 0x1008, 0, {brush(0x00EFCDAB)}, 12},
                    // Every field, each at its place: 2 + 2 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 4 + 4 + 6.
                    ExtendedCase{"all_fields", 0xFFFF, 0, {pen(0x00563412), brush(0x00EFCDAB)}, 38},
                    ExtendedCase{"bits_not_looked_at", 0x0307, 0, {}, 2},
                    ExtendedCase{"no_flags", 0, 0, {}, 2}),
    wpgtest::CaseName());

// ---- Grouped point lists ---------------------------------------------------------------------

Call polyBegin(int count) { return wpgtest::drawItem(VW_ITEM_POLY_BEGIN, Body().u16(4).i16(count).bytes()); }
Call points(int first, int n) {
  Body b;
  for (int i = first; i < first + n; ++i) b.i16(i).i16(-i);
  return wpgtest::drawItem(VW_ITEM_POINTS, b.bytes());
}
Call polyEnd() { return wpgtest::drawItem(VW_ITEM_POLY_END, {}); }

std::vector<wpgtest::WpgPoint> pointsFrom(int first, int n) {
  std::vector<wpgtest::WpgPoint> p;
  for (int i = first; i < first + n; ++i) p.push_back({i, -i});
  return p;
}

GroupedPoints group(int n) {
  GroupedPoints g;
  g.points = pointsFrom(1, n);
  return g;
}

struct GroupCase {
  const char* name;
  GroupedPoints record;
  uint32_t extraLength;        // record body bytes after what the builder wrote
  std::vector<Call> want;
};
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

// The record, then a line record and a polygon record inside the group, the group end record
// with a 3-byte body, and a line record after the group.
class GroupedPointList : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupedPointList, DrawsThePointsAndPassesOverTheGroup) {
  const GroupCase& c = GetParam();
  WpgBuilder b;
  const Body body = wpgtest::groupedPointsBody(c.record);
  b.recordWithLength(47, static_cast<uint32_t>(body.size()) + c.extraLength, body);
  // A group end type among the extra bytes would end the group too soon if they were not
  // passed over.
  b.raw(Bytes(c.extraLength, 49));
  b.line(1, 2, 3, 4);
  b.record(8, Body().i16(1).i16(5).i16(6));
  b.record(49, Body().raw({0xAA, 0xBB, 0xCC}));
  const auto after = static_cast<int64_t>(b.size());
  b.line(9, 9, 9, 9);
  CaseRunner run(b.bytes());
  run.run(wpg::groupedPoints);

  EXPECT_EQ(run.calls(), c.want) << "have\n" << wpgtest::str(run.calls()) << "want\n" << wpgtest::str(c.want);
  EXPECT_TRUE(run.rc.item);
  EXPECT_EQ(run.rc.consumed, 0u);
  EXPECT_EQ(run.recordLength, 3u) << "the group end record's length";
  const CaseRunner::Next next = run.next();
  EXPECT_EQ(next.at, after) << "have " << next.at << ", want " << after;
  EXPECT_EQ(next.type, 5);
}

GroupedPoints withInner(GroupedPoints g, uint32_t extra, LengthForm form = LengthForm::kAuto) {
  g.innerExtra = extra;
  g.innerForm = form;
  return g;
}

GroupedPoints withCount(GroupedPoints g, int count) {
  g.count = count;
  g.innerExtra = 6;
  return g;
}

INSTANTIATE_TEST_SUITE_P(
    Extended, GroupedPointList,
    testing::Values(
        GroupCase{"two_points", group(2), 0, {polyBegin(2), points(1, 2), polyEnd()}},
        // Inner length 14: four bytes after the points.
        GroupCase{"inner_block_longer", withInner(group(2), 4), 0, {polyBegin(2), points(1, 2), polyEnd()}},
        GroupCase{"record_longer", group(2), 7, {polyBegin(2), points(1, 2), polyEnd()}},
        GroupCase{"inner_length_word", withInner(group(2), 300), 5, {polyBegin(2), points(1, 2), polyEnd()}},
        // 255, 0x8001, 2: inner length 65538, and 6 bytes before the inner block.
        GroupCase{"inner_length_long", withInner(group(2), 65528, LengthForm::kLong), 5,
                  {polyBegin(2), points(1, 2), polyEnd()}},
        GroupCase{"count_300", group(300), 0,
                  {polyBegin(300), points(1, 128), points(129, 128), points(257, 44), polyEnd()}},
        GroupCase{"count_0", withCount(group(0), 0), 0, {polyBegin(0), polyEnd()}},
        GroupCase{"count_negative", withCount(group(0), -1), 0, {polyBegin(-1), polyEnd()}}),
    wpgtest::CaseName());

TEST(GroupedPoints, InnerLengthLongFormIs65538) {
  GroupedPoints g = withInner(group(2), 65528, LengthForm::kLong);
  const Bytes body = wpgtest::groupedPointsBody(g).bytes();
  const Bytes head(body.begin(), body.begin() + 6);
  const Bytes want = {31, 255, 0x01, 0x80, 0x02, 0x00};
  EXPECT_EQ(head, want);
}

// A point list longer than its inner length is read to its end; the rest of the record is
// measured from the inner length.
TEST(GroupedPoints, PointsPastTheInnerLengthAreReadAndTheRestMeasuredFromIt) {
  GroupedPoints g = group(2);
  g.innerLength = 2;
  g.tail = Bytes(5, 0xEE);
  WpgBuilder b;
  // Body: sub-type, inner length, count and two points (12 bytes), then 5 more: length 17. The
  // rest measured from the inner length is 17 - 4 = 13 bytes after the points' end.
  b.record(47, wpgtest::groupedPointsBody(g));
  b.raw(Bytes(8, 0xEE));
  b.record(49);
  const auto after = static_cast<int64_t>(b.size());
  b.line(9, 9, 9, 9);
  CaseRunner run(b.bytes());
  run.run(wpg::groupedPoints);
  const std::vector<Call> want = {polyBegin(2), points(1, 2), polyEnd()};
  EXPECT_EQ(run.calls(), want) << wpgtest::str(run.calls());
  EXPECT_EQ(run.next().at, after);
}

TEST(GroupedPoints, OtherSubTypeSendsNothingAndPassesOverNoRecordAfterIt) {
  GroupedPoints g = group(2);
  g.subType = 30;
  WpgBuilder b;
  b.record(47, wpgtest::groupedPointsBody(g));
  const auto lineAt = static_cast<int64_t>(b.size());
  b.line(1, 2, 3, 4).record(49);
  CaseRunner run(b.bytes());
  run.run(wpg::groupedPoints);
  EXPECT_TRUE(run.calls().empty()) << wpgtest::str(run.calls());
  EXPECT_FALSE(run.rc.item);
  EXPECT_EQ(run.rc.consumed, 1u);
  const CaseRunner::Next next = run.next();
  EXPECT_EQ(next.at, lineAt);
  EXPECT_EQ(next.type, 5);
}

TEST(GroupedPoints, GroupEndRightAfterHasOnlyItsBodyPassedOver) {
  WpgBuilder b;
  b.record(47, wpgtest::groupedPointsBody(group(1)));
  b.record(49, Body().raw({1, 2, 3, 4, 5}));
  const auto after = static_cast<int64_t>(b.size());
  b.line(9, 9, 9, 9);
  CaseRunner run(b.bytes());
  run.run(wpg::groupedPoints);
  EXPECT_EQ(run.recordLength, 5u);
  EXPECT_EQ(run.next().at, after);
}

// Colour maps, end records and records of every type inside the group are passed over whole,
// by their lengths, in all three length forms.
TEST(GroupedPoints, EveryRecordOfTheGroupIsPassedOverByItsLength) {
  WpgBuilder b;
  b.record(47, wpgtest::groupedPointsBody(group(1)));
  b.colorMap(0, {0x112233});
  b.end();
  b.record(13, wpgtest::textAttributesBody({}), LengthForm::kWord);
  b.record(0, Body().fill(300, 49));
  b.record(200, Body().fill(10, 255), LengthForm::kLong);
  b.record(49);
  const auto after = static_cast<int64_t>(b.size());
  b.line(9, 9, 9, 9);
  CaseRunner run(b.bytes());
  const wpg::Palette before = run.state().palette;
  run.run(wpg::groupedPoints);
  EXPECT_EQ(run.host.rec.only(VW_SO_DRAW_ITEM).size(), 3u);
  EXPECT_TRUE(run.host.rec.only(VW_SO_BREAK).empty());
  EXPECT_EQ(std::memcmp(&before, &run.state().palette, sizeof before), 0) << "the colour map was applied";
  EXPECT_EQ(run.recordLength, 0u);
  EXPECT_EQ(run.next().at, after);
}

// The search stops at a type byte of 255 and leaves it for the loop, with the record length 0.
TEST(GroupedPoints, TypeByte255EndsTheSearchBeforeIt) {
  WpgBuilder b;
  b.record(47, wpgtest::groupedPointsBody(group(1)));
  b.line(1, 2, 3, 4);
  const auto endAt = static_cast<int64_t>(b.size());
  b.raw({255, 10});
  b.record(49);
  CaseRunner run(b.bytes());
  run.run(wpg::groupedPoints);
  EXPECT_TRUE(run.rc.item);
  EXPECT_EQ(run.rc.consumed, 0u);
  EXPECT_EQ(run.recordLength, 0u);
  const CaseRunner::Next next = run.next();
  EXPECT_EQ(next.at, endAt);
  EXPECT_EQ(next.type, 255);
}

// Records that never include a group end: the search ends at the end of the data, the 255 read
// there left for the loop.
TEST(GroupedPoints, SearchWithoutGroupEndEndsAtTheEndOfTheData) {
  WpgBuilder b;
  b.record(47, wpgtest::groupedPointsBody(group(1)));
  for (int i = 0; i < 1000; ++i) b.record(static_cast<uint8_t>(i % 48), Body().fill(static_cast<std::size_t>(i % 7), 0));
  const auto dataEnd = static_cast<int64_t>(b.size());
  CaseRunner run(b.bytes());
  run.run(wpg::groupedPoints);
  EXPECT_TRUE(run.rc.item);
  EXPECT_EQ(run.recordLength, 0u);
  const CaseRunner::Next next = run.next();
  EXPECT_EQ(next.at, dataEnd);
  EXPECT_EQ(next.type, 255);
}

// A record whose length points far past the end of the data ends the search the same way.
TEST(GroupedPoints, SearchPastTheEndOfTheDataEnds) {
  WpgBuilder b;
  b.record(47, wpgtest::groupedPointsBody(group(1)));
  b.recordWithLength(5, 0x7FFFFFFF, Body());
  CaseRunner run(b.bytes());
  run.run(wpg::groupedPoints);
  EXPECT_EQ(run.recordLength, 0u);
  EXPECT_EQ(run.next().type, 255);
}

}  // namespace
