// The bytes of one input file, mapped or read into memory, and the HostFile the filter reads them
// through: a read is a copy out of memory, never a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wpgfilter/wpgfilter.h"

namespace wpghost {

class InputFile {
 public:
  // Maps the file at `path` (a regular file), or reads it whole (a pipe or device); "-" reads
  // standard input. On failure returns null and gives the system's reason in `error`.
  static std::unique_ptr<InputFile> open(const std::string& path, std::string& error);
  static std::unique_ptr<InputFile> fromBytes(std::vector<uint8_t> bytes);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  InputFile() = default;
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
  std::vector<uint8_t> owned_;
};

// A HostFile over bytes in memory. The filter's VwHostFile* is this object.
struct MemoryHostFile {
  VwHostFile base;  // first, so that the filter's pointer is this object's address
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;

  explicit MemoryHostFile(std::span<const uint8_t> bytes);
};

}  // namespace wpghost
