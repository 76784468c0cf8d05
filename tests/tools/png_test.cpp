// PngEncoder's pictures read back as they were written: rows filtered on threads, and deflated
// whole or in pieces joined into one stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/tool.h"
#include "wpgconv/png.h"

namespace {

using wpgconv::PngColor;
using wpgconv::PngEncoder;
using wpgconv::PngFiltering;

struct PngCase {
  const char* name;
  PngColor color;
  uint8_t depth;
  PngFiltering filtering;
  int level;
  uint32_t width, height;
};

void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

class PngRoundTrip : public testing::TestWithParam<PngCase> {};

// Rows of gradients, noise and runs, some repeated, so that every filter and both kinds of
// deflate block come up; the decoder (zlib, the Adler-32 checked) must give them back.
TEST_P(PngRoundTrip, RowsComeBackAsWritten) {
  const PngCase& c = GetParam();
  PngEncoder encoder(c.width, c.height, c.color, c.depth, {{0, 0, 0}, {255, 255, 255}}, c.filtering, c.level);
  std::vector<std::vector<uint8_t>> rows;
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < c.height; ++y) {
    std::vector<uint8_t> row(encoder.rowBytes());
    const uint32_t band = y / 37 % 4;
    for (std::size_t i = 0; i < row.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      switch (band) {
        case 0: row[i] = static_cast<uint8_t>(i + y); break;
        case 1: row[i] = static_cast<uint8_t>(seed >> 24); break;
        case 2: row[i] = static_cast<uint8_t>((i / 50) * 40 + (seed >> 30)); break;
        default: row[i] = y % 2 == 0 ? static_cast<uint8_t>(i / 7) : rows.back()[i]; break;
      }
    }
    encoder.row(row);
    rows.push_back(std::move(row));
  }
  const auto png = wpgconvtest::decodePng(encoder.finish());
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, c.width);
  ASSERT_EQ(png.height, c.height);
  ASSERT_EQ(png.rows.size(), rows.size());
  for (uint32_t y = 0; y < c.height; ++y) ASSERT_EQ(png.rows[y], rows[y]) << "row " << y;
}

constexpr uint32_t kPieceRows = PngEncoder::kPieceBytes / 3000;  // rows of 3000 bytes in a piece

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngRoundTrip,
    testing::Values(PngCase{"SmallWhole", PngColor::kRgb, 8, PngFiltering::kAdaptive, 6, 64, 48},
                    PngCase{"RgbInTwoPieces", PngColor::kRgb, 8, PngFiltering::kAdaptive, 6, 1000, 2 * kPieceRows + 7},
                    PngCase{"GrayInEightPieces", PngColor::kGray, 8, PngFiltering::kAdaptive, 1, 3000, 9 * kPieceRows},
                    PngCase{"OneBitInPieces", PngColor::kGray, 1, PngFiltering::kNone, 1, 24000, 3 * kPieceRows + 1},
                    PngCase{"IndexedUnfiltered", PngColor::kIndexed, 8, PngFiltering::kNone, 6, 3000, 4 * kPieceRows},
                    // More pieces' worth of rows than kMostPieces: pieces of uneven counts of rows.
                    PngCase{"GrayInTheMostPieces", PngColor::kGray, 8, PngFiltering::kAdaptive, 1, 3000,
                            (PngEncoder::kMostPieces + 1) * kPieceRows + 5}),
    [](const testing::TestParamInfo<PngCase>& param) { return std::string(param.param.name); });

// Rows that repeat the one above, each a run of halving bytes: with the true row above, "up"
// filters them to zeros; against a row of zeros, "average" would. A piece that filtered its first
// row against anything but the row above (the last row of the piece before) gives rows that
// decode wrong.
TEST(PngPieces, FilterTheirFirstRowAgainstThePieceAbove) {
  const uint32_t width = 3000, height = (PngEncoder::kMostPieces + 1) * kPieceRows + 3;
  PngEncoder encoder(width, height, PngColor::kGray, 8, {}, PngFiltering::kAdaptive, 1);
  std::vector<uint8_t> row(encoder.rowBytes());
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(255u >> (i % 8));
  for (uint32_t y = 0; y < height; ++y) encoder.row(row);
  const auto png = wpgconvtest::decodePng(encoder.finish());
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.rows.size(), height);
  for (uint32_t y = 0; y < height; ++y) ASSERT_EQ(png.rows[y], row) << "row " << y;
}

}  // namespace
