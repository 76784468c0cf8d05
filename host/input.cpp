/*
 * Gets the bytes of an input in one of two ways: a mapping for a non-empty regular file outside
 * Windows, or a vector filled by readWithin() for the rest. readWithin() applies the limits and
 * leaves the system call to the `next` it is given, so both platforms share it. The limits do not
 * apply to a mapped file.
 */
#include "host/input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cstdio>

namespace wpghost {

namespace {

std::string systemReason(int err) { return std::strerror(err); }

// Reads with `next(buffer, size)` (the bytes read, 0 at the end, -1 on an error with the reason in
// `error`) until the end, the limit, or first bytes that are not the signature.
template <typename Next>
bool readWithin(const InputLimits& limits, std::vector<uint8_t>& bytes, std::string& error, Next next) {
  uint8_t chunk[65536];
  const std::size_t head = std::min(limits.signature.size(), sizeof chunk);
  // An empty signature counts as checked, so reading goes in full chunks from the start.
  bool checked = head == 0;
  for (;;) {
    // Until the signature is checked, no byte past it is asked for.
    const std::size_t want = checked ? sizeof chunk : head - bytes.size();
    const long n = next(chunk, want);
    if (n == 0) return true;
    if (n < 0) return false;
    // Tested before the chunk is added, so the vector does not grow past maxBytes; input of
    // exactly that size is accepted.
    if (bytes.size() + static_cast<std::size_t>(n) > limits.maxBytes) {
      error = "more than " + std::to_string(limits.maxBytes) + " bytes, the limit for input that is not a regular file";
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
    // A pipe may deliver the signature in pieces, and the comparison waits for the last one: with
    // 4 bytes to check and 3 read, the next request is for 1.
    if (!checked && bytes.size() == head) {
      if (!std::equal(bytes.begin(), bytes.end(), limits.signature.begin())) return true;  // the rest is never read
      checked = true;
    }
  }
}

}  // namespace

std::unique_ptr<InputFile> InputFile::fromBytes(std::vector<uint8_t> bytes) {
  std::unique_ptr<InputFile> in(new InputFile());
  in->owned_ = std::move(bytes);
  // Taken after the move, since data_ has to point into the vector this object owns.
  in->data_ = in->owned_.data();
  in->size_ = in->owned_.size();
  return in;
}

#if defined(_WIN32)

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error, const InputLimits& limits) {
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = systemReason(errno);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  const bool read = readWithin(limits, bytes, error, [&](uint8_t* into, std::size_t n) -> long {
    const std::size_t got = std::fread(into, 1, n, f);
    if (got == 0 && std::ferror(f) != 0) {
      error = "read error";
      return -1;
    }
    return static_cast<long>(got);
  });
  if (f != stdin) std::fclose(f);
  if (!read) return nullptr;
  return fromBytes(std::move(bytes));
}

InputFile::~InputFile() = default;

#else

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error, const InputLimits& limits) {
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = systemReason(errno);
    return nullptr;
  }
  // Closes the descriptor on each way out; a mapping stays valid without it.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO) ::close(fd);
    }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = systemReason(errno);
    return nullptr;
  }
  // A directory can be opened for reading, so it is told apart here.
  if (S_ISDIR(st.st_mode)) {
    error = systemReason(EISDIR);
    return nullptr;
  }
  std::unique_ptr<InputFile> in(new InputFile());
  // mmap refuses a length of 0.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      in->mapping_ = map;
      in->data_ = static_cast<const uint8_t*>(map);
      in->size_ = size;
      return in;
    }
  }
  // Not mappable (a pipe, a device, an empty file): read it whole.
  std::vector<uint8_t> bytes;
  const bool read = readWithin(limits, bytes, error, [&](uint8_t* into, std::size_t n) -> long {
    for (;;) {
      const ssize_t got = ::read(fd, into, n);
      if (got >= 0) return static_cast<long>(got);
      // A read interrupted by a signal is tried again, not reported.
      if (errno != EINTR) {
        error = systemReason(errno);
        return -1;
      }
    }
  });
  if (!read) return nullptr;
  return fromBytes(std::move(bytes));
}

InputFile::~InputFile() {
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
}

#endif

}  // namespace wpghost
