// A PNG encoder that takes rows one at a time, so that a picture never has to be held whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "host/session.h"

namespace wpgconv {

enum class PngColor : uint8_t { kGray = 0, kRgb = 2, kIndexed = 3 };

class PngEncoder {
 public:
  // Starts a picture; for kIndexed `palette` holds its entries (at most 256).
  PngEncoder(uint32_t width, uint32_t height, PngColor color, uint8_t bitDepth,
             const std::vector<wpghost::Rgb>& palette = {});
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // Bytes in one row, as `row` takes them.
  std::size_t rowBytes() const { return rowBytes_; }
  // Adds the next row (rowBytes() bytes); rows past the height are ignored.
  void row(std::span<const uint8_t> bytes);
  uint32_t rowsWritten() const { return rows_; }
  // Ends the picture: the PNG file's bytes. Rows not written by then must have been written.
  std::vector<uint8_t> finish();

 private:
  void chunk(const char type[4], std::span<const uint8_t> data);
  void deflateSome(int flush);

  uint32_t height_;
  std::size_t rowBytes_;
  uint32_t rows_ = 0;
  z_stream z_{};
  std::vector<uint8_t> out_;
  std::vector<uint8_t> pending_;  // compressed bytes not yet put into an IDAT chunk
  std::vector<uint8_t> filtered_;
};

}  // namespace wpgconv
