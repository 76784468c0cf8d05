// What the section scan decides about a version-1 picture and keeps for the rest of the stream,
// with the stream's palette: the part of the reader's state that every record case may read.
#pragma once

#include <cstdint>
#include <type_traits>

#include "wpg/palette.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg {

struct Document {
  VwBitmapHeader bitmapHeader;
  VwVectorHeader vectorHeader;
  uint16_t sourceDepth;   // bits per pixel as the bitmap record gives them
  uint32_t bytesPerRow;   // length of one decoded row
  uint32_t bitmapFlag;    // 1 bitmap, 0 drawing
  uint32_t paletteMode;   // 1: drawing colours go as palette indices, 0: as RGB
  Palette palette;        // this stream's palette: the built-in values, changed by colour maps
  int16_t refusal;        // what the section scan refused the stream with, or 0
};
static_assert(std::is_trivially_copyable_v<Document>);

// Rows longer than this are refused; no width at 1, 2, 4, 8 or 24 bits per pixel reaches it.
inline constexpr uint32_t kMaxRowBytes = 262144;
// The most one run-length code can write past the end of a row: 255 source bytes widened to 510.
inline constexpr uint32_t kMaxCodeOverrun = 510;

// Row length in bytes for `width` pixels of `bitsPerPixel`, rounded up; 64-bit so nothing wraps.
constexpr uint64_t rowBytes(uint32_t width, uint32_t bitsPerPixel) {
  return (static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8;
}

}  // namespace wpg
