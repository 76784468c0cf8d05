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

// A host's reading of the picture: its beginning with header and palette, then rows or drawing
// attributes and items, then its end.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void begin(const Picture& picture) = 0;
  virtual void scanLine(std::span<const uint8_t> /*row*/) {}
  virtual void attribute(int32_t /*code*/, std::span<const uint8_t> /*payload*/) {}
  virtual void item(int32_t /*code*/, std::span<const uint8_t> /*payload*/) {}
  virtual void end() = 0;
};

}  // namespace wpghost
