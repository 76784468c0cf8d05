#include "wpgconv/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "wpgfilter/version.h"

namespace wpgconv {

namespace {

const char* const kHelp =
    "Usage: wpgconv [OPTION]... FILE...\n"
    "Converts WordPerfect Graphics (WPG) files: a drawing to SVG, a bitmap to PNG.\n"
    "\n"
    "  -o, --output OUT     write to OUT (its extension .svg, .png or .trace picks the\n"
    "                       format), '-' for standard output, or DIR/ for each input's\n"
    "                       output in DIR; without it the output goes beside the input\n"
    "  -f, --format FORMAT  svg, png or trace, whatever OUT says\n"
    "      --trace          the same as --format trace: every callback as a line of text,\n"
    "                       to standard output unless -o says otherwise\n"
    "      --info           tell what the file holds: kind, frame or size, palette and\n"
    "                       the records by type\n"
    "  -d, --dpi N          resolution of a drawing written as PNG (default 96)\n"
    "      --fit            a drawing's picture covers what is drawn instead of its frame\n"
    "      --bare           read a file without the WPG signature as a bare record stream\n"
    "      --filter PATH    read through the filter library at PATH instead of the\n"
    "                       linked one\n"
    "      --max-input SIZE read at most SIZE bytes from a pipe, device or standard\n"
    "                       input (a number, or with K, M or G; default 256M)\n"
    "  -j, --jobs N         convert N files at a time (default: the number of cores)\n"
    "  -q, --quiet          no progress bar and no summary line\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version of wpgconv and of the filter library\n"
    "\n"
    "Exit status: 0 when every file converted, 1 when any failed, 2 for bad usage.\n"
    "SIGINT, SIGTERM or SIGHUP (signal N) ends it with 128 + N, its temporary files removed.\n";

std::optional<Format> parseFormat(const std::string& s) {
  if (s == "svg") return Format::kSvg;
  if (s == "png") return Format::kPng;
  if (s == "trace") return Format::kTrace;
  return std::nullopt;
}

bool parseNumber(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A size in bytes: digits, then nothing or K, M or G for powers of 1024.
bool parseSize(const std::string& s, std::size_t& out) {
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0 || digits > 12 || s.size() > digits + 1) return false;
  unsigned shift = 0;
  if (s.size() > digits) {
    const char unit = s[digits];
    if (unit == 'K' || unit == 'k') shift = 10;
    else if (unit == 'M' || unit == 'm') shift = 20;
    else if (unit == 'G' || unit == 'g') shift = 30;
    else return false;
  }
  const unsigned long long n = std::stoull(s.substr(0, digits));
  if (n == 0 || n > (1ULL << 40) >> shift) return false;  // at most 1 TiB
  out = static_cast<std::size_t>(n << shift);
  return true;
}

}  // namespace

void usageError(const std::string& message) {
  std::fprintf(stderr, "wpgconv: %s\nTry 'wpgconv --help' for more information.\n", message.c_str());
}

int parseOptions(int argc, char** argv, Options& o, bool& done) {
  done = false;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasValue = true;
      }
    } else if (arg.size() > 2) {  // -oOUT, -j4
      value = arg.substr(2);
      arg = arg.substr(0, 2);
      hasValue = true;
    }
    auto needValue = [&](std::string& into) {
      if (hasValue) {
        into = value;
        return true;
      }
      if (i + 1 >= argc) {
        usageError("option " + arg + " needs a value");
        return false;
      }
      into = argv[++i];
      return true;
    };
    auto noValue = [&]() {
      if (!hasValue) return true;
      usageError("option " + arg + " takes no value");
      return false;
    };
    std::string v;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      done = true;
      return kExitOk;
    } else if (arg == "-V" || arg == "--version") {
      // The program and the library share the project's version; this is the library's as built.
      std::printf("wpgconv %s\nwpgfilter library %s\n", WPGFILTER_VERSION_STRING, WPGFILTER_VERSION_STRING);
      done = true;
      return kExitOk;
    } else if (arg == "-o" || arg == "--output") {
      if (!needValue(v)) return kExitUsage;
      o.output = v;
    } else if (arg == "-f" || arg == "--format") {
      if (!needValue(v)) return kExitUsage;
      const auto f = parseFormat(v);
      if (!f) {
        usageError("unknown format '" + v + "' (svg, png or trace)");
        return kExitUsage;
      }
      o.format = *f;
    } else if (arg == "--trace") {
      if (!noValue()) return kExitUsage;
      o.format = Format::kTrace;
    } else if (arg == "--info") {
      if (!noValue()) return kExitUsage;
      o.info = true;
    } else if (arg == "-d" || arg == "--dpi") {
      long n = 0;
      if (!needValue(v)) return kExitUsage;
      if (!parseNumber(v, 1, 9600, n)) {
        usageError("--dpi wants a whole number from 1 to 9600, not '" + v + "'");
        return kExitUsage;
      }
      o.dpi = static_cast<double>(n);
    } else if (arg == "--fit") {
      if (!noValue()) return kExitUsage;
      o.fit = true;
    } else if (arg == "--bare") {
      if (!noValue()) return kExitUsage;
      o.bare = true;
    } else if (arg == "--filter") {
      if (!needValue(v)) return kExitUsage;
      o.filterPath = v;
    } else if (arg == "--max-input") {
      if (!needValue(v)) return kExitUsage;
      if (!parseSize(v, o.maxInput)) {
        usageError("--max-input wants a size from 1 byte to 1024G, such as 64M, not '" + v + "'");
        return kExitUsage;
      }
    } else if (arg == "-j" || arg == "--jobs") {
      long n = 0;
      if (!needValue(v)) return kExitUsage;
      if (!parseNumber(v, 1, 1024, n)) {
        usageError("--jobs wants a whole number from 1 to 1024, not '" + v + "'");
        return kExitUsage;
      }
      o.jobs = static_cast<int>(n);
    } else if (arg == "-q" || arg == "--quiet") {
      if (!noValue()) return kExitUsage;
      o.quiet = true;
    } else {
      usageError("unknown option " + arg);
      return kExitUsage;
    }
  }
  if (o.inputs.empty()) {
    usageError("no input file");
    return kExitUsage;
  }
  return -1;
}

}  // namespace wpgconv
