// The section scan: record headers, colour maps and the start record on the way, the bitmap or
// drawing announcement, and where it leaves the reader.
#include <gtest/gtest.h>

#include <cstring>

#include "support/cases.h"
#include "support/host.h"

namespace {

using wpgtest::Body;
using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::Host;
using wpgtest::LengthForm;
using wpgtest::WpgBuilder;

// Copies a call's recorded payload bytes into a structure. A size mismatch fails the test but does
// not stop it: the copy takes the smaller of the two sizes, so it stays inside both, and fields
// the payload did not reach remain zero. T has to be a plain structure that can be filled byte by
// byte.
template <class T>
T payloadAs(const Call& c) {
  T t{};
  EXPECT_EQ(c.payload.size(), sizeof t);
  std::memcpy(&t, c.payload.data(), std::min(sizeof t, c.payload.size()));
  return t;
}

// Keeps only the routine ids, for tests where the order of calls matters and their arguments do
// not.
std::vector<int> ids(const std::vector<Call>& calls) {
  std::vector<int> out;
  for (const Call& c : calls) out.push_back(c.id);
  return out;
}

// The section kind is announced only once a drawing or bitmap record turns up. A start record is
// not enough, so the scan reaches the end record with nothing sent and reports VW_ERR_END.
TEST(Section, RecordsWithoutAPictureGiveMinusOneAndNoCalls) {
  Host host(WpgBuilder().prefix().start(100, 50).end().bytes());
  ASSERT_EQ(host.open(), VW_OK);
  EXPECT_EQ(host.section(), VW_ERR_END);
  EXPECT_TRUE(host.rec.calls.empty()) << wpgtest::str(host.rec.calls);
}

TEST(Section, DrawingWithColorMapAnnouncesHeaderAndWholePalette) {
  WpgBuilder b;
  b.prefix().start(100, 50).colorMap(0, {0x112233}).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const auto& calls = host.rec.calls;
  // Kind and vector header, palette begin, 256 entries, palette end: 260 calls, although the map
  // sets a single colour.
  ASSERT_EQ(calls.size(), 2u + 1 + 256 + 1) << wpgtest::str(calls);
  EXPECT_EQ(calls[0], (Call{VW_SO_SECTION_KIND, {VW_SECTION_VECTOR}, {}}));
  const auto h = payloadAs<VwVectorHeader>(calls[1]);
  EXPECT_EQ(h.size, 20);
  EXPECT_EQ(h.frameLeft, 0);
  // The start record's height becomes the top and the bottom is 0, so y grows upwards in this
  // frame.
  EXPECT_EQ(h.frameTop, 50);
  EXPECT_EQ(h.frameRight, 100);
  EXPECT_EQ(h.frameBottom, 0);
  EXPECT_EQ(h.unitsX, 1200);
  EXPECT_EQ(h.unitsY, 1200);
  EXPECT_EQ(h.flags, 6);
  EXPECT_EQ(h.background, 0x00FFFFFFu);
  EXPECT_EQ(calls[2].id, VW_SO_PALETTE_BEGIN);
  EXPECT_EQ(calls[3], (Call{VW_SO_PALETTE_ENTRY, {0x11, 0x22, 0x33}, {}}));
  // Entry 1 is past the one-colour map and still has its built-in value.
  EXPECT_EQ(calls[4], (Call{VW_SO_PALETTE_ENTRY, {0x00, 0x00, 0xAA}, {}}));
  EXPECT_EQ(calls.back().id, VW_SO_PALETTE_END);
  EXPECT_EQ(host.tell(), 16u);  // back at the start record
}

// Without a colour map the header flags are 5 rather than 6 and no palette calls follow. The
// reader still goes back to offset 16, the first record after the prefix, so that the drawing is
// read from its start.
TEST(Section, DrawingWithoutColorMapHasRgbFlagsAndNoPalette) {
  WpgBuilder b;
  b.prefix().start(100, 50).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  ASSERT_EQ(ids(host.rec.calls), (std::vector<int>{VW_SO_SECTION_KIND, VW_SO_VECTOR_HEADER}));
  EXPECT_EQ(payloadAs<VwVectorHeader>(host.rec.calls[1]).flags, 5);
  EXPECT_EQ(host.tell(), 16u);
}

TEST(Section, LastStartRecordBeforeTheDrawingWins) {
  WpgBuilder b;
  b.prefix().start(10, 20).start(300, 400).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  // at(0) throws if no vector header came, so a scan that announced none fails here instead of
  // reading past the list.
  const auto h = payloadAs<VwVectorHeader>(host.rec.only(VW_SO_VECTOR_HEADER).at(0));
  EXPECT_EQ(h.frameRight, 300);
  EXPECT_EQ(h.frameTop, 400);
}

struct EmptyFrameCase {
  const char* name;
  Bytes file;
};

class EmptyFrame : public testing::TestWithParam<EmptyFrameCase> {};

// A drawing whose frame has no usable size is still announced as a vector section, then dropped
// with one abort call in place of the vector header. The section call itself returns VW_OK, so a
// host learns of it only through the abort routine.
TEST_P(EmptyFrame, AbandonsTheDrawingWithSoAbort) {
  Host host(GetParam().file);
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.rec.calls, (std::vector<Call>{{VW_SO_SECTION_KIND, {VW_SECTION_VECTOR}, {}},
                                               {VW_SO_ABORT, {1}, {}}}))
      << wpgtest::str(host.rec.calls);
}

// The frame is unusable with no start record before the first drawing record, with a width of 0,
// or with a height of 0x8000, which is -32768 as a signed 16-bit number. The last case shows that
// a type 12 record also opens a drawing.
INSTANTIATE_TEST_SUITE_P(
    Section, EmptyFrame,
    testing::Values(EmptyFrameCase{"no_start_record", WpgBuilder().prefix().line(1, 2, 3, 4).bytes()},
                    EmptyFrameCase{"height_0x8000", WpgBuilder().prefix().start(100, 0x8000).line(1, 2, 3, 4).bytes()},
                    EmptyFrameCase{"width_0", WpgBuilder().prefix().start(0, 50).line(1, 2, 3, 4).bytes()},
                    EmptyFrameCase{"text_record", WpgBuilder().prefix().record(12, Body().u16(0).u16(0).u16(0)).bytes()}),
    wpgtest::CaseName());

// What the file stores (width, depth) and what the host should be told: the announced bits can
// differ from the stored depth, as depth 2 is announced as 4.
struct BitmapCase {
  const char* name;
  uint16_t width;
  uint16_t depth;
  uint16_t kindFlags;
  uint16_t bitsPerPixel;
  std::size_t paletteEntries;
};

class BitmapAnnouncement : public testing::TestWithParam<BitmapCase> {};

// Depths 2 and 4 send 16 palette entries, 8 and 24 send 256. Depths 1, 3 and 0 send none, and then
// the palette begin and end calls are left out too, leaving just the kind and the header.
TEST_P(BitmapAnnouncement, HeaderAndPaletteFollowTheDepth) {
  const BitmapCase& c = GetParam();
  Host host(WpgBuilder().prefix().bitmap(c.width, 3, c.depth, Bytes{}).end().bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const auto& calls = host.rec.calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], (Call{VW_SO_SECTION_KIND, {VW_SECTION_BITMAP}, {}}));
  const auto h = payloadAs<VwBitmapHeader>(calls[1]);
  const VwBitmapHeader want{20, c.kindFlags, c.width, 3, c.width, 1, c.bitsPerPixel, 1, 0, 0};
  // Comparing the whole structure also holds the fields that no case names to their fixed values.
  EXPECT_EQ(std::memcmp(&h, &want, sizeof h), 0);
  EXPECT_EQ(host.rec.only(VW_SO_PALETTE_ENTRY).size(), c.paletteEntries);
  if (c.paletteEntries == 0) {
    EXPECT_EQ(calls.size(), 2u);
  } else {
    EXPECT_EQ(calls[2].id, VW_SO_PALETTE_BEGIN);
    EXPECT_EQ(calls.back().id, VW_SO_PALETTE_END);
  }
  // That is the 16-byte prefix, 2 bytes for record type and short length, and the 10 bytes of
  // bitmap header.
  EXPECT_EQ(host.tell(), 16u + 2 + 10);  // at the first byte of the bitmap data
}

INSTANTIATE_TEST_SUITE_P(Section, BitmapAnnouncement,
                         testing::Values(BitmapCase{"depth1", 10, 1, 4, 1, 0},
                                         BitmapCase{"depth2", 5, 2, 8, 4, 16},
                                         BitmapCase{"depth4", 7, 4, 8, 4, 16},
                                         BitmapCase{"depth8", 7, 8, 8, 8, 256},
                                         BitmapCase{"depth24", 7, 24, 8, 24, 256},
                                         BitmapCase{"depth3", 7, 3, 8, 3, 0},
                                         BitmapCase{"depth0", 7, 0, 8, 0, 0}),
                         wpgtest::CaseName());

// The scan stops at the bitmap, so the map after it has no effect: entry 2 stays at the built-in
// 0x00AA00 and does not become 0xABCDEF.
TEST(Section, BitmapPaletteComesFromColorMapsBeforeIt) {
  WpgBuilder b;
  b.prefix().colorMap(0, {0x010203, 0x040506}).bitmap(4, 1, 4, Bytes{}).colorMap(2, {0xABCDEF}).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const auto entries = host.rec.only(VW_SO_PALETTE_ENTRY);
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[0].args, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(entries[1].args, (std::vector<int64_t>{4, 5, 6}));
  EXPECT_EQ(entries[2].args, (std::vector<int64_t>{0x00, 0xAA, 0x00}));
  EXPECT_EQ(entries[15].args, (std::vector<int64_t>{0xFF, 0xFF, 0xFF}));
}

struct LengthCase {
  const char* name;
  uint8_t type;
  uint32_t bodyLength;
  LengthForm form;
  uint32_t dataLength;  // the record length when the decoder starts
};

class BitmapRecordLength : public testing::TestWithParam<LengthCase> {};

// The length kept for the decoder is what remains of the record after the fields in front of the
// pixel data: 258 - 10 = 248 for type 11, and 1010 - 20 = 990 for type 20.
TEST_P(BitmapRecordLength, CountsTheBitmapDataBytes) {
  const LengthCase& c = GetParam();
  Body body;
  // Type 20 has ten more bytes ahead of the same bitmap header.
  if (c.type == 20) body.fill(10, 0);
  body.u16(8).u16(1).u16(8).u16(0).u16(0);
  // bodyLength counts the header too. It must not be smaller than what is already in the body,
  // since the difference is unsigned and would wrap.
  body.fill(c.bodyLength - body.size(), 0x01);
  Host host(WpgBuilder().prefix().record(c.type, body, c.form).end().bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  // The saved data exposes the record length through the public interface, without a look into the
  // stream state.
  VwSaveData save{};
  VwGetData(&save, host.proc);
  EXPECT_EQ(save.recordLength, c.dataLength) << "have " << save.recordLength << ", want " << c.dataLength;
}

INSTANTIATE_TEST_SUITE_P(Section, BitmapRecordLength,
                         testing::Values(LengthCase{"short_16", 11, 16, LengthForm::kShort, 6},
                                         LengthCase{"word_258", 11, 258, LengthForm::kWord, 248},
                                         LengthCase{"long_65538", 11, 65538, LengthForm::kLong, 65528},
                                         LengthCase{"type11_1010", 11, 1010, LengthForm::kAuto, 1000},
                                         LengthCase{"type20_1010", 20, 1010, LengthForm::kAuto, 990}),
                         wpgtest::CaseName());

TEST(Section, LengthFormsAreReadAsWritten) {
  // The exact bytes: 0x10; 0xFF 0x0102; 0xFF 0x8001 0x0002.
  const Bytes body16(16, 0);
  const Bytes body258(258, 0);
  const Bytes body65538(65538, 0);
  WpgBuilder b;
  b.prefix().raw({3, 0x10}).raw(body16).raw({3, 0xFF, 0x02, 0x01}).raw(body258);
  // The words are little-endian. The top bit of 0x8001 marks the long form, its other bits are the
  // high half and 0x0002 the low half: 0x10002 = 65538.
  b.raw({3, 0xFF, 0x01, 0x80, 0x02, 0x00}).raw(body65538).start(100, 50).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.rec.only(VW_SO_VECTOR_HEADER).size(), 1u) << wpgtest::str(host.rec.calls);
}

// A record type the scan has no use for, 200 included, is stepped over by its length and neither
// opens a picture nor ends the scan.
TEST(Section, RecordsItDoesNotNeedArePassedOver) {
  WpgBuilder b;
  b.prefix().start(100, 50);
  // Naming the element type keeps the list in uint8_t; plain braces would make it a list of int.
  for (uint8_t type : std::initializer_list<uint8_t>{3, 10, 16, 200}) b.record(type, Body().fill(7, 0x05));
  b.colorMap(0, {}).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.rec.only(VW_SO_VECTOR_HEADER).size(), 1u) << wpgtest::str(host.rec.calls);
}

TEST(Section, ColorMapClampedAtTheLastEntryIsFollowedByTheNextRecord) {
  // Start 250, count 10: six colours reach entries 250 to 255, the other twelve bytes are skipped.
  Body map;
  map.u16(250).u16(10);
  for (int i = 0; i < 10; ++i) map.u8(i).u8(i).u8(i);
  WpgBuilder b;
  b.prefix().start(100, 50).record(14, map).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const auto entries = host.rec.only(VW_SO_PALETTE_ENTRY);
  ASSERT_EQ(entries.size(), 256u);
  // The entry just below the map's start keeps its built-in colour.
  EXPECT_EQ(entries[247].args, (std::vector<int64_t>{0x2F, 0x30, 0x40}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(entries[250u + static_cast<unsigned>(i)].args, (std::vector<int64_t>{i, i, i}));
}

TEST(Section, ColorMapLongerThanItsEntriesIsFollowedByTheNextRecord) {
  Body map;
  // One entry uses 7 of the 17 bytes. If the other ten were not skipped by the record length, 0x0F
  // 0x0F would be taken for a record of type 15 and length 15.
  map.u16(0).u16(1).u8(9).u8(8).u8(7).fill(10, 0x0F);
  WpgBuilder b;
  b.prefix().start(100, 50).record(14, map).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.rec.only(VW_SO_VECTOR_HEADER).size(), 1u) << wpgtest::str(host.rec.calls);
}

// Both streams are opened before either is scanned, so a palette shared between them would show
// one stream's colour in the other. Entry 1 serves because its built-in value, 0x0000AA, differs
// from both maps.
TEST(Section, StreamsKeepTheirOwnPalettes) {
  const Bytes red = WpgBuilder().prefix().colorMap(1, {0xFF0000}).bitmap(1, 1, 8, Bytes{}).bytes();
  const Bytes green = WpgBuilder().prefix().colorMap(1, {0x00FF00}).bitmap(1, 1, 8, Bytes{}).bytes();
  const Bytes plain = WpgBuilder().prefix().bitmap(1, 1, 8, Bytes{}).bytes();
  Host a(red);
  Host b(green);
  ASSERT_EQ(a.open(), VW_OK);
  ASSERT_EQ(b.open(), VW_OK);
  ASSERT_EQ(a.section(), VW_OK);
  ASSERT_EQ(b.section(), VW_OK);
  EXPECT_EQ(a.rec.only(VW_SO_PALETTE_ENTRY).at(1).args, (std::vector<int64_t>{0xFF, 0, 0}));
  EXPECT_EQ(b.rec.only(VW_SO_PALETTE_ENTRY).at(1).args, (std::vector<int64_t>{0, 0xFF, 0}));
  // A stream opened afterwards starts from the built-in values, also in a reused ProcBlock.
  Host c(plain);
  ASSERT_EQ(c.open(), VW_OK);
  ASSERT_EQ(c.section(), VW_OK);
  EXPECT_EQ(c.rec.only(VW_SO_PALETTE_ENTRY).at(1).args, (std::vector<int64_t>{0, 0, 0xAA}));
  // Only the file's contents change here; the ProcBlock that held the red entry is used again, so
  // opening has to reset the palette.
  a.file.replace(plain);
  a.rec.clear();
  ASSERT_EQ(a.open(), VW_OK);
  ASSERT_EQ(a.section(), VW_OK);
  EXPECT_EQ(a.rec.only(VW_SO_PALETTE_ENTRY).at(1).args, (std::vector<int64_t>{0, 0, 0xAA}));
}

// Rows that no width at any usual depth reaches are refused before anything is announced.
TEST(Section, OverlongRowsAreRefusedBeforeAnyCall) {
  // A row would take 65535 * 64 / 8 = 524280 bytes.
  Host host(WpgBuilder().prefix().bitmap(65535, 1, 64, Bytes{}).bytes());
  ASSERT_EQ(host.open(), VW_OK);
  EXPECT_EQ(host.section(), VW_ERR_NO_MEMORY);
  EXPECT_TRUE(host.rec.calls.empty());
}

// After the section scan refuses a stream, VwStreamRead reads nothing, calls no So routine and
// gives the refusal again, however often it is called.
struct RefusedCase {
  const char* name;
  Bytes file;
  // The code the section call gives, which later reads must repeat.
  int16_t refusal;
};

// GoogleTest finds this by argument type and prints the case name in place of the structure's raw
// bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedStream : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStream, StaysRefused) {
  const RefusedCase& c = GetParam();
  Host host(c.file);
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), c.refusal);
  host.rec.clear();
  // The scan itself reads the file, so the log is emptied first and then shows only what the three
  // reads do.
  host.file.log.clear();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.read(), c.refusal);
  EXPECT_TRUE(host.rec.calls.empty()) << wpgtest::str(host.rec.calls);
  EXPECT_TRUE(host.file.log.empty()) << "the refused stream was read";
}

INSTANTIATE_TEST_SUITE_P(
    Section, RefusedStream,
    testing::Values(
        // Pixel data that a vector loop would take for records: 0x0B is a bitmap record type.
        RefusedCase{"OverlongRows", WpgBuilder().prefix().bitmap(65535, 1, 64, Bytes(64, 0x0B)).end().bytes(),
                    VW_ERR_NO_MEMORY},
        RefusedCase{"NoPicture", WpgBuilder().prefix().start(100, 50).end().bytes(), VW_ERR_END}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return i.param.name; });

}  // namespace
