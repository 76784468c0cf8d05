// All per-stream state: one trivially copyable struct, cleared by VwStreamOpen, SaveData first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bitmap/bitmap_state.h"
#include "input/reader.h"
#include "vector/vector_state.h"
#include "wpg/palette.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg {

static_assert(std::endian::native == std::endian::little,
              "payloads are handed to the host little-endian, as laid out in memory");

// The size VwGetInfo reports for the stream state, whatever our own layout.
inline constexpr uint16_t kReportedStreamStateSize = 5824;

struct StreamState {
  VwSaveData save;  // the 20 bytes the host saves and restores; must come first
  ReaderState reader;

  // What the section scan decided; fixed for the rest of the stream.
  VwBitmapHeader bitmapHeader;
  VwVectorHeader vectorHeader;
  uint16_t sourceDepth;   // bits per pixel as the bitmap record gives them
  uint32_t bytesPerRow;   // length of one decoded row
  uint32_t bitmapFlag;    // 1 bitmap, 0 drawing
  uint32_t paletteMode;   // 1: drawing colours go as palette indices, 0: as RGB

  Palette palette;        // this stream's palette: the built-in values, changed by colour maps

  uint8_t* scanLine;      // the scan-line buffer, taken at open
  uint32_t scanLineSize;  // its size in bytes

  BitmapState bitmap;
  VectorState vector;
};
static_assert(std::is_trivially_copyable_v<StreamState>);
static_assert(offsetof(StreamState, save) == 0, "SaveData comes first");
static_assert(sizeof(StreamState) < 8192, "the stream state stays small");

// Row length in bytes for `width` pixels of `bitsPerPixel`, rounded up; 64-bit so nothing wraps.
constexpr uint64_t rowBytes(uint32_t width, uint32_t bitsPerPixel) {
  return (static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8;
}

}  // namespace wpg
