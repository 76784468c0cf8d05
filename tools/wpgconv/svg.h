// SVG output: a drawing with width and height in inches and a viewBox over its frame, or a bitmap
// as an embedded PNG image. Both are written as they come, into an Output.
#pragma once

#include <map>
#include <span>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "wpgconv/drawing.h"
#include "wpgconv/output.h"

namespace wpgconv {

// The hatch fills a drawing uses, in the order of their first use: a first reading of the
// drawing finds them, so that their pattern definitions can come before the shapes.
class SvgPatterns : public Canvas {
 public:
  void begin(const Frame& /*frame*/) override {}
  void shape(const Shape& shape) override;
  void text(const TextRun& /*run*/) override {}
  void end() override {}
  const std::vector<Fill>& fills() const { return fills_; }

 private:
  std::vector<Fill> fills_;
};

class SvgCanvas : public Canvas {
 public:
  // Writes into memory; svg() gives the document once end() has run.
  SvgCanvas();
  // Writes into `out` as the shapes come; `patterns` are the hatch fills found beforehand.
  SvgCanvas(Output& out, const std::vector<Fill>& patterns);
  ~SvgCanvas() override;

  void begin(const Frame& frame) override;
  void shape(const Shape& shape) override;
  void text(const TextRun& run) override;
  // A bitmap inside the drawing, as an <image> holding its PNG (storedPng).
  void image(const Image& image) override;
  void end() override;

  // The document written into memory, once end() has run.
  const std::string& svg();

  // One CSS pixel (1/96 inch) in drawing units: the width of the thinnest line.
  static constexpr double kHairline = 1200.0 / 96.0;

 private:
  using PatternKey = std::tuple<int, uint8_t, uint8_t, uint8_t, bool>;
  static PatternKey keyOf(const Fill& f);
  int patternFor(const Fill& f);
  void pattern(Output& out, int id, const Fill& f);
  void geometry(const Shape& s);
  void paint(const Shape& s);
  std::unique_ptr<MemoryOutput> memory_;
  Output& out_;
  std::vector<Fill> announced_;
  Frame frame_;
  std::map<PatternKey, int> patterns_;  // key to the number in the pattern's id
  std::map<std::string, int> gradients_;  // a gradient's element to the number in its id
  int gradientInUse_ = 0;                 // the shape being written fills with this one
  // The number of the gradient element for `f`, written before the shape when it is new.
  int gradientFor(const Fill& f);
  std::size_t bodyAt_ = 0;  // where, in memory, definitions found late go
  std::string lateDefs_;    // definitions of patterns not announced
};

// An image as a PNG file of 8-bit RGB rows, stored without compression.
std::vector<uint8_t> storedPng(const Image& image);

// An SVG that shows a PNG of width x height pixels.
void svgForImage(Output& out, uint32_t width, uint32_t height, std::span<const uint8_t> png);

// A number as SVG writes it: at most three decimals, no trailing zeros.
std::string svgNumber(double v);

}  // namespace wpgconv
