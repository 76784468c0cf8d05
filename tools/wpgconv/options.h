// wpgconv's options: the help text, what the command line asks for, and the exit statuses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "wpgconv/convert.h"

namespace wpgconv {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Options {
  std::vector<std::string> inputs;
  std::optional<std::string> output;
  Format format = Format::kAuto;
  bool info = false;
  double dpi = 96;
  bool dpiGiven = false;  // --dpi was on the command line
  bool fit = false;
  bool bare = false;
  std::string filterPath;
  int jobs = 0;
  bool quiet = false;
  std::size_t maxInput = std::size_t{256} << 20;  // bytes read from a pipe or device at most
};

// Says what is wrong with the command line on standard error, with the hint to --help.
void usageError(const std::string& message);

// Reads the command line into `o`. Returns the exit status when the program is done (help or
// version shown: `done` is set) or the usage is bad, and -1 when the options are good.
int parseOptions(int argc, char** argv, Options& o, bool& done);

}  // namespace wpgconv
