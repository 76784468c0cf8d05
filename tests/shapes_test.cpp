// The attribute and shape records of a drawing: pens, brushes, lines, point lists, rectangles,
// ellipses and arcs, and the start, figure and chart records that draw nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/builder.h"
#include "support/cases.h"
#include "support/draw_calls.h"
#include "support/drawing.h"
#include "support/host.h"

namespace wpgtest {
namespace {

using expect::drawMode;
using expect::endBreak;
using expect::itemBreak;

constexpr uint32_t kWhite = 0x00FFFFFF;

// The calls of a drawing that holds one drawn record.
std::vector<Call> oneItem(std::vector<Call> item) {
  // Wraps the expected calls in what surrounds them: draw mode 1 opens the read, one item break
  // follows the record's calls, and the end break closes. The list is taken by value, so the
  // caller's copy is untouched. It fits a single drawn record only, since several would each need
  // their own item break.
  item.insert(item.begin(), drawMode(1));
  item.push_back(itemBreak());
  item.push_back(endBreak());
  return item;
}

// ---- Fill attributes ------------------------------------------------------------------------------

struct FillCase {
  // The fill style as stored in the record, and the brush style and hatch it should turn into.
  const char* name;
  unsigned fill;
  unsigned style;
  unsigned hatch;
};

class FillStyle : public ::testing::TestWithParam<FillCase> {};

// The hatch is state carried from one fill record to the next, so each style is tested as the
// second of two. A style that sets its own hatch must replace the 5, and style 0 must not.
TEST_P(FillStyle, BrushStyleAndHatchAfterAHatchedBrush) {
  const FillCase& c = GetParam();
  // Fill style 6 leaves hatch 5 behind, which fill style 0 keeps.
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4).fillAttributes(6, 1).fillAttributes(c.fill, 9);
  const std::vector<Call> brushes = [&] {
    std::vector<Call> out;
    for (const Call& call : readAll(b)) {
      // Draw-mode calls are attribute calls as well, so the first argument picks out the brushes.
      if (call.id == VW_SO_DRAW_ATTR && call.args[0] == VW_ATTR_BRUSH) out.push_back(call);
    }
    return out;
  }();
  ASSERT_EQ(brushes.size(), 2u);
  // Fill style 255 gives white whatever index the record holds; the other styles take the colour
  // of index 9.
  const Call want = expect::brush(c.style, c.fill == 255 ? kWhite : kEntry9, c.hatch);
  EXPECT_EQ(brushes[1], want) << "have " << brushes[1].str() << ", want " << want.str();
}

// The values sit mostly at the ends of runs that share a result, so a limit that is off by one
// shows up: 8 and 10 give hatch 1, 11 is solid again, 18 and 20 give hatch 0. Solid fills and
// hatch 0 both have a hatch of 0 and differ only in the brush style, 0 against 2.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FillStyle,
    ::testing::Values(FillCase{"Fill0KeepsHatch", 0, 1, 5}, FillCase{"Fill1", 1, 0, 0}, FillCase{"Fill2", 2, 2, 3},
                      FillCase{"Fill4", 4, 2, 3}, FillCase{"Fill5", 5, 2, 5}, FillCase{"Fill7", 7, 2, 5},
                      FillCase{"Fill8", 8, 2, 1}, FillCase{"Fill10", 10, 2, 1}, FillCase{"Fill11", 11, 0, 0},
                      FillCase{"Fill17", 17, 0, 0}, FillCase{"Fill18", 18, 2, 0}, FillCase{"Fill20", 20, 2, 0},
                      FillCase{"Fill21", 21, 2, 4}, FillCase{"Fill23", 23, 2, 4}, FillCase{"Fill24", 24, 2, 2},
                      FillCase{"Fill26", 26, 2, 2}, FillCase{"Fill27", 27, 0, 0}, FillCase{"Fill30", 30, 0, 0},
                      FillCase{"Fill31", 31, 2, 3}, FillCase{"Fill32", 32, 0, 0}, FillCase{"Fill33", 33, 2, 3},
                      FillCase{"Fill38", 38, 2, 3}, FillCase{"Fill39", 39, 2, 0}, FillCase{"Fill40", 40, 2, 0},
                      FillCase{"Fill41", 41, 2, 1}, FillCase{"Fill42", 42, 2, 1}, FillCase{"Fill43", 43, 0, 0},
                      FillCase{"Fill254", 254, 0, 0}, FillCase{"Fill255IsWhite", 255, 0, 0}),
    CaseName());

// ---- Line attributes ------------------------------------------------------------------------------

struct LineCase {
  // The case has no name of its own; the test name is made from the line style, so each style may
  // appear only once.
  unsigned line;
  unsigned pen;
};

class LineStyle : public ::testing::TestWithParam<LineCase> {};

// An attribute record draws nothing, so no item break follows it. It sends the pen and then draw
// mode 2, in contrast to the 1 that opens the read.
TEST_P(LineStyle, PenStyleWithTheWidthTwice) {
  const LineCase& c = GetParam();
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4).lineAttributes(c.line, 9, 3);
  const std::vector<Call> want{drawMode(1), expect::line(1, 2, 3, 4), itemBreak(),
                               expect::pen(c.pen, 3, kEntry9), drawMode(2), endBreak()};
  EXPECT_TRUE(sameCalls(readAll(b), want)) << "line style " << c.line;
}

// Styles 0 to 15 are listed one by one because their pens follow no simple rule. From 16 on the
// pen is 0, checked at 16, 200 and 255.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LineStyle,
    ::testing::Values(LineCase{0, 5}, LineCase{1, 0}, LineCase{2, 1}, LineCase{3, 2}, LineCase{4, 3}, LineCase{5, 1},
                      LineCase{6, 4}, LineCase{7, 1}, LineCase{8, 3}, LineCase{9, 1}, LineCase{10, 2}, LineCase{11, 2},
                      LineCase{12, 1}, LineCase{13, 1}, LineCase{14, 1}, LineCase{15, 3}, LineCase{16, 0},
                      LineCase{200, 0}, LineCase{255, 0}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return "Line" + std::to_string(p.param.line); });

// ---- Colours of pens and brushes ------------------------------------------------------------------

struct ColourCase {
  // Each case gives the drawing's palette mode, the record and the colour word expected for its
  // index.
  const char* name;
  bool paletteMode;
  bool fill;  // a fill-attribute record, else a line-attribute record
  // A fill style or a line style, depending on the flag above.
  unsigned style;
  unsigned index;
  uint32_t color;
};

class AttributeColour : public ::testing::TestWithParam<ColourCase> {};

// The same index gives a resolved colour in a drawing without a palette and an index word in one
// with a palette. White from fill style 255 is the exception: it is the same direct colour in both
// modes.
TEST_P(AttributeColour, IndexColourByPaletteMode) {
  const ColourCase& c = GetParam();
  WpgBuilder b = drawing(c.paletteMode);
  b.line(1, 2, 3, 4);
  if (c.fill) {
    b.fillAttributes(c.style, c.index);
  } else {
    b.lineAttributes(c.style, c.index, 1);
  }
  const Call want = c.fill ? expect::brush(0, c.color, 0) : expect::pen(0, 1, c.color);
  const std::vector<Call> calls = readAll(b);
  // Draw mode, line and item break come first, so the attribute is the fourth call; the size is
  // asserted before it is indexed.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[3], want) << "have " << calls[3].str() << ", want " << want.str();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AttributeColour,
    ::testing::Values(ColourCase{"FillRgb", false, true, 1, 9, kEntry9}, ColourCase{"FillIndex", true, true, 1, 9, kIndex9},
                      ColourCase{"Fill255WhiteRgb", false, true, 255, 7, kWhite},
                      ColourCase{"Fill255WhiteIndex", true, true, 255, 7, kWhite},
                      ColourCase{"PenRgb", false, false, 1, 9, kEntry9}, ColourCase{"PenIndex", true, false, 1, 9, kIndex9},
                      ColourCase{"PenIndex255", true, false, 1, 255, 0x010000FF}),
    CaseName());

TEST(Shapes, AttributeRecordsSendTheWholeRecordAgain) {
  // Each record sends the whole pen or brush, fields it did not set included, with draw mode 2
  // after it.
  WpgBuilder b = drawing();
  // The last record shows what is carried over: fill style 0 takes the new colour of index 4, but
  // hatch 2 is still the one set by fill style 24. The width 0xFFFF passes through as an unsigned
  // value.
  b.line(1, 2, 3, 4).lineAttributes(3, 9, 7).fillAttributes(24, 2).lineAttributes(6, 1, 0xFFFF).fillAttributes(0, 4);
  EXPECT_TRUE(sameCalls(readAll(b), {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), expect::pen(2, 7, kEntry9),
                                     drawMode(2), expect::brush(2, 0x0000AA00, 2), drawMode(2),
                                     expect::pen(4, 0xFFFF, 0x00AA0000), drawMode(2),
                                     expect::brush(1, 0x000000AA, 2), drawMode(2), endBreak()}));
}

// ---- Rectangles -----------------------------------------------------------------------------------

struct RectangleCase {
  // Corner and size as stored, then the opposite corner expected.
  const char* name;
  int x, y, width, height;
  int x2, y2;
};

class Rectangle : public ::testing::TestWithParam<RectangleCase> {};

// The second corner is corner plus size, kept to 16 signed bits: 32767 + 1 becomes -32768, and
// -32768 - 1 becomes 32767. The corners are sent as computed and not sorted, so the second one may
// be the smaller.
TEST_P(Rectangle, BoxFromCornerAndSizeWithSixteenBitSums) {
  const RectangleCase& c = GetParam();
  WpgBuilder b = drawing();
  b.rectangle(c.x, c.y, c.width, c.height);
  EXPECT_TRUE(sameCalls(readAll(b), oneItem({expect::box(VW_ITEM_RECTANGLE, c.x, c.y, c.x2, c.y2)})));
}

INSTANTIATE_TEST_SUITE_P(Shapes, Rectangle,
                         ::testing::Values(RectangleCase{"Plain", 10, 20, 30, 40, 40, 60},
                                           RectangleCase{"XWrapsAt32767", 32767, 0, 1, 0, -32768, 0},
                                           RectangleCase{"YWrapsAt32767", 5, 32767, 0, 1, 5, -32768},
                                           RectangleCase{"NegativeSizes", -32768, -5, -1, -10, 32767, -15}),
                         CaseName());

// ---- Ellipses and arcs ----------------------------------------------------------------------------

struct EllipseCase {
  // Angles are in whole degrees as stored in the record; the expected calls carry them in tenths.
  const char* name;
  int cx, cy, rx, ry, rotation, start, end;
  unsigned flags;
  std::vector<Call> calls;  // between the draw mode and BreakItem
};

class Ellipse : public ::testing::TestWithParam<EllipseCase> {};

// The box is the centre plus and minus the radii, so centre 100, 200 with radii 10, 20 gives 90,
// 180, 110, 220. Only the angles 0 and 360 together make a whole ellipse; other pairs, even 0 to
// 720, make an arc.
TEST_P(Ellipse, ItemChosenByAnglesAndFlags) {
  const EllipseCase& c = GetParam();
  WpgBuilder b = drawing();
  b.ellipse(c.cx, c.cy, c.rx, c.ry, c.rotation, c.start, c.end, c.flags);
  EXPECT_TRUE(sameCalls(readAll(b), oneItem(c.calls)));
}

using expect::arc;
using expect::box;
using expect::transform;

// For an arc, flag bit 1 goes before bit 2, so flags 3 give the same item as flags 1, and bit 4
// alone changes nothing. Box corners wrap at 16 bits, as for rectangles. A rotation encloses the
// item in a begin and an end with equal arguments, while the box itself stays unrotated. Tenths
// wrap too: 6554 * 10 = 65540 leaves 4, and -32768 * 10 leaves 0, which sends no rotation at all.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Ellipse,
    ::testing::Values(
        EllipseCase{"WholeWhateverTheFlags", 100, 200, 10, 20, 0, 0, 360, 3, {box(VW_ITEM_ELLIPSE, 90, 180, 110, 220)}},
        EllipseCase{"End720IsAnArc", 0, 0, 10, 10, 0, 0, 720, 0, {arc(VW_ITEM_ARC, -10, -10, 10, 10, 0, 7200)}},
        EllipseCase{"NoAngleIsAnArc", 0, 0, 10, 10, 0, 0, 0, 0, {arc(VW_ITEM_ARC, -10, -10, 10, 10, 0, 0)}},
        EllipseCase{"Flags0", 0, 0, 10, 10, 0, 90, 180, 0, {arc(VW_ITEM_ARC, -10, -10, 10, 10, 900, 1800)}},
        EllipseCase{"Flags1", 0, 0, 10, 10, 0, 90, 180, 1, {arc(VW_ITEM_ARC_FLAG1, -10, -10, 10, 10, 900, 1800)}},
        EllipseCase{"Flags2", 0, 0, 10, 10, 0, 90, 180, 2, {arc(VW_ITEM_ARC_FLAG2, -10, -10, 10, 10, 900, 1800)}},
        EllipseCase{"Flags3", 0, 0, 10, 10, 0, 90, 180, 3, {arc(VW_ITEM_ARC_FLAG1, -10, -10, 10, 10, 900, 1800)}},
        EllipseCase{"Flags4", 0, 0, 10, 10, 0, 90, 180, 4, {arc(VW_ITEM_ARC, -10, -10, 10, 10, 900, 1800)}},
        EllipseCase{"NegativeAngles", 0, 0, 10, 10, 0, -90, -1, 0, {arc(VW_ITEM_ARC, -10, -10, 10, 10, -900, -10)}},
        EllipseCase{"BoxWraps", 32767, -32768, 1, 1, 0, 0, 360, 0, {box(VW_ITEM_ELLIPSE, 32766, 32767, -32768, -32767)}},
        EllipseCase{"Rotated45",
                    50, 60, 10, 20, 45, 0, 360, 0,
                    {transform(VW_TRANSFORM_ROTATE, 50, 60, 450), box(VW_ITEM_ELLIPSE, 40, 40, 60, 80),
                     transform(VW_TRANSFORM_END, 50, 60, 450)}},
        EllipseCase{"RotatedArc",
                    -5, 5, 1, 2, -30, 10, 20, 2,
                    {transform(VW_TRANSFORM_ROTATE, -5, 5, -300), arc(VW_ITEM_ARC_FLAG2, -6, 3, -4, 7, 100, 200),
                     transform(VW_TRANSFORM_END, -5, 5, -300)}},
        EllipseCase{"RotationTenthsWrapTo4",
                    0, 0, 1, 1, 6554, 0, 360, 0,
                    {transform(VW_TRANSFORM_ROTATE, 0, 0, 4), box(VW_ITEM_ELLIPSE, -1, -1, 1, 1),
                     transform(VW_TRANSFORM_END, 0, 0, 4)}},
        EllipseCase{"RotationTenthsWrapToNone", 0, 0, 1, 1, -32768, 0, 360, 0, {box(VW_ITEM_ELLIPSE, -1, -1, 1, 1)}}),
    CaseName());

// The rotation must be closed before the item break, because the host may stop there. Otherwise a
// stopped read would leave the host with a rotation still in force.
TEST(Shapes, RotatedEllipseStoppedAtItsBreakHasEndedItsRotation) {
  WpgBuilder b = drawing();
  b.ellipse(50, 60, 10, 20, 45, 90, 180, 1);
  // The size before the second ellipse is added is that ellipse's offset in the file.
  const uint32_t next = static_cast<uint32_t>(b.size());
  b.ellipse(1, 1, 1, 1);
  Host h(b.bytes());
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.rec.clear();
  // A non-zero answer to the first break stops the read, which then returns VW_OK; a read that
  // runs to the end returns VW_ERR_END.
  h.rec.breakAnswers = {1};
  EXPECT_EQ(h.read(), VW_OK);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), transform(VW_TRANSFORM_ROTATE, 50, 60, 450),
                                      arc(VW_ITEM_ARC_FLAG1, 40, 40, 60, 80, 900, 1800),
                                      transform(VW_TRANSFORM_END, 50, 60, 450), itemBreak()}));
  // The stop leaves the reader at the next record, so nothing is repeated or lost.
  EXPECT_EQ(h.tell(), next);
  h.rec.clear();
  EXPECT_EQ(h.read(), VW_ERR_END);
  // The second read opens with its own draw mode and sends no leftover rotation end.
  EXPECT_TRUE(sameCalls(h.rec.calls, oneItem({box(VW_ITEM_ELLIPSE, 0, 0, 2, 2)})));
}

// ---- Point-list records ---------------------------------------------------------------------------

TEST(Shapes, PolygonAndCurvedPolylineKinds) {
  // The curved polyline's four leading bytes would read as a count of 5 if they were not skipped.
  const std::vector<WpgPoint> pts{{1, 2}, {-3, 4}};
  // Points arrive between a begin call, which has the kind and the number of points, and an end
  // call, with one item break per record. The curved and the plain polyline get the same points,
  // so only the kind tells them apart. A polygon of one point is sent like any other.
  WpgBuilder b = drawing();
  b.polygon({{7, 8}}).record(19, Body().u16(5).u16(5).raw(pointListBody(2, pts).bytes())).polyline(pts);
  EXPECT_TRUE(sameCalls(readAll(b), {drawMode(1), expect::polyBegin(VW_POLY_POLYGON, 1), expect::points({{7, 8}}),
                                     expect::polyEnd(), itemBreak(), expect::polyBegin(VW_POLY_CURVED, 2),
                                     expect::points(pts), expect::polyEnd(), itemBreak(),
                                     expect::polyBegin(VW_POLY_POLYLINE, 2), expect::points(pts), expect::polyEnd(),
                                     itemBreak(), endBreak()}));
}

// ---- Records that draw nothing --------------------------------------------------------------------

TEST(Shapes, StartRecordSendsNothingAndItsLongerBodyIsSkipped) {
  // A start record of length 10 whose last 4 bytes would read as a line header.
  WpgBuilder b = drawing();
  b.record(15, Body().u16(0).u16(100).u16(100).raw({5, 2, 1, 0})).line(1, 2, 3, 4);
  EXPECT_TRUE(sameCalls(readAll(b), oneItem({expect::line(1, 2, 3, 4)})));
}

struct FigureCase {
  const char* name;
  uint8_t type;
  // The length written in the record header, which may be less than the bytes that follow it.
  uint32_t length;
};

class Figure : public ::testing::TestWithParam<FigureCase> {};

// A body length of 0 moves the reader by nothing, 1 to 11 by twelve bytes, and 12 or more by the
// length itself. So a record that says 4 is followed by twelve bytes here, and one that says 20 by
// twenty. In each case the line after it must be the only item drawn.
TEST_P(Figure, MovesTwelveBytesOrTheWholeBody) {
  const FigureCase& c = GetParam();
  // Bytes of 5 read as line records wherever the reader would stop too early.
  const uint32_t moved = c.length == 0 ? 0 : c.length < 12 ? 12 : c.length;
  WpgBuilder b = drawing();
  // The length is passed apart from the body because the two disagree when it is 4.
  b.recordWithLength(c.type, c.length, Body().fill(moved, 5)).line(1, 2, 3, 4);
  EXPECT_TRUE(sameCalls(readAll(b), oneItem({expect::line(1, 2, 3, 4)})));
}

// Types 21 and 22 follow the same rule, tried at 0, below twelve and above it.
INSTANTIATE_TEST_SUITE_P(Shapes, Figure,
                         ::testing::Values(FigureCase{"FigureLength0", 21, 0}, FigureCase{"FigureLength4", 21, 4},
                                           FigureCase{"FigureLength12", 21, 12}, FigureCase{"FigureLength20", 21, 20},
                                           FigureCase{"ChartLength0", 22, 0}, FigureCase{"ChartLength4", 22, 4},
                                           FigureCase{"ChartLength20", 22, 20}),
                         CaseName());

}  // namespace
}  // namespace wpgtest
