// The blocks the host asks the filter to create: one ProcBlock per document, one LocalBlock per
// open file. Only the boundary knows how the So routine table is laid out.
#pragma once

#include <type_traits>

#include "wpg/stream_state.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg {

inline constexpr int kSoRoutineCount = VW_SO_ID_MAX;

// The routine every unregistered entry holds. It is never called through the table: the typed
// call sites recognise it and skip the call, since calling it through another type would be
// undefined.
extern "C" void wpgDoNothing(void);

}  // namespace wpg

struct VwProcBlock {
  wpg::StreamState state;                    // cleared by VwStreamOpen
  VwSoRoutine so[wpg::kSoRoutineCount];      // entry id - 1 for So routine id 1 to 65
  VwUserWord user1;
  VwUserWord user2;
};
static_assert(std::is_trivially_copyable_v<VwProcBlock>);
static_assert(offsetof(VwProcBlock, state) == 0);

struct VwLocalBlock {
  VwHostFile* file;
};
