// One whole session of the filter over a file in memory, on the host layer and the public entry
// points only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sink.h"

namespace wpgbench {

// Opens the file, finds the picture and reads it to its end: VwAllocProc to VwFreeProc, with
// So routines that deliver to `sink` and answer every break with 0. False when the filter
// refused the file or did not reach the end.
bool runFilter(const uint8_t* data, std::size_t size, Sink& sink);

}  // namespace wpgbench
