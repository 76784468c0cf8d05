/*
 * Fills an Options from argv in one getopt_long loop, with help and version text going to standard
 * output and complaints to standard error. Numbers, sizes and formats pass through parsers that
 * store nothing unless the whole text is valid. Checks that involve several options wait until the
 * loop is over. When getopt_long refuses an argument, the wording is worked out again from the
 * same long option table, so that table serves both parsing and messages. getopt_long keeps its
 * position in globals, so two parses must not overlap.
 */
#include "wpgconv/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "wpgfilter/version.h"

namespace wpgconv {

namespace {

// The defaults and limits quoted here are plain text: a change to the dpi or maxInput defaults in
// Options, or to the size suffixes, has to be repeated by hand.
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
    "A file cut short is written as far as it was read, with a warning, and counts as failed.\n"
    "SIGINT, SIGTERM or SIGHUP (signal N) ends it with 128 + N, its temporary files removed.\n";

// Matching is case-sensitive, and kAuto has no spelling: it stays only when no format option is
// given.
std::optional<Format> parseFormat(const std::string& s) {
  if (s == "svg") return Format::kSvg;
  if (s == "png") return Format::kPng;
  if (s == "trace") return Format::kTrace;
  return std::nullopt;
}

// The end pointer must reach the terminator, so "96x" fails, while strtol itself lets leading
// blanks and a sign through. `out` changes only on success.
bool parseNumber(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno and does not reset it on success, so a stale value would
  // refuse a good number.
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
  // Twelve digits at most always fit stoull, which would otherwise throw on overflow. One
  // character may follow them: "64M" has 2 digits and length 3.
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
  // The limit is shifted down instead of n up, so the test cannot overflow: with G it is 2^40 >>
  // 30 = 1024, so 1024G passes and 1025G fails.
  if (n == 0 || n > (1ULL << 40) >> shift) return false;  // at most 1 TiB
  out = static_cast<std::size_t>(n << shift);
  return true;
}

}  // namespace

void usageError(const std::string& message) {
  std::fprintf(stderr, "wpgconv: %s\nTry 'wpgconv --help' for more information.\n", message.c_str());
}

namespace {

// Starting at 256 keeps these values clear of the option letters and of the ':' and '?' that
// getopt_long also returns.
enum LongOnly { kTrace = 256, kInfo, kFit, kBare, kFilter, kMaxInput };

// The null flag pointers make getopt_long return the last column. The all-null entry ends the
// table for getopt_long and for the loop in refusal.
const struct option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},  {"format", required_argument, nullptr, 'f'},
    {"trace", no_argument, nullptr, kTrace},      {"info", no_argument, nullptr, kInfo},
    {"dpi", required_argument, nullptr, 'd'},     {"fit", no_argument, nullptr, kFit},
    {"bare", no_argument, nullptr, kBare},        {"filter", required_argument, nullptr, kFilter},
    {"max-input", required_argument, nullptr, kMaxInput},
    {"jobs", required_argument, nullptr, 'j'},    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0}};

// ':' first: a missing value is told apart from an unknown option.
const char* const kShortOptions = ":o:f:d:j:qhV";

// What is wrong with the option getopt_long refused in `arg`: unknown, ambiguous, given a value
// it does not take, or (missing) without its value.
std::string refusal(const char* arg, int shortOption, bool missing) {
  const std::string a = arg != nullptr ? arg : "";
  if (a.rfind("--", 0) != 0) {
    // The letter comes from optopt, because in a bundle such as -qx the argument alone does not
    // tell which letter was refused.
    const std::string name = std::string("-") + static_cast<char>(shortOption);
    return missing ? "option " + name + " needs a value" : "unknown option " + name;
  }
  // For "--dpi=5" the '=' is at 5, so 3 characters give "dpi"; without '=' the count is huge and
  // substr stops at the end.
  const std::string name = a.substr(2, a.find('=') - 2);
  std::vector<const option*> matches;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::string(o->name) == name) {
      // An exact name replaces any prefix matches gathered so far, as it does in getopt_long.
      matches = {o};
      break;
    }
    // getopt_long accepts unique abbreviations: --fo can only be --format, but --fi fits both
    // --fit and --filter and is reported as ambiguous.
    if (std::string(o->name).rfind(name, 0) == 0) matches.push_back(o);
  }
  if (matches.empty()) return "unknown option --" + name;
  if (matches.size() > 1) {
    std::string which;
    for (const option* m : matches) which += std::string(which.empty() ? "" : ", ") + "--" + m->name;
    return "option --" + name + " is ambiguous (" + which + ")";
  }
  const std::string full = std::string("--") + matches[0]->name;
  return missing ? "option " + full + " needs a value" : "option " + full + " takes no value";
}

}  // namespace

int parseOptions(int argc, char** argv, Options& o, bool& done) {
  done = false;
  // Silences getopt_long's own messages, so that usageError alone reports.
  opterr = 0;
  optind = 1;
  bool dpiGiven = false;
  for (;;) {
    const int c = ::getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    // optarg is null for an option without a value, and a std::string must not be built from null.
    const std::string v = optarg != nullptr ? optarg : "";
    switch (c) {
      // Help and version return at once: later arguments go unchecked, but a bad option before
      // them is still reported first.
      case 'h':
        std::fputs(kHelp, stdout);
        done = true;
        return kExitOk;
      case 'V':
        // The program and the library share the project's version; this is the library's as built.
        std::printf("wpgconv %s\nwpgfilter library %s\n", WPGFILTER_VERSION_STRING, WPGFILTER_VERSION_STRING);
        done = true;
        return kExitOk;
      case 'o': o.output = v; break;
      case 'f': {
        const auto f = parseFormat(v);
        if (!f) {
          usageError("unknown format '" + v + "' (svg, png or trace)");
          return kExitUsage;
        }
        o.format = *f;
        break;
      }
      // Shares o.format with --format, so whichever comes last wins.
      case kTrace: o.format = Format::kTrace; break;
      case kInfo: o.info = true; break;
      case 'd': {
        long n = 0;
        if (!parseNumber(v, 1, 9600, n)) {
          usageError("--dpi wants a whole number from 1 to 9600, not '" + v + "'");
          return kExitUsage;
        }
        o.dpi = static_cast<double>(n);
        dpiGiven = true;
        break;
      }
      case kFit: o.fit = true; break;
      case kBare: o.bare = true; break;
      case kFilter: o.filterPath = v; break;
      case kMaxInput:
        if (!parseSize(v, o.maxInput)) {
          usageError("--max-input wants a size from 1 byte to 1024G, such as 64M, not '" + v + "'");
          return kExitUsage;
        }
        break;
      case 'j': {
        long n = 0;
        if (!parseNumber(v, 1, 1024, n)) {
          usageError("--jobs wants a whole number from 1 to 1024, not '" + v + "'");
          return kExitUsage;
        }
        o.jobs = static_cast<int>(n);
        break;
      }
      case 'q': o.quiet = true; break;
      case ':':
        // A value is missing only when the option ends the command line; getopt_long has already
        // stepped past it, which puts it at optind - 1.
        usageError(refusal(argv[optind - 1], optopt, true));
        return kExitUsage;
      default:
        usageError(refusal(argv[optind - 1], optopt, false));
        return kExitUsage;
    }
  }
  // getopt_long normally moves file names behind the options as it scans, so options may follow
  // files and the inputs keep their order.
  for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
  // Tested after the loop, so the order of the two options does not matter and only the final
  // format counts.
  if (o.info && o.format == Format::kTrace) {
    usageError("--trace and --info cannot go together: --info tells what the file holds, --trace its callbacks");
    return kExitUsage;
  }
  if (o.inputs.empty()) {
    usageError("no input file");
    return kExitUsage;
  }
  // Reached only with good usage; after an error `o` may already hold values from earlier options.
  o.dpiGiven = dpiGiven;
  return -1;
}

}  // namespace wpgconv
