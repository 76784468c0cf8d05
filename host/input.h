// The bytes of one input file: mapped, or read into memory from a pipe or standard input. A
// MemoryHostFile (host/host_file.h) hands them to the filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

}  // namespace wpghost
