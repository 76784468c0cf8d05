// Converting several files at a time, each in a process of its own.
#pragma once

#include "host/filter.h"
#include "wpgconv/options.h"
#include "wpgconv/destination.h"

namespace wpgconv {

// Converts every input of `o` to `target`, o.jobs at a time (default: the number of cores), with
// the progress bar and the summary line unless o.quiet. Returns the exit status.
int runBatch(const Options& o, const Target& target, const wpghost::Filter& filter);

}  // namespace wpgconv
