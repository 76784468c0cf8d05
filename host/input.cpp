#include "host/input.h"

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

}  // namespace

std::unique_ptr<InputFile> InputFile::fromBytes(std::vector<uint8_t> bytes) {
  std::unique_ptr<InputFile> in(new InputFile());
  in->owned_ = std::move(bytes);
  in->data_ = in->owned_.data();
  in->size_ = in->owned_.size();
  return in;
}

#if defined(_WIN32)

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error) {
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = systemReason(errno);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  if (f != stdin) std::fclose(f);
  if (failed) {
    error = "read error";
    return nullptr;
  }
  return fromBytes(std::move(bytes));
}

InputFile::~InputFile() = default;

#else

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error) {
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = systemReason(errno);
    return nullptr;
  }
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
  if (S_ISDIR(st.st_mode)) {
    error = systemReason(EISDIR);
    return nullptr;
  }
  std::unique_ptr<InputFile> in(new InputFile());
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
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = systemReason(errno);
      return nullptr;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return fromBytes(std::move(bytes));
}

InputFile::~InputFile() {
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
}

#endif

}  // namespace wpghost
