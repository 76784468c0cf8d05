#include "host/host_file.h"

#include <cstring>

namespace wpghost {

namespace {

int32_t WPGFILTER_CALLBACK memoryRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* f = reinterpret_cast<MemoryHostFile*>(self);
  std::size_t n = 0;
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
  switch (mode) {
    case 1: {
      const auto delta = static_cast<int64_t>(static_cast<int32_t>(offset));
      const int64_t target = static_cast<int64_t>(f->offset) + delta;
      f->offset = target < 0 ? 0 : static_cast<std::size_t>(target);
      break;
    }
    case 2:
      f->offset = f->size + offset;
      break;
    default:
      f->offset = offset;
      break;
  }
  return 0;
}

}  // namespace

MemoryHostFile::MemoryHostFile(std::span<const uint8_t> bytes) : base{}, data(bytes.data()), size(bytes.size()) {
  base.read = &memoryRead;
  base.seek = &memorySeek;
}

}  // namespace wpghost
