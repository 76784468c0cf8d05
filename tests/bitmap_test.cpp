// The bitmap scan-line decoder through VwStreamRead: codes and rows, 2-bit widening, repeated rows,
// the end of the data, and stopping, saving, restoring and rebuilding.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "support/builder.h"
#include "support/cases.h"
#include "support/host.h"

namespace wpgtest {
namespace {

Call row(Bytes bytes) { return {VW_SO_SCAN_LINE, {}, std::move(bytes)}; }
Call rowOf(std::size_t n, uint8_t v) { return row(Bytes(n, v)); }
Call scanBreak() { return breakCall(VW_BREAK_SCAN_LINE); }
Call endBreak() { return breakCall(VW_BREAK_END); }

// A WPG file holding one type-11 bitmap record with `data`, then an end record unless told not to.
Bytes picture(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data, bool endRecord = true) {
  WpgBuilder b;
  b.prefix().bitmap(width, height, depth, data);
  if (endRecord) b.end();
  return b.bytes();
}

// A host with `file` open and its section scanned, the scan's calls forgotten.
std::unique_ptr<Host> opened(const Bytes& file, uint16_t fileId = VW_FILE_ID_WPG) {
  auto h = std::make_unique<Host>(file);
  EXPECT_EQ(h->open(fileId), VW_OK);
  EXPECT_EQ(h->section(), VW_OK);
  h->rec.clear();
  return h;
}

void answer(Recorder& rec, std::initializer_list<int32_t> answers) { rec.breakAnswers.assign(answers); }

std::string diff(const std::vector<Call>& have, const std::vector<Call>& want) {
  return "have\n" + str(have) + "want\n" + str(want);
}

// ---- Straight reads -------------------------------------------------------------------------

struct DecodeCase {
  const char* name;
  uint16_t width;
  uint16_t height;
  uint16_t depth;
  Bytes data;
  bool endRecord;
  std::vector<Call> want;  // the calls of VwStreamRead with every break answered 0
  int16_t result = 0;      // what it returns
};

const std::vector<DecodeCase> kDecodeCases = {
    // A run, a literal and a repeat code make three rows from 9 bytes.
    {"EightBitFourByThree", 4, 3, 8, {0x84, 0x11, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01}, true,
     {rowOf(4, 0x11), scanBreak(), row({1, 2, 3, 4}), scanBreak(), row({1, 2, 3, 4}), endBreak()}},
    // 0x80 m is m bytes of 0xFF.
    {"OneBitRunOfFF", 16, 1, 1, {0x80, 0x02}, true, {row({0xFF, 0xFF}), endBreak()}},
    // 2-bit pixels widen to 4-bit ones, two output bytes per source byte.
    {"TwoBitRun", 8, 1, 2, {0x82, 0x1B}, true, {row({0x01, 0x23, 0x01, 0x23}), endBreak()}},
    {"TwoBitRunOfFF", 8, 1, 2, {0x80, 0x02}, true, {rowOf(4, 0x33), endBreak()}},
    {"TwoBitLiteral", 8, 1, 2, {0x02, 0xFF, 0x00}, true, {row({0x33, 0x33, 0x00, 0x00}), endBreak()}},
    // A 2-bit row of odd length is complete after a code overruns it by one output byte.
    {"TwoBitOddRowOverruns", 6, 2, 2, {0x82, 0x1B, 0x81, 0xFF, 0x01, 0x00}, true,
     {row({0x01, 0x23, 0x01}), scanBreak(), row({0x33, 0x33, 0x00}), endBreak()}},
    {"FourBitLiteral", 3, 1, 4, {0x02, 0x12, 0x30}, true, {row({0x12, 0x30}), endBreak()}},
    {"TwentyFourBitRows", 2, 2, 24, {0x06, 1, 2, 3, 4, 5, 6, 0x86, 0x07}, true,
     {row({1, 2, 3, 4, 5, 6}), scanBreak(), rowOf(6, 0x07), endBreak()}},
    // The byte CC past the row's end is not carried into the next row.
    {"LiteralOverrunsRow", 2, 2, 8, {0x03, 0xAA, 0xBB, 0xCC, 0x01, 0xEE, 0x01, 0xFF}, true,
     {row({0xAA, 0xBB}), scanBreak(), row({0xEE, 0xFF}), endBreak()}},
    // A repeat code drops the half-built row AA BB; the row is built afresh from the next code.
    {"RepeatCodeDropsHalfBuiltRow", 4, 2, 8, {0x84, 0x11, 0x02, 0xAA, 0xBB, 0x00, 0x00, 0x84, 0x22}, true,
     {rowOf(4, 0x11), scanBreak(), rowOf(4, 0x22), endBreak()}},
    // Regression: the copy went out as AA BB 11 11, the dropped bytes over the previous row.
    {"RepeatAfterHalfBuiltRowCopiesThePreviousRow", 4, 3, 8,
     {0x84, 0x11, 0x02, 0xAA, 0xBB, 0x00, 0x01, 0x84, 0x22}, true,
     {rowOf(4, 0x11), scanBreak(), rowOf(4, 0x11), scanBreak(), rowOf(4, 0x22), endBreak()}},
    // The dropped bytes still stand in the buffer when a later repeat code asks for copies.
    {"RepeatOfZeroAfterHalfBuiltRowThenCopies", 4, 3, 8,
     {0x84, 0x11, 0x02, 0xAA, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x84, 0x22}, true,
     {rowOf(4, 0x11), scanBreak(), rowOf(4, 0x11), scanBreak(), rowOf(4, 0x22), endBreak()}},
    // Regression: a 0x80 code of 0 wrote a piece of 0xFF over the held row, which copies then sent.
    {"EmptyRunOfFFThenRepeatCopiesThePreviousRow", 4, 3, 8, {0x84, 0x11, 0x80, 0x00, 0x00, 0x01, 0x84, 0x22},
     true, {rowOf(4, 0x11), scanBreak(), rowOf(4, 0x11), scanBreak(), rowOf(4, 0x22), endBreak()}},
    // Copies owed before any row repeat the cleared buffer.
    {"RepeatAtStartSendsClearedRows", 2, 3, 8, {0x00, 0x02, 0x82, 0x07}, true,
     {rowOf(2, 0), scanBreak(), rowOf(2, 0), scanBreak(), rowOf(2, 7), endBreak()}},
    {"RepeatPastHeightEndsAtHeight", 2, 3, 8, {0x82, 0x01, 0x00, 0x05}, true,
     {rowOf(2, 1), scanBreak(), rowOf(2, 1), scanBreak(), rowOf(2, 1), endBreak()}},
    {"RepeatOfZeroEndingTheData", 2, 3, 8, {0x82, 0x01, 0x00, 0x00}, true,
     {rowOf(2, 1), scanBreak(), endBreak()}},
    // Data that ends at a row boundary before the height ends the picture there.
    {"DataEndsAfterRowFiveOfEight", 1, 8, 8, {0x81, 1, 0x81, 2, 0x81, 3, 0x81, 4, 0x81, 5}, true,
     {row({1}), scanBreak(), row({2}), scanBreak(), row({3}), scanBreak(), row({4}), scanBreak(), row({5}),
      scanBreak(), endBreak()}},
    // Regression: after the copies the end record's bytes were decoded as three more rows.
    {"DataEndsWithRepeatCode", 2, 6, 8, {0x82, 0x01, 0x00, 0x02}, true,
     {rowOf(2, 1), scanBreak(), rowOf(2, 1), scanBreak(), rowOf(2, 1), scanBreak(), endBreak()}},
    // Regression: a bitmap record without data had the end record decoded as its rows.
    {"NoData", 4, 3, 8, {}, true, {endBreak()}},
    {"HeightZeroSendsOneRow", 2, 0, 8, {0x82, 0x01, 0x82, 0x02}, true, {rowOf(2, 1), endBreak()}},
    // Rows of no bytes read nothing; the height still ends the picture.
    {"WidthZero", 0, 3, 8, {0x81, 0x01}, true, {row({}), scanBreak(), row({}), scanBreak(), row({}), endBreak()}},
    // Data that ends mid-row reads on into the end record (0x10 is a literal of 00 and 15 more
    // bytes) and past the end of the file: that row is not sent, and the picture ends before it.
    {"DataEndsMidRowReadsOn", 4, 2, 8, {0x84, 0x11, 0x81, 0x22}, true,
     {rowOf(4, 0x11), scanBreak(), endBreak()}, VW_ERR_TRUNCATED},
    // A literal the end of the file cuts: its row is not sent.
    {"DataRunsPastEndOfFile", 4, 3, 8, {0x84, 0x11, 0x02, 0xAA}, false,
     {rowOf(4, 0x11), scanBreak(), endBreak()}, VW_ERR_TRUNCATED},
    // So is a repeat code whose count the end of the file cuts.
    {"RepeatCountPastEndOfFile", 4, 3, 8, {0x84, 0x11, 0x00}, false,
     {rowOf(4, 0x11), scanBreak(), endBreak()}, VW_ERR_TRUNCATED},
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, SendsTheRows) {
  const DecodeCase& c = GetParam();
  auto h = opened(picture(c.width, c.height, c.depth, c.data, c.endRecord));
  EXPECT_EQ(h->read(), c.result);
  EXPECT_EQ(h->rec.calls, c.want) << diff(h->rec.calls, c.want);
  EXPECT_TRUE(h->rec.userWordsOk);
}

INSTANTIATE_TEST_SUITE_P(Bitmap, DecodeTest, testing::ValuesIn(kDecodeCases),
                         CaseName());

// A bitmap record of type 20 decodes the same data.
TEST(Bitmap, TypeTwentyRecordDecodesLikeTypeEleven) {
  auto h = opened(WpgBuilder().prefix().bitmap2(4, 2, 8, {0x84, 0x11, 0x84, 0x22}).end().bytes());
  h->read();
  const std::vector<Call> want = {rowOf(4, 0x11), scanBreak(), rowOf(4, 0x22), endBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
}

// A host that stops after the last row of data early gets BreakEnd on its next call, as a straight
// read does. Regression: the next call decoded the end record as rows.
TEST(Bitmap, StopAtTheLastRowOfShortDataThenBreakEnd) {
  auto h = opened(picture(1, 8, 8, {0x81, 1, 0x81, 2}));
  answer(h->rec, {0, 1});
  h->read();
  h->rec.clear();
  h->read();
  const std::vector<Call> want = {endBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
}

// ---- Stop, save and restore -----------------------------------------------------------------

TEST(Bitmap, StopDuringCopiesCarriesTheOwedCountIntoTheNextCall) {
  // Row 11, three copies of it, row 22.
  const Bytes data = BitmapData().run(4, 0x11).repeat(3).run(4, 0x22).bytes();
  auto h = opened(picture(4, 5, 8, data));
  const uint32_t dataStart = h->tell();
  answer(h->rec, {0, 1});
  h->read();
  std::vector<Call> want = {rowOf(4, 0x11), scanBreak(), rowOf(4, 0x11), scanBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
  const VwSaveData saved = h->save();
  EXPECT_EQ(saved.pendingRepeats, 2);
  EXPECT_EQ(saved.rowsEmitted, 2);
  EXPECT_EQ(saved.rowStart, dataStart);
  EXPECT_EQ(saved.savedPosition, dataStart + 4);
  EXPECT_EQ(saved.recordLength, 2u);

  // The two copies come from the buffer: nothing is read for them.
  const std::size_t fileOps = h->file.log.size();
  h->rec.clear();
  answer(h->rec, {0, 1});
  h->read();
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
  EXPECT_EQ(h->file.log.size(), fileOps);
  EXPECT_EQ(h->tell(), dataStart + 4);
  EXPECT_EQ(h->save().pendingRepeats, 0);

  h->rec.clear();
  h->read();
  want = {rowOf(4, 0x22), endBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
}

TEST(Bitmap, RestoreOwingCopiesIntoABufferHoldingAnotherRowRebuildsTheRow) {
  const Bytes data = BitmapData().run(4, 0x11).repeat(3).run(4, 0x22).run(4, 0x33).bytes();
  auto h = opened(picture(4, 8, 8, data));
  answer(h->rec, {0, 1});
  h->read();
  const VwSaveData saved = h->save();
  ASSERT_EQ(saved.pendingRepeats, 2);

  // Other reading leaves row 22 in the buffer.
  answer(h->rec, {0, 0, 1});
  h->read();
  h->restore(saved);
  h->rec.clear();
  answer(h->rec, {0, 1});
  h->read();
  std::vector<Call> want = {rowOf(4, 0x11), scanBreak(), rowOf(4, 0x11), scanBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
  const VwSaveData after = h->save();
  EXPECT_EQ(after.savedPosition, saved.savedPosition);
  EXPECT_EQ(after.recordLength, saved.recordLength);
  EXPECT_EQ(after.pendingRepeats, 0);
  EXPECT_EQ(after.rowsEmitted, saved.rowsEmitted + 2);
  EXPECT_EQ(after.rowStart, saved.rowStart);

  h->rec.clear();
  h->read();
  want = {rowOf(4, 0x22), scanBreak(), rowOf(4, 0x33), scanBreak(), endBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
}

// Regression: copies owed from before the first row were rebuilt from position 0, decoding the
// record header as codes; there the repeat code started the rebuild again, and VwStreamRead never
// returned.
TEST(Bitmap, RebuildOfCopiesOwedBeforeTheFirstRowSendsTheClearedRow) {
  const Bytes bare = {
      0x0b, 0x10,                                      // bitmap record, 16 bytes
      0x10, 0x00, 0x0a, 0x00, 0x08, 0x00, 0, 0, 0, 0,  // width 16, height 10, depth 8
      0x00, 0x02, 0x90, 0x11, 0x90, 0x22,              // two copies, row 11, row 22
  };
  auto h = opened(bare, VW_FILE_ID_WPG_BARE);
  answer(h->rec, {1, 0, 1});
  h->read();
  const VwSaveData saved = h->save();
  h->read();
  std::vector<Call> want = {rowOf(16, 0), scanBreak(), rowOf(16, 0x11), scanBreak()};
  EXPECT_EQ(std::vector<Call>(h->rec.calls.end() - 4, h->rec.calls.end()), want);

  h->restore(saved);
  h->rec.clear();
  EXPECT_EQ(h->readToEnd(10), 1);
  want = {rowOf(16, 0), scanBreak(), rowOf(16, 0x11), scanBreak(), rowOf(16, 0x22), scanBreak(), endBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
}

// Regression: a restored row start at a repeat code made the rebuild meet that code and start
// itself again from the same bytes, for ever. Now the code ends the rebuilt row as it stands.
TEST(Bitmap, RebuildMeetingARepeatCodeEndsTheRowAsItStands) {
  const Bytes data = BitmapData().run(4, 0x11).repeat(2).run(4, 0x22).run(4, 0x33).bytes();
  auto h = opened(picture(4, 8, 8, data));
  const uint32_t dataStart = h->tell();
  answer(h->rec, {0, 0, 0, 1});  // stop after row 22, which the buffer then holds
  h->read();

  VwSaveData foreign{};
  foreign.savedPosition = dataStart + 6;  // at row 33
  foreign.recordLength = 2;
  foreign.pendingRepeats = 2;
  foreign.rowStart = dataStart + 2;       // the repeat code
  h->restore(foreign);
  h->rec.clear();
  EXPECT_EQ(h->readToEnd(10), 1);
  const std::vector<Call> want = {rowOf(4, 0x22), scanBreak(), rowOf(4, 0x22), scanBreak(), rowOf(4, 0x33),
                                  scanBreak(), endBreak()};
  EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
}

Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Regression: the row a rebuild sends as it stands holds only bytes that codes wrote. The fast
// writes of whole 16-byte pieces put the bytes after a code into the row, here the repeat code
// and the run after it, so the row came out aa 00 01 84.
TEST(Bitmap, RowARebuildSendsAsItStandsHoldsOnlyWhatCodesWrote) {
  // A 4 x 8 bitmap of 8 bits: run 4 x 11, literal aa, repeat 1, run 4 x 22, then the end record.
  auto h = opened(fromHex("ff5750431000000001160100000000000b1204000800080000000000841101aa000184221000ff"));
  answer(h->rec, {1});
  h->read();
  ASSERT_EQ(h->rec.calls.at(0), rowOf(4, 0x11));
  VwSaveData d = h->save();
  ASSERT_EQ(d.savedPosition, 30u);  // at the literal
  d.pendingRepeats = 1;
  d.rowsEmitted = 1;
  d.rowStart = 30;
  h->restore(d);
  h->rec.clear();
  answer(h->rec, {1});
  h->read();
  ASSERT_FALSE(h->rec.calls.empty());
  EXPECT_EQ(h->rec.calls.at(0), row({0xAA, 0x11, 0x11, 0x11})) << str(h->rec.calls);
}

TEST(Bitmap, RestoredRowCountAtOrAboveTheHeightEndsThePictureAfterOneRow) {
  const Bytes file = picture(4, 3, 8, BitmapData().run(4, 0x11).run(4, 0x22).run(4, 0x33).bytes());
  for (const uint16_t rows : {uint16_t{3}, uint16_t{4}, uint16_t{65535}}) {
    SCOPED_TRACE("rows emitted " + std::to_string(rows));
    auto h = opened(file);
    VwSaveData d = h->save();
    d.rowsEmitted = rows;
    h->restore(d);
    h->read();
    const std::vector<Call> want = {rowOf(4, 0x11), endBreak()};
    EXPECT_EQ(h->rec.calls, want) << diff(h->rec.calls, want);
  }
}

TEST(Bitmap, ClosedStreamReadsNothing) {
  auto h = opened(picture(4, 3, 8, BitmapData().run(4, 0x11).bytes()));
  h->close();
  EXPECT_EQ(h->read(), 0);
  EXPECT_TRUE(h->rec.calls.empty()) << str(h->rec.calls);
}

// Whatever 20 bytes the host restores, a call ends, sends no more rows than the picture has left,
// and keeps every write in the buffer (the sanitizer build checks that).
TEST(Bitmap, ArbitraryRestoredSaveDataEndsEveryCall) {
  std::mt19937 rng(4);
  auto any = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  const uint16_t height = 20;
  for (const uint16_t depth : {uint16_t{2}, uint16_t{8}}) {
    Bytes data;
    for (int r = 0; r < height; ++r) {
      const auto v = static_cast<uint8_t>(r);
      const Bytes d = BitmapData().literal({v, 0x00, 0xFF}).repeat(static_cast<unsigned>(r % 3)).run(100, v).bytes();
      data.insert(data.end(), d.begin(), d.end());
    }
    const Bytes file = picture(300, height, depth, data);
    auto h = opened(file);
    const uint32_t size = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 300; ++i) {
      VwSaveData d{};
      d.savedPosition = any(size + 300);
      const uint32_t lengths[] = {0, 1, any(300), 0xFFFFFFFFu, static_cast<uint32_t>(rng())};
      d.recordLength = lengths[any(5)];
      const int16_t owed[] = {-32768, -1, 0, 1, 2, 300, 32767, static_cast<int16_t>(any(65536) - 32768)};
      d.pendingRepeats = owed[any(8)];
      const uint16_t rows[] = {0, static_cast<uint16_t>(any(height)), static_cast<uint16_t>(height - 1), height, 65535};
      d.rowsEmitted = rows[any(5)];
      const uint32_t starts[] = {0, any(size), any(size + 10000), d.savedPosition};
      d.rowStart = starts[any(4)];
      SCOPED_TRACE("restore " + std::to_string(i));
      h->restore(d);
      h->rec.clear();
      answer(h->rec, {});
      // Restored places may lie past the end of the data.
      const int16_t result = h->read();
      EXPECT_TRUE(result == 0 || result == VW_ERR_TRUNCATED) << result;
      const std::size_t sent = h->rec.only(VW_SO_SCAN_LINE).size();
      const std::size_t left = d.rowsEmitted < height ? height - d.rowsEmitted : 1;
      EXPECT_LE(sent, left);
      ASSERT_FALSE(h->rec.calls.empty());
      EXPECT_EQ(h->rec.calls.back(), endBreak());
    }
  }
}

// ---- Invariance under stop, save and restore ------------------------------------------------

// 2-bit pixels as 4-bit ones: each source byte p0 p1 p2 p3 becomes p0p1, p2p3.
Bytes widen(const Bytes& source) {
  Bytes out;
  for (const uint8_t b : source) {
    out.push_back(static_cast<uint8_t>(((b >> 6) & 3) << 4 | ((b >> 4) & 3)));
    out.push_back(static_cast<uint8_t>(((b >> 2) & 3) << 4 | (b & 3)));
  }
  return out;
}

enum class Ending { kComplete, kShort, kMidRow };

struct Picture {
  Bytes file;
  std::vector<Call> want;  // a straight read's calls; empty where the data ends mid-row
  std::string about;
};

// A random picture, mostly small: rows of runs, runs of FF and literals, the last code of a row often
// overrunning it; repeat codes between rows and before the first; now and then a half-built row
// dropped by a repeat code. The data ends complete, at a row boundary before the height, or
// mid-row.
Picture generate(uint16_t depth, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  auto byte = [&] { return static_cast<uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : pick(0, 3)); };
  // Every eighth picture has rows long enough for codes to straddle the reader's 4096-byte blocks.
  const bool large = seed % 8 == 7;
  const auto width = static_cast<uint16_t>(large ? pick(300, 3000) * 8 / depth : pick(1, 40));
  const auto height = static_cast<uint16_t>(large ? pick(4, 16) : pick(1, 12));
  const Ending ending = static_cast<Ending>(seed % 3);
  const uint32_t bytesPerRow = (width * uint32_t{depth == 2 ? 4u : depth} + 7) / 8;
  const uint32_t sourcePerRow = depth == 2 ? (bytesPerRow + 1) / 2 : bytesPerRow;
  const std::size_t target = ending == Ending::kShort && height > 1 ? pick(1, height - 1u) : height;

  Bytes data;
  std::vector<Bytes> rows;
  Bytes previous(bytesPerRow, 0);  // what copies repeat: the cleared buffer before any row
  auto copies = [&](uint32_t n) {
    data.push_back(0x00);
    data.push_back(static_cast<uint8_t>(n));
    rows.insert(rows.end(), n, previous);
  };
  // Writes one code of at most `most` source bytes (at least 1 unless a run of FF) into `source`.
  auto code = [&](Bytes& source, uint32_t most) {
    switch (pick(0, 3)) {
      case 0: {
        const uint32_t n = pick(1, std::min(127u, most));
        const uint8_t v = byte();
        data.push_back(static_cast<uint8_t>(0x80 | n));
        data.push_back(v);
        source.insert(source.end(), n, v);
        break;
      }
      case 1: {
        const uint32_t n = pick(0, std::min(255u, most));
        data.push_back(0x80);
        data.push_back(static_cast<uint8_t>(n));
        source.insert(source.end(), n, 0xFF);
        break;
      }
      default: {
        const uint32_t n = pick(1, std::min(127u, most));
        data.push_back(static_cast<uint8_t>(n));
        for (uint32_t i = 0; i < n; ++i) {
          source.push_back(byte());
          data.push_back(source.back());
        }
        break;
      }
    }
  };
  while (rows.size() < target) {
    const uint32_t choice = pick(0, 9);
    if (choice < 2) {
      copies(pick(0, 3));
      continue;
    }
    Bytes source;
    if (choice == 2 && sourcePerRow > 1) {
      code(source, sourcePerRow - 1);  // a half-built row, dropped by the repeat code
      copies(pick(0, 2));
      continue;
    }
    while (source.size() < sourcePerRow) code(source, sourcePerRow - static_cast<uint32_t>(source.size()) + 3);
    Bytes out = depth == 2 ? widen(source) : source;
    out.resize(bytesPerRow);
    rows.push_back(out);
    previous = out;
  }

  Picture p;
  p.about = "seed " + std::to_string(seed) + ", " + std::to_string(width) + " x " + std::to_string(height) +
            ", " + std::to_string(data.size()) + " bytes of data";
  if (ending == Ending::kMidRow && data.size() > 1) {
    data.resize(pick(1, static_cast<uint32_t>(data.size()) - 1));
    p.file = picture(width, height, depth, data, seed % 2 == 0);
    return p;
  }
  p.file = picture(width, height, depth, data);
  const std::size_t sent = std::min<std::size_t>(rows.size(), height);
  for (std::size_t i = 0; i < sent; ++i) {
    p.want.push_back(row(rows[i]));
    p.want.push_back(i + 1 == height ? endBreak() : scanBreak());
  }
  if (sent < height) p.want.push_back(endBreak());
  return p;
}

enum class Resume {
  kAtOnce,        // restore into the same block without reading in between
  kAfterReading,  // read on in the same block first, so its buffer holds another row
  kFreshBlock,    // restore into another block opened on the same file
};

// Reads `file` stopping at every k-th break; at each stop saves, resumes as `resume` says, and
// checks that each call's calls are those of the straight read from that point.
void readInterrupted(const Bytes& file, const std::vector<Call>& straight, int k, Resume resume, int ahead) {
  auto h = opened(file);
  std::size_t at = 0;
  for (std::size_t stops = 0; stops <= straight.size(); ++stops) {
    h->rec.clear();
    h->rec.breakAnswers.assign(static_cast<std::size_t>(k - 1), 0);
    h->rec.breakAnswers.push_back(1);
    h->read();
    const std::vector<Call>& have = h->rec.calls;
    ASSERT_LE(at + have.size(), straight.size()) << "after " << at << " calls\n" << str(have);
    const std::vector<Call> want(straight.begin() + static_cast<std::ptrdiff_t>(at),
                                 straight.begin() + static_cast<std::ptrdiff_t>(at + have.size()));
    ASSERT_EQ(have, want) << "after " << at << " calls\n" << diff(have, want);
    ASSERT_FALSE(have.empty()) << "after " << at << " calls";
    at += have.size();
    if (at == straight.size()) return;

    const VwSaveData saved = h->save();
    if (resume == Resume::kAfterReading) {
      h->rec.breakAnswers.assign(static_cast<std::size_t>(ahead - 1), 0);
      h->rec.breakAnswers.push_back(1);
      h->read();
    } else if (resume == Resume::kFreshBlock) {
      h = opened(file);
    }
    h->restore(saved);
  }
  FAIL() << "the picture did not end";
}

struct DepthCase {
  const char* name;
  uint16_t depth;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class InvarianceTest : public testing::TestWithParam<DepthCase> {};

TEST_P(InvarianceTest, StopSaveAndRestoreGiveTheCallsOfAStraightRead) {
  const uint16_t depth = GetParam().depth;
  for (uint32_t seed = 0; seed < 48; ++seed) {
    const Picture p = generate(depth, seed);
    SCOPED_TRACE(p.about);
    auto straight = opened(p.file);
    ASSERT_EQ(straight->readToEnd(10), 1);
    if (!p.want.empty()) {
      ASSERT_EQ(straight->rec.calls, p.want) << diff(straight->rec.calls, p.want);
    }
    for (const int k : {1, 2, 3, 5}) {
      for (const Resume resume : {Resume::kAtOnce, Resume::kAfterReading, Resume::kFreshBlock}) {
        SCOPED_TRACE("stop at every " + std::to_string(k) + ". break, resume " +
                     std::to_string(static_cast<int>(resume)));
        readInterrupted(p.file, straight->rec.calls, k, resume, 1 + static_cast<int>(seed % 3));
        if (HasFatalFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bitmap, InvarianceTest,
                         testing::Values(DepthCase{"OneBit", 1}, DepthCase{"TwoBit", 2}, DepthCase{"FourBit", 4},
                                         DepthCase{"EightBit", 8}, DepthCase{"TwentyFourBit", 24}),
                         CaseName());

}  // namespace
}  // namespace wpgtest
