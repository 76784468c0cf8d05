// A HostFile over bytes in memory: the filter's reads are copies, never system calls. Tests and
// the fuzz harness watch what the filter asks of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wpgfilter/wpgfilter.h"

namespace wpghost {

// Sees every read and seek the filter asks of a MemoryHostFile, before the file serves it.
class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // The read's arguments as the filter passed them, and the bytes the file is about to deliver.
  virtual void read(const void* /*buffer*/, uint32_t /*wanted*/, const uint32_t* /*count*/,
                    uint32_t /*delivering*/) {}
  virtual void seek(uint16_t /*mode*/, uint32_t /*offset*/) {}
};

// The filter's VwHostFile* is this object. Seek mode 0 is absolute; 1 (from the current offset)
// and 2 (from the end), with the offset taken as signed, are served too. Reads at or past the end
// deliver nothing.
struct MemoryHostFile {
  VwHostFile base;  // first, so that the filter's pointer is this object's address
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  // Set in every count a read stores, above the low 16 bits that count: a host may leave such
  // bits, and the filter must not believe them.
  uint32_t countHighBits = 0;
  FileWatcher* watcher = nullptr;

  explicit MemoryHostFile(std::span<const uint8_t> bytes);
  MemoryHostFile(const MemoryHostFile&) = delete;
  MemoryHostFile& operator=(const MemoryHostFile&) = delete;

  // Serves other bytes from now on; the offset stays where it is.
  void assign(std::span<const uint8_t> bytes) {
    data = bytes.data();
    size = bytes.size();
  }
};

}  // namespace wpghost
