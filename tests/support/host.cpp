/*
 * Runs the filter against a file in memory and logs the traffic in both directions. Host ties the
 * parts together: its document reads from the MemoryFile, which logs reads and seeks, and sends
 * its So calls to the Recorder, which stores each as a Call with its own copy of the payload.
 * Tests build expected Calls with the shorthands here and compare them with the log. A scan line
 * is copied by the row size of the last bitmap header, so the header has to come first.
 */
#include "support/host.h"

#include <cstdio>
#include <cstring>

#include "host/picture.h"

namespace wpgtest {

namespace {

Bytes copy(const void* p, std::size_t n) {
  // A null pointer or a zero size gives an empty payload, so such calls are still logged.
  if (p == nullptr || n == 0) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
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

}  // namespace

// The base starts out empty because it is constructed before storage_ exists; assign then gives it
// the real bytes. Setting watcher routes reads and seeks to the overrides below.
MemoryFile::MemoryFile(Bytes contents) : MemoryHostFile({}), storage_(std::move(contents)) {
  assign(storage_);
  watcher = this;
}

void MemoryFile::replace(Bytes contents) {
  storage_ = std::move(contents);
  assign(storage_);
}

void MemoryFile::read(const void* /*buffer*/, uint32_t /*wanted*/, const uint32_t* /*count*/, uint32_t delivering) {
  // Logs the bytes delivered, so a short read shows its actual size and not the size asked for.
  log.push_back({'r', delivering});
}

void MemoryFile::seek(uint16_t /*mode*/, uint32_t to) { log.push_back({'s', to}); }

std::string Call::str() const {
  std::string s = soName(id);
  s += "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(args[i]);
  }
  s += ")";
  // Room for a space, two hex digits and the terminator. A break call with code 2 and one payload
  // byte 0x0A prints as "SoBreak(2, 0) 0a".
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
  // The size is taken before the payload is moved into the Call, and is logged as an argument just
  // as Recorder::drawAttr does.
  const auto size = static_cast<int64_t>(payload.size());
  return {VW_SO_DRAW_ATTR, {code, size}, std::move(payload)};
}
Call drawItem(int code, Bytes payload) {
  const auto size = static_cast<int64_t>(payload.size());
  return {VW_SO_DRAW_ITEM, {code, size}, std::move(payload)};
}

Recorder* Recorder::route(VwUserWord user1, VwUserWord user2) {
  // User word 1 carries the recorder's address, as set by attach. A wrong second word only clears
  // userWordsOk; the call is still recorded.
  auto* r = reinterpret_cast<Recorder*>(user1);
  if (user2 != kUser2) r->userWordsOk = false;
  return r;
}

int32_t Recorder::soBreak(int32_t code, int32_t zero) {
  calls.push_back({VW_SO_BREAK, {code, zero}, {}});
  // Scripted answers are used up one per call; once they run out, defaultAnswer is returned each
  // time.
  if (!breakAnswers.empty()) {
    const int32_t a = breakAnswers.front();
    breakAnswers.pop_front();
    return a;
  }
  return defaultAnswer;
}

void Recorder::sectionKind(int32_t kind) { calls.push_back({VW_SO_SECTION_KIND, {kind}, {}}); }

void Recorder::abort(int32_t one) { calls.push_back({VW_SO_ABORT, {one}, {}}); }

void Recorder::bitmapHeader(const VwBitmapHeader* h) {
  // Kept for scanLine, which gets a bare pointer with no length. Before the first header rowBytes
  // is 0 and a row is logged empty.
  rowBytes = wpghost::rowBytes(*h);
  calls.push_back({VW_SO_BITMAP_HEADER, {}, copy(h, sizeof *h)});
}

void Recorder::vectorHeader(const VwVectorHeader* h) {
  calls.push_back({VW_SO_VECTOR_HEADER, {}, copy(h, sizeof *h)});
}

void Recorder::paletteBegin() { calls.push_back({VW_SO_PALETTE_BEGIN, {}, {}}); }

void Recorder::paletteEntry(int32_t red, int32_t green, int32_t blue) {
  calls.push_back({VW_SO_PALETTE_ENTRY, {red, green, blue}, {}});
}

void Recorder::paletteEnd() { calls.push_back({VW_SO_PALETTE_END, {}, {}}); }

void Recorder::scanLine(const uint8_t* row) { calls.push_back({VW_SO_SCAN_LINE, {}, copy(row, rowBytes)}); }

void Recorder::drawItem(int32_t code, int32_t size, const void* p) {
  // The copy length is the low 16 bits of size, so a size that arrives sign-extended still works:
  // -25536 copies 40000 bytes. The logged argument keeps the value as received.
  calls.push_back({VW_SO_DRAW_ITEM, {code, size}, copy(p, static_cast<uint16_t>(size))});
}

void Recorder::drawAttr(int32_t code, int32_t size, const void* p) {
  calls.push_back({VW_SO_DRAW_ATTR, {code, size}, copy(p, static_cast<uint16_t>(size))});
}

std::vector<Call> Recorder::only(int id) const {
  std::vector<Call> out;
  for (const Call& c : calls) {
    if (c.id == id) out.push_back(c);
  }
  return out;
}

Host::Host(Bytes contents) : file(std::move(contents)), doc(wpghost::linkedFilter(), &file.base) {
  proc = doc.proc();
  local = doc.local();
  rec.attach(doc);
}

Host::Host(Bytes contents, VwProcBlock* made)
    : file(std::move(contents)), doc(wpghost::linkedFilter(), &file.base, wpghost::MadeProcBlock{made}) {
  proc = doc.proc();
  local = doc.local();
  // The recorder is attached only if the document is ready with the given block.
  if (doc.ready()) rec.attach(doc);
}

// Closes while file, rec and doc are all still alive, since members are destroyed after this body.
Host::~Host() { close(); }

int16_t Host::open(uint16_t fileId) { return doc.open(fileId, &info); }
int16_t Host::section() { return doc.section(); }
int16_t Host::read() { return doc.read(); }
void Host::close() { doc.close(); }

VwSaveData Host::save() { return doc.save(); }

void Host::restore(const VwSaveData& data) { doc.restore(data); }

// Goes through a full save, not just a position query.
uint32_t Host::tell() { return save().savedPosition; }

int Host::readToEnd(int limit) {
  int n = 0;
  for (; n < limit; ++n) {
    // Only calls added by this read are searched for the end break. The read's status is ignored,
    // so an error does not stop the loop.
    const std::size_t before = rec.calls.size();
    read();
    bool ended = false;
    for (std::size_t i = before; i < rec.calls.size(); ++i) {
      const Call& c = rec.calls[i];
      if (c.id == VW_SO_BREAK && c.args[0] == VW_BREAK_END) ended = true;
    }
    // Counts the read that ended: an end break in the third read returns 3. Reaching the limit
    // returns limit, the same value as ending on the last permitted read.
    if (ended) return n + 1;
  }
  return n;
}

}  // namespace wpgtest
