/*
 * Serves the filter's reads and seeks from a span of bytes through two callbacks that share the
 * object's offset. A watcher, when set, is told of a call before the offset moves.
 */
#include "host/host_file.h"

#include <cstring>

namespace wpghost {

namespace {

int32_t WPGFILTER_CALLBACK memoryRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* f = reinterpret_cast<MemoryHostFile*>(self);
  std::size_t n = 0;
  // A seek may have left the offset past the end; testing it first keeps the subtraction from
  // wrapping. With size 10 and offset 8, a request for 5 delivers 2.
  if (f->offset < f->size) {
    n = f->size - f->offset;
    if (n > wanted) n = wanted;
  }
  if (f->watcher != nullptr) f->watcher->read(buffer, wanted, delivered, static_cast<uint32_t>(n));
  if (n > 0) {
    std::memcpy(buffer, f->data + f->offset, n);
    f->offset += n;
  }
  if (delivered != nullptr) *delivered = static_cast<uint32_t>(n) | f->countHighBits;
  return 0;
}

int32_t WPGFILTER_CALLBACK memorySeek(VwHostFile* self, uint16_t mode, uint32_t offset) {
  auto* f = reinterpret_cast<MemoryHostFile*>(self);
  if (f->watcher != nullptr) f->watcher->seek(mode, offset);
  if (mode != 1 && mode != 2) {
    f->offset = offset;
    return 0;
  }
  // Relative to the current offset or to the end, the offset taken as signed; nothing lies before
  // the start.
  const auto from = static_cast<int64_t>(mode == 1 ? f->offset : f->size);
  // With size 10, mode 2 and offset 0xFFFFFFFC (-4) give 6.
  const int64_t target = from + static_cast<int32_t>(offset);
  f->offset = target < 0 ? 0 : static_cast<std::size_t>(target);
  return 0;
}

}  // namespace

MemoryHostFile::MemoryHostFile(std::span<const uint8_t> bytes) : base{}, data(bytes.data()), size(bytes.size()) {
  base.read = &memoryRead;
  base.seek = &memorySeek;
}

}  // namespace wpghost
