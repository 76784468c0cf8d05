// Buffers for pictures and their PNG files: bytes left as they come (not zeroed, for buffers
// written whole right after they grow), and, from 2 MiB on, in memory the kernel may back with
// 2 MiB pages. A picture's first touch of fresh memory costs a page fault every 4 KiB; on a
// virtual machine each costs microseconds, so that touching the 16 MB of an 8-bit photograph's
// rows took longer than deflating them, and painting a blank page's 3.4 MB background took 3 ms.
// Large pages take one fault each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace wpgconv {

// The bytes from which a buffer is asked for in large pages, and their size.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Allocates `bytes` (at least kLargePage) aligned to a large page, asking the kernel to back it
// with large pages where it can; nullptr when there is no memory. Freed by freeLarge(p, bytes).
inline void* allocateLarge(std::size_t bytes) {
#if defined(__linux__)
  const std::size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* const mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  // Keep the aligned part, give back the rest.
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (base + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > base) munmap(mapped, aligned - base);
  const std::uintptr_t tail = aligned + length, end = base + length + kLargePage;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  void* const p = reinterpret_cast<void*>(aligned);
  madvise(p, length, MADV_HUGEPAGE);  // advice only: without it the pages are small
  return p;
#else
  return ::operator new(bytes, std::nothrow);
#endif
}

inline void freeLarge(void* p, std::size_t bytes) {
#if defined(__linux__)
  munmap(p, (bytes + kLargePage - 1) / kLargePage * kLargePage);
#else
  (void)bytes;
  ::operator delete(p);
#endif
}

template <class T>
struct RawAllocator {
  using value_type = T;
  RawAllocator() = default;
  template <class U>
  RawAllocator(const RawAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) return std::allocator<T>().allocate(n);
    void* const p = allocateLarge(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargePage) {
      std::allocator<T>().deallocate(p, n);
    } else {
      freeLarge(p, n * sizeof(T));
    }
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const RawAllocator<U>&) const noexcept {
    return true;
  }
};

using RawBytes = std::vector<uint8_t, RawAllocator<uint8_t>>;

}  // namespace wpgconv
