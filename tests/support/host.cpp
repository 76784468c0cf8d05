#include "support/host.h"

#include <cstdio>
#include <cstring>

namespace wpgtest {

namespace {

int32_t WPGFILTER_CALLBACK fileRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* f = reinterpret_cast<MemoryFile*>(self);
  uint32_t n = 0;
  if (f->offset < f->bytes.size()) {
    const std::size_t left = f->bytes.size() - f->offset;
    n = static_cast<uint32_t>(left < wanted ? left : wanted);
    std::memcpy(buffer, f->bytes.data() + f->offset, n);
    f->offset += n;
  }
  *delivered = n;
  f->log.push_back({'r', n});
  return 0;
}

int32_t WPGFILTER_CALLBACK fileSeek(VwHostFile* self, uint16_t /*mode*/, uint32_t offset) {
  auto* f = reinterpret_cast<MemoryFile*>(self);
  f->offset = offset;
  f->log.push_back({'s', offset});
  return 0;
}

Recorder* recorder(VwUserWord user1, VwUserWord user2) {
  auto* r = reinterpret_cast<Recorder*>(user1);
  if (user2 != Recorder::kUser2) r->userWordsOk = false;
  return r;
}

Bytes copy(const void* p, std::size_t n) {
  if (p == nullptr || n == 0) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}

int32_t WPGFILTER_CALLBACK soBreak(int32_t code, int32_t zero, VwUserWord u1, VwUserWord u2) {
  Recorder* r = recorder(u1, u2);
  r->calls.push_back({VW_SO_BREAK, {code, zero}, {}});
  if (!r->breakAnswers.empty()) {
    const int32_t a = r->breakAnswers.front();
    r->breakAnswers.pop_front();
    return a;
  }
  return r->defaultAnswer;
}

int32_t WPGFILTER_CALLBACK soSectionKind(int32_t kind, VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_SECTION_KIND, {kind}, {}});
  return 0;
}

int32_t WPGFILTER_CALLBACK soAbort(int32_t one, VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_ABORT, {one}, {}});
  return 0;
}

int32_t WPGFILTER_CALLBACK soBitmapHeader(const VwBitmapHeader* h, VwUserWord u1, VwUserWord u2) {
  Recorder* r = recorder(u1, u2);
  r->rowBytes = static_cast<uint32_t>((uint64_t{h->width} * h->bitsPerPixel + 7) / 8);
  r->calls.push_back({VW_SO_BITMAP_HEADER, {}, copy(h, sizeof *h)});
  return 0;
}

int32_t WPGFILTER_CALLBACK soPaletteBegin(VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_PALETTE_BEGIN, {}, {}});
  return 0;
}

int32_t WPGFILTER_CALLBACK soPaletteEntry(int32_t red, int32_t green, int32_t blue, VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_PALETTE_ENTRY, {red, green, blue}, {}});
  return 0;
}

int32_t WPGFILTER_CALLBACK soPaletteEnd(VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_PALETTE_END, {}, {}});
  return 0;
}

int32_t WPGFILTER_CALLBACK soScanLine(const uint8_t* row, VwUserWord u1, VwUserWord u2) {
  Recorder* r = recorder(u1, u2);
  r->calls.push_back({VW_SO_SCAN_LINE, {}, copy(row, r->rowBytes)});
  return 0;
}

int32_t WPGFILTER_CALLBACK soVectorHeader(const VwVectorHeader* h, VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_VECTOR_HEADER, {}, copy(h, sizeof *h)});
  return 0;
}

int32_t WPGFILTER_CALLBACK soDrawItem(int32_t code, int32_t size, const void* p, VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_DRAW_ITEM, {code, size}, copy(p, static_cast<uint16_t>(size))});
  return 0;
}

int32_t WPGFILTER_CALLBACK soDrawAttr(int32_t code, int32_t size, const void* p, VwUserWord u1, VwUserWord u2) {
  recorder(u1, u2)->calls.push_back({VW_SO_DRAW_ATTR, {code, size}, copy(p, static_cast<uint16_t>(size))});
  return 0;
}

const char* soName(int id) {
  switch (id) {
    case VW_SO_BREAK: return "SoBreak";
    case VW_SO_SECTION_KIND: return "SoSectionKind";
    case VW_SO_ABORT: return "SoAbort";
    case VW_SO_BITMAP_HEADER: return "SoBitmapHeader";
    case VW_SO_PALETTE_BEGIN: return "SoPaletteBegin";
    case VW_SO_PALETTE_ENTRY: return "SoPaletteEntry";
    case VW_SO_PALETTE_END: return "SoPaletteEnd";
    case VW_SO_SCAN_LINE: return "SoScanLine";
    case VW_SO_VECTOR_HEADER: return "SoVectorHeader";
    case VW_SO_DRAW_ITEM: return "SoDrawItem";
    case VW_SO_DRAW_ATTR: return "SoDrawAttr";
    default: return "So?";
  }
}

template <class Fn>
VwSoRoutine generic(Fn fn) {
  return reinterpret_cast<VwSoRoutine>(fn);
}

}  // namespace

MemoryFile::MemoryFile(Bytes data) : base{}, bytes(std::move(data)) {
  base.read = &fileRead;
  base.seek = &fileSeek;
}

std::string Call::str() const {
  std::string s = soName(id);
  s += "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(args[i]);
  }
  s += ")";
  char hex[4];
  for (uint8_t b : payload) {
    std::snprintf(hex, sizeof hex, " %02x", b);
    s += hex;
  }
  return s;
}

std::string str(const std::vector<Call>& calls) {
  std::string s;
  for (const Call& c : calls) s += c.str() + "\n";
  return s;
}

Call breakCall(int code) { return {VW_SO_BREAK, {code, 0}, {}}; }
Call drawAttr(int code, Bytes payload) {
  const auto size = static_cast<int64_t>(payload.size());
  return {VW_SO_DRAW_ATTR, {code, size}, std::move(payload)};
}
Call drawItem(int code, Bytes payload) {
  const auto size = static_cast<int64_t>(payload.size());
  return {VW_SO_DRAW_ITEM, {code, size}, std::move(payload)};
}

void Recorder::attach(VwProcBlock* proc) {
  VwSetUser(reinterpret_cast<VwUserWord>(this), kUser2, proc);
  VwSetSoRtn(VW_SO_BREAK, generic(&soBreak), proc);
  VwSetSoRtn(VW_SO_SECTION_KIND, generic(&soSectionKind), proc);
  VwSetSoRtn(VW_SO_ABORT, generic(&soAbort), proc);
  VwSetSoRtn(VW_SO_BITMAP_HEADER, generic(&soBitmapHeader), proc);
  VwSetSoRtn(VW_SO_PALETTE_BEGIN, generic(&soPaletteBegin), proc);
  VwSetSoRtn(VW_SO_PALETTE_ENTRY, generic(&soPaletteEntry), proc);
  VwSetSoRtn(VW_SO_PALETTE_END, generic(&soPaletteEnd), proc);
  VwSetSoRtn(VW_SO_SCAN_LINE, generic(&soScanLine), proc);
  VwSetSoRtn(VW_SO_VECTOR_HEADER, generic(&soVectorHeader), proc);
  VwSetSoRtn(VW_SO_DRAW_ITEM, generic(&soDrawItem), proc);
  VwSetSoRtn(VW_SO_DRAW_ATTR, generic(&soDrawAttr), proc);
}

std::vector<Call> Recorder::only(int id) const {
  std::vector<Call> out;
  for (const Call& c : calls) {
    if (c.id == id) out.push_back(c);
  }
  return out;
}

Host::Host(Bytes data) : file(std::move(data)) {
  proc = VwAllocProc();
  VwLocalUp(&file.base, &local, proc);
  rec.attach(proc);
}

Host::~Host() {
  close();
  VwHostFile* back = nullptr;
  VwLocalDown(local, &back);
  VwFreeProc(proc);
}

int16_t Host::open(uint16_t fileId) { return VwStreamOpen(local, fileId, nullptr, &info, proc); }
int16_t Host::section() { return VwStreamSection(local, proc); }
int16_t Host::read() { return VwStreamRead(local, proc); }
void Host::close() { VwStreamClose(local, proc); }

VwSaveData Host::save() {
  VwStreamTell(local, proc);
  VwSaveData d{};
  VwGetData(&d, proc);
  return d;
}

void Host::restore(const VwSaveData& data) {
  VwSetData(&data, proc);
  VwStreamSeek(local, proc);
}

uint32_t Host::tell() { return save().savedPosition; }

int Host::readToEnd(int limit) {
  int n = 0;
  for (; n < limit; ++n) {
    const std::size_t before = rec.calls.size();
    read();
    bool ended = false;
    for (std::size_t i = before; i < rec.calls.size(); ++i) {
      const Call& c = rec.calls[i];
      if (c.id == VW_SO_BREAK && c.args[0] == VW_BREAK_END) ended = true;
    }
    if (ended) return n + 1;
  }
  return n;
}

}  // namespace wpgtest
