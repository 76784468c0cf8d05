// How many threads a piece of work may take: the cores this process may run on, up to a bound.
#pragma once

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace wpgconv {

inline unsigned usableCores(unsigned most) {
  unsigned n = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::clamp(n, 1u, std::max(most, 1u));
}

}  // namespace wpgconv
