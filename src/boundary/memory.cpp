#include "boundary/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace wpg::memory {

namespace {
std::atomic<const Hooks*> gHooks{nullptr};
}

void* allocateZeroed(std::size_t size) {
  if (size == 0) size = 1;
  const Hooks* hooks = gHooks.load(std::memory_order_acquire);
  if (hooks == nullptr) return std::calloc(1, size);
  void* block = hooks->allocate(size, hooks->context);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  const Hooks* hooks = gHooks.load(std::memory_order_acquire);
  if (hooks == nullptr) {
    std::free(block);
  } else {
    hooks->release(block, hooks->context);
  }
}

void setHooks(const Hooks* hooks) { gHooks.store(hooks, std::memory_order_release); }

}  // namespace wpg::memory
