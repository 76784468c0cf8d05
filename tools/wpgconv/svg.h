// SVG output: a drawing with width and height in inches and a viewBox over its frame, or a bitmap
// as an embedded PNG image.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "wpgconv/drawing.h"

namespace wpgconv {

class SvgCanvas : public Canvas {
 public:
  void begin(const Frame& frame) override;
  void shape(const Shape& shape) override;
  void text(const TextRun& run) override;
  void end() override;

  // The document, once end() has run.
  const std::string& svg() const { return svg_; }

  // One CSS pixel (1/96 inch) in drawing units: the width of the thinnest line.
  static constexpr double kHairline = 1200.0 / 96.0;

 private:
  std::string paint(const Shape& s);
  std::string patternFor(const Fill& f);
  Frame frame_;
  std::string body_;
  std::string defs_;
  std::map<std::string, std::string> patterns_;  // key to id
  std::string svg_;
};

// An SVG that shows a PNG of width x height pixels.
std::string svgForImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& png);

// A number as SVG writes it: at most three decimals, no trailing zeros.
std::string svgNumber(double v);

}  // namespace wpgconv
