// Opening a stream: file ids, FileInfo, the prefix header checks, and save data right after.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/compound_builder.h"
#include "support/cases.h"
#include "support/host.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Host;
using wpgtest::WpgBuilder;

// One call of open on a file: `file` holds all its bytes, `fileId` picks between the checks of a
// prefix header and a bare stream, and `want` is the exact code expected back.
struct OpenCase {
  const char* name;
  Bytes file;
  uint16_t fileId;
  int16_t want;
};

// A 16-byte prefix naming 16 as its data offset, with the end record right behind it. The helpers
// below patch its bytes to spoil one field at a time.
Bytes header(uint8_t fileType, uint16_t key) { return WpgBuilder().prefix(16, fileType, key).end().bytes(); }

class OpenResult : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenResult, IsAsExpected) {
  const OpenCase& c = GetParam();
  Host host(c.file);
  const int16_t have = host.open(c.fileId);
  EXPECT_EQ(have, c.want) << "have " << have << ", want " << c.want;
}

// Takes the bytes by value, so the helpers can be nested, as in `keyed(versioned(7))`. `at` throws
// if the offset lies outside the bytes instead of letting them grow.
Bytes withByte(Bytes b, std::size_t at, uint8_t value) {
  b.at(at) = value;
  return b;
}
Bytes versioned(uint8_t major) { return withByte(header(0x16, 0), 10, major); }
Bytes minor(uint8_t value) { return withByte(header(0x16, 0), 11, value); }
// Byte 12 is the low byte of the 16-bit key, so a key of 0 becomes 1, and a key other than 0
// counts as encrypted.
Bytes keyed(Bytes b) { return withByte(std::move(b), 12, 1); }
Bytes typed(Bytes b, uint8_t fileType) { return withByte(std::move(b), 9, fileType); }
// The first bytes of an OLE compound file, whose CLSID and version fields follow as zeros.
Bytes compound() {
  // With nothing but zeros behind the signature there is no stream to enter, so open answers
  // VW_ERR_WRAPPED, while the complete containers of `wpgbuild::wrapped` have their inner stream
  // checked.
  constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  Bytes b(512, 0);
  for (std::size_t i = 0; i < 8; ++i) b[i] = kSignature[i];
  return b;
}

// Keeps the first `n` bytes of a good header; an `n` above its length would add zeros. Cut to 13,
// the header keeps byte 12 as 0 but loses byte 13, which reads as 255, so the key becomes 0xFF00.
Bytes prefix(std::size_t n) {
  Bytes b = header(0x16, 0);
  b.resize(n);
  return b;
}

// Cases with two faults pin the order of the checks: the file type at byte 9 comes first, then the
// key at byte 12, then the major version at byte 10. That is why a header cut to ten bytes reports
// encryption although its version reads as 255 too.
INSTANTIATE_TEST_SUITE_P(
    Open, OpenResult,
    testing::Values(OpenCase{"valid", header(0x16, 0), VW_FILE_ID_WPG, VW_OK},
                    OpenCase{"bare", Bytes{}, VW_FILE_ID_WPG_BARE, VW_OK},
                    OpenCase{"unknown_id", header(0x16, 0), 1506, VW_ERR_FILE_ID},
                    OpenCase{"file_type_48", header(48, 0), VW_FILE_ID_WPG, VW_ERR_FILE_TYPE},
                    OpenCase{"file_type_48_wins_over_key", header(48, 1), VW_FILE_ID_WPG, VW_ERR_FILE_TYPE},
                    OpenCase{"encrypted", header(0x16, 1), VW_FILE_ID_WPG, VW_ERR_ENCRYPTED},
                    OpenCase{"any_signature", Bytes{0, 0, 0, 0, 16, 0, 0, 0, 9, 9, 1, 9, 0, 0, 0, 0},
                             VW_FILE_ID_WPG, VW_OK},
                    OpenCase{"version_0", versioned(0), VW_FILE_ID_WPG, VW_ERR_VERSION},
                    OpenCase{"version_3", versioned(3), VW_FILE_ID_WPG, VW_ERR_VERSION},
                    OpenCase{"version_255", versioned(255), VW_FILE_ID_WPG, VW_ERR_VERSION},
                    // The minor version does not matter.
                    OpenCase{"minor_version_9", minor(9), VW_FILE_ID_WPG, VW_OK},
                    // A bare stream has no header to name a version: it is version 1.
                    OpenCase{"bare_with_version_byte_7", versioned(7), VW_FILE_ID_WPG_BARE, VW_OK},
                    OpenCase{"encryption_wins_over_version", keyed(versioned(7)), VW_FILE_ID_WPG, VW_ERR_ENCRYPTED},
                    OpenCase{"file_type_wins_over_version", typed(versioned(7), 48), VW_FILE_ID_WPG,
                             VW_ERR_FILE_TYPE},
                    OpenCase{"compound_file", compound(), VW_FILE_ID_WPG, VW_ERR_WRAPPED},
                    // The stream inside a compound file is checked as the file would be.
                    OpenCase{"compound_holding_a_header", wpgbuild::wrapped(header(0x16, 0)).bytes, VW_FILE_ID_WPG,
                             VW_OK},
                    OpenCase{"compound_holding_encrypted", wpgbuild::wrapped(header(0x16, 1)).bytes,
                             VW_FILE_ID_WPG, VW_ERR_ENCRYPTED},
                    OpenCase{"compound_holding_file_type_48", wpgbuild::wrapped(header(48, 0)).bytes,
                             VW_FILE_ID_WPG, VW_ERR_FILE_TYPE},
                    OpenCase{"compound_holding_version_3", wpgbuild::wrapped(versioned(3)).bytes, VW_FILE_ID_WPG,
                             VW_ERR_VERSION},
                    // Read as a bare stream, a compound file is records like any other bytes.
                    OpenCase{"compound_file_bare", wpgbuild::wrapped(header(0x16, 0)).bytes, VW_FILE_ID_WPG_BARE,
                             VW_OK},
                    // Missing bytes read as 255, so the key is not 0.
                    OpenCase{"empty", Bytes{}, VW_FILE_ID_WPG, VW_ERR_ENCRYPTED},
                    OpenCase{"ten_bytes", prefix(10), VW_FILE_ID_WPG, VW_ERR_ENCRYPTED},
                    OpenCase{"thirteen_bytes", prefix(13), VW_FILE_ID_WPG, VW_ERR_ENCRYPTED}),
    wpgtest::CaseName());

// The four raw bytes fill 16 to 19, between the prefix and the data offset of 20, so a reader that
// merely went on after the header would stand at 16. The save data stays zero because open does
// not record the position there.
TEST(Open, LeavesTheReaderAtTheDataOffsetWithSaveDataZero) {
  WpgBuilder b;
  b.prefix(20).raw({0xAA, 0xBB, 0xCC, 0xDD}).start(100, 50).line(0, 0, 1, 1).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  uint8_t zeros[20];
  VwGetData(zeros, host.proc);
  for (uint8_t z : zeros) EXPECT_EQ(z, 0);
  EXPECT_EQ(host.tell(), 20u);
  // The scan starts there: it finds the start record at 20, so the drawing is announced.
  EXPECT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.rec.only(VW_SO_VECTOR_HEADER).size(), 1u);
}

TEST(Open, BareStreamReadsNothingAndStandsAtZero) {
  Host host(WpgBuilder().start(10, 10).bytes());
  ASSERT_EQ(host.open(VW_FILE_ID_WPG_BARE), VW_OK);
  // The log takes seeks as well as reads, so an empty one shows that a bare open leaves the host's
  // file alone.
  EXPECT_TRUE(host.file.log.empty());
  EXPECT_EQ(host.tell(), 0u);
}

TEST(Open, FillsFileInfoUnlessTheIdIsUnknown) {
  Host host(header(0x16, 0));
  // The fill pattern makes a write to any byte of the info visible, which a zeroed struct would
  // hide.
  std::memset(&host.info, 0x5A, sizeof host.info);
  ASSERT_EQ(host.open(1506), VW_ERR_FILE_ID);
  for (std::size_t i = 0; i < sizeof host.info; ++i) {
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&host.info)[i], 0x5A);
  }
  uint8_t save[20];
  VwGetData(save, host.proc);
  for (uint8_t z : save) EXPECT_EQ(z, 0);

  // The same host opens normally after the refused id, so that failure leaves nothing behind that
  // blocks a second try.
  ASSERT_EQ(host.open(), VW_OK);
  EXPECT_EQ(host.info.word0, 4);
  EXPECT_EQ(host.info.word1, 3);
  // 26 is the 25 characters of the name and its closing zero.
  EXPECT_EQ(std::memcmp(host.info.name, "WordPerfect Graphic (WPG)", 26), 0);
}

TEST(Open, TellAndGetDataSaveThePosition) {
  // The two bytes of 0x1234 differ, so the checks below also fix their order in the save data: low
  // byte first, 34 12 00 00.
  Host host(WpgBuilder().prefix(0x1234).bytes());
  ASSERT_EQ(host.open(), VW_OK);
  // Needed before VwGetData: this call puts the reader's position into the save data, which would
  // otherwise still be the zeros left by open.
  VwStreamTell(host.local, host.proc);
  uint8_t save[20];
  VwGetData(save, host.proc);
  EXPECT_EQ(save[0], 0x34);
  EXPECT_EQ(save[1], 0x12);
  EXPECT_EQ(save[2], 0);
  EXPECT_EQ(save[3], 0);
}

TEST(Open, SetDataAndSeekRestoreAPosition) {
  WpgBuilder b;
  b.prefix().start(100, 50).line(1, 2, 3, 4).end();
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  // Taken before the section scan moves the reader, so it holds 16, the data offset of the default
  // prefix.
  const VwSaveData atFirstRecord = host.save();
  ASSERT_EQ(host.section(), VW_OK);
  VwSaveData moved = atFirstRecord;
  // Position 3 lies inside the prefix, where no record starts: a restore goes to the saved place
  // as it is, and the older save data still leads back to 16 afterwards.
  moved.savedPosition = 3;
  host.restore(moved);
  EXPECT_EQ(host.tell(), 3u);
  host.restore(atFirstRecord);
  EXPECT_EQ(host.tell(), 16u);
}

}  // namespace
