#include "session.h"

#include <cstring>

#include "wpgfilter/wpgfilter.h"

namespace wpgbench {

namespace {

// A HostFile over bytes in memory.
struct MemoryFile {
  VwHostFile base;  // first, so the filter's VwHostFile* is this object
  const uint8_t* data;
  std::size_t size;
  std::size_t offset;
};

int32_t WPGFILTER_CALLBACK fileRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* f = reinterpret_cast<MemoryFile*>(self);
  std::size_t n = 0;
  if (f->offset < f->size) {
    n = f->size - f->offset < wanted ? f->size - f->offset : wanted;
    std::memcpy(buffer, f->data + f->offset, n);
    f->offset += n;
  }
  *delivered = static_cast<uint32_t>(n);
  return 0;
}

int32_t WPGFILTER_CALLBACK fileSeek(VwHostFile* self, uint16_t /*mode*/, uint32_t offset) {
  reinterpret_cast<MemoryFile*>(self)->offset = offset;
  return 0;
}

Sink& sinkOf(VwUserWord user1) { return *reinterpret_cast<Sink*>(user1); }

int32_t WPGFILTER_CALLBACK soBreak(int32_t code, int32_t /*zero*/, VwUserWord u1, VwUserWord /*u2*/) {
  Sink& s = sinkOf(u1);
  if (code == VW_BREAK_ITEM) ++s.items;
  if (code == VW_BREAK_END) s.ended = true;
  return 0;
}

int32_t WPGFILTER_CALLBACK soBitmapHeader(const VwBitmapHeader* h, VwUserWord u1, VwUserWord /*u2*/) {
  sinkOf(u1).rowBytes = static_cast<uint32_t>((uint32_t{h->width} * h->bitsPerPixel + 7) / 8);
  return 0;
}

int32_t WPGFILTER_CALLBACK soScanLine(const uint8_t* row, VwUserWord u1, VwUserWord /*u2*/) {
  scanLine(sinkOf(u1), row);
  return 0;
}

int32_t WPGFILTER_CALLBACK soDrawItem(int32_t code, int32_t size, const void* payload, VwUserWord u1,
                                      VwUserWord /*u2*/) {
  Sink& s = sinkOf(u1);
  if (code == VW_ITEM_POINTS) {
    pointBatch(s, payload, static_cast<uint32_t>(size) / 4);
  } else {
    touch(s, payload, static_cast<uint32_t>(size));
  }
  return 0;
}

int32_t WPGFILTER_CALLBACK soDrawAttr(int32_t /*code*/, int32_t size, const void* payload, VwUserWord u1,
                                      VwUserWord /*u2*/) {
  touch(sinkOf(u1), payload, static_cast<uint32_t>(size));
  return 0;
}

template <class Fn>
VwSoRoutine generic(Fn fn) {
  return reinterpret_cast<VwSoRoutine>(fn);
}

}  // namespace

bool runFilter(const uint8_t* data, std::size_t size, Sink& sink) {
  MemoryFile file{{}, data, size, 0};
  file.base.read = &fileRead;
  file.base.seek = &fileSeek;
  VwProcBlock* proc = VwAllocProc();
  if (proc == nullptr) return false;
  VwLocalBlock* local = nullptr;
  VwLocalUp(&file.base, &local, proc);
  VwSetUser(reinterpret_cast<VwUserWord>(&sink), 0, proc);
  VwSetSoRtn(VW_SO_BREAK, generic(&soBreak), proc);
  VwSetSoRtn(VW_SO_BITMAP_HEADER, generic(&soBitmapHeader), proc);
  VwSetSoRtn(VW_SO_SCAN_LINE, generic(&soScanLine), proc);
  VwSetSoRtn(VW_SO_DRAW_ITEM, generic(&soDrawItem), proc);
  VwSetSoRtn(VW_SO_DRAW_ATTR, generic(&soDrawAttr), proc);

  VwFileInfo info;
  bool ok = local != nullptr && VwStreamOpen(local, VW_FILE_ID_WPG, nullptr, &info, proc) == VW_OK;
  if (ok) ok = VwStreamSection(local, proc) == VW_OK;
  // Every break is answered with 0, so one read normally reaches the end; the bound only keeps
  // a faulty filter from spinning here.
  for (int calls = 0; ok && !sink.ended && calls < 1000000; ++calls) (void)VwStreamRead(local, proc);
  ok = ok && sink.ended;
  VwStreamClose(local, proc);
  VwHostFile* back = nullptr;
  VwLocalDown(local, &back);
  VwFreeProc(proc);
  return ok;
}

}  // namespace wpgbench
