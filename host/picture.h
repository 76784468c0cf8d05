// The picture as a host sees it: kind, header and palette, then rows or drawing attributes and
// items, then its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wpgfilter/wpgfilter.h"

namespace wpghost {

// Bytes in one scan line of a bitmap with this header: width times bits per pixel, in whole bytes.
inline uint32_t rowBytes(const VwBitmapHeader& header) {
  return static_cast<uint32_t>((uint64_t{header.width} * header.bitsPerPixel + 7) / 8);
}

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Picture {
  int32_t kind = 0;  // VW_SECTION_BITMAP or VW_SECTION_VECTOR
  VwBitmapHeader bitmap{};
  VwVectorHeader vector{};
  std::vector<Rgb> palette;  // as announced, in index order; empty when none was
  bool isBitmap() const { return kind == VW_SECTION_BITMAP; }
  // Bytes in one scan line.
  std::size_t rowBytes() const { return wpghost::rowBytes(bitmap); }
};

// A bitmap inside a drawing, whole: where it stands, its header and palette, and its rows in the
// order they came (the first is the top one), each Picture-style rowBytes long.
struct PlacedBitmap {
  uint16_t recordType = 0;  // 11 or 20
  int16_t angle = 0;        // degrees, as the record gives it
  VwBox box{};              // drawing units, y up
  VwBitmapHeader header{};
  std::vector<Rgb> palette; // the colours its indices name; empty for 24 bits
  std::vector<uint8_t> rows;
  uint32_t rowCount = 0;    // rows that came; fewer than the height when the data ended early
  std::size_t rowBytes() const { return wpghost::rowBytes(header); }
};

// The largest bitmap inside a drawing the host layer holds, in pixels; a larger one reaches the
// sink as refused.
inline constexpr uint64_t kMaxPlacedPixels = uint64_t{1} << 25;

// A host's reading of the picture: its beginning with header and palette, then rows or drawing
// attributes and items, then its end.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void begin(const Picture& picture) = 0;
  virtual void scanLine(std::span<const uint8_t> /*row*/) {}
  virtual void attribute(int32_t /*code*/, std::span<const uint8_t> /*payload*/) {}
  virtual void item(int32_t /*code*/, std::span<const uint8_t> /*payload*/) {}
  // A bitmap inside a drawing, in file order between the items; `refused` when the filter could
  // not decode its rows (none then).
  virtual void placedBitmap(const PlacedBitmap& /*bitmap*/, bool /*refused*/) {}
  // The caps, join and dashes of the items that follow (fields past the size the filter gave
  // are zero).
  virtual void stroke(const VwExtStroke& /*stroke*/) {}
  // One shape of the poly items up to pathEnd, each a sub-path, filled together by the rule.
  virtual void pathBegin(const VwExtPath& /*path*/) {}
  virtual void pathEnd() {}
  // The gradient of the filled items that follow; `type` 0 when the brush is plain again.
  virtual void gradient(const VwExtGradient& /*gradient*/) {}
  virtual void end() = 0;
};

}  // namespace wpghost
