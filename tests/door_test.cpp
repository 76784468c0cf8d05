// The extension routine: a host that asks for bitmaps inside drawings gets them between the items,
// with the rows of the filter's own decoder; a host that does not ask sees what it always saw.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/builder.h"
#include "support/draw_calls.h"
#include "support/host.h"
#include "support/resume.h"

namespace wpgtest {
namespace {

// Bitmap data of `height` rows, each a literal of `sourceBytes` distinct bytes.
Bytes literalRows(uint16_t height, uint32_t sourceBytes) {
  BitmapData data;
  for (uint16_t row = 0; row < height; ++row) {
    Bytes bytes;
    for (uint32_t i = 0; i < sourceBytes; ++i) bytes.push_back(static_cast<uint8_t>(0x11 * row + 3 * i + 1));
    data.literal(bytes);
  }
  return data.bytes();
}

uint32_t sourceRowBytes(uint16_t width, uint16_t depth) { return (uint32_t{width} * depth + 7) / 8; }

std::vector<Call> readAll(Host& h, bool asking) {
  if (asking) h.rec.subscribe(h.doc);
  h.open();
  h.section();
  h.readToEnd();
  return h.rec.calls;
}

VwExtBitmap bitmapOf(const Call& c) {
  VwExtBitmap b{};
  EXPECT_EQ(c.payload.size(), sizeof b);
  std::memcpy(&b, c.payload.data(), std::min(c.payload.size(), sizeof b));
  return b;
}

bool isEvent(const Call& c, int code) { return c.id == VW_SO_EXTENSION && c.args.at(0) == code; }

std::vector<Call> events(const std::vector<Call>& calls, int code) {
  std::vector<Call> out;
  for (const Call& c : calls) {
    if (isEvent(c, code)) out.push_back(c);
  }
  return out;
}

// The calls from the first bitmap-begin event to the bitmap-end event after it.
std::vector<Call> firstBitmapCalls(const std::vector<Call>& calls) {
  std::vector<Call> out;
  bool inside = false;
  for (const Call& c : calls) {
    if (isEvent(c, VW_EXT_BITMAP_BEGIN)) inside = true;
    if (inside) out.push_back(c);
    if (isEvent(c, VW_EXT_BITMAP_END)) break;
  }
  return out;
}

struct PlacedCase {
  const char* name;
  uint8_t type;  // 11 or 20
  uint16_t depth;
  bool colorMap;  // a colour map before the bitmap
};

class PlacedBitmaps : public ::testing::TestWithParam<PlacedCase> {};

// Between two lines, the bitmap arrives as begin, rows and end, then the item's break; its header,
// palette and rows are those the same bitmap makes as a bitmap section.
TEST_P(PlacedBitmaps, ArriveBetweenTheItemsAsTheirBitmapSectionWould) {
  const PlacedCase& c = GetParam();
  const uint16_t width = 5;
  const uint16_t height = 3;
  const Bytes data = literalRows(height, sourceRowBytes(width, c.depth));
  const std::vector<uint32_t> map = {0xC01020, 0x30D040, 0x5060E0};

  WpgBuilder drawing;
  drawing.prefix().start(2000, 1000);
  if (c.colorMap) drawing.colorMap(0, map);
  drawing.line(1, 2, 3, 4);
  if (c.type == 11) {
    drawing.bitmap(width, height, c.depth, data);
  } else {
    drawing.placedBitmap(100, 200, 700, 900, 0, width, height, c.depth, data);
  }
  drawing.line(5, 6, 7, 8).end();

  WpgBuilder section;
  section.prefix();
  if (c.colorMap) section.colorMap(0, map);
  section.bitmap(width, height, c.depth, data).end();

  Host asking(drawing.bytes());
  const std::vector<Call> calls = readAll(asking, true);
  Host bitmapHost(section.bytes());
  const std::vector<Call> sectionCalls = readAll(bitmapHost, false);

  // The order: line, break, begin, rows with breaks, end, break, line.
  const std::vector<Call> bitmap = firstBitmapCalls(calls);
  ASSERT_FALSE(bitmap.empty());
  const auto begin = std::find(calls.begin(), calls.end(), bitmap.front());
  ASSERT_GE(begin - calls.begin(), 2);
  EXPECT_EQ(*(begin - 1), breakCall(VW_BREAK_ITEM));
  EXPECT_EQ((begin - 2)->id, VW_SO_DRAW_ITEM);
  const auto after = begin + static_cast<std::ptrdiff_t>(bitmap.size());
  ASSERT_LT(after + 1, calls.end());
  EXPECT_EQ(*after, breakCall(VW_BREAK_ITEM));
  EXPECT_EQ((after + 1)->id, VW_SO_DRAW_ITEM);

  const VwExtBitmap b = bitmapOf(bitmap.front());
  EXPECT_EQ(b.size, sizeof(VwExtBitmap));
  EXPECT_EQ(b.recordType, c.type);
  const VwBox box = c.type == 20 ? VwBox{100, 200, 700, 900} : VwBox{0, 0, 2000, 1000};
  EXPECT_EQ(std::memcmp(&b.box, &box, sizeof box), 0);
  const std::vector<Call> headers = bitmapHost.rec.only(VW_SO_BITMAP_HEADER);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&b.header),
                  reinterpret_cast<const uint8_t*>(&b.header) + sizeof b.header),
            headers[0].payload);

  // The palette: the section's entries; for 1 bit, the map's first two or black and white.
  const std::vector<Call> entries = bitmapHost.rec.only(VW_SO_PALETTE_ENTRY);
  if (c.depth == 1) {
    ASSERT_EQ(b.paletteCount, 2u);
    const Bytes want = c.colorMap ? Bytes{0xC0, 0x10, 0x20, 0x30, 0xD0, 0x40} : Bytes{0, 0, 0, 255, 255, 255};
    EXPECT_EQ(Bytes(&b.palette[0][0], &b.palette[0][0] + 6), want);
  } else if (c.depth == 24) {
    EXPECT_EQ(b.paletteCount, 0u);
  } else {
    ASSERT_EQ(b.paletteCount, c.depth == 8 ? 256u : 16u);
    ASSERT_GE(entries.size(), b.paletteCount);
    for (uint32_t i = 0; i < b.paletteCount; ++i) {
      const std::vector<int64_t> rgb = {b.palette[i][0], b.palette[i][1], b.palette[i][2]};
      EXPECT_EQ(rgb, entries[i].args) << "entry " << i;
    }
  }

  // The rows: the section's scan lines, each but the last followed by a scan-line break.
  const std::vector<Call> rows = bitmapHost.rec.only(VW_SO_SCAN_LINE);
  ASSERT_EQ(rows.size(), height);
  std::vector<Call> want = {bitmap.front()};
  for (uint16_t i = 0; i < height; ++i) {
    want.push_back({VW_SO_EXTENSION, {VW_EXT_BITMAP_ROW, static_cast<int64_t>(rows[i].payload.size())},
                    rows[i].payload});
    if (i + 1 < height) want.push_back(breakCall(VW_BREAK_SCAN_LINE));
  }
  want.push_back({VW_SO_EXTENSION, {VW_EXT_BITMAP_END, 0}, {}});
  EXPECT_EQ(bitmap, want) << str(bitmap);

  // A host that does not ask sees the drawing as if the bitmap record were not there.
  WpgBuilder without;
  without.prefix().start(2000, 1000);
  if (c.colorMap) without.colorMap(0, map);
  without.line(1, 2, 3, 4).line(5, 6, 7, 8).end();
  Host designed(drawing.bytes());
  Host plain(without.bytes());
  EXPECT_EQ(readAll(designed, false), readAll(plain, false));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacedBitmaps,
                         ::testing::Values(PlacedCase{"type11_depth1", 11, 1, false},
                                           PlacedCase{"type20_depth1_map", 20, 1, true},
                                           PlacedCase{"type20_depth1", 20, 1, false},
                                           PlacedCase{"type20_depth2", 20, 2, false},
                                           PlacedCase{"type11_depth4_map", 11, 4, true},
                                           PlacedCase{"type20_depth8", 20, 8, false},
                                           PlacedCase{"type20_depth8_map", 20, 8, true},
                                           PlacedCase{"type11_depth24", 11, 24, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// A drawing with bitmaps among its items, with repeated rows, for the resumption checks.
Bytes drawingWithBitmaps() {
  const Bytes repeated = BitmapData().literal({1, 2}).repeat(2).run(2, 0x55).literal({9, 8}).bytes();
  return WpgBuilder()
      .prefix()
      .start(3000, 2000)
      .colorMap(0, {0x102030, 0x405060})
      .line(1, 2, 3, 4)
      .placedBitmap(10, 20, 400, 300, 0, 16, 5, 1, repeated)
      .bitmap(4, 2, 4, literalRows(2, 2))
      .rectangle(5, 5, 100, 100)
      .placedBitmap(50, 60, 70, 80, 90, 2, 3, 8, BitmapData().run(2, 7).repeat(2).bytes())
      // Copies owed before its first row: a cleared row, not the last row of the bitmap before.
      .placedBitmap(0, 0, 30, 30, 0, 2, 3, 8, BitmapData().repeat(2).literal({5, 6}).bytes())
      .end()
      .bytes();
}

TEST(BitmapsInDrawings, ResumeAtEveryBreakInTheSameBlockAndInAFreshOne) {
  const Bytes file = drawingWithBitmaps();
  EXPECT_TRUE(resumesAtEveryBreak(file, {.asking = true, .freshBlock = false}));
  EXPECT_TRUE(resumesAtEveryBreak(file, {.asking = true, .freshBlock = true}));
  EXPECT_TRUE(resumesAtEveryBreak(file, {.asking = false, .freshBlock = false}));
}

TEST(BitmapsInDrawings, SaveDataNamesTheBitmapOnlyInsideItsRows) {
  Host h(drawingWithBitmaps());
  h.rec.subscribe(h.doc);
  h.open();
  h.section();
  h.rec.defaultAnswer = 1;  // stop at every break
  std::vector<uint32_t> reserved;
  for (int i = 0; i < 100 && h.read() == VW_OK; ++i) reserved.push_back(h.save().reserved);
  const std::vector<Call> breaks = h.rec.only(VW_SO_BREAK);
  ASSERT_GE(breaks.size(), reserved.size());
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    EXPECT_EQ(reserved[i] != 0, breaks[i].args[0] == VW_BREAK_SCAN_LINE) << "stop " << i;
  }
}

TEST(BitmapsInDrawings, AHostThatAnswersNothingSeesOnlyTheQuery) {
  Host zero(drawingWithBitmaps());
  zero.rec.wanted = 0;
  std::vector<Call> calls = readAll(zero, true);
  ASSERT_FALSE(calls.empty());
  const Call query = calls.front();
  EXPECT_TRUE(isEvent(query, VW_EXT_QUERY));
  EXPECT_EQ(query.args[1], int64_t{sizeof(VwExtQuery)});
  VwExtQuery q{};
  std::memcpy(&q, query.payload.data(), sizeof q);
  EXPECT_EQ(q.size, sizeof(VwExtQuery));
  EXPECT_EQ(q.offered, VW_EXT_KIND_BITMAPS);
  calls.erase(calls.begin());
  Host designed(drawingWithBitmaps());
  EXPECT_EQ(calls, readAll(designed, false));
}

TEST(BitmapsInDrawings, RowsTooLongAreRefusedAndTheDrawingGoesOn) {
  // 40 bits a pixel over 60000 pixels: 300000 bytes a row, past the limit for every bitmap.
  const Bytes file = WpgBuilder()
                         .prefix()
                         .start(100, 100)
                         .placedBitmap(1, 2, 3, 4, 0, 60000, 2, 40, BitmapData().run(100, 1).bytes())
                         .line(1, 1, 9, 9)
                         .end()
                         .bytes();
  Host h(file);
  const std::vector<Call> calls = readAll(h, true);
  const std::vector<Call> refused = events(calls, VW_EXT_BITMAP_REFUSED);
  ASSERT_EQ(refused.size(), 1u);
  const VwExtBitmap b = bitmapOf(refused[0]);
  EXPECT_EQ(b.header.width, 60000);
  EXPECT_EQ(b.header.bitsPerPixel, 40);
  EXPECT_TRUE(events(calls, VW_EXT_BITMAP_BEGIN).empty());
  EXPECT_TRUE(events(calls, VW_EXT_BITMAP_ROW).empty());
  const auto at = std::find(calls.begin(), calls.end(), refused[0]);
  ASSERT_LT(at + 2, calls.end());
  EXPECT_EQ(*(at + 1), breakCall(VW_BREAK_ITEM));
  EXPECT_EQ(*(at + 2), drawItem(VW_ITEM_LINE, Body().i16(1).i16(1).i16(9).i16(9).bytes()));
}

struct CutCase {
  const char* name;
  uint32_t bodyLength;  // what the record header says
  std::size_t rows;     // rows the host gets
};

class CutShort : public ::testing::TestWithParam<CutCase> {};

// A bitmap record whose data ends early sends the rows it holds, then its end; the records after
// it are read from where the record says it ends.
TEST_P(CutShort, SendsTheRowsItHoldsAndTheItemsAfterIt) {
  const CutCase& c = GetParam();
  // Two literal rows of 2 bytes: 3 bytes each, after the 20 header bytes of type 20.
  Body body = Body().i16(0).i16(0).i16(0).i16(10).i16(10).u16(16).u16(4).u16(1).u16(75).u16(75);
  body.raw(BitmapData().literal({0xAA, 0xBB}).literal({0xCC, 0xDD}).bytes());
  const Bytes whole = body.bytes();
  const Bytes kept(whole.begin(), whole.begin() + std::min<std::size_t>(c.bodyLength, whole.size()));
  const Bytes file = WpgBuilder()
                         .prefix()
                         .start(100, 100)
                         .recordWithLength(20, c.bodyLength, Body().raw(kept))
                         .line(1, 1, 9, 9)
                         .end()
                         .bytes();
  Host h(file);
  const std::vector<Call> calls = readAll(h, true);
  ASSERT_EQ(events(calls, VW_EXT_BITMAP_BEGIN).size(), 1u);
  ASSERT_EQ(events(calls, VW_EXT_BITMAP_END).size(), 1u);
  EXPECT_EQ(events(calls, VW_EXT_BITMAP_ROW).size(), c.rows);
  EXPECT_EQ(h.rec.only(VW_SO_DRAW_ITEM).back(), drawItem(VW_ITEM_LINE, Body().i16(1).i16(1).i16(9).i16(9).bytes()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CutShort,
                         ::testing::Values(CutCase{"whole", 26, 2}, CutCase{"one_row", 23, 1},
                                           CutCase{"inside_a_row", 21, 1},
                                           CutCase{"no_rows", 20, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BitmapsWithoutDrawing, SeveralMakeADrawingAndOneStaysABitmapSection) {
  const Bytes two = WpgBuilder()
                        .prefix()
                        .start(500, 400)
                        .placedBitmap(0, 0, 100, 100, 0, 8, 2, 1, literalRows(2, 1))
                        .placedBitmap(200, 0, 300, 100, 0, 8, 2, 1, literalRows(2, 1))
                        .end()
                        .bytes();
  Host asking(two);
  const std::vector<Call> calls = readAll(asking, true);
  const std::vector<Call> drawingKind = {Call{VW_SO_SECTION_KIND, {VW_SECTION_VECTOR}, {}}};
  EXPECT_EQ(asking.rec.only(VW_SO_SECTION_KIND), drawingKind);
  EXPECT_EQ(events(calls, VW_EXT_BITMAP_BEGIN).size(), 2u);
  EXPECT_EQ(events(calls, VW_EXT_BITMAP_ROW).size(), 4u);
  Host designed(two);
  (void)readAll(designed, false);
  const std::vector<Call> bitmapKind = {Call{VW_SO_SECTION_KIND, {VW_SECTION_BITMAP}, {}}};
  EXPECT_EQ(designed.rec.only(VW_SO_SECTION_KIND), bitmapKind);
  EXPECT_EQ(designed.rec.only(VW_SO_SCAN_LINE).size(), 2u);

  // One bitmap, colour maps after it included: the asking host sees the designed section.
  const Bytes one = WpgBuilder()
                        .prefix()
                        .colorMap(0, {0x112233})
                        .bitmap(2, 2, 8, literalRows(2, 2))
                        .colorMap(0, {0x445566})
                        .end()
                        .bytes();
  Host oneAsking(one);
  std::vector<Call> oneCalls = readAll(oneAsking, true);
  ASSERT_TRUE(isEvent(oneCalls.front(), VW_EXT_QUERY));
  oneCalls.erase(oneCalls.begin());
  Host oneDesigned(one);
  EXPECT_EQ(oneCalls, readAll(oneDesigned, false));
}

// The image library's test file: a 1-bit mask and an 8-bit icon over it, before any drawing record.
TEST(BitmapsInDrawings, TheCorpusFileWithTwoBitmapsShowsBoth) {
  const std::filesystem::path path = std::filesystem::path(WPGFILTER_CORPUS_DIR) / "wpg1" / "gm-input1_8_1.wpg";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  std::ifstream in(path, std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Host h(file);
  const std::vector<Call> calls = readAll(h, true);
  const std::vector<Call> begins = events(calls, VW_EXT_BITMAP_BEGIN);
  ASSERT_EQ(begins.size(), 2u);
  const VwExtBitmap mask = bitmapOf(begins[0]);
  const VwExtBitmap icon = bitmapOf(begins[1]);
  EXPECT_EQ(mask.header.bitsPerPixel, 1);
  EXPECT_EQ(icon.header.bitsPerPixel, 8);
  const VwBox maskBox{128, 2237, 7258, 9368};
  const VwBox iconBox{531, 2482, 6992, 9151};
  EXPECT_EQ(std::memcmp(&mask.box, &maskBox, sizeof maskBox), 0);
  EXPECT_EQ(std::memcmp(&icon.box, &iconBox, sizeof iconBox), 0);
  EXPECT_EQ(events(calls, VW_EXT_BITMAP_ROW).size(), std::size_t{mask.header.height} + icon.header.height);
  EXPECT_EQ(events(calls, VW_EXT_BITMAP_END).size(), 2u);
  EXPECT_TRUE(resumesAtEveryBreak(file, {.asking = true, .freshBlock = true}));
}

}  // namespace
}  // namespace wpgtest
