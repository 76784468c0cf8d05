// Extended attributes (explicit RGB pen and brush colours) and grouped point lists, whose group is
// passed over up to and including the group end record.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/builder.h"
#include "support/cases.h"
#include "support/draw_calls.h"
#include "support/drawing.h"
#include "support/host.h"
#include "support/resume.h"

namespace wpgtest {
namespace {

using expect::drawMode;
using expect::endBreak;
using expect::itemBreak;

// ---- Extended attributes ---------------------------------------------------------------------

// Before the record a line-attribute record sets pen style 3, width 7 and colour index 5, and a
// fill-attribute record brush style 2, hatch 4 and colour index 6: the extended attributes change
// the colours only.
constexpr uint32_t kEntry5 = 0x00AA00AA;
constexpr uint32_t kEntry6 = 0x000055AA;

Call pen(uint32_t color) { return expect::pen(3, 7, color); }
Call brush(uint32_t color) { return expect::brush(2, color, 4); }

struct ExtendedCase {
  const char* name;
  uint16_t flags;
  bool paletteMode;
  std::vector<Call> want;
};
void PrintTo(const ExtendedCase& c, std::ostream* os) { *os << c.name; }

class ExtendedAttributes : public ::testing::TestWithParam<ExtendedCase> {};

// The record is 3 bytes longer than its fields; the line after it is drawn only when the reader
// stands at its header, so the bytes the fields took are counted right.
TEST_P(ExtendedAttributes, TakesThePenAndBrushColoursFromTheirFields) {
  const ExtendedCase& c = GetParam();
  WpgBuilder b = drawing(c.paletteMode);
  b.lineAttributes(4, 5, 7).fillAttributes(21, 6);
  b.record(36, Body(extendedAttributesBody(c.flags, 0x123456, 0xABCDEF)).fill(3, 5));
  b.line(1, 2, 3, 4);
  const uint32_t pen5 = c.paletteMode ? 0x01000005 : kEntry5;
  const uint32_t brush6 = c.paletteMode ? 0x01000006 : kEntry6;
  const std::vector<Call> want = std::vector<Call>{drawMode(1), pen(pen5), drawMode(2), brush(brush6), drawMode(2)} +
                                 c.want + std::vector<Call>{expect::line(1, 2, 3, 4), itemBreak(), endBreak()};
  EXPECT_TRUE(sameCalls(readAll(b), want));
}

INSTANTIATE_TEST_SUITE_P(
    Extended, ExtendedAttributes,
    ::testing::Values(ExtendedCase{"Pen", 0x0800, false, {pen(0x00563412)}},
                      ExtendedCase{"PenPaletteMode", 0x0800, true, {pen(0x02563412)}},
                      ExtendedCase{"Brush", 0x0008, false, {brush(0x00EFCDAB)}},
                      ExtendedCase{"BrushPaletteMode", 0x0008, true, {brush(0x02EFCDAB)}},
                      ExtendedCase{"PenThenBrush", 0x0808, false, {pen(0x00563412), brush(0x00EFCDAB)}},
                      ExtendedCase{"FieldBeforeThePen", 0x8800, false, {pen(0x00563412)}},
                      ExtendedCase{"FieldBeforeTheBrush", 0x1008, false, {brush(0x00EFCDAB)}},
                      // Every field at its place, 38 bytes in all.
                      ExtendedCase{"AllFields", 0xFFFF, false, {pen(0x00563412), brush(0x00EFCDAB)}},
                      ExtendedCase{"AllButPenAndBrush", 0xF7F7, false, {}},
                      ExtendedCase{"BitsNotLookedAt", 0x0307, false, {}},
                      ExtendedCase{"NoFlags", 0, false, {}}),
    CaseName());

// ---- Grouped point lists ---------------------------------------------------------------------

Call polyBegin(int count) { return expect::polyBegin(VW_POLY_GROUPED, count); }

// Points (i, -i) for i from `from` on.
std::vector<WpgPoint> pointsFrom(int from, int n) {
  std::vector<WpgPoint> p;
  for (int i = from; i < from + n; ++i) p.push_back({i, -i});
  return p;
}

GroupedPoints group(int n) {
  GroupedPoints g;
  g.points = pointsFrom(1, n);
  return g;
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

const std::vector<Call> kTwoPoints = {polyBegin(2), expect::points(pointsFrom(1, 2)), expect::polyEnd(), itemBreak()};

struct GroupCase {
  const char* name;
  GroupedPoints record;
  uint32_t extraLength;  // body bytes after what the record's fields take
  std::vector<Call> want;
};
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class GroupedPointList : public ::testing::TestWithParam<GroupCase> {};

// The record, a line and a polygon inside the group, the group end record with a 3-byte body, and
// a line after the group: only the points and the last line are drawn.
TEST_P(GroupedPointList, DrawsThePointsAndPassesOverTheGroup) {
  const GroupCase& c = GetParam();
  const Body body = groupedPointsBody(c.record);
  WpgBuilder b = drawing();
  // Group end types in the extra bytes: they end the group too soon unless passed over.
  b.recordWithLength(47, static_cast<uint32_t>(body.size()) + c.extraLength, Body(body).fill(c.extraLength, 49));
  b.line(1, 2, 3, 4);
  b.polygon({{5, 6}});
  b.record(49, Body().raw({0xAA, 0xBB, 0xCC}));
  b.line(9, 9, 9, 9);
  const std::vector<Call> want =
      std::vector<Call>{drawMode(1)} + c.want + std::vector<Call>{expect::line(9, 9, 9, 9), itemBreak(), endBreak()};
  EXPECT_TRUE(sameCalls(readAll(b), want));
}

INSTANTIATE_TEST_SUITE_P(
    Extended, GroupedPointList,
    ::testing::Values(
        GroupCase{"TwoPoints", group(2), 0, kTwoPoints},
        // Inner length 14: four bytes after the points.
        GroupCase{"InnerBlockLongerThanThePoints", withInner(group(2), 4), 0, kTwoPoints},
        GroupCase{"RecordLongerThanTheInnerBlock", group(2), 7, kTwoPoints},
        GroupCase{"InnerLengthWord", withInner(group(2), 300), 5, kTwoPoints},
        // 255, 0x8001, 2: inner length 65538, and 6 bytes before the inner block.
        GroupCase{"InnerLength65538", withInner(group(2), 65528, LengthForm::kLong), 5, kTwoPoints},
        GroupCase{"Count300", group(300), 0,
                  {polyBegin(300), expect::points(pointsFrom(1, 128)), expect::points(pointsFrom(129, 128)),
                   expect::points(pointsFrom(257, 44)), expect::polyEnd(), itemBreak()}},
        GroupCase{"Count0", withCount(group(0), 0), 0, {polyBegin(0), expect::polyEnd(), itemBreak()}},
        GroupCase{"CountNegative", withCount(group(0), -1), 0, {polyBegin(-1), expect::polyEnd(), itemBreak()}}),
    CaseName());

// A point list longer than its inner length is read to its end, and the rest of the record is
// measured from the inner length: here 13 bytes on from the end of the points.
TEST(GroupedPoints, PointsPastTheInnerLengthAreReadAndTheRestMeasuredFromIt) {
  GroupedPoints g = group(2);
  g.innerLength = 2;
  g.tail = Bytes(5, 0xEE);
  WpgBuilder b = drawing();
  b.line(0, 0, 0, 0);                  // ends the section scan before the record
  b.record(47, groupedPointsBody(g));  // 12 bytes to the points' end, 17 in all
  b.raw(Bytes(8, 0xEE));
  b.record(49);
  b.line(9, 9, 9, 9);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1), expect::line(0, 0, 0, 0), itemBreak()} + kTwoPoints +
                                        std::vector<Call>{expect::line(9, 9, 9, 9), itemBreak(), endBreak()}));
}

TEST(GroupedPoints, OtherSubTypeSendsNothingAndPassesOverNoRecordAfterIt) {
  GroupedPoints g = group(2);
  g.subType = 30;
  WpgBuilder b = drawing();
  b.record(47, groupedPointsBody(g));
  b.line(1, 2, 3, 4).record(49).line(5, 6, 7, 8);
  EXPECT_TRUE(sameCalls(readAll(b), {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), expect::line(5, 6, 7, 8),
                                     itemBreak(), endBreak()}));
}

// Colour maps, end records, text attributes and records of any type and length form inside the
// group are passed over whole: nothing of them is sent or applied.
TEST(GroupedPoints, EveryRecordOfTheGroupIsPassedOverByItsLength) {
  WpgBuilder b = drawing();
  b.line(0, 0, 0, 0);  // ends the section scan before the group
  b.record(47, groupedPointsBody(group(2)));
  b.colorMap(9, {0x123456});
  b.end();
  b.record(13, textAttributesBody({}), LengthForm::kWord);
  b.record(0, Body().fill(300, 49));
  b.record(200, Body().fill(10, 255), LengthForm::kLong);
  b.record(49);
  b.fillAttributes(1, 9);
  b.line(9, 9, 9, 9);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1), expect::line(0, 0, 0, 0), itemBreak()} +
                                        kTwoPoints +
                                        std::vector<Call>{expect::brush(0, 0x00FF5555, 0), drawMode(2),
                                                          expect::line(9, 9, 9, 9), itemBreak(), endBreak()}));
}

// A break after the point list: the saved record length is the group end record's, and reading
// resumes at the record after it. With the group end record right after the record, only its
// body is passed over.
TEST(GroupedPoints, BreakAfterThePointsStandsAfterTheGroupEnd) {
  WpgBuilder b = drawing();
  b.record(47, groupedPointsBody(group(2)));
  b.record(49, Body().raw({1, 2, 3, 4, 5}));
  const auto after = static_cast<uint32_t>(b.size());
  b.line(9, 9, 9, 9);
  Host h(b.bytes());
  openDrawing(h);
  h.rec.breakAnswers = {1};
  EXPECT_EQ(h.read(), VW_OK);
  EXPECT_TRUE(sameCalls(h.rec.calls, std::vector<Call>{drawMode(1)} + kTwoPoints));
  const VwSaveData saved = h.save();
  EXPECT_EQ(saved.recordLength, 5u);
  EXPECT_EQ(saved.savedPosition, after) << "have " << saved.savedPosition << ", want " << after;
  h.rec.clear();
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(9, 9, 9, 9), itemBreak(), endBreak()}));
}

// ---- Grouped point lists: the search for the group end ends ----------------------------------

// A type byte of 255 inside the group ends the search before it, with the record length 0: the
// point list's BreakItem, then the end of the records.
TEST(GroupedPoints, TypeByte255EndsTheSearchAndTheRead) {
  WpgBuilder b = drawing();
  b.line(0, 0, 0, 0);
  b.record(47, groupedPointsBody(group(2)));
  b.line(1, 2, 3, 4);
  const auto endAt = static_cast<uint32_t>(b.size());
  b.raw({255, 10});
  b.record(49).line(9, 9, 9, 9);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1), expect::line(0, 0, 0, 0), itemBreak()} +
                                        kTwoPoints + std::vector<Call>{endBreak()}));

  Host h(b.bytes());
  openDrawing(h);
  h.rec.breakAnswers = {0, 1};
  EXPECT_EQ(h.read(), VW_OK);
  const VwSaveData saved = h.save();
  EXPECT_EQ(saved.recordLength, 0u);
  EXPECT_EQ(saved.savedPosition, endAt) << "have " << saved.savedPosition << ", want " << endAt;
}

// Records without a group end up to the end of the data: the search ends there, and the read
// ends with BreakEnd after the point list's BreakItem.
TEST(GroupedPoints, SearchWithoutGroupEndEndsAtTheEndOfTheData) {
  WpgBuilder b = drawing();
  b.line(0, 0, 0, 0);
  b.record(47, groupedPointsBody(group(2)));
  for (int i = 0; i < 1000; ++i) b.record(static_cast<uint8_t>(i % 48), Body().fill(static_cast<std::size_t>(i % 7), 0));
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1), expect::line(0, 0, 0, 0), itemBreak()} +
                                        kTwoPoints + std::vector<Call>{endBreak()}));
}

// A record in the group whose length reaches far past the end of the data ends the search too,
// and the drawing, cut short.
TEST(GroupedPoints, SearchPastTheEndOfTheDataEnds) {
  WpgBuilder b = drawing();
  b.line(0, 0, 0, 0);
  b.record(47, groupedPointsBody(group(2)));
  b.recordWithLength(5, 0x7FFFFFFF, Body());
  b.record(49);
  EXPECT_TRUE(sameCalls(readAll(b, VW_ERR_TRUNCATED), std::vector<Call>{drawMode(1), expect::line(0, 0, 0, 0), itemBreak()} +
                                        kTwoPoints + std::vector<Call>{endBreak()}));
}

// ---- Stop, save, read on, restore ---------------------------------------------------------------

// Extended attributes and grouped point lists between lines, stopped at every break. Only the
// extended attributes change the pen and brush, and only their colours, which each record sends
// as it sets them.
TEST(ExtendedRecords, ResumeAtEveryBreakGivesTheStraightReadsCalls) {
  WpgBuilder b = drawing();
  b.line(0, 0, 0, 0);
  b.record(36, extendedAttributesBody(0x0808, 0x010203, 0x040506));
  b.record(47, groupedPointsBody(group(130)));
  b.line(1, 1, 1, 1).record(49, Body().fill(4, 0));
  b.record(36, extendedAttributesBody(0x0800, 0x0A0B0C));
  b.record(47, groupedPointsBody(withInner(group(3), 10)));
  b.record(49);
  GroupedPoints other = group(1);
  other.subType = 7;
  b.record(47, groupedPointsBody(other));
  b.line(2, 2, 2, 2);
  b.record(47, groupedPointsBody(withCount(group(0), -5)));
  b.record(16).record(49);
  b.line(3, 3, 3, 3);
  EXPECT_TRUE(resumesAtEveryBreak(b.bytes()));
}

}  // namespace
}  // namespace wpgtest
