/*
 * Runs a command line from its options to the exit status. The filter is settled first, linked in
 * or loaded from the path given, and the later steps share it. A request for information describes
 * the inputs and ends there; otherwise the target is decided before conversion starts, and then a
 * single input is converted directly while several go to the batch.
 */
#include "wpgconv/cli.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "host/input.h"
#include "wpgconv/batch.h"
#include "wpgconv/destination.h"
#include "wpgconv/info.h"
#include "wpgconv/one_file.h"
#include "wpgconv/options.h"
#include "wpgconv/signals.h"

namespace wpgconv {

namespace {

int runInfo(const Options& o, const wpghost::Filter& filter) {
  int status = kExitOk;
  for (const std::string& input : o.inputs) {
    std::string why;
    const auto in = wpghost::InputFile::open(input, why, inputLimits(o));
    if (!in) {
      std::fprintf(stderr, "wpgconv: %s: cannot read: %s\n", input.c_str(), why.c_str());
      // The failure is remembered in the status and the loop goes on, so one bad input does not
      // keep the rest from being described.
      status = kExitFailed;
      continue;
    }
    bool ok = false;
    std::string error;
    const std::string text = describeFile(input, in->bytes(), o.bare, filter, ok, error);
    std::fputs(text.c_str(), stdout);
    // Flushed here so that the description comes out before the error line below when both streams
    // go to the same place.
    std::fflush(stdout);
    if (!ok) {
      std::fprintf(stderr, "wpgconv: %s: %s\n", input.c_str(), error.c_str());
      status = kExitFailed;
    }
  }
  return status;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  Options o;
  bool done = false;
  const int parsed = parseOptions(argc, argv, o, done);
  // A negative status with done unset is the only result that lets the run continue.
  if (done || parsed >= 0) return parsed;

  // Owns a loaded filter until the function returns; the pointer below only borrows it.
  std::unique_ptr<wpghost::LoadedFilter> loaded;
  const wpghost::Filter* filter = &wpghost::linkedFilter();
  if (!o.filterPath.empty()) {
    std::string why;
    loaded = wpghost::LoadedFilter::load(o.filterPath, why);
    if (!loaded) {
      std::fprintf(stderr, "wpgconv: %s: %s\n", o.filterPath.c_str(), why.c_str());
      return kExitUsage;
    }
    filter = &loaded->filter();
  }

  if (o.info) {
    if (o.output) {
      usageError("--info writes to standard output; it takes no -o");
      return kExitUsage;
    }
    return runInfo(o, *filter);
  }

  const std::optional<Target> target = targetOf(o);
  if (!target) return kExitUsage;
  const bool svg = o.format == Format::kSvg ||
                   (o.format == Format::kAuto && target->kind == Target::kFile && formatOfPath(target->path) == Format::kSvg);
  if (o.dpiGiven && svg) std::fprintf(stderr, "wpgconv: warning: --dpi is for PNG output; an SVG has no resolution\n");
  watchSignals(false);
  if (o.inputs.size() == 1) {
    const FileOutcome r = convertOne(o.inputs[0], o, *target, *filter);
    if (!r.message.empty()) std::fprintf(stderr, "wpgconv: %s\n", r.message.c_str());
    return r.ok ? kExitOk : kExitFailed;
  }
  return runBatch(o, *target, *filter);
}

}  // namespace wpgconv
