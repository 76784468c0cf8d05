// A drawing rasterised at a chosen resolution and written as PNG. Shapes go through AGG's
// scan-line rasteriser, text through cairo, both into one pixel buffer in drawing order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wpgconv/drawing.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace wpgconv {

class RasterCanvas : public Canvas {
 public:
  explicit RasterCanvas(double dpi);
  ~RasterCanvas() override;
  RasterCanvas(const RasterCanvas&) = delete;
  RasterCanvas& operator=(const RasterCanvas&) = delete;

  void begin(const Frame& frame) override;
  void shape(const Shape& shape) override;
  void text(const TextRun& run) override;
  void end() override;

  // Set when the picture cannot be rasterised (too large at this resolution).
  const std::string& error() const { return error_; }
  const std::vector<uint8_t>& png() const { return png_; }

  // The largest picture rasterised, in pixels.
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
  static constexpr int kMaxSide = 32767;  // pixels a side

 private:
  struct Shapes;  // the rasteriser and its buffers
  double dpi_;
  double pixel_ = 1;  // one output pixel in drawing units
  Frame frame_;
  std::string error_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<Shapes> shapes_;
  std::vector<uint8_t> png_;
};

}  // namespace wpgconv
