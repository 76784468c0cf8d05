/*
 * Loads input from a path or standard input and serves bytes in memory through read and seek
 * callbacks. InputFile keeps its bytes in a vector or, outside Windows, in a read-only mapping.
 * MemoryHostFile only points at the bytes it is given, so their owner must outlive it.
 */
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

// Returns 0 at the end of the data too; a short or zero delivered count is the only sign of it.
int32_t WPGFILTER_CALLBACK hostRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  // This cast needs base to sit at the very start of MemoryHostFile.
  auto* f = reinterpret_cast<MemoryHostFile*>(self);
  std::size_t n = 0;
  if (f->offset < f->size) {
    n = f->size - f->offset;
    if (n > wanted) n = wanted;
    std::memcpy(buffer, f->data + f->offset, n);
    f->offset += n;
  }
  if (delivered != nullptr) *delivered = static_cast<uint32_t>(n);
  return 0;
}

// Mode 0 is absolute; 1 (relative, offset taken as signed) and 2 (from the end) are served too.
int32_t WPGFILTER_CALLBACK hostSeek(VwHostFile* self, uint16_t mode, uint32_t offset) {
  auto* f = reinterpret_cast<MemoryHostFile*>(self);
  switch (mode) {
    case 1: {
      const auto delta = static_cast<int64_t>(static_cast<int32_t>(offset));
      const int64_t target = static_cast<int64_t>(f->offset) + delta;
      // Moving back past the start stops at 0: offset 10 with delta -25 gives 0.
      f->offset = target < 0 ? 0 : static_cast<std::size_t>(target);
      break;
    }
    case 2:
      f->offset = f->size + offset;
      break;
    default:
      // Other modes count as absolute. The position may lie past the end, where hostRead delivers
      // nothing.
      f->offset = offset;
      break;
  }
  return 0;
}

std::string systemReason(int err) { return std::strerror(err); }

}  // namespace

MemoryHostFile::MemoryHostFile(std::span<const uint8_t> bytes) : base{}, data(bytes.data()), size(bytes.size()) {
  base.read = &hostRead;
  base.seek = &hostSeek;
}

std::unique_ptr<InputFile> InputFile::fromBytes(std::vector<uint8_t> bytes) {
  std::unique_ptr<InputFile> in(new InputFile());
  in->owned_ = std::move(bytes);
  // Taken after the move, so that it points into the vector the object now owns.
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
  // fread returns 0 at the end and on an error alike, so ferror has to tell them apart before the
  // file is closed.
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
  // Closes the descriptor on every return path but leaves standard input open. A mapping stays
  // valid after its descriptor is closed.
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
  // Opening a directory for reading can succeed, so it is turned away here.
  if (S_ISDIR(st.st_mode)) {
    error = systemReason(EISDIR);
    return nullptr;
  }
  std::unique_ptr<InputFile> in(new InputFile());
  // mmap rejects a length of zero, so empty files take the read loop, as does a file whose mapping
  // fails.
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
      // A signal interrupted the read before any data arrived, so it is tried again.
      if (errno == EINTR) continue;
      error = systemReason(errno);
      return nullptr;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return fromBytes(std::move(bytes));
}

InputFile::~InputFile() {
  // mapping_ is set only by a successful mmap; otherwise the vector frees the bytes itself.
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
}

#endif

}  // namespace wpghost
