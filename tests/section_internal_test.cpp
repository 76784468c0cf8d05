// What the section scan keeps for the decoders: bytes per row, the buffer size, palette mode.
#include <gtest/gtest.h>

#include "boundary/proc_block.h"
#include "support/cases.h"
#include "support/host.h"
#include "wpg/version1.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Host;
using wpgtest::WpgBuilder;

struct RowCase {
  const char* name;
  uint16_t width;
  uint16_t depth;
  uint32_t bytesPerRow;
};

class BytesPerRow : public testing::TestWithParam<RowCase> {};

// A row is width times bits per pixel, rounded up to whole bytes: 17 pixels at depth 1 need 3.
// Depth 2 is counted at 4 bits a pixel, so 5 pixels make 20 bits and 3 bytes, where 2 bits each
// would give 2.
TEST_P(BytesPerRow, RoundsUpAndNeverWraps) {
  const RowCase& c = GetParam();
  Host host(WpgBuilder().prefix().bitmap(c.width, 1, c.depth, Bytes{}).bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const wpg::StreamState& st = host.proc->state;
  // The row size sits in the version 1 part of the stream state and the buffer size in the common
  // part. Both are looked at after the section call and before a row is read.
  const uint32_t bytesPerRow = wpg::version1::state(host.proc->state).document.bytesPerRow;
  EXPECT_EQ(bytesPerRow, c.bytesPerRow) << "have " << bytesPerRow << ", want " << c.bytesPerRow;
  // A whole row plus one code's overrun always fits.
  EXPECT_GE(st.scanLineSize, c.bytesPerRow + wpg::kMaxCodeOverrun);
  // The buffer has a floor: a 2-byte row still gets at least 8192 bytes.
  EXPECT_GE(st.scanLineSize, 8192u);
}

INSTANTIATE_TEST_SUITE_P(Section, BytesPerRow,
                         testing::Values(RowCase{"d1_w9", 9, 1, 2}, RowCase{"d1_w10", 10, 1, 2},
                                         RowCase{"d1_w16", 16, 1, 2}, RowCase{"d1_w17", 17, 1, 3},
                                         RowCase{"d2_w5", 5, 2, 3}, RowCase{"d4_w7", 7, 4, 4},
                                         RowCase{"d8_w7", 7, 8, 7}, RowCase{"d24_w7", 7, 24, 21},
                                         // Regression: stored in 16 bits this wrapped to 24464.
                                         RowCase{"d24_w30000", 30000, 24, 90000},
                                         RowCase{"d24_w65535", 65535, 24, 196605}),
                         wpgtest::CaseName());

// The scan stops at the first drawing record, so only a colour map met before it sets the mode to
// 1. In "map after" the map lies past that point and the mode stays 0.
TEST(Section, PaletteModeFollowsTheColorMapBeforeTheFirstDrawingRecord) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t paletteMode;
  };
  const Case cases[] = {
      {"map before", WpgBuilder().prefix().start(9, 9).colorMap(0, {1}).line(0, 0, 1, 1).bytes(), 1},
      {"no map", WpgBuilder().prefix().start(9, 9).line(0, 0, 1, 1).bytes(), 0},
      {"map after", WpgBuilder().prefix().start(9, 9).line(0, 0, 1, 1).colorMap(0, {1}).bytes(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.file);
    ASSERT_EQ(host.open(), VW_OK);
    ASSERT_EQ(host.section(), VW_OK);
    const wpg::Document& d = wpg::version1::state(host.proc->state).document;
    EXPECT_EQ(d.paletteMode, c.paletteMode);
    // All three files are drawings, so the bitmap flag stays clear.
    EXPECT_EQ(d.bitmapFlag, 0u);
  }
}

}  // namespace
