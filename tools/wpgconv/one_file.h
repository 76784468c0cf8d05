// One input's conversion, start to end: read the file, convert it, write the output where the
// target says.
#pragma once

#include <string>

#include "host/filter.h"
#include "host/input.h"
#include "wpgconv/options.h"
#include "wpgconv/destination.h"

namespace wpgconv {

struct FileOutcome {
  bool ok = false;
  // Why it failed, or a warning: one line for standard error, without the program's name.
  std::string message;
};

// How an input is read: within --max-input, and, unless --bare, no further than first bytes
// that are not the WPG signature.
wpghost::InputLimits inputLimits(const Options& o);

FileOutcome convertOne(const std::string& input, const Options& o, const Target& target,
                       const wpghost::Filter& filter);

}  // namespace wpgconv
