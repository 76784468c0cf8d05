// WPG version 2: the open by major version, the section scan (bitmap or drawing, the frame), and
// bitmaps in every colour format, raw and run-length coded, with stops and restores.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "builder/wpg2_builder.h"
#include "support/cases.h"
#include "support/host.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Host;
using wpgbuild::CountForm;
using wpgbuild::Wpg2BitmapData;
using wpgbuild::Wpg2Builder;
using wpgbuild::Wpg2Rect;
using wpgbuild::Wpg2Start;

std::vector<Bytes> rows(const Host& host) {
  std::vector<Bytes> out;
  for (const wpgtest::Call& c : host.rec.only(VW_SO_SCAN_LINE)) out.push_back(c.payload);
  return out;
}

// The payload of the one call of So routine `id`; zero when there is not exactly one.
template <class T>
T onlyPayload(const Host& host, int id) {
  const auto calls = host.rec.only(id);
  T v{};
  if (calls.size() == 1 && calls[0].payload.size() == sizeof v) std::memcpy(&v, calls[0].payload.data(), sizeof v);
  return v;
}
VwBitmapHeader bitmapHeader(const Host& host) { return onlyPayload<VwBitmapHeader>(host, VW_SO_BITMAP_HEADER); }
VwVectorHeader vectorHeader(const Host& host) { return onlyPayload<VwVectorHeader>(host, VW_SO_VECTOR_HEADER); }

// Opens, scans and reads the whole picture.
void readAll(Host& host) {
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  host.readToEnd();
}

Bytes picture(uint16_t width, uint16_t height, uint8_t format, uint8_t compression, const Bytes& data,
              const std::vector<uint32_t>& palette = {}) {
  return Wpg2Builder().prefix().bitmapPicture(width, height, format, compression, data, palette).bytes();
}

// ---- Open and section -------------------------------------------------------------------------

TEST(Wpg2Open, BothPrefixFormsAndAnyDataOffsetReachTheFirstRecord) {
  for (const bool longForm : {false, true}) {
    for (const uint32_t gap : {0u, 7u}) {
      Wpg2Builder b;
      b.prefix(longForm, (longForm ? 26 : 16) + gap);
      b.raw(Bytes(gap, 0xEE)).bitmapPicture(2, 1, 4, 0, {7, 9});
      Host host(b.bytes());
      readAll(host);
      EXPECT_EQ(rows(host), (std::vector<Bytes>{{7, 9}})) << longForm << " " << gap;
    }
  }
}

TEST(Wpg2Open, EncryptedIsRefusedAsForVersion1) {
  Host host(Wpg2Builder().prefix(true, 0, 1).bitmapPicture(2, 1, 4, 0, {7, 9}).bytes());
  EXPECT_EQ(host.open(), VW_ERR_ENCRYPTED);
}

TEST(Wpg2Section, ABitmapAnnouncesItsHeaderAndPalette) {
  Host host(picture(3, 2, 4, 0, {1, 2, 3, 4, 5, 6}, {0x102030, 0x405060}));
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const auto kinds = host.rec.only(VW_SO_SECTION_KIND);
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0].args[0], VW_SECTION_BITMAP);
  const VwBitmapHeader h = bitmapHeader(host);
  EXPECT_EQ(h.size, 20);
  EXPECT_EQ(h.kindFlags, 8);
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.secondWidth, 3);
  EXPECT_EQ(h.bitsPerPixel, 8);
  const auto entries = host.rec.only(VW_SO_PALETTE_ENTRY);
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(entries[0].args, (std::vector<int64_t>{0x10, 0x20, 0x30}));
  EXPECT_EQ(entries[1].args, (std::vector<int64_t>{0x40, 0x50, 0x60}));
  // Entries the palette does not set keep the default colour map: 2 is mid grey, 13 red.
  EXPECT_EQ(entries[2].args, (std::vector<int64_t>{0x7F, 0x7F, 0x7F}));
  EXPECT_EQ(entries[13].args, (std::vector<int64_t>{0xFF, 0x00, 0x00}));
}

struct FrameCase {
  const char* name;
  Wpg2Start start;
  int16_t right;  // the frame's width in 1/1200 inch
  int16_t top;    // its height
};

Wpg2Start startOf(uint16_t ux, uint16_t uy, uint8_t precision, Wpg2Rect extent) {
  Wpg2Start s;
  s.unitsX = ux;
  s.unitsY = uy;
  s.precision = precision;
  s.viewport = {-5000, -5000, 5000, 5000};
  s.extent = extent;
  return s;
}

class Wpg2Frame : public testing::TestWithParam<FrameCase> {};

// Any other picture is a drawing framed by the start's image extent in 1/1200 inch, whatever the
// file's units and precision.
TEST_P(Wpg2Frame, IsTheImageExtentIn1200thsOfAnInch) {
  const FrameCase& c = GetParam();
  Wpg2Builder b;
  b.prefix().start(c.start).record(wpgbuild::kWpg2Polyline, wpgtest::Body().u16(0x8000).u16(2).fill(8, 0)).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const auto kinds = host.rec.only(VW_SO_SECTION_KIND);
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0].args[0], VW_SECTION_VECTOR);
  const VwVectorHeader h = vectorHeader(host);
  EXPECT_EQ(h.size, 20);
  EXPECT_EQ(h.frameLeft, 0);
  EXPECT_EQ(h.frameBottom, 0);
  EXPECT_EQ(h.frameRight, c.right);
  EXPECT_EQ(h.frameTop, c.top);
  EXPECT_EQ(h.unitsX, 1200);
  EXPECT_EQ(h.unitsY, 1200);
  EXPECT_EQ(h.flags, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Extents, Wpg2Frame,
    testing::Values(FrameCase{"units_1200", startOf(1200, 1200, 0, {0, 0, 2400, 1200}), 2400, 1200},
                    FrameCase{"offset_extent", startOf(1200, 1200, 0, {-100, 50, 2300, 1250}), 2400, 1200},
                    FrameCase{"units_600", startOf(600, 300, 0, {0, 0, 300, 300}), 600, 1200},
                    FrameCase{"units_rounded", startOf(1000, 1000, 0, {0, 0, 1001, 1000}), 1201, 1200},
                    FrameCase{"double_precision", startOf(1200, 1200, 1, {-10, -20, 2390, 1180}), 2400, 1200},
                    FrameCase{"units_0_as_1200", startOf(0, 0, 0, {0, 0, 100, 50}), 100, 50}),
    wpgtest::CaseName());

TEST(Wpg2Section, AnEmptyExtentAborts) {
  Host host(Wpg2Builder().prefix().start(0, 100).end().bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.rec.only(VW_SO_ABORT).size(), 1u);
  EXPECT_TRUE(host.rec.only(VW_SO_VECTOR_HEADER).empty());
}

TEST(Wpg2Section, WithoutStartWpgThereIsNoPicture) {
  Host host(Wpg2Builder().prefix().record(wpgbuild::kWpg2End).bytes());
  ASSERT_EQ(host.open(), VW_OK);
  EXPECT_EQ(host.section(), VW_ERR_END);
  EXPECT_TRUE(host.rec.calls.empty());
}

// A bitmap is a bitmap section only when it is the picture's one object.
TEST(Wpg2Section, ABitmapBesideAnotherObjectMakesADrawing) {
  Wpg2Builder b;
  b.prefix().start(10, 10).bitmap({0, 0, 10, 10}, 1).bitmapData(2, 1, 4, 0, {1, 2});
  b.record(wpgbuild::kWpg2Polyline, wpgtest::Body().u16(0x8000).u16(2).fill(8, 0)).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.rec.only(VW_SO_SECTION_KIND).at(0).args[0], VW_SECTION_VECTOR);
}

// Counts in any form, and attribute records and the start's own records before the bitmap.
TEST(Wpg2Section, CountsInLongFormsAndRecordsAroundTheBitmap) {
  Wpg2Builder b;
  Wpg2Start s;
  s.extent = {0, 0, 4, 1};
  s.extension = 2;
  b.prefix().start(s);
  b.record(53, wpgtest::Body().u16(0), 0, 3).record(49, wpgtest::Body().u8(0).u32(0xFFFFFFFF), 0, 3);
  b.record(37, wpgtest::Body().u32(0));  // a pen colour: no object
  wpgtest::Body data;
  data.u16(4).u16(1).u8(4).u8(0).raw({1, 2, 3, 4});
  b.bitmap({0, 0, 4, 1}, 1);
  b.record(wpgbuild::kWpg2BitmapData, data, 0, 4, CountForm::kLong, CountForm::kWord).end();
  Host host(b.bytes());
  readAll(host);
  EXPECT_EQ(rows(host), (std::vector<Bytes>{{1, 2, 3, 4}}));
}

// ---- Colour formats ----------------------------------------------------------------------------

struct FormatCase {
  const char* name;
  uint8_t format;
  uint16_t width;
  Bytes data;  // one raw row
  uint16_t bits;
  Bytes row;   // as sent
};

class Wpg2Format : public testing::TestWithParam<FormatCase> {};

TEST_P(Wpg2Format, SendsTheRowInTheDepthTheHostReads) {
  const FormatCase& c = GetParam();
  Host host(picture(c.width, 1, c.format, 0, c.data));
  readAll(host);
  EXPECT_EQ(bitmapHeader(host).bitsPerPixel, c.bits);
  EXPECT_EQ(rows(host), (std::vector<Bytes>{c.row}));
  const auto breaks = host.rec.only(VW_SO_BREAK);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].args[0], VW_BREAK_END);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Wpg2Format,
    testing::Values(
        // 1 and 2 bits widened to 4, the left pixel high; the bits past the width are 0.
        FormatCase{"format1_1bit", 1, 10, {0xA5, 0xC0}, 4, {0x10, 0x10, 0x01, 0x01, 0x11}},
        FormatCase{"format2_2bit", 2, 5, {0x1B, 0xC0}, 4, {0x01, 0x23, 0x30}},
        FormatCase{"format3_4bit", 3, 3, {0x12, 0x30}, 4, {0x12, 0x30}},
        FormatCase{"format4_8bit", 4, 3, {9, 8, 7}, 8, {9, 8, 7}},
        FormatCase{"format12_grey8", 12, 2, {0x40, 0xFF}, 8, {0x40, 0xFF}},
        FormatCase{"format5_grey16_high_byte", 5, 2, {0x34, 0x12, 0xFF, 0xAB}, 24, {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}},
        // 5-5-5 with red highest: 0x7C00 red, 0x03E0 green, 0x001F blue.
        FormatCase{"format6_rgb555", 6, 3, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, 24,
                   {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}},
        // 4-4-4-4 with red lowest: 0xF00F is red with transparency 15, 0x0880 green 8 and blue 8.
        FormatCase{"format7_rgba4444", 7, 2, {0x0F, 0xF0, 0x80, 0x08}, 24, {0xFF, 0, 0, 0, 0x88, 0x88}},
        FormatCase{"format8_rgb_red_first", 8, 2, {1, 2, 3, 4, 5, 6}, 24, {1, 2, 3, 4, 5, 6}},
        FormatCase{"format9_rgbt", 9, 2, {1, 2, 3, 99, 4, 5, 6, 99}, 24, {1, 2, 3, 4, 5, 6}},
        FormatCase{"format10_rgb48_high_bytes", 10, 1, {0x11, 0xA1, 0x22, 0xB2, 0x33, 0xC3}, 24, {0xA1, 0xB2, 0xC3}},
        FormatCase{"format11_rgbt64", 11, 1, {0, 1, 0, 2, 0, 3, 0, 4}, 24, {1, 2, 3}}),
    wpgtest::CaseName());

TEST(Wpg2Bitmap, UnknownFormatOrCompressionIsNoBitmapSection) {
  for (const auto& [format, compression] : {std::pair<uint8_t, uint8_t>{13, 0}, {0, 0}, {4, 2}}) {
    Host host(picture(2, 1, format, compression, {1, 2}));
    ASSERT_EQ(host.open(), VW_OK);
    ASSERT_EQ(host.section(), VW_OK);
    EXPECT_EQ(host.rec.only(VW_SO_SECTION_KIND).at(0).args[0], VW_SECTION_VECTOR) << int(format);
  }
}

TEST(Wpg2Bitmap, RowsTooLongAreRefused) {
  Host host(picture(65535, 1, 11, 0, {}));
  ASSERT_EQ(host.open(), VW_OK);
  EXPECT_EQ(host.section(), VW_ERR_NO_MEMORY);
  EXPECT_TRUE(host.rec.calls.empty());
}

// Raw data two bytes longer than its rows and starting with a sample-size packet: the packet is
// passed over.
TEST(Wpg2Bitmap, RawDataWithASampleSizePacketFirst) {
  Host host(picture(2, 1, 8, 0, {0x7D, 0x01, 1, 2, 3, 4, 5, 6}));
  readAll(host);
  EXPECT_EQ(rows(host), (std::vector<Bytes>{{1, 2, 3, 4, 5, 6}}));
}

// A row the pixel data does not complete is not sent (no bytes are made up for it): the picture
// ends before it.
TEST(Wpg2Bitmap, RawDataCutShortEndsBeforeItsRow) {
  Host host(picture(3, 2, 4, 0, {1, 2, 3, 4}));
  readAll(host);
  EXPECT_EQ(rows(host), (std::vector<Bytes>{{1, 2, 3}}));
  ASSERT_FALSE(host.rec.calls.empty());
  EXPECT_EQ(host.rec.calls.back().id, VW_SO_BREAK);
  EXPECT_EQ(host.rec.calls.back().args[0], VW_BREAK_END);
}

// ---- Run-length coding -------------------------------------------------------------------------

struct RleCase {
  const char* name;
  uint16_t width;   // 8-bit pixels unless `format` says otherwise
  uint16_t height;
  Bytes data;
  std::vector<Bytes> rows;
  uint8_t format = 4;
};

class Wpg2RunLength : public testing::TestWithParam<RleCase> {};

TEST_P(Wpg2RunLength, DecodesToTheRows) {
  const RleCase& c = GetParam();
  Host host(picture(c.width, c.height, c.format, 1, c.data));
  readAll(host);
  EXPECT_EQ(rows(host), c.rows);
  const auto breaks = host.rec.only(VW_SO_BREAK);
  // A picture that ends before its height has its end after the last row's break.
  ASSERT_EQ(breaks.size(), c.rows.size() + (c.rows.size() < c.height ? 1 : 0));
  EXPECT_EQ(breaks.back().args[0], VW_BREAK_END);
}

Bytes rle(const Wpg2BitmapData& d) { return d.data(); }

INSTANTIATE_TEST_SUITE_P(
    Packets, Wpg2RunLength,
    testing::Values(
        RleCase{"literal_and_repeat", 4, 2, rle(Wpg2BitmapData().literal({1, 2}).repeat(2, {9}).repeat(4, {5})),
                {{1, 2, 9, 9}, {5, 5, 5, 5}}},
        RleCase{"black_and_white", 3, 2, rle(Wpg2BitmapData().black(3).white(3)), {{0, 0, 0}, {0xFF, 0xFF, 0xFF}}},
        RleCase{"extend_repeats_the_last_sample", 4, 1, rle(Wpg2BitmapData().repeat(1, {7}).extend(3)), {{7, 7, 7, 7}}},
        RleCase{"extend_without_repeat_gives_zeros", 2, 1, rle(Wpg2BitmapData().extend(2)), {{0, 0}}},
        // A sample of three bytes: 24-bit pixels repeated.
        RleCase{"sample_size_3", 2, 1, rle(Wpg2BitmapData().sampleSize(3).repeat(2, {1, 2, 3})), {{1, 2, 3, 1, 2, 3}},
                8},
        RleCase{"sample_size_3_black_run", 1, 1, rle(Wpg2BitmapData().sampleSize(3).black(1)), {{0, 0, 0}}, 8},
        // Rows of two bytes under a sample of three: the pattern goes on where it got to.
        RleCase{"pattern_across_rows", 2, 3, rle(Wpg2BitmapData().sampleSize(3).repeat(2, {1, 2, 3})),
                {{1, 2}, {3, 1}, {2, 3}}},
        // A repeat of the raster begun inside a row copies it from its start, on into the next
        // rows, round to its start again inside the third.
        RleCase{"repeat_raster_inside_a_row", 3, 3,
                rle(Wpg2BitmapData().literal({1, 2, 3}).literal({4}).repeatRaster(2)),
                {{1, 2, 3}, {4, 1, 2}, {3, 1, 2}}},
        RleCase{"xor_with_the_row_before", 2, 2,
                rle(Wpg2BitmapData().literal({0x0F, 0xF0}).xorRaster().literal({0xFF, 0xFF})),
                {{0x0F, 0xF0}, {0xF0, 0x0F}}},
        // Only the one raster is XOR-ed: the third row stands as coded.
        RleCase{"xor_affects_one_row", 1, 3, rle(Wpg2BitmapData().literal({3}).xorRaster().literal({5}).literal({6})),
                {{3}, {6}, {6}}},
        RleCase{"xor_on_the_first_row_does_nothing", 2, 1, rle(Wpg2BitmapData().xorRaster().literal({1, 2})),
                {{1, 2}}},
        RleCase{"repeat_raster", 2, 3, rle(Wpg2BitmapData().literal({4, 5}).repeatRaster(2)), {{4, 5}, {4, 5}, {4, 5}}},
        // A repeat whose copies run past the height: clipped at the height.
        RleCase{"repeat_raster_past_the_height", 1, 3, rle(Wpg2BitmapData().literal({4}).repeatRaster(20)),
                {{4}, {4}, {4}}},
        // A repeat as the very last packet of the data.
        RleCase{"repeat_at_the_end_of_the_data", 2, 2, rle(Wpg2BitmapData().literal({1, 2}).repeat(2, {3})),
                {{1, 2}, {3, 3}}},
        // A count that runs past the row goes on into the next one.
        RleCase{"count_past_the_row", 3, 2, rle(Wpg2BitmapData().repeat(4, {8}).literal({1, 2})), {{8, 8, 8}, {8, 1, 2}}},
        RleCase{"repeat_raster_before_any_row_copies_zeros", 2, 1, rle(Wpg2BitmapData().repeatRaster(1)), {{0, 0}}},
        // The data ends early: the picture ends before the row it does not complete. A broken
        // sample size ends the data too, and the rest is zeros.
        RleCase{"data_ends_early", 2, 2, rle(Wpg2BitmapData().literal({1, 2, 3})), {{1, 2}}},
        RleCase{"sample_size_0_ends_the_data", 2, 1, rle(Wpg2BitmapData().literal({1}).sampleSize(0).literal({2})),
                {{1, 0}}},
        RleCase{"sample_size_9_ends_the_data", 2, 1, rle(Wpg2BitmapData().sampleSize(9).literal({2})), {{0, 0}}},
        RleCase{"operand_missing_at_the_end", 2, 1, rle(Wpg2BitmapData().literal({1}).raw({0x7F})), {}},
        // Packed pixels: a 1-bit picture of width 16 from one white run of two bytes.
        RleCase{"one_bit_white_run", 16, 1, rle(Wpg2BitmapData().white(2)), {Bytes(8, 0x11)}, 1}),
    wpgtest::CaseName());

// ---- Stops and restores -----------------------------------------------------------------------

Bytes codedPicture() {
  Wpg2BitmapData d;
  d.literal({1, 2, 3}).xorRaster().repeat(3, {0x10}).repeatRaster(2).sampleSize(3).repeat(1, {7, 8, 9}).extend(0 + 1);
  d.sampleSize(1).literal({4, 5, 6});
  return picture(3, 7, 4, 1, d.data());
}

TEST(Wpg2Resume, StopsAfterEveryRowGiveTheStraightRows) {
  Host straight(codedPicture());
  readAll(straight);
  const std::vector<Bytes> want = rows(straight);
  ASSERT_EQ(want.size(), 7u);

  Host stopping(codedPicture());
  stopping.rec.defaultAnswer = 1;
  ASSERT_EQ(stopping.open(), VW_OK);
  ASSERT_EQ(stopping.section(), VW_OK);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(stopping.read(), 0);
  EXPECT_EQ(rows(stopping), want);
}

// A save after each row, restored in the same block after reading on and in a fresh block that
// was opened and scanned: the rows after the restore are the straight ones.
TEST(Wpg2Resume, RestoreAnywhereInTheSameOrAFreshBlock) {
  Host straight(codedPicture());
  readAll(straight);
  const std::vector<Bytes> want = rows(straight);
  for (std::size_t stop = 1; stop < want.size(); ++stop) {
    Host first(codedPicture());
    first.rec.breakAnswers.assign(stop, 0);
    first.rec.breakAnswers.back() = 1;
    ASSERT_EQ(first.open(), VW_OK);
    ASSERT_EQ(first.section(), VW_OK);
    ASSERT_EQ(first.read(), 0);
    ASSERT_EQ(rows(first).size(), stop);
    const VwSaveData saved = first.save();
    first.readToEnd();
    first.rec.clear();
    first.restore(saved);
    first.readToEnd();
    EXPECT_EQ(rows(first), std::vector<Bytes>(want.begin() + static_cast<std::ptrdiff_t>(stop), want.end()))
        << "same block, stop " << stop;

    Host fresh(codedPicture());
    ASSERT_EQ(fresh.open(), VW_OK);
    ASSERT_EQ(fresh.section(), VW_OK);
    fresh.rec.clear();
    fresh.restore(saved);
    fresh.readToEnd();
    EXPECT_EQ(rows(fresh), std::vector<Bytes>(want.begin() + static_cast<std::ptrdiff_t>(stop), want.end()))
        << "fresh block, stop " << stop;
  }
}

TEST(Wpg2Resume, ARestoredRowCountPastTheHeightEndsThePicture) {
  Host host(codedPicture());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  VwSaveData garbage{};
  std::memset(&garbage, 0xFF, sizeof garbage);
  host.restore(garbage);
  host.rec.clear();
  EXPECT_EQ(host.read(), 0);
  EXPECT_TRUE(rows(host).empty());
  EXPECT_EQ(host.rec.only(VW_SO_BREAK).size(), 1u);
}

// ---- The shared samples ------------------------------------------------------------------------

Bytes readCorpus(const std::string& path) {
  std::ifstream in(std::string(WPGFILTER_CORPUS_DIR) + "/" + path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each pixel's colour: the row's 4- or 8-bit index looked up in the announced palette.
std::vector<std::vector<int64_t>> colours(const Host& host) {
  const VwBitmapHeader h = bitmapHeader(host);
  const auto palette = host.rec.only(VW_SO_PALETTE_ENTRY);
  std::vector<std::vector<int64_t>> out;
  for (const Bytes& row : rows(host)) {
    for (uint32_t x = 0; x < h.width; ++x) {
      const unsigned index = h.bitsPerPixel == 4 ? (row.at(x / 2) >> (x % 2 == 0 ? 4 : 0)) & 15 : row.at(x);
      out.push_back(palette.at(index).args);
    }
  }
  return out;
}

TEST(Wpg2Samples, TheFourBitIconHasTheVersion1IconsPixels) {
  const Bytes v2 = readCorpus("wpg2/gm-input2_4.wpg");
  const Bytes v1 = readCorpus("wpg1/gm-input1_4.wpg");
  if (v2.empty() || v1.empty()) GTEST_SKIP() << "no corpus at " << WPGFILTER_CORPUS_DIR;
  Host a(v2);
  readAll(a);
  Host b(v1);
  readAll(b);
  EXPECT_EQ(bitmapHeader(a).width, 31);
  EXPECT_EQ(bitmapHeader(a).height, 32);
  EXPECT_EQ(bitmapHeader(a).width, bitmapHeader(b).width);
  EXPECT_EQ(bitmapHeader(a).height, bitmapHeader(b).height);
  EXPECT_EQ(rows(a).size(), 32u);
  EXPECT_EQ(colours(a), colours(b));
}

TEST(Wpg2Samples, TheEightBitPhotographDecodesWhole) {
  const Bytes v2 = readCorpus("wpg2/gm-input2_8.wpg");
  if (v2.empty()) GTEST_SKIP() << "no corpus at " << WPGFILTER_CORPUS_DIR;
  Host host(v2);
  readAll(host);
  const VwBitmapHeader h = bitmapHeader(host);
  EXPECT_EQ(h.width, 71);
  EXPECT_EQ(h.height, 73);
  EXPECT_EQ(h.bitsPerPixel, 8);
  EXPECT_EQ(rows(host).size(), 73u);
  EXPECT_EQ(host.rec.only(VW_SO_PALETTE_ENTRY).size(), 256u);
}

}  // namespace
