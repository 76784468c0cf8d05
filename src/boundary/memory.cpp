/*
 * Routes allocation and release to calloc and free, or through the allocator's own functions when
 * one is given.
 */
#include "boundary/memory.h"

#include <cstdlib>
#include <cstring>

namespace wpg::memory {

void* allocateZeroed(const Allocator* allocator, std::size_t size) {
  // calloc may return null for 0 bytes, which callers would take for failure.
  if (size == 0) size = 1;
  if (allocator == nullptr) return std::calloc(1, size);
  void* block = allocator->allocate(size, allocator->context);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void release(const Allocator* allocator, void* block) {
  if (block == nullptr) return;
  if (allocator == nullptr) {
    std::free(block);
  } else {
    allocator->release(block, allocator->context);
  }
}

}  // namespace wpg::memory
