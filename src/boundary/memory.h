// The filter's allocation layer: zero-filled blocks, null on failure, from the system heap or from
// the allocator a ProcBlock was made with.
#pragma once

#include <cstddef>

namespace wpg::memory {

// An allocator other than the system heap; tests make ProcBlocks with one to count blocks and to
// make allocations fail. `allocate` need not zero-fill.
struct Allocator {
  void* (*allocate)(std::size_t size, void* context);
  void (*release)(void* block, void* context);
  void* context;
};

// Returns a zero-filled block of `size` bytes from `allocator` (null: the system heap), or null
// when it cannot be had.
void* allocateZeroed(const Allocator* allocator, std::size_t size);
// Releases a block that allocateZeroed took from the same allocator; null is ignored.
void release(const Allocator* allocator, void* block);

}  // namespace wpg::memory
