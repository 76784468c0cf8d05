// One file's conversion: the bytes in, a picture or a trace out, or the reason there is none.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/filter.h"
#include "host/session.h"
#include "wpgconv/output.h"

namespace wpgconv {

enum class Format { kAuto, kSvg, kPng, kTrace };
const char* extension(Format f);  // ".svg", ".png", ".trace"

struct ConvertOptions {
  Format format = Format::kAuto;  // kAuto: SVG for a drawing, PNG for a bitmap
  double dpi = 96;                // for a drawing written as PNG
  bool bare = false;              // read files without the WPG signature as bare record streams
  bool fit = false;               // a drawing's picture covers what is drawn, not its frame
  const wpghost::Filter* filter = nullptr;  // null: the linked filter
};

// Where a conversion writes, opened once the picture's kind has decided the format.
class OutputTarget {
 public:
  virtual ~OutputTarget() = default;
  // The output for `format`, or null with the reason, one line, in `error`.
  virtual Output* open(Format format, std::string& error) = 0;
};

struct Converted {
  bool ok = false;
  std::string error;              // one line, when !ok
  Format format = Format::kAuto;  // what was written
  bool written = false;           // the output is whole: a trace is kept also when the picture failed
  wpghost::Result result;         // how reading went
  bool outsideFrame = false;      // a drawing drew something, and nothing of it inside its frame
};

// Converts `input` into the output `target` opens; a drawing as SVG is written as it is read.
Converted convert(std::span<const uint8_t> input, const ConvertOptions& options, OutputTarget& target);

}  // namespace wpgconv
