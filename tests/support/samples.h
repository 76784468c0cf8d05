// Seeded, realistic WPG files of any size, made with the builder: the benchmark's inputs and the
// fast-path tests' fixtures. The same seed and scale always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/builder.h"

namespace wpgtest {

// What a sample file holds, counted while it was written.
struct Sample {
  std::string name;
  Bytes bytes;
  bool bitmap = false;
  // Bitmaps.
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t depth = 0;         // as the bitmap record gives it
  uint32_t rowBytes = 0;      // decoded bytes per row (a 2-bit source is widened to 4 bits)
  uint64_t decodedBytes = 0;  // rowBytes x height
  // Drawings.
  uint64_t records = 0;  // every record in the file, end record included
  uint64_t items = 0;    // records that draw, each followed by one BreakItem
  uint64_t points = 0;   // points in all point lists
};

// The kinds of sample, each named as the benchmark reports it.
enum class SampleKind {
  kPhoto8,   // 8-bit photo-like: short runs and literals mixed
  kRuns8,    // 8-bit flat areas: long runs and repeated rows
  kScan1,    // 1-bit scanned page: white margins, text lines, blank rows repeated
  kPoster4,  // 4-bit: runs and literals
  kPoster2,  // 2-bit, widened to 4 bits on output
  kLines,    // line records with pen and brush changes
  kPolys,    // polylines and polygons of thousands of points
  kMix,      // every shape, attribute and text record, grouped point lists, records passed over
  kV2Photo,  // version 2: the 8-bit photo in the version-2 run-length code
  kV2Polys,  // version 2: polylines and polygons under pen colours and sizes
};
inline constexpr SampleKind kAllSampleKinds[] = {
    SampleKind::kPhoto8, SampleKind::kRuns8, SampleKind::kScan1, SampleKind::kPoster4,
    SampleKind::kPoster2, SampleKind::kLines, SampleKind::kPolys, SampleKind::kMix,
    SampleKind::kV2Photo, SampleKind::kV2Polys,
};

const char* sampleName(SampleKind kind);
bool isBitmap(SampleKind kind);

// `scale` 1 gives the benchmark's full-size file (a bitmap of 4000 to 16000 pixels square, a
// drawing of 200,000 lines, a million points or 20 MB); smaller values shrink it linearly in
// each bitmap dimension and in a drawing's record count, down to a few rows or records.
Sample makeSample(SampleKind kind, double scale = 1.0, uint64_t seed = 1);

// Bitmap data as a WPG writer codes it: runs of 3 or more bytes as run codes (0xFF runs longer
// than 127 bytes with the 0x80 code), other bytes as literals, and rows equal to the one before
// as repeat codes. Rows are handed in one at a time, each `rowBytes` source bytes long.
class RowEncoder {
 public:
  explicit RowEncoder(Bytes& out) : out_(out) {}
  void row(const uint8_t* bytes, uint32_t rowBytes);
  // Writes the repeat code owed for rows equal to the last one.
  void finish();

 private:
  void flushRepeats();
  Bytes& out_;
  Bytes last_;
  uint32_t repeats_ = 0;
};

}  // namespace wpgtest
