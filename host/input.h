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

// What reading an input that cannot be mapped (a pipe, a device, standard input) may take.
struct InputLimits {
  // Past this many bytes the input is refused: endless input (a device of zeros) must not take
  // all memory.
  std::size_t maxBytes = std::size_t{256} << 20;
  // When not empty, the first bytes must be these, or reading stops there and the input is what
  // was read: the filter then tells it is no WPG file without the rest ever being read.
  std::span<const uint8_t> signature;
};

class InputFile {
 public:
  // Maps the file at `path` (a regular file), or reads it whole (a pipe or device) within
  // `limits`; "-" reads standard input. On failure returns null and gives the reason in `error`.
  static std::unique_ptr<InputFile> open(const std::string& path, std::string& error,
                                         const InputLimits& limits = {});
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
