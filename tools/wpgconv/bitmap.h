// A bitmap's scan lines as a PNG: rows top to bottom; 1 bit per pixel black for 0 and white for
// 1; 4 and 8 bits through the announced palette; 24 bits red, green, blue. Rows the filter did not
// send are white.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/session.h"
#include "wpgconv/png.h"

namespace wpgconv {

class BitmapPng : public wpghost::Sink {
 public:
  void begin(const wpghost::Picture& picture) override;
  void scanLine(std::span<const uint8_t> row) override;
  void end() override;

  // Set when the picture cannot be written (an empty or unsupported bitmap).
  const std::string& error() const { return error_; }
  // The PNG, once the picture has ended without an error.
  const RawBytes& png() const { return png_; }
  uint32_t rowsReceived() const { return rowsReceived_; }

 private:
  enum class Mode { kGray1, kIndexed4, kIndexed4As8, kIndexed8, kPaletteAsRgb, kRgb };
  std::string error_;
  Mode mode_ = Mode::kRgb;
  uint32_t width_ = 0, height_ = 0;
  uint32_t rowsReceived_ = 0;
  std::vector<wpghost::Rgb> palette_;
  std::vector<uint8_t> whiteRow_;
  std::vector<uint8_t> scratch_;
  std::unique_ptr<PngEncoder> encoder_;
  RawBytes png_;
};

}  // namespace wpgconv
