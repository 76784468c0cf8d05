// The vector read loop: record framing, breaks, the end of a drawing, point lists, and stopping,
// saving and resuming at any break.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

TEST(VectorReadLoop, DataThatEndsAtOnceSendsDrawModeAndBreakEnd) {
  // Only the prefix: the read loop starts at the end of the data.
  WpgBuilder b;
  b.prefix();
  Host h(b.bytes());
  ASSERT_EQ(h.open(), VW_OK);
  h.rec.defaultAnswer = 1;  // not looked at
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), endBreak()}));
}

TEST(VectorReadLoop, EndRecordAnsweredZeroReadsOnToTheEndOfTheData) {
  Host h(drawing().line(1, 2, 3, 4).end().bytes());
  openDrawing(h);
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), endBreak(), endBreak()}));
}

TEST(VectorReadLoop, EndRecordAnsweredStopReturnsAtTheNextRecord) {
  // An end record with a 4-byte body, then a line: the body is passed over before the read returns.
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4).record(16, Body().u32(0x05050505));
  const uint32_t next = static_cast<uint32_t>(b.size());
  b.line(5, 6, 7, 8);
  Host h(b.bytes());
  openDrawing(h);
  h.rec.breakAnswers = {0, 1};
  EXPECT_EQ(h.read(), VW_OK);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), endBreak()}));
  EXPECT_EQ(h.tell(), next);
  h.rec.clear();
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(5, 6, 7, 8), itemBreak(), endBreak()}));
}

TEST(VectorReadLoop, EveryCallOpensWithDrawModeOne) {
  Host h(drawing().fillAttributes(1, 0).line(1, 2, 3, 4).line(5, 6, 7, 8).bytes());
  openDrawing(h);
  h.rec.defaultAnswer = 1;
  EXPECT_EQ(h.read(), VW_OK);
  const std::vector<Call> first = h.rec.calls;
  h.rec.clear();
  EXPECT_EQ(h.read(), VW_OK);
  EXPECT_TRUE(sameCalls(first, {drawMode(1), expect::brush(0, 0, 0), drawMode(2), expect::line(1, 2, 3, 4),
                                itemBreak()}));
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(5, 6, 7, 8), itemBreak()}));
}

TEST(VectorReadLoop, AttributeRecordsAreNotFollowedByBreakItem) {
  Host h(drawing().line(1, 2, 3, 4).fillAttributes(1, 0).lineAttributes(1, 0, 2).bytes());
  openDrawing(h);
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), expect::brush(0, 0, 0),
                                      drawMode(2), expect::pen(0, 2, 0), drawMode(2), endBreak()}));
}

TEST(VectorReadLoop, TypesWithoutACaseArePassedOverWhole) {
  // Bodies that would read as records if the loop looked inside them.
  const Body lookalike = lineBody(9, 9, 9, 9);
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4)
      .record(0, Body().u8(5).u8(8).raw(lookalike.bytes()))
      .record(3)
      .record(10, lookalike)
      .record(48, lookalike, LengthForm::kWord)
      .record(200, lookalike, LengthForm::kLong)
      .record(49, lookalike)
      .line(5, 6, 7, 8);
  Host h(b.bytes());
  openDrawing(h);
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), expect::line(5, 6, 7, 8),
                                      itemBreak(), endBreak()}));
}

TEST(VectorReadLoop, RestOfALongerRecordIsSkippedInEveryLengthForm) {
  for (const LengthForm form : {LengthForm::kShort, LengthForm::kWord, LengthForm::kLong}) {
    WpgBuilder b = drawing();
    b.record(5, Body().raw(lineBody(1, 2, 3, 4).bytes()).raw(lineBody(9, 9, 9, 9).bytes()), form).line(5, 6, 7, 8);
    Host h(b.bytes());
    openDrawing(h);
    EXPECT_EQ(h.read(), VW_ERR_END);
    EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(),
                                        expect::line(5, 6, 7, 8), itemBreak(), endBreak()}))
        << "length form " << static_cast<int>(form);
  }
}

TEST(VectorReadLoop, ShortRecordIsReadPastItsEndAndNothingSkippedBack) {
  // A line of length 0 takes the next 8 bytes as its coordinates; the following line is read
  // where the case stopped.
  WpgBuilder b = drawing();
  b.recordWithLength(5, 0, Body()).raw(lineBody(1, 2, 3, 4).bytes()).line(5, 6, 7, 8);
  Host h(b.bytes());
  openDrawing(h);
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), expect::line(5, 6, 7, 8),
                                      itemBreak(), endBreak()}));
}

TEST(VectorReadLoop, RecordLongerThanTheDataEndsTheReadWhateverTheAnswer) {
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4).recordWithLength(200, 0x7FFFFFFF, Body().u32(0)).line(5, 6, 7, 8);
  Host h(b.bytes());
  openDrawing(h);
  h.rec.breakAnswers = {0};
  h.rec.defaultAnswer = 1;
  EXPECT_EQ(h.read(), VW_ERR_TRUNCATED);
  EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), endBreak()}));
}

// A record the end of the data cuts, in its header or its body, is not sent: the drawing ends
// before it, cut short. Data that ends where a record would begin ends it normally.
TEST(VectorReadLoop, RecordTheDataCutsIsNotSent) {
  const Bytes cutLine = {5, 0xFF, 8, 0, 1, 0, 2, 0, 3, 0, 4, 0};  // a line, its length as a word
  for (std::size_t keep = 0; keep < cutLine.size(); ++keep) {
    SCOPED_TRACE(keep);
    WpgBuilder b = drawing();
    b.line(1, 2, 3, 4).raw(Bytes(cutLine.begin(), cutLine.begin() + static_cast<std::ptrdiff_t>(keep)));
    Host h(b.bytes());
    openDrawing(h);
    EXPECT_EQ(h.read(), keep == 0 ? VW_ERR_END : VW_ERR_TRUNCATED);
    EXPECT_TRUE(sameCalls(h.rec.calls, {drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), endBreak()}));
  }
}

// ---- Point lists ----------------------------------------------------------------------------------

struct PointListCase {
  const char* name;
  int count;           // the count word
  int pointsWritten;   // points in the body
  int padding;         // body bytes after the points
  std::vector<int> batches;  // points in each ItemPoints
};

class PointList : public ::testing::TestWithParam<PointListCase> {};

std::vector<WpgPoint> somePoints(int n) {
  std::vector<WpgPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back({i * 3 - 200, 7 - i});
  return pts;
}

TEST_P(PointList, BatchesOf128AndTheRestOfTheBodySkipped) {
  const PointListCase& c = GetParam();
  const std::vector<WpgPoint> pts = somePoints(c.pointsWritten);
  WpgBuilder b = drawing();
  b.record(6, Body().raw(pointListBody(c.count, pts).bytes()).fill(static_cast<std::size_t>(c.padding), 5))
      .line(5, 6, 7, 8);
  Host h(b.bytes());
  openDrawing(h);
  EXPECT_EQ(h.read(), VW_ERR_END);

  std::vector<Call> want{drawMode(1), expect::polyBegin(VW_POLY_POLYLINE, static_cast<int16_t>(c.count))};
  std::size_t first = 0;
  for (const int n : c.batches) {
    want.push_back(expect::points(std::vector<WpgPoint>(pts.begin() + static_cast<std::ptrdiff_t>(first),
                                                        pts.begin() + static_cast<std::ptrdiff_t>(first) + n)));
    first += static_cast<std::size_t>(n);
  }
  for (const Call& call : {expect::polyEnd(), itemBreak(), expect::line(5, 6, 7, 8), itemBreak(), endBreak()}) {
    want.push_back(call);
  }
  EXPECT_TRUE(sameCalls(h.rec.calls, want));
}

INSTANTIATE_TEST_SUITE_P(
    VectorReadLoop, PointList,
    ::testing::Values(PointListCase{"Count0", 0, 0, 0, {}}, PointListCase{"Count1", 1, 1, 0, {1}},
                      PointListCase{"Count127", 127, 127, 0, {127}}, PointListCase{"Count128", 128, 128, 0, {128}},
                      PointListCase{"Count129", 129, 129, 0, {128, 1}},
                      PointListCase{"Count256", 256, 256, 0, {128, 128}},
                      PointListCase{"Count300WithPadding", 300, 300, 6, {128, 128, 44}},
                      PointListCase{"CountFFFFSkipsTheBody", 0xFFFF, 3, 0, {}},
                      PointListCase{"CountMinus32768", -32768, 2, 1, {}}),
    CaseName());

// ---- Colour maps ----------------------------------------------------------------------------------

TEST(VectorReadLoop, ColourMapChangesThisStreamsPaletteOnly) {
  // No colour map before the first drawing record: colours go as RGB from the stream's palette.
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4).lineAttributes(1, 9, 1).colorMap(9, {0x123456}).lineAttributes(1, 9, 1);
  Host h(b.bytes());
  Host other(drawing().line(1, 2, 3, 4).lineAttributes(1, 9, 1).bytes());
  openDrawing(h);
  openDrawing(other);
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_EQ(other.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.only(VW_SO_DRAW_ATTR), {drawMode(1), expect::pen(0, 1, 0x00FF5555), drawMode(2),
                                                      expect::pen(0, 1, 0x00563412), drawMode(2)}));
  EXPECT_TRUE(sameCalls(other.rec.only(VW_SO_DRAW_ATTR), {drawMode(1), expect::pen(0, 1, 0x00FF5555), drawMode(2)}));
}

TEST(VectorReadLoop, ColourMapInPaletteModeLeavesIndexColours) {
  WpgBuilder b = drawing();
  b.colorMap(0, {0x010203}).line(1, 2, 3, 4).colorMap(9, {0x123456}).lineAttributes(1, 9, 1);
  Host h(b.bytes());
  openDrawing(h);
  EXPECT_EQ(h.read(), VW_ERR_END);
  EXPECT_TRUE(sameCalls(h.rec.only(VW_SO_DRAW_ATTR), {drawMode(1), expect::pen(0, 1, 0x01000009), drawMode(2)}));
}

// ---- Stop, save, read on, restore ---------------------------------------------------------------

// A drawing made from `seed`. The pen, brush and palette are not part of the saved data, so a
// restore does not bring back what they were: the drawings keep their calls from depending on
// records read ahead. No fill style 0 (it keeps the hatch of the last brush), and colour maps
// after the first drawing record only in palette mode, where colours do not look the palette up.
Bytes generatedDrawing(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto coordinate = [&pick] { return pick(-32768, 32767); };
  auto pointsOf = [&](int n) {
    std::vector<WpgPoint> pts;
    for (int i = 0; i < n; ++i) pts.push_back({coordinate(), coordinate()});
    return pts;
  };
  auto colours = [&](int n) {
    std::vector<uint32_t> c;
    for (int i = 0; i < n; ++i) c.push_back(static_cast<uint32_t>(pick(0, 0xFFFFFF)));
    return c;
  };

  const bool paletteMode = pick(0, 1) == 1;
  WpgBuilder b;
  b.prefix().start(static_cast<uint16_t>(pick(1, 32767)), static_cast<uint16_t>(pick(1, 32767)));
  if (paletteMode) b.colorMap(static_cast<uint16_t>(pick(0, 255)), colours(pick(1, 8)));
  b.line(coordinate(), coordinate(), coordinate(), coordinate());
  const int records = pick(4, 40);
  for (int i = 0; i < records; ++i) {
    switch (pick(0, 15)) {
      case 0: b.fillAttributes(static_cast<unsigned>(pick(1, 255)), static_cast<unsigned>(pick(0, 255))); break;
      case 1:
        b.lineAttributes(static_cast<unsigned>(pick(0, 255)), static_cast<unsigned>(pick(0, 255)),
                         static_cast<unsigned>(pick(0, 0xFFFF)));
        break;
      case 2: b.line(coordinate(), coordinate(), coordinate(), coordinate()); break;
      case 3: b.polyline(pointsOf(pick(0, 300))); break;
      case 4: b.polygon(pointsOf(pick(0, 140))); break;
      case 5: b.curvedPolyline(pointsOf(pick(0, 20))); break;
      case 6: b.rectangle(coordinate(), coordinate(), coordinate(), coordinate()); break;
      case 7: {
        const int rotation = pick(0, 2) == 0 ? 0 : pick(-720, 720);
        const bool whole = pick(0, 1) == 1;
        b.ellipse(coordinate(), coordinate(), pick(0, 5000), pick(0, 5000), rotation, whole ? 0 : pick(0, 360),
                  whole ? 360 : pick(0, 360), static_cast<unsigned>(pick(0, 3)));
        break;
      }
      case 8: b.record(15, Body().u16(0).u16(100).u16(100).fill(static_cast<std::size_t>(pick(0, 1) * 4), 5)); break;
      case 9: {
        const uint8_t type = pick(0, 1) == 0 ? 21 : 22;
        const int length = std::vector<int>{0, 4, 12, 20}[static_cast<std::size_t>(pick(0, 3))];
        b.record(type, Body().fill(static_cast<std::size_t>(length), 0));
        if (length > 0 && length < 12) b.raw(Bytes(static_cast<std::size_t>(12 - length), 0));
        break;
      }
      case 10: b.record(16, Body().fill(static_cast<std::size_t>(pick(0, 1) * 4), 5)); break;
      case 11: {
        const uint8_t types[] = {0, 3, 10, 48, 49, 200, 254};
        b.record(types[pick(0, 6)], Body().fill(static_cast<std::size_t>(pick(0, 20)), 5));
        break;
      }
      case 12:
        if (paletteMode) b.colorMap(static_cast<uint16_t>(pick(0, 260)), colours(pick(0, 10)));
        break;
      case 13:  // a record with more body than its case reads
        b.record(5, Body().raw(lineBody(coordinate(), coordinate(), coordinate(), coordinate()).bytes())
                        .fill(static_cast<std::size_t>(pick(1, 3000)), 5));
        break;
      case 14:  // a count that is negative, or larger than the points the body holds
        b.record(8, pointListBody(pick(-3, 0) == 0 ? 0xFFFF : pick(1, 3), pointsOf(2)));
        break;
      default: b.ellipse(coordinate(), coordinate(), 10, 10, 45, 0, 360, 0); break;
    }
  }
  if (pick(0, 1) == 1) b.end();
  return b.bytes();
}

struct ResumeCase {
  uint32_t seed;
  int k;  // stop at every k-th break
};

class Resume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(Resume, StopSaveReadOnRestoreGivesTheStraightReadsCalls) {
  const ResumeCase& c = GetParam();
  const Bytes file = generatedDrawing(c.seed);

  Host straight(file);
  openDrawing(straight);
  // Some drawings end in a record that runs past the data: every resumed read ends there too.
  const int16_t end = straight.read();
  ASSERT_TRUE(end == VW_ERR_END || end == VW_ERR_TRUNCATED) << end;
  const std::vector<Call>& want = straight.rec.calls;
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(want.front(), drawMode(1));

  Host h(file);
  openDrawing(h);
  std::mt19937 rng(c.seed * 31u + static_cast<uint32_t>(c.k));
  std::size_t cursor = 1;  // the next call of the straight read still to be seen
  int stops = 0;
  for (int calls = 0;; ++calls) {
    ASSERT_LT(calls, 100000) << "the read does not end";
    h.rec.clear();
    h.rec.breakAnswers.assign(static_cast<std::size_t>(c.k - 1), 0);
    h.rec.breakAnswers.push_back(1);
    const int16_t result = h.read();
    const std::vector<Call> have = h.rec.calls;
    ASSERT_FALSE(have.empty());
    ASSERT_EQ(have.front(), drawMode(1)) << "call " << calls;
    ASSERT_LE(cursor + have.size() - 1, want.size()) << "call " << calls << " after " << stops << " stops";
    const std::vector<Call> part(want.begin() + static_cast<std::ptrdiff_t>(cursor),
                                 want.begin() + static_cast<std::ptrdiff_t>(cursor + have.size() - 1));
    ASSERT_TRUE(sameCalls(std::vector<Call>(have.begin() + 1, have.end()), part))
        << "call " << calls << " after " << stops << " stops";
    cursor += have.size() - 1;
    if (result != VW_OK) {
      ASSERT_EQ(result, end);
      break;
    }
    ASSERT_EQ(have.back().id, VW_SO_BREAK);

    // Save, read on for a while (sometimes to the end), and come back.
    ++stops;
    const VwSaveData saved = h.save();
    h.rec.breakAnswers.assign(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 6)(rng)), 0);
    h.rec.breakAnswers.push_back(1);
    (void)h.read();
    h.restore(saved);
  }
  EXPECT_EQ(cursor, want.size()) << "the interrupted read ended early";
  // Every break but the last BreakEnd, whose answer is not looked at, counts towards a stop.
  const auto breaks = std::count_if(want.begin(), want.end(), [](const Call& call) { return call.id == VW_SO_BREAK; });
  EXPECT_EQ(stops, static_cast<int>((breaks - 1) / c.k)) << "have " << stops << " stops for " << breaks << " breaks";
  EXPECT_TRUE(h.rec.userWordsOk);
}

std::vector<ResumeCase> resumeCases() {
  std::vector<ResumeCase> cases;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    for (const int k : {1, 2, 3, 5}) cases.push_back({seed, k});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(VectorReadLoop, Resume, ::testing::ValuesIn(resumeCases()),
                         [](const ::testing::TestParamInfo<ResumeCase>& p) {
                           return "Seed" + std::to_string(p.param.seed) + "Every" + std::to_string(p.param.k);
                         });

}  // namespace
}  // namespace wpgtest
