#include "host_session.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "boundary/memory.h"
#include "boundary/proc_block.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/picture.h"
#include "wpgfilter/wpgfilter.h"

namespace wpgfuzz {

namespace {

[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char* format, ...) {
  std::fputs("wpgfilter host invariant broken: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

// With WPGFUZZ_TRACE set in the environment, the session says what it does on stderr: how an
// input that fails came to fail.
const bool kTrace = std::getenv("WPGFUZZ_TRACE") != nullptr;
__attribute__((format(printf, 1, 2))) void trace(const char* format, ...) {
  if (!kTrace) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

#define REQUIRE(cond, ...)        \
  do {                            \
    if (!(cond)) fail(__VA_ARGS__); \
  } while (0)

// ---- The bound on work ----------------------------------------------------------------------
//
// A pass is reading from one starting point: it begins at each VwStreamSection and at each
// restore of SaveData. With S the file size in bytes and H the picture's rows (the height of the
// announced bitmap; 0 for a drawing), the So calls of one session are at most
//
//   passes x (262 + 2 (H + 1) + 1 + 3 S + 260 + 8192 (S / 2 + 1)) + reads
//
// where reads is the number of VwStreamRead calls. Why each term holds:
// - 262: the section scan calls SoSectionKind, one header (or SoAbort), and at most SoPaletteBegin,
//   256 SoPaletteEntry and SoPaletteEnd.
// - 2 (H + 1) + 1: a bitmap sends one SoScanLine and one SoBreak per row, and every row sent is
//   counted in rows emitted, which ends the picture at the height, whatever count a restore
//   brought back; one BreakEnd ends the pass where the data ends at a row boundary.
// - 3 S: the header of every drawing record the loop dispatches starts inside the file (a type
//   byte read past the end is 255 and ends the records) at least 2 bytes after the one before (the
//   loop moves forward, and graphics text type 2, the one case that steps back, steps back only to
//   its own record's end), so there are at most S / 2 + 1 of them. Leaving text colours and full
//   point batches aside, a record sends at most 4 calls (a rotated ellipse: two transforms, the
//   item and BreakItem; a point list: begin, one short batch, end and BreakItem). A full batch
//   stands for 512 bytes of points, which no other record reads again: S / 512 inside the file.
//   In all 2 S + 4 + S / 512, which the constants of the other terms cover for the smallest S.
// - 260: the one record that runs off the end of the data reads its points as 255 bytes: at most
//   256 batches of a count of 32767, then the BreakEnd of the end of the data.
// - 8192 (S / 2 + 1): text colours. Graphics text type 2 looks for its first character through at
//   most its text length (at most 32767) of bytes, reading on past its record, and each colour
//   change it meets takes at least 4 of them: at most 8192 AttrTextColor in a row. A text
//   attribute record sends one. So a run of AttrTextColor belongs to one record.
// - reads: each VwStreamRead of a drawing first sends AttrDrawMode.
// The harness counts every So call but AttrTextColor against the bound without the text colour
// term, and every run of AttrTextColor against 8192, and fails the input as soon as either is
// exceeded: work that grows faster than the file and the picture, or does not end, is found.
constexpr uint64_t kSectionCalls = 262;
constexpr uint64_t kRunOffCalls = 260;
constexpr uint64_t kCallsPerFileByte = 3;
constexpr uint64_t kTextColorRun = 8192;

// What a host is willing to take from one file before it stops asking: keeps big pictures from
// turning into fuzzer timeouts. A host past its budget answers the next break with stop.
constexpr uint64_t kCallBudget = 1u << 16;
constexpr uint64_t kRowByteBudget = 2u << 20;

constexpr uint32_t kWindowBytes = 4096;
constexpr int kSlots = 4;

uint64_t fnv(uint64_t h, uint8_t b) { return (h ^ b) * 0x100000001B3ull; }

// Reads every byte of the payload (so AddressSanitizer checks that all of it is readable) into a
// hash; bytes from `maskFrom` to `maskTo` are left out.
uint64_t touch(const void* p, std::size_t n, std::size_t maskFrom = 0, std::size_t maskTo = 0) {
  const auto* b = static_cast<const uint8_t*>(p);
  uint64_t h = 0xCBF29CE484222325ull;
  std::size_t i = 0;
  if (maskTo == 0) {
    // Eight bytes at a time: each load is checked whole.
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, b + i, sizeof w);
      h = (h ^ w) * 0x100000001B3ull;
      h ^= h >> 29;
    }
  }
  for (; i < n; ++i) {
    const uint8_t v = b[i];
    h = fnv(h, (i >= maskFrom && i < maskTo) ? 0 : v);
  }
  return h;
}

template <class T>
T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One So call as the comparison of traces sees it.
struct Event {
  int32_t id;
  int32_t a;
  int32_t b;
  uint64_t hash;
  bool operator==(const Event&) const = default;
};

struct Trace {
  std::vector<Event> events;
  bool complete = false;  // false when the host's budget cut the straight read short
};

class Script {
 public:
  Script() = default;
  Script(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool empty() const { return n_ == 0; }
  std::optional<uint8_t> next() {
    if (n_ == 0) return std::nullopt;
    --n_;
    return *p_++;
  }
  uint8_t byteOr(uint8_t fallback) { return next().value_or(fallback); }

 private:
  const uint8_t* p_ = nullptr;
  std::size_t n_ = 0;
};

// What a host relies on the filter asking of its file: reads of one window into somewhere to put
// the bytes and the count, and absolute seeks.
class FileChecks : public wpghost::FileWatcher {
 public:
  void read(const void* buffer, uint32_t wanted, const uint32_t* count, uint32_t /*delivering*/) override {
    REQUIRE(wanted == kWindowBytes, "HostFile read of %u bytes, want %u", wanted, kWindowBytes);
    REQUIRE(buffer != nullptr && count != nullptr, "HostFile read with a null buffer or count");
  }
  void seek(uint16_t mode, uint32_t /*offset*/) override {
    REQUIRE(mode == 0, "HostFile seek with mode %u, want 0", mode);
  }
};
FileChecks gFileChecks;

// The bits a file object with kOptionHighCountBits leaves above the low 16 of every count.
constexpr uint32_t kHighCountBits = 0x5A0000u;

// Makes exactly one allocation fail: the one numbered by the countdown.
struct AllocationFailure {
  bool armed = false;
  unsigned countdown = 0;
  bool failed = false;  // an allocation failed since this was last cleared
};

void* failingAllocate(std::size_t size, void* context) {
  auto* a = static_cast<AllocationFailure*>(context);
  if (a->armed) {
    if (a->countdown == 0) {
      a->armed = false;
      a->failed = true;
      return nullptr;
    }
    --a->countdown;
  }
  return std::malloc(size);
}
void plainRelease(void* block, void* /*context*/) { std::free(block); }

enum class Phase { kOutside, kSection, kRead };
enum class Kind { kNone, kBitmap, kVector, kAborted };

uint16_t openId(uint8_t options, Script& script) {
  switch (options & kOptionIdMask) {
    case 1:
      return VW_FILE_ID_WPG_BARE;
    case 3: {
      const uint8_t lo = script.byteOr(0);
      return static_cast<uint16_t>(lo | (script.byteOr(0) << 8));
    }
    default:
      return VW_FILE_ID_WPG;
  }
}

uint16_t otherId(uint16_t id) { return id == VW_FILE_ID_WPG ? VW_FILE_ID_WPG_BARE : VW_FILE_ID_WPG; }

bool validColor(uint32_t c, bool paletteMode) {
  const uint32_t form = c >> 24;
  if (!paletteMode) return form == 0;
  if (form == 1) return (c & 0xFFFFFFu) <= 255;
  return form == 0 || form == 2;
}

bool validAlign(uint16_t a) {
  for (int h : {0, 2, 6}) {
    for (int v : {0, 8, 24}) {
      if (a == h + v) return true;
    }
  }
  return false;
}

class Host;

// User word 1 of a session: the way back to its host. A host has several, so that new user words
// are other words.
struct Route {
  Host* host;
};
constexpr int kRoutes = 4;

// One stream, from VwStreamOpen to VwStreamClose, as the host follows it.
struct Stream {
  bool open = false;
  bool readable = false;
  uint16_t fileId = 0;
  Kind kind = Kind::kNone;
  // Section scan.
  int sectionStep = 0;  // 0 nothing, 1 kind, 2 header, 3 palette begun, 4 done
  uint32_t paletteEntries = 0;
  uint32_t paletteWanted = 0;  // expected entries; kAnyPalette when the depth has none defined
  bool paletteMode = false;
  // Bitmap.
  uint16_t height = 0;
  uint16_t bitsPerPixel = 0;
  uint64_t rowBytes = 0;
  uint32_t rows = 0;  // rows emitted as the filter counts them
  bool rowsKnown = false;
  // Drawing.
  bool inPoly = false;
  int32_t polyCount = 0;
  int32_t polyPoints = 0;
  bool shortBatch = false;
  bool rotating = false;
  VwTransformRecord rotation{};
  bool itemPending = false;  // an item was sent: BreakItem must follow before anything else
  bool inPath = false;       // between the extension's path begin and end
  // A bitmap inside a drawing, for a subscribed host.
  bool inBitmap = false;
  uint16_t bitmapHeight = 0;
  uint64_t bitmapRowBytes = 0;
  uint32_t bitmapRows = 0;
  // Comparison with the straight read.
  const Trace* ref = nullptr;
  std::size_t index = 0;
  bool comparing = false;
  // Reading from forged SaveData may leave the decoder's own state (the row its buffer holds)
  // anywhere: from then on the stream owes the host safety, not the straight read's calls.
  bool forged = false;
};
constexpr uint32_t kAnyPalette = 0xFFFFFFFFu;

struct Slot {
  bool used = false;
  VwSaveData data{};
  bool inBitmap = false;  // saved inside a bitmap in a drawing, whose state follows
  uint16_t bitmapHeight = 0;
  uint64_t bitmapRowBytes = 0;
  uint32_t bitmapRows = 0;
  uint16_t fileId = 0;
  std::size_t index = 0;
  bool comparable = false;
  bool forged = false;  // saved after a forged restore: what the host knows of its state is guesswork
};

// The state of one VwStreamRead call.
struct Read {
  uint64_t calls = 0;
  int lastId = 0;
  int32_t lastBreak = 0;
  bool lastStop = false;
  bool mustReturn = false;  // a break ended the call: nothing more may be sent
  std::optional<uint8_t> lastByte;
};

class Host {
 public:
  Host(const uint8_t* file, std::size_t size, Script script, uint8_t options, bool reference)
      : file_(std::span<const uint8_t>(file, size)), script_(script), options_(options), reference_(reference) {
    file_.watcher = &gFileChecks;
    if (options & kOptionHighCountBits) file_.countHighBits = kHighCountBits;
    for (Route& r : routes_) r.host = this;
    uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size && i < 64; ++i) h = fnv(h, file[i]);
    user1_ = reinterpret_cast<VwUserWord>(&routes_[0]);
    user2_ = static_cast<VwUserWord>(~h ^ size);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  void run();
  Trace takeTrace() { return std::move(trace_); }

  // The So routines, as a target of the host layer's: every call comes through a route, which
  // notes the user words it came with.
  static Host* route(VwUserWord u1, VwUserWord u2) {
    Host* h = reinterpret_cast<const Route*>(u1)->host;
    h->callUser1_ = u1;
    h->callUser2_ = u2;
    return h;
  }
  int32_t soBreak(int32_t code, int32_t zero);
  void sectionKind(int32_t kind);
  void abort(int32_t one);
  void bitmapHeader(const VwBitmapHeader* h);
  void vectorHeader(const VwVectorHeader* h);
  void paletteBegin();
  void paletteEntry(int32_t r, int32_t g, int32_t b);
  void paletteEnd();
  void scanLine(const uint8_t* row);
  void drawItem(int32_t code, int32_t size, const void* payload);
  void drawAttr(int32_t code, int32_t size, const void* payload);
  int32_t extension(int32_t code, int32_t size, const void* payload);

 private:
  // The session's WPG streams ask for bitmaps inside drawings; its bare ones answer the query 0.
  bool subscribed() const {
    return (options_ & kOptionIdMask) == kOptionSubscribe && stream_.fileId == VW_FILE_ID_WPG;
  }
  // A host that cannot stop the filter at a break declines bitmaps inside drawings, whose size it
  // cannot know before they come (a few bytes of run-length data can make gigabytes of rows), as
  // it declines bitmap sections larger than its budget.
  bool asksBitmaps() const { return subscribed() && breakRegistered_; }
  // Common to every So call; returns true for the first call of a VwStreamRead.
  // `counted`: the call counts against the bound; text colours are bounded by their runs instead.
  bool enter(int id, bool counted = true);
  void record(const Event& e);
  uint64_t bound() const {
    const uint64_t rows = uint64_t{maxHeight_} + 1;
    return passes_ * (kSectionCalls + 2 * rows + 1 + kCallsPerFileByte * file_.size + kRunOffCalls) + reads_ +
           embeddedCalls_;
  }
  bool overBudget() const { return calls_ >= kCallBudget || rowBytes_ >= kRowByteBudget; }

  void registerRoutines();
  bool openAndScan(uint16_t id);
  void checkOpen(uint16_t id, int16_t result, const VwFileInfo& info, bool allocationFailed) const;
  void checkSection(int16_t result, bool allocationFailed);
  void readLoop();
  bool readOnce();  // true when the picture ended
  void close();
  void save(Slot& slot);
  void restore(const Slot& slot);
  void forgedRestore();
  const Trace* referenceFor(uint16_t id);

  wpghost::MemoryHostFile file_;
  Script script_;
  uint8_t options_;
  bool reference_;
  bool breakRegistered_ = true;
  AllocationFailure alloc_;
  const wpg::memory::Allocator allocator_{&failingAllocate, &plainRelease, &alloc_};
  std::optional<wpghost::Document> doc_;
  std::array<Route, kRoutes> routes_{};
  std::size_t route_ = 0;
  VwUserWord user1_;
  VwUserWord user2_;
  VwUserWord callUser1_ = 0;  // the user words of the So call in progress
  VwUserWord callUser2_ = 0;

  Phase phase_ = Phase::kOutside;
  Stream stream_;
  Read read_;
  std::array<Slot, kSlots> slots_{};
  std::array<std::pair<uint16_t, Trace>, 3> refs_{};
  int refCount_ = 0;
  Trace trace_;  // the straight read, when this host is the reference

  uint64_t calls_ = 0;
  uint64_t textColorRun_ = 0;
  uint64_t passes_ = 0;
  uint64_t reads_ = 0;
  uint64_t rowBytes_ = 0;
  uint16_t maxHeight_ = 0;
  uint64_t embeddedCalls_ = 0;  // what the bitmaps inside drawings may add to the bound
  uint32_t hostReserved_ = 0;   // SaveData's reserved word as the host last set it
  uint64_t sectionCalls_ = 0;
  bool exhausted_ = false;
};

// ---- Calls common to every routine ------------------------------------------------------------

bool Host::enter(int id, bool counted) {
  REQUIRE(stream_.open, "So routine %d called while no stream is open", id);
  REQUIRE(phase_ != Phase::kOutside, "So routine %d called outside VwStreamSection and VwStreamRead", id);
  REQUIRE(callUser1_ == user1_ && callUser2_ == user2_, "So routine %d got user words %#zx %#zx, want %#zx %#zx", id,
          static_cast<std::size_t>(callUser1_), static_cast<std::size_t>(callUser2_), static_cast<std::size_t>(user1_),
          static_cast<std::size_t>(user2_));
  if (counted) {
    ++calls_;
    textColorRun_ = 0;
  } else {
    ++textColorRun_;
    REQUIRE(textColorRun_ <= kTextColorRun, "%llu AttrTextColor in a row exceed %llu",
            static_cast<unsigned long long>(textColorRun_), static_cast<unsigned long long>(kTextColorRun));
  }
  REQUIRE(calls_ <= bound(),
          "%llu So calls exceed the bound %llu (file %zu bytes, %llu passes, %llu reads, height %u)",
          static_cast<unsigned long long>(calls_), static_cast<unsigned long long>(bound()), file_.size,
          static_cast<unsigned long long>(passes_), static_cast<unsigned long long>(reads_), maxHeight_);
  if (phase_ == Phase::kSection) {
    ++sectionCalls_;
    return false;
  }
  REQUIRE(!read_.mustReturn, "So routine %d called after the break that ended VwStreamRead (break %d)", id,
          read_.lastBreak);
  if (stream_.itemPending && id != VW_SO_BREAK && id != VW_SO_DRAW_ATTR) {
    fail("So routine %d called between a drawn item and its BreakItem", id);
  }
  if (breakRegistered_ && read_.lastId == VW_SO_SCAN_LINE && id != VW_SO_BREAK) {
    fail("So routine %d called between SoScanLine and its break", id);
  }
  const bool first = read_.calls == 0;
  ++read_.calls;
  read_.lastId = id;
  return first;
}

void Host::record(const Event& e) {
  if (!reference_) {
    trace("  %zu: id %d (%d, %d) #%016llx%s", stream_.index, e.id, e.a, e.b, static_cast<unsigned long long>(e.hash),
          stream_.comparing ? "" : " (not compared)");
  }
  if (reference_) {
    trace_.events.push_back(e);
    return;
  }
  Stream& s = stream_;
  if (!s.comparing) return;
  if (s.index < s.ref->events.size()) {
    const Event& want = s.ref->events[s.index];
    REQUIRE(want == e,
            "call %zu after a stop or restore differs from the straight read: have id %d (%d, %d) #%016llx, "
            "want id %d (%d, %d) #%016llx",
            s.index, e.id, e.a, e.b, static_cast<unsigned long long>(e.hash), want.id, want.a, want.b,
            static_cast<unsigned long long>(want.hash));
    ++s.index;
    return;
  }
  REQUIRE(!s.ref->complete, "call %zu after a stop or restore goes past the end of the straight read (id %d)",
          s.index, e.id);
  s.comparing = false;
}

// ---- Section scan -------------------------------------------------------------------------

void Host::sectionKind(int32_t kind) {
  enter(VW_SO_SECTION_KIND);
  REQUIRE(phase_ == Phase::kSection && stream_.sectionStep == 0, "SoSectionKind out of order");
  REQUIRE(kind == VW_SECTION_BITMAP || kind == VW_SECTION_VECTOR, "SoSectionKind %d", kind);
  stream_.kind = kind == VW_SECTION_BITMAP ? Kind::kBitmap : Kind::kVector;
  stream_.sectionStep = 1;
}

void Host::abort(int32_t one) {
  enter(VW_SO_ABORT);
  REQUIRE(phase_ == Phase::kSection && stream_.sectionStep == 1 && stream_.kind == Kind::kVector,
          "SoAbort out of order");
  REQUIRE(one == 1, "SoAbort with %d, want 1", one);
  stream_.kind = Kind::kAborted;
  stream_.sectionStep = 4;
}

void Host::bitmapHeader(const VwBitmapHeader* p) {
  enter(VW_SO_BITMAP_HEADER);
  REQUIRE(phase_ == Phase::kSection && stream_.sectionStep == 1 && stream_.kind == Kind::kBitmap,
          "SoBitmapHeader out of order");
  REQUIRE(p != nullptr, "SoBitmapHeader with a null pointer");
  (void)touch(p, sizeof *p);
  const auto h = load<VwBitmapHeader>(p);
  REQUIRE(h.size == 20 && h.one1 == 1 && h.one2 == 1 && h.zero1 == 0 && h.zero2 == 0,
          "BitmapHeader constants %u %u %u %u %u", h.size, h.one1, h.one2, h.zero1, h.zero2);
  REQUIRE(h.secondWidth == h.width, "BitmapHeader second width %u, want %u", h.secondWidth, h.width);
  REQUIRE(h.bitsPerPixel != 2, "BitmapHeader announces 2 bits per pixel; such rows arrive as 4");
  REQUIRE(h.kindFlags == (h.bitsPerPixel == 1 ? 4 : 8), "BitmapHeader kind flags %u for %u bits per pixel",
          h.kindFlags, h.bitsPerPixel);
  stream_.height = h.height;
  stream_.bitsPerPixel = h.bitsPerPixel;
  stream_.rowBytes = wpghost::rowBytes(h);
  if (h.height > maxHeight_) maxHeight_ = h.height;
  switch (h.bitsPerPixel) {
    case 1: stream_.paletteWanted = 0; break;
    case 4: stream_.paletteWanted = 16; break;
    case 8:
    case 24: stream_.paletteWanted = 256; break;
    default: stream_.paletteWanted = kAnyPalette; break;
  }
  stream_.sectionStep = 2;
}

void Host::vectorHeader(const VwVectorHeader* p) {
  enter(VW_SO_VECTOR_HEADER);
  REQUIRE(phase_ == Phase::kSection && stream_.sectionStep == 1 && stream_.kind == Kind::kVector,
          "SoVectorHeader out of order");
  REQUIRE(p != nullptr, "SoVectorHeader with a null pointer");
  (void)touch(p, sizeof *p);
  const auto h = load<VwVectorHeader>(p);
  REQUIRE(h.size == 20 && h.frameLeft == 0 && h.frameBottom == 0 && h.unitsX == 1200 && h.unitsY == 1200 &&
              h.background == 0x00FFFFFFu,
          "VectorHeader constants %u %d %d %u %u %#x", h.size, h.frameLeft, h.frameBottom, h.unitsX, h.unitsY,
          h.background);
  REQUIRE(h.frameTop > 0 && h.frameRight > 0, "VectorHeader announced with an empty frame %d x %d",
          h.frameRight, h.frameTop);
  REQUIRE(h.flags == 5 || h.flags == 6, "VectorHeader flags %u, want 5 or 6", h.flags);
  stream_.paletteMode = h.flags == 6;
  stream_.paletteWanted = stream_.paletteMode ? 256 : 0;
  stream_.sectionStep = 2;
}

void Host::paletteBegin() {
  enter(VW_SO_PALETTE_BEGIN);
  REQUIRE(phase_ == Phase::kSection && stream_.sectionStep == 2, "SoPaletteBegin out of order");
  REQUIRE(stream_.paletteWanted != 0, "a palette announced where none belongs");
  stream_.sectionStep = 3;
  stream_.paletteEntries = 0;
}

void Host::paletteEntry(int32_t r, int32_t g, int32_t b) {
  enter(VW_SO_PALETTE_ENTRY);
  REQUIRE(phase_ == Phase::kSection && stream_.sectionStep == 3, "SoPaletteEntry out of order");
  REQUIRE(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255, "SoPaletteEntry %d %d %d", r, g, b);
  ++stream_.paletteEntries;
  REQUIRE(stream_.paletteEntries <= 256, "more than 256 palette entries");
}

void Host::paletteEnd() {
  enter(VW_SO_PALETTE_END);
  REQUIRE(phase_ == Phase::kSection && stream_.sectionStep == 3, "SoPaletteEnd out of order");
  REQUIRE(stream_.paletteWanted == kAnyPalette || stream_.paletteEntries == stream_.paletteWanted,
          "palette of %u entries, want %u", stream_.paletteEntries, stream_.paletteWanted);
  stream_.sectionStep = 4;
}

// ---- Reading ----------------------------------------------------------------------------------

int32_t Host::soBreak(int32_t code, int32_t zero) {
  const int lastId = read_.lastId;
  const bool first = enter(VW_SO_BREAK);
  Stream& s = stream_;
  REQUIRE(phase_ == Phase::kRead, "SoBreak outside VwStreamRead");
  REQUIRE(!first || s.kind != Kind::kVector, "a drawing read opens with a break instead of draw mode 1");
  REQUIRE(zero == 0, "SoBreak second argument %d, want 0", zero);
  REQUIRE(!s.inPoly, "SoBreak %d inside a point list", code);
  REQUIRE(!s.rotating, "SoBreak %d while a rotation is in force", code);
  if (s.kind == Kind::kBitmap) {
    REQUIRE(code == VW_BREAK_SCAN_LINE || code == VW_BREAK_END, "bitmap SoBreak %d", code);
    if (lastId == VW_SO_SCAN_LINE && s.rowsKnown) {
      const bool last = s.rows >= s.height;
      REQUIRE(code == (last ? VW_BREAK_END : VW_BREAK_SCAN_LINE),
              "row %u of %u followed by break %d", s.rows, s.height, code);
    } else {
      REQUIRE(code == VW_BREAK_END || lastId == VW_SO_SCAN_LINE, "BreakScanLine without a row before it");
    }
  } else {
    if (s.inBitmap && !s.forged) {
      REQUIRE(code == VW_BREAK_SCAN_LINE && lastId == VW_SO_EXTENSION, "break %d inside a bitmap of a drawing", code);
    } else if (!s.forged || code != VW_BREAK_SCAN_LINE) {
      REQUIRE(code == VW_BREAK_ITEM || code == VW_BREAK_END, "drawing SoBreak %d", code);
      REQUIRE(code != VW_BREAK_ITEM || s.itemPending, "BreakItem without a drawn item before it");
    }
    s.itemPending = false;
  }
  record({VW_SO_BREAK, code, 0, 0});

  bool stop = false;
  int32_t answer = 0;
  read_.lastByte.reset();
  if (overBudget()) {
    exhausted_ = true;
    stop = true;
    answer = 1;
  } else if (const std::optional<uint8_t> b = script_.next()) {
    read_.lastByte = b;
    static constexpr int32_t kAnswers[] = {0, 1, 0x10000, -1};
    answer = kAnswers[*b & 3];
    stop = (answer & 0xFFFF) != 0;
  }
  trace("  answer %d", answer);
  read_.lastBreak = code;
  read_.lastStop = stop;
  if (stop || (s.kind == Kind::kBitmap && code == VW_BREAK_END)) read_.mustReturn = true;
  return answer;
}

void Host::scanLine(const uint8_t* row) {
  enter(VW_SO_SCAN_LINE);
  Stream& s = stream_;
  REQUIRE(phase_ == Phase::kRead && s.kind == Kind::kBitmap, "SoScanLine outside a bitmap read");
  REQUIRE(row != nullptr, "SoScanLine with a null row");
  // Every byte of the row must be readable: width x bits per pixel / 8, rounded up. Past the
  // budget (which a host without SoBreak cannot enforce) only the row's ends are read.
  uint64_t hash = 0;
  if (rowBytes_ < kRowByteBudget) {
    hash = touch(row, s.rowBytes);
  } else if (s.rowBytes > 0) {
    hash = touch(row, 1) ^ touch(row + (s.rowBytes - 1), 1);
  }
  rowBytes_ += s.rowBytes;
  ++s.rows;
  if (s.rows > 0xFFFF) s.rowsKnown = false;
  record({VW_SO_SCAN_LINE, 0, 0, hash});
}

void Host::drawAttr(int32_t code, int32_t size, const void* payload) {
  const bool first = enter(VW_SO_DRAW_ATTR, code != VW_ATTR_TEXT_COLOR);
  Stream& s = stream_;
  REQUIRE(phase_ == Phase::kRead && s.kind == Kind::kVector, "SoDrawAttr %d outside a drawing read", code);
  REQUIRE(!s.inPoly, "SoDrawAttr %d inside a point list", code);
  int32_t want = -1;
  switch (code) {
    case VW_ATTR_FONT: want = 50; break;
    case VW_ATTR_PEN: want = 12; break;
    case VW_ATTR_BRUSH: want = 12; break;
    case VW_ATTR_TEXT_COLOR: want = 4; break;
    case VW_ATTR_DRAW_MODE: want = 2; break;
    case VW_ATTR_TRANSFORM: want = 34; break;
    default: fail("SoDrawAttr with unknown code %d", code);
  }
  REQUIRE(size == want, "SoDrawAttr %d with size %d, want %d", code, size, want);
  REQUIRE(payload != nullptr, "SoDrawAttr %d with a null payload", code);
  uint64_t hash = touch(payload, static_cast<std::size_t>(size));
  if (s.itemPending) {
    REQUIRE(code == VW_ATTR_TRANSFORM && load<VwTransformRecord>(payload).kind == VW_TRANSFORM_END,
            "SoDrawAttr %d between a drawn item and its BreakItem", code);
  }
  switch (code) {
    case VW_ATTR_DRAW_MODE: {
      const auto mode = load<uint16_t>(payload);
      REQUIRE(mode == 1 || mode == 2, "AttrDrawMode %u", mode);
      if (first) {
        // Every read of a drawing opens with draw mode 1; it is not part of the picture's trace.
        REQUIRE(mode == 1, "a drawing read opens with draw mode %u, want 1", mode);
        return;
      }
      break;
    }
    case VW_ATTR_PEN: {
      const auto p = load<VwPenRecord>(payload);
      REQUIRE(p.style <= 5 && p.width == p.width2 && p.zero == 0, "PenRecord %u %u %u %u", p.style, p.width,
              p.width2, p.zero);
      REQUIRE(validColor(p.color, s.paletteMode), "pen colour %#x in palette mode %d", p.color, s.paletteMode);
      hash = 0;  // the fields a record does not set come from earlier records
      break;
    }
    case VW_ATTR_BRUSH: {
      const auto b = load<VwBrushRecord>(payload);
      REQUIRE(b.style <= 2 && b.hatch <= 5 && b.zero1 == 0 && b.zero2 == 0, "BrushRecord %u %u %u %u", b.style,
              b.hatch, b.zero1, b.zero2);
      REQUIRE(validColor(b.color, s.paletteMode), "brush colour %#x in palette mode %d",
              b.color, s.paletteMode);
      hash = 0;
      break;
    }
    case VW_ATTR_FONT: {
      const auto f = load<VwFontRecord>(payload);
      REQUIRE(f.weight == 0 || f.weight == 400 || f.weight == 700, "font weight %d", f.weight);
      REQUIRE(f.pitchAndFamily == 0 || f.pitchAndFamily == 0x21 || f.pitchAndFamily == 0x30 ||
                  f.pitchAndFamily == 0x51,
              "font pitch and family %#x", f.pitchAndFamily);
      // Italic, underline and strike-out are flags; a face name ends in a zero, and so does the
      // rest of its field.
      const auto* bytes = static_cast<const uint8_t*>(payload);
      for (int i = 10; i < 13; ++i) REQUIRE(bytes[i] <= 1, "FontRecord byte %d is %u, want 0 or 1", i, bytes[i]);
      for (int i = 13; i < 17; ++i) REQUIRE(bytes[i] == 0, "FontRecord byte %d is %u, want 0", i, bytes[i]);
      bool ended = false;
      for (int i = 18; i < 50; ++i) {
        REQUIRE(!ended || bytes[i] == 0, "FontRecord byte %d is %u after the face name's end", i, bytes[i]);
        ended = ended || bytes[i] == 0;
      }
      REQUIRE(ended, "the face name has no end");
      hash = 0;
      break;
    }
    case VW_ATTR_TEXT_COLOR: {
      const auto c = load<uint32_t>(payload);
      REQUIRE(validColor(c, s.paletteMode), "text colour %#x in palette mode %d", c, s.paletteMode);
      hash = 0;
      break;
    }
    case VW_ATTR_TRANSFORM: {
      const auto t = load<VwTransformRecord>(payload);
      REQUIRE(t.one == 1, "TransformRecord first word %u, want 1", t.one);
      if (t.kind == VW_TRANSFORM_ROTATE) {
        REQUIRE(!s.rotating, "a rotation inside a rotation");
        s.rotating = true;
        s.rotation = t;
      } else {
        REQUIRE(t.kind == VW_TRANSFORM_END, "TransformRecord kind %u", t.kind);
        REQUIRE(s.rotating, "a rotation ended that never began");
        REQUIRE(t.centreX == s.rotation.centreX && t.centreY == s.rotation.centreY && t.angle == s.rotation.angle,
                "a rotation ended with another centre or angle");
        s.rotating = false;
      }
      break;
    }
    default:
      break;
  }
  record({VW_SO_DRAW_ATTR, code, size, hash});
}

void Host::drawItem(int32_t code, int32_t size, const void* payload) {
  const bool first = enter(VW_SO_DRAW_ITEM);
  Stream& s = stream_;
  REQUIRE(phase_ == Phase::kRead && s.kind == Kind::kVector, "SoDrawItem %d outside a drawing read", code);
  REQUIRE(!first, "a drawing read opens with item %d instead of draw mode 1", code);
  REQUIRE(size >= 0 && size <= 514, "SoDrawItem %d with size %d", code, size);
  REQUIRE(size == 0 || payload != nullptr, "SoDrawItem %d with size %d and a null payload", code, size);
  const bool inPolyCode = code == VW_ITEM_POINTS || code == VW_ITEM_POLY_END;
  REQUIRE(s.inPoly == inPolyCode, "SoDrawItem %d %s a point list", code, s.inPoly ? "inside" : "outside");
  uint64_t hash = touch(payload, static_cast<std::size_t>(size));
  switch (code) {
    case VW_ITEM_ELLIPSE:
    case VW_ITEM_LINE:
    case VW_ITEM_RECTANGLE:
      REQUIRE(size == 8, "SoDrawItem %d with size %d, want 8", code, size);
      break;
    case VW_ITEM_ARC:
    case VW_ITEM_ARC_FLAG1:
    case VW_ITEM_ARC_FLAG2:
      REQUIRE(size == 12, "SoDrawItem %d with size %d, want 12", code, size);
      break;
    case VW_ITEM_POLY_BEGIN: {
      REQUIRE(size == 4, "ItemPolyBegin with size %d, want 4", size);
      const auto h = load<VwPolyHeader>(payload);
      REQUIRE(h.kind >= 1 && h.kind <= 4, "PolyHeader kind %u", h.kind);
      s.inPoly = true;
      s.polyCount = h.count > 0 ? h.count : 0;
      s.polyPoints = 0;
      s.shortBatch = false;
      break;
    }
    case VW_ITEM_POINTS:
      REQUIRE(size >= 4 && size <= 512 && size % 4 == 0, "ItemPoints with size %d", size);
      REQUIRE(!s.shortBatch, "ItemPoints after a batch of fewer than 128 points");
      if (size < 512) s.shortBatch = true;
      s.polyPoints += size / 4;
      REQUIRE(s.polyPoints <= s.polyCount, "%d points sent for a count of %d", s.polyPoints, s.polyCount);
      break;
    case VW_ITEM_POLY_END:
      REQUIRE(size == 0 && payload == nullptr, "ItemPolyEnd with size %d and a payload", size);
      REQUIRE(s.polyPoints == s.polyCount, "%d points sent for a count of %d", s.polyPoints, s.polyCount);
      s.inPoly = false;
      break;
    case VW_ITEM_TEXT: {
      REQUIRE(size >= 8, "ItemText with size %d", size);
      const auto count = load<int16_t>(static_cast<const uint8_t*>(payload) + 6);
      const auto align = load<uint16_t>(static_cast<const uint8_t*>(payload) + 4);
      if (count > 0) {
        REQUIRE(size == 8 + count, "ItemText of %d characters with size %d", count, size);
      } else {
        REQUIRE(size == 8 || size == 9, "ItemText with count %d and size %d", count, size);
      }
      REQUIRE(validAlign(align), "ItemText alignment %u", align);
      hash = touch(payload, static_cast<std::size_t>(size), 4, 6);  // the alignment comes from earlier records
      break;
    }
    default:
      fail("SoDrawItem with unknown code %d", code);
  }
  // Inside a path the sub-paths come without breaks; BreakItem follows the path's end.
  if (code != VW_ITEM_POLY_BEGIN && code != VW_ITEM_POINTS) s.itemPending = breakRegistered_ && !s.inPath;
  if (code == VW_ITEM_POLY_BEGIN || code == VW_ITEM_POINTS) s.itemPending = false;
  record({VW_SO_DRAW_ITEM, code, size, hash});
}

// ---- The extension ---------------------------------------------------------------------------

int32_t Host::extension(int32_t code, int32_t size, const void* payload) {
  Stream& s = stream_;
  if (code == VW_EXT_QUERY) {
    // Not one of the section's calls, which a refused scan must not make.
    REQUIRE(s.open && phase_ == Phase::kSection && s.sectionStep == 0,
            "the extension's query outside the start of a scan");
    REQUIRE(payload != nullptr, "query without a payload");
    REQUIRE(size == sizeof(VwExtQuery), "query of size %d", size);
    const auto q = load<VwExtQuery>(payload);
    // Version 1 offers bitmaps; version 2 strokes, paths and gradients too.
    constexpr uint32_t kVersion2Kinds =
        VW_EXT_KIND_BITMAPS | VW_EXT_KIND_STROKES | VW_EXT_KIND_PATHS | VW_EXT_KIND_GRADIENTS;
    REQUIRE(q.size == sizeof(VwExtQuery) && (q.offered == VW_EXT_KIND_BITMAPS || q.offered == kVersion2Kinds),
            "query offers %#x", q.offered);
    if (!subscribed()) return 0;
    return static_cast<int32_t>(asksBitmaps() ? q.offered : q.offered & ~VW_EXT_KIND_BITMAPS);
  }
  enter(VW_SO_EXTENSION);
  REQUIRE(size >= 0 && (size == 0 || payload != nullptr), "extension event %d with size %d", code, size);
  // A bitmap's palette is compared but for its colours: a restore in the same block keeps the
  // palette as colour maps read after the restore point left it, as for the colours of items.
  const bool announces = code == VW_EXT_BITMAP_BEGIN || code == VW_EXT_BITMAP_REFUSED;
  const auto bytes = static_cast<std::size_t>(size);
  const uint64_t hash = announces && bytes == sizeof(VwExtBitmap)
                            ? touch(payload, bytes, offsetof(VwExtBitmap, palette), bytes)
                            : touch(payload, bytes);
  REQUIRE(subscribed(), "extension event %d for a host that did not ask", code);
  REQUIRE(phase_ == Phase::kRead && s.kind == Kind::kVector, "extension event %d outside a drawing read", code);
  switch (code) {
    case VW_EXT_BITMAP_BEGIN:
    case VW_EXT_BITMAP_REFUSED: {
      REQUIRE(asksBitmaps(), "bitmap event %d for a host that did not ask for bitmaps", code);
      REQUIRE(s.forged || !s.inBitmap, "bitmap event %d inside a bitmap", code);
      REQUIRE(size == sizeof(VwExtBitmap), "bitmap event of size %d", size);
      const auto b = load<VwExtBitmap>(payload);
      REQUIRE(b.size == sizeof b && (b.recordType == 11 || b.recordType == 20 || b.recordType == 27),
              "bitmap of record type %u", b.recordType);
      REQUIRE(b.paletteCount <= 256, "bitmap palette of %u entries", b.paletteCount);
      s.inBitmap = code == VW_EXT_BITMAP_BEGIN;
      s.bitmapHeight = b.header.height;
      s.bitmapRowBytes = (uint64_t{b.header.width} * b.header.bitsPerPixel + 7) / 8;
      s.bitmapRows = 0;
      embeddedCalls_ += 2 * (uint64_t{b.header.height} + 2);
      if (!s.inBitmap) s.itemPending = breakRegistered_;
      break;
    }
    case VW_EXT_BITMAP_ROW:
      // Counted against the budget whatever SaveData the read came from.
      rowBytes_ += bytes;
      if (s.forged) break;
      REQUIRE(s.inBitmap, "a bitmap row outside a bitmap");
      REQUIRE(static_cast<uint64_t>(size) == s.bitmapRowBytes, "a bitmap row of %d bytes, want %llu", size,
              static_cast<unsigned long long>(s.bitmapRowBytes));
      REQUIRE(s.bitmapRows < s.bitmapHeight, "row %u of a bitmap %u high", s.bitmapRows + 1, s.bitmapHeight);
      ++s.bitmapRows;
      break;
    case VW_EXT_BITMAP_END:
      REQUIRE(s.forged || s.inBitmap, "a bitmap end outside a bitmap");
      REQUIRE(size == 0, "a bitmap end of size %d", size);
      s.inBitmap = false;
      s.itemPending = breakRegistered_;
      break;
    case VW_EXT_STROKE: {
      REQUIRE(size == sizeof(VwExtStroke), "a stroke of size %d", size);
      const auto t = load<VwExtStroke>(payload);
      REQUIRE(t.size == sizeof t && t.dashCount <= VW_EXT_DASH_CAPACITY && t.dashCount % 2 == 0 && t.capStart <= 2 &&
                  t.capEnd <= 2 && t.join <= 2,
              "a stroke of %u dashes, caps %u %u, join %u", t.dashCount, t.capStart, t.capEnd, t.join);
      break;
    }
    case VW_EXT_PATH_BEGIN: {
      REQUIRE(!s.inPath && !s.inPoly, "a path inside a path or a point list");
      REQUIRE(size == sizeof(VwExtPath), "a path of size %d", size);
      const auto p = load<VwExtPath>(payload);
      REQUIRE(p.size == sizeof p && p.fillRule <= 1 && p.flags <= 3, "a path of rule %u, flags %u", p.fillRule, p.flags);
      s.inPath = true;
      break;
    }
    case VW_EXT_PATH_END:
      REQUIRE(s.inPath && !s.inPoly && size == 0, "a path's end outside a path or of size %d", size);
      s.inPath = false;
      s.itemPending = breakRegistered_;
      break;
    case VW_EXT_GRADIENT: {
      REQUIRE(size == sizeof(VwExtGradient), "a gradient of size %d", size);
      const auto g = load<VwExtGradient>(payload);
      REQUIRE(g.size == sizeof g && g.colorCount <= VW_EXT_GRADIENT_CAPACITY && (g.type != 0 || g.colorCount == 0),
              "a gradient of type %u with %u colours", g.type, g.colorCount);
      break;
    }
    default:
      fail("extension event with unknown code %d", code);
  }
  // A bitmap refused because an allocation was made to fail, which the straight read had: what
  // follows may differ from it, so the comparison ends here.
  if (code == VW_EXT_BITMAP_REFUSED && alloc_.failed) s.comparing = false;
  record({VW_SO_EXTENSION, code, size, hash});
  return 0;
}

// ---- The session -------------------------------------------------------------------------------

void Host::registerRoutines() {
  wpghost::registerRoutines<Host>(doc_->filter(), doc_->proc());
  if ((options_ & kOptionIdMask) == 0) doc_->setRoutine(VW_SO_EXTENSION, nullptr);
  // A host without SoBreak: the entry keeps the do-nothing routine.
  if (options_ & kOptionNoBreakRoutine) {
    doc_->setRoutine(VW_SO_BREAK, nullptr);
    breakRegistered_ = false;
  }
  doc_->setUser(user1_, user2_);
}

void Host::checkOpen(uint16_t id, int16_t result, const VwFileInfo& info, bool allocationFailed) const {
  if (id != VW_FILE_ID_WPG && id != VW_FILE_ID_WPG_BARE) {
    REQUIRE(result == VW_ERR_FILE_ID, "VwStreamOpen of file id %u returned %d, want %d", id, result,
            VW_ERR_FILE_ID);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    for (std::size_t i = 0; i < sizeof info; ++i) {
      REQUIRE(bytes[i] == 0xCC, "VwStreamOpen of an unknown file id wrote FileInfo");
    }
    return;
  }
  REQUIRE(info.word0 == 4 && info.word1 == 3 && std::memcmp(info.name, "WordPerfect Graphic (WPG)", 26) == 0,
          "FileInfo not filled");
  if (allocationFailed) {
    REQUIRE(result == VW_ERR_NO_MEMORY, "VwStreamOpen without its buffer returned %d", result);
    return;
  }
  int16_t want = VW_OK;
  if (id == VW_FILE_ID_WPG) {
    auto at = [&](std::size_t i) -> unsigned { return i < file_.size ? file_.data[i] : 255u; };
    static constexpr unsigned kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    bool compound = true;
    for (std::size_t i = 0; i < 8; ++i) compound = compound && at(i) == kCompound[i];
    if (compound) {
      // The stream inside decides, which only the container's structures say: refused as a
      // container, or any result the open of a WPG file can give.
      REQUIRE(result == VW_ERR_WRAPPED || result == VW_OK || result == VW_ERR_FILE_TYPE ||
                  result == VW_ERR_ENCRYPTED || result == VW_ERR_VERSION,
              "VwStreamOpen of a compound file returned %d", result);
      return;
    }
    if (at(9) == 48) {
      want = VW_ERR_FILE_TYPE;
    } else if ((at(12) | (at(13) << 8)) != 0) {
      want = VW_ERR_ENCRYPTED;
    } else if (at(10) != 1 && at(10) != 2) {
      want = VW_ERR_VERSION;
    }
  }
  REQUIRE(result == want, "VwStreamOpen of file id %u returned %d, want %d", id, result, want);
}

void Host::checkSection(int16_t result, bool allocationFailed) {
  const Stream& s = stream_;
  if (result != VW_OK) {
    REQUIRE(result == VW_ERR_END || result == VW_ERR_NO_MEMORY || result == VW_ERR_TRUNCATED,
            "VwStreamSection returned %d", result);
    REQUIRE(!allocationFailed || result == VW_ERR_NO_MEMORY, "VwStreamSection returned %d though its allocation failed",
            result);
    REQUIRE(sectionCalls_ == 0, "VwStreamSection returned %d after %llu So calls", result,
            static_cast<unsigned long long>(sectionCalls_));
    return;
  }
  REQUIRE(!allocationFailed, "VwStreamSection succeeded though its allocation failed");
  REQUIRE(s.sectionStep == 4 || (s.sectionStep == 2 && (s.paletteWanted == 0 || s.paletteWanted == kAnyPalette)),
          "VwStreamSection returned 0 after an incomplete announcement (step %d, palette %u)", s.sectionStep,
          s.paletteWanted);
}

bool Host::openAndScan(uint16_t id) {
  trace("open with file id %u", id);
  VwFileInfo info;
  std::memset(&info, 0xCC, sizeof info);
  stream_ = Stream{};
  stream_.fileId = id;
  hostReserved_ = 0;
  alloc_.failed = false;
  const int16_t opened = doc_->open(id, &info);
  checkOpen(id, opened, info, alloc_.failed);
  if (opened != VW_OK) return false;
  stream_.open = true;
  VwSaveData fresh;
  std::memset(&fresh, 0xCC, sizeof fresh);
  doc_->getData(fresh);
  const VwSaveData zero{};
  REQUIRE(std::memcmp(&fresh, &zero, sizeof zero) == 0, "SaveData right after VwStreamOpen is not zero");

  alloc_.failed = false;
  sectionCalls_ = 0;
  ++passes_;
  phase_ = Phase::kSection;
  const int16_t scanned = doc_->section();
  phase_ = Phase::kOutside;
  checkSection(scanned, alloc_.failed);
  if (scanned != VW_OK || stream_.kind == Kind::kAborted) return false;

  // A host that cannot stop the filter at a break declines pictures larger than its budget.
  if (!breakRegistered_ && stream_.kind == Kind::kBitmap &&
      stream_.rowBytes * (uint64_t{stream_.height} + 1) > kRowByteBudget) {
    return false;
  }
  stream_.readable = true;
  stream_.rowsKnown = true;
  if (!reference_ && breakRegistered_ && !script_.empty()) {
    stream_.ref = referenceFor(id);
    stream_.comparing = stream_.ref != nullptr;
  }
  save(slots_[0]);  // the start of the picture, a place a host may come back to
  return true;
}

const Trace* Host::referenceFor(uint16_t id) {
  for (int i = 0; i < refCount_; ++i) {
    if (refs_[static_cast<std::size_t>(i)].first == id) return &refs_[static_cast<std::size_t>(i)].second;
  }
  if (refCount_ == static_cast<int>(refs_.size())) return nullptr;
  const uint8_t idOption = id == VW_FILE_ID_WPG_BARE ? 1 : subscribed() ? kOptionSubscribe : 0;
  if (id != VW_FILE_ID_WPG && id != VW_FILE_ID_WPG_BARE) return nullptr;
  Host straight(file_.data, file_.size, Script(), idOption, true);
  straight.run();
  auto& slot = refs_[static_cast<std::size_t>(refCount_++)];
  slot.first = id;
  slot.second = straight.takeTrace();
  return &slot.second;
}

void Host::save(Slot& slot) {
  REQUIRE(doc_->tell() == 0, "VwStreamTell returned non-zero");
  doc_->getData(slot.data);
  trace("save at %u: length %u, owed %d, rows %u, row start %u", slot.data.savedPosition, slot.data.recordLength,
        slot.data.pendingRepeats, slot.data.rowsEmitted, slot.data.rowStart);
  slot.used = true;
  slot.fileId = stream_.fileId;
  slot.index = stream_.index;
  slot.comparable = stream_.comparing;
  slot.forged = stream_.forged;
  slot.inBitmap = stream_.inBitmap;
  slot.bitmapHeight = stream_.bitmapHeight;
  slot.bitmapRowBytes = stream_.bitmapRowBytes;
  slot.bitmapRows = stream_.bitmapRows;
  // For a host that did not ask the reserved word only travels: it is what the host last set,
  // or 0 since the open.
  REQUIRE(asksBitmaps() || slot.data.reserved == hostReserved_,
          "SaveData's reserved word %u for a host that did not ask, which set %u", slot.data.reserved,
          hostReserved_);
}

void Host::restore(const Slot& slot) {
  trace("restore to %u: length %u, owed %d, rows %u, row start %u", slot.data.savedPosition, slot.data.recordLength,
        slot.data.pendingRepeats, slot.data.rowsEmitted, slot.data.rowStart);
  doc_->setData(&slot.data);
  hostReserved_ = slot.data.reserved;
  REQUIRE(doc_->seek() == 0, "VwStreamSeek returned non-zero");
  ++passes_;
  Stream& s = stream_;
  s.comparing = slot.comparable && slot.fileId == s.fileId && s.ref != nullptr && !s.forged;
  s.index = slot.index;
  s.rows = slot.data.rowsEmitted;
  s.rowsKnown = slot.fileId == s.fileId;
  s.inBitmap = slot.inBitmap && slot.fileId == s.fileId;
  // Inside a bitmap of another stream's numbering, or in a state that came of forged data, the
  // filter owes safety, not pairing.
  if ((slot.data.reserved != 0 && slot.fileId != s.fileId) || (slot.forged && slot.fileId == s.fileId)) {
    s.forged = true;
  }
  s.bitmapHeight = slot.bitmapHeight;
  s.bitmapRowBytes = slot.bitmapRowBytes;
  s.bitmapRows = slot.bitmapRows;
  if (s.inBitmap) embeddedCalls_ += 2 * (uint64_t{s.bitmapHeight} + 2);
}

void Host::forgedRestore() {
  uint8_t bytes[sizeof(VwSaveData)];
  for (uint8_t& b : bytes) b = script_.byteOr(0);
  VwSaveData forged;
  std::memcpy(&forged, bytes, sizeof forged);
  trace("forged restore to %u: length %u, owed %d, rows %u, row start %u", forged.savedPosition,
        forged.recordLength, forged.pendingRepeats, forged.rowsEmitted, forged.rowStart);
  doc_->setData(bytes);
  hostReserved_ = forged.reserved;
  REQUIRE(doc_->seek() == 0, "VwStreamSeek returned non-zero");
  ++passes_;
  stream_.comparing = false;
  stream_.forged = true;
  stream_.rowsKnown = false;
}

void Host::close() {
  doc_->close();
  stream_.open = false;
  stream_.readable = false;
}

bool Host::readOnce() {
  read_ = Read{};
  ++reads_;
  phase_ = Phase::kRead;
  trace("read");
  const int16_t result = doc_->read();
  phase_ = Phase::kOutside;
  trace("read returned %d", result);
  const Stream& s = stream_;
  REQUIRE(!s.inPoly, "VwStreamRead returned inside a point list");
  REQUIRE(!s.rotating, "VwStreamRead returned while a rotation is in force");
  // The end of the data inside a row or a record ends the picture, cut short.
  if (s.kind == Kind::kBitmap) {
    REQUIRE(result == 0 || result == VW_ERR_TRUNCATED, "bitmap VwStreamRead returned %d", result);
  } else {
    REQUIRE(result == 0 || result == VW_ERR_END || result == VW_ERR_TRUNCATED, "drawing VwStreamRead returned %d",
            result);
  }
  if (!breakRegistered_) return true;
  REQUIRE(!s.itemPending, "VwStreamRead returned between a drawn item and its BreakItem");
  REQUIRE(!s.inPath, "VwStreamRead returned inside a path");
  REQUIRE(read_.calls > 0 && read_.lastId == VW_SO_BREAK, "VwStreamRead returned without ending at a break");
  if (result == VW_ERR_TRUNCATED) {
    REQUIRE(read_.lastBreak == VW_BREAK_END, "VwStreamRead returned %d after break %d", result, read_.lastBreak);
    return true;
  }
  if (s.kind == Kind::kBitmap) {
    REQUIRE(read_.lastStop || read_.lastBreak == VW_BREAK_END, "bitmap VwStreamRead returned after a go");
    return read_.lastBreak == VW_BREAK_END;
  }
  if (result == VW_ERR_END) {
    REQUIRE(read_.lastBreak == VW_BREAK_END, "drawing VwStreamRead returned -1 after break %d", read_.lastBreak);
    return true;
  }
  REQUIRE(read_.lastStop, "drawing VwStreamRead returned 0 after a go");
  return false;
}

void Host::readLoop() {
  while (stream_.readable) {
    const bool ended = readOnce();
    if (exhausted_ || !breakRegistered_ || !read_.lastByte) return;
    const uint8_t b = *read_.lastByte;
    const auto action = static_cast<Action>((b >> 2) & 7);
    Slot& slot = slots_[(b >> 5) & 3];
    if (ended && action != kActionRestore && action != kActionForgedRestore && action != kActionReopen) return;
    switch (action) {
      case kActionReadOn:
        break;
      case kActionSave:
        save(slot);
        break;
      case kActionRestore:
        if (slot.used) {
          restore(slot);
        } else if (ended) {
          return;
        }
        break;
      case kActionForgedRestore:
        forgedRestore();
        break;
      case kActionUserWords:
        route_ = (route_ + 1 + script_.byteOr(7)) % routes_.size();
        user1_ = reinterpret_cast<VwUserWord>(&routes_[route_]);
        user2_ = ~user2_;
        doc_->setUser(user1_, user2_);
        break;
      case kActionReopen: {
        const uint16_t id = (options_ & kOptionOtherId) ? otherId(stream_.fileId) : stream_.fileId;
        if (!(options_ & kOptionNoClose)) close();
        openAndScan(id);
        break;
      }
      case kActionEnd:
        return;
      case kActionSaveRestore:
        save(slot);
        restore(slot);
        break;
    }
  }
}

void Host::run() {
  const bool failing = (options_ & kOptionFailAllocation) != 0;
  if (failing) {
    alloc_.armed = true;
    alloc_.countdown = script_.byteOr(0) % 8u;
  }
  const uint16_t firstId = openId(options_, script_);
  // A host whose allocations may fail makes its ProcBlock with that allocator; VwAllocProc is the
  // same with the system heap.
  alloc_.failed = false;
  const wpghost::Filter& filter = wpghost::linkedFilter();
  if (failing) {
    doc_.emplace(filter, &file_.base, wpghost::MadeProcBlock{wpg::createProcBlock(&allocator_)});
  } else {
    doc_.emplace(filter, &file_.base);
  }
  if (doc_->proc() == nullptr) {
    REQUIRE(alloc_.failed, "VwAllocProc returned null");
    return;
  }
  if (doc_->local() == nullptr) {
    REQUIRE(alloc_.failed, "VwLocalUp gave no LocalBlock");
    doc_.reset();
    return;
  }
  registerRoutines();

  openAndScan(firstId);
  readLoop();
  if ((options_ & kOptionSecondOpen) && !exhausted_) {
    const uint16_t id = (options_ & kOptionOtherId) ? otherId(firstId) : firstId;
    if (!(options_ & kOptionNoClose)) close();
    openAndScan(id);
    readLoop();
  }
  if (reference_) trace_.complete = !exhausted_;
  close();
  doc_->close();  // a second close does nothing

  VwHostFile* back = doc_->end();
  REQUIRE(back == &file_.base, "VwLocalDown handed back another file object");
  doc_.reset();
}

}  // namespace

std::vector<uint8_t> makeInput(const std::vector<uint8_t>& file, uint8_t options, const std::vector<uint8_t>& script) {
  std::vector<uint8_t> out = file;
  const std::size_t n = script.size() < 255 ? script.size() : 255;
  out.insert(out.end(), script.begin(), script.begin() + static_cast<std::ptrdiff_t>(n));
  out.push_back(static_cast<uint8_t>(n));
  out.push_back(options);
  return out;
}

void runSession(const uint8_t* data, std::size_t size) {
  uint8_t options = 0;
  std::size_t scriptSize = 0;
  if (size >= 2) {
    options = data[size - 1];
    scriptSize = data[size - 2];
    size -= 2;
    if (scriptSize > size) scriptSize = size;
  }
  size -= scriptSize;
  const uint8_t* const script = data + size;
  // The file is copied so that reading past its end is a fault AddressSanitizer sees.
  std::vector<uint8_t> file(data, data + size);
  Host host(file.data(), file.size(), Script(script, scriptSize), options, false);
  host.run();
}

}  // namespace wpgfuzz
