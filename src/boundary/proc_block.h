// The blocks the host asks the filter to create: one ProcBlock per document, one LocalBlock per
// open file. Only the boundary knows how the So routine table is laid out.
#pragma once

#include <type_traits>

#include "boundary/memory.h"
#include "boundary/stream_state.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg {

inline constexpr int kSoRoutineCount = VW_SO_ID_MAX;

// How a ProcBlock's documents are served. All zero, as VwAllocProc leaves it, is how every host is
// served; tests make blocks with an allocator of their own, and turn the fast paths off.
struct ProcSettings {
  const memory::Allocator* allocator;  // for the blocks and the scan-line buffer; null: the system heap
  bool plainPaths;                     // read byte by byte, without the fast paths
};

}  // namespace wpg

struct VwProcBlock {
  wpg::StreamState state;                    // cleared by VwStreamOpen
  VwSoRoutine so[wpg::kSoRoutineCount];      // entry id - 1 for So routine id 1 to 65
  VwUserWord user1;
  VwUserWord user2;
  wpg::ProcSettings settings;
};
static_assert(std::is_trivially_copyable_v<VwProcBlock>);
static_assert(offsetof(VwProcBlock, state) == 0);

struct VwLocalBlock {
  VwHostFile* file;
  const wpg::memory::Allocator* allocator;  // the one it was taken from, to release it with
};

namespace wpg {

// Creates a zero-filled ProcBlock whose blocks and buffers come from `allocator` (null: the
// system heap, which is what VwAllocProc does). Null when the memory cannot be had.
VwProcBlock* createProcBlock(const memory::Allocator* allocator);

}  // namespace wpg
