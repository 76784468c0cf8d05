// One input's conversion, start to end: read the file, convert it, write the output where the
// target says.
#pragma once

#include <string>

#include "host/filter.h"
#include "wpgconv/options.h"
#include "wpgconv/output.h"

namespace wpgconv {

struct FileOutcome {
  bool ok = false;
  std::string message;  // one line for standard error, without the program's name
};

FileOutcome convertOne(const std::string& input, const Options& o, const Target& target,
                       const wpghost::Filter& filter);

}  // namespace wpgconv
