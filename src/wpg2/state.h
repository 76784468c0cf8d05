// What the version-2 reader keeps in the stream's format storage: what the section scan found,
// the palette, and the bitmap decoder's place.
#pragma once

#include <cstdint>
#include <type_traits>

#include "wpg2/drawing_state.h"
#include "wpg2/palette.h"
#include "wpg2/text.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg::version2 {

// A bitmap section's picture, as its Bitmap Data record gives it.
struct BitmapInfo {
  uint16_t width;
  uint16_t height;
  uint8_t format;        // the colour format, 1 to 12
  uint8_t compression;   // 0 raw, 1 run-length coded
  uint8_t bitsPerPixel;  // of the file's rows
  uint8_t outBits;       // of the rows sent: 4, 8 or 24
  uint32_t rowBytes;     // one row of the file, padded to a byte
  uint32_t outBytes;     // one row sent
  int64_t dataStart;     // the first byte of the pixel data
  uint32_t dataLength;   // its bytes
};
static_assert(std::is_trivially_copyable_v<BitmapInfo>);

// The run-length decoder between calls: always at a row boundary.
struct DecoderState {
  uint32_t remaining;    // pixel data bytes not yet read
  uint32_t owed;         // bytes the packet in hand still produces
  uint32_t phase;        // bytes it has produced so far
  uint8_t kind;          // what it produces (bitmap.cpp)
  uint8_t sampleSize;    // bytes of a repeat unit, 1 to 8
  uint8_t patternSize;   // bytes of `sample`
  uint8_t ended;         // the data ended, or was found broken: zeros from here on (a raster
                         // the data ended in is not sent)
  uint8_t sample[8];     // the last repeated sample
  int32_t xorRow;        // the raster XOR-ed with the one before it when complete; -1 none
  uint32_t rows;         // rows sent
  int64_t position;      // the reader position after the last row sent
};
static_assert(std::is_trivially_copyable_v<DecoderState>);

struct State {
  uint32_t bitmapFlag;  // 1 bitmap section, 0 drawing
  int16_t refusal;      // what the section scan refused the stream with, or 0
  VwBitmapHeader bitmapHeader;
  VwVectorHeader vectorHeader;
  BitmapInfo bitmap;
  DecoderState decoder;
  DrawingState drawing;
  TextState text;
  Palette palette;
};
static_assert(std::is_trivially_copyable_v<State>);

}  // namespace wpg::version2
