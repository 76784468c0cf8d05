// The filter's allocation layer: zero-filled blocks, null on failure.
#pragma once

#include <cstddef>

namespace wpg::memory {

// Returns a zero-filled block of `size` bytes, or null when it cannot be had.
void* allocateZeroed(std::size_t size);
// Releases a block from allocateZeroed; null is ignored.
void release(void* block);

// Replaces the allocator, so tests can count blocks and make allocations fail. Null puts the
// system allocator back. Not for use while streams are being read on other threads.
struct Hooks {
  void* (*allocate)(std::size_t size, void* context);  // need not zero-fill
  void (*release)(void* block, void* context);
  void* context;
};
void setHooks(const Hooks* hooks);

}  // namespace wpg::memory
