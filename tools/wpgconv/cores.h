// How many threads a piece of work may take: the cores this process may run on, up to a bound,
// and no more than a batch's share for one conversion.
#pragma once

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace wpgconv {

// The most threads one conversion may take; 0 for no bound but the cores.
inline unsigned& threadsPerConversionBound() {
  static unsigned bound = 0;
  return bound;
}

// Set by a batch that converts several files at a time.
inline void setThreadsPerConversion(unsigned n) { threadsPerConversionBound() = n; }

inline unsigned usableCores(unsigned most) {
  unsigned n = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
#endif
  if (threadsPerConversionBound() != 0) n = std::min(n, threadsPerConversionBound());
  return std::clamp(n, 1u, std::max(most, 1u));
}

}  // namespace wpgconv
