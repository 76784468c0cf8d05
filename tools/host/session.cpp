/*
 * Runs the filter over one document in memory and turns its callbacks into calls on a Callbacks
 * object. readDocument sets up the filter's blocks, registers the so* routines, opens the stream,
 * takes the section and then reads until the end break. The first user word carries the address of
 * the Session on readDocument's stack; through it the routines reach the caller and leave the
 * flags that readDocument tests between filter calls. PictureAssembler takes such calls, gathers
 * kind, header and palette, and gives its sink one begin, then rows or drawing records, then one
 * end.
 */
#include "host/session.h"

#include <cstring>

#include "host/input.h"

namespace wpghost {

namespace {

// User word 2 of every session; a call that comes with another one is not ours and is ignored.
constexpr VwUserWord kSessionMark = 0x57504701u;

// Reading ends with BreakEnd; a filter that keeps returning without it is stopped after this many
// calls that made no progress.
constexpr uint32_t kIdleReadLimit = 4;

// The WPG prefix header that a file of id 1507 begins with.
constexpr std::size_t kPrefixHeaderSize = 16;

struct Session {
  Callbacks* callbacks = nullptr;
  // Set by soBitmapHeader for soScanLine, which gets a bare pointer with no length. While it is 0,
  // rows are passed on as empty spans.
  std::size_t rowBytes = 0;
  bool ended = false;
  bool headerSeen = false;
  bool aborted = false;
  uint64_t calls = 0;  // So calls so far, to tell progress
};

// Recovers the Session from the user words, or null for a foreign call. Each accepted call is
// counted, even if the routine then drops it for a null pointer, so readDocument sees it as
// progress.
Session* session(VwUserWord user1, VwUserWord user2) {
  if (user2 != kSessionMark || user1 == 0) return nullptr;
  auto* s = reinterpret_cast<Session*>(user1);
  ++s->calls;
  return s;
}

// Only the low 16 bits of the size count, taken as unsigned: -32768 is 0xFFFF8000 and gives 32768
// bytes, and 0x10004 gives 4. The span points into the filter's memory and copies nothing.
std::span<const uint8_t> payloadOf(const void* payload, int32_t size) {
  const auto n = static_cast<std::size_t>(static_cast<uint32_t>(size) & 0xFFFFu);
  if (payload == nullptr || n == 0) return {};
  return {static_cast<const uint8_t*>(payload), n};
}

// The break kind is in the low 16 bits, so the high half is ignored in the test but still passed
// on in `code`. The end break is answered with 1 and stops the loop in readDocument; other breaks
// get 0.
int32_t WPGFILTER_CALLBACK soBreak(int32_t code, int32_t second, VwUserWord u1, VwUserWord u2) {
  Session* s = session(u1, u2);
  if (s == nullptr) return 0;
  const bool end = (code & 0xFFFF) == VW_BREAK_END;
  const int32_t answer = end ? 1 : 0;
  if (end) s->ended = true;
  s->callbacks->breakCall(code, second, answer);
  return answer;
}

int32_t WPGFILTER_CALLBACK soSectionKind(int32_t kind, VwUserWord u1, VwUserWord u2) {
  if (Session* s = session(u1, u2)) s->callbacks->sectionKind(kind);
  return 0;
}

// Only notes the abort; nothing is unwound here. readDocument looks at the flag once
// VwStreamSection has returned.
int32_t WPGFILTER_CALLBACK soAbort(int32_t value, VwUserWord u1, VwUserWord u2) {
  Session* s = session(u1, u2);
  if (s == nullptr) return 0;
  s->aborted = true;
  s->callbacks->abort(value);
  return 0;
}

int32_t WPGFILTER_CALLBACK soBitmapHeader(const VwBitmapHeader* header, VwUserWord u1, VwUserWord u2) {
  Session* s = session(u1, u2);
  if (s == nullptr || header == nullptr) return 0;
  VwBitmapHeader h;
  std::memcpy(&h, header, sizeof h);
  // A temporary Picture, made only to share the row length formula. The length is stored before
  // the callback, so it is ready when the first row comes.
  Picture p;
  p.bitmap = h;
  s->rowBytes = p.rowBytes();
  s->headerSeen = true;
  s->callbacks->bitmapHeader(h);
  return 0;
}

int32_t WPGFILTER_CALLBACK soVectorHeader(const VwVectorHeader* header, VwUserWord u1, VwUserWord u2) {
  Session* s = session(u1, u2);
  if (s == nullptr || header == nullptr) return 0;
  VwVectorHeader h;
  std::memcpy(&h, header, sizeof h);
  s->headerSeen = true;
  s->callbacks->vectorHeader(h);
  return 0;
}

int32_t WPGFILTER_CALLBACK soPaletteBegin(VwUserWord u1, VwUserWord u2) {
  if (Session* s = session(u1, u2)) s->callbacks->paletteBegin();
  return 0;
}

int32_t WPGFILTER_CALLBACK soPaletteEntry(int32_t r, int32_t g, int32_t b, VwUserWord u1, VwUserWord u2) {
  if (Session* s = session(u1, u2)) s->callbacks->paletteEntry(r, g, b);
  return 0;
}

int32_t WPGFILTER_CALLBACK soPaletteEnd(VwUserWord u1, VwUserWord u2) {
  if (Session* s = session(u1, u2)) s->callbacks->paletteEnd();
  return 0;
}

int32_t WPGFILTER_CALLBACK soScanLine(const uint8_t* row, VwUserWord u1, VwUserWord u2) {
  Session* s = session(u1, u2);
  if (s == nullptr || row == nullptr) return 0;
  s->callbacks->scanLine({row, s->rowBytes});
  return 0;
}

int32_t WPGFILTER_CALLBACK soDrawItem(int32_t code, int32_t size, const void* payload, VwUserWord u1,
                                      VwUserWord u2) {
  if (Session* s = session(u1, u2)) s->callbacks->drawItem(code, payloadOf(payload, size));
  return 0;
}

int32_t WPGFILTER_CALLBACK soDrawAttr(int32_t code, int32_t size, const void* payload, VwUserWord u1,
                                      VwUserWord u2) {
  if (Session* s = session(u1, u2)) s->callbacks->drawAttr(code, payloadOf(payload, size));
  return 0;
}

// Owns the blocks of one document and gives them back in the mirrored order.
class Blocks {
 public:
  explicit Blocks(const Filter& f) : f_(f) {}
  // Teardown runs against the setup: the stream is closed while both blocks still exist, then the
  // local block goes, and the proc block last. It also serves the early returns, so each step
  // checks whether its setup happened. The file that localDown hands back is dropped, since it is
  // a local of readDocument.
  ~Blocks() {
    if (open_) f_.streamClose(local_, proc_);
    if (local_ != nullptr) {
      VwHostFile* file = nullptr;
      f_.localDown(local_, &file);
    }
    if (proc_ != nullptr) f_.freeProc(proc_);
  }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  VwProcBlock* proc_ = nullptr;
  VwLocalBlock* local_ = nullptr;
  bool open_ = false;

 private:
  const Filter& f_;
};

// The cast hides the routine's signature, so the compiler cannot check that a routine fits the
// code it is registered for. Each pairing in readDocument has to be right by hand.
template <class Fn>
VwSoRoutine routine(Fn fn) {
  return reinterpret_cast<VwSoRoutine>(fn);
}

// For failed opens only: VW_OK has no case and would come out as kFilterFault, like any other
// status not listed.
Outcome openOutcome(int16_t status) {
  switch (status) {
    case VW_ERR_FILE_ID: return Outcome::kFileId;
    case VW_ERR_ENCRYPTED: return Outcome::kEncrypted;
    case VW_ERR_NO_MEMORY: return Outcome::kNoMemory;
    case VW_ERR_FILE_TYPE: return Outcome::kFileType;
    default: return Outcome::kFilterFault;
  }
}

}  // namespace

const char* entryName(Entry e) {
  switch (e) {
    case Entry::kStreamOpen: return "VwStreamOpen";
    case Entry::kStreamSection: return "VwStreamSection";
    case Entry::kStreamRead: return "VwStreamRead";
  }
  return "?";
}

std::string describe(const Result& r) {
  std::string s;
  switch (r.outcome) {
    case Outcome::kOk: s = "converted"; break;
    case Outcome::kNotWpg: s = "not a WPG file"; break;
    case Outcome::kNoMemory: s = "the filter has no memory for this file"; break;
    case Outcome::kFileId: s = "the filter refused the file id"; break;
    case Outcome::kEncrypted: s = "encrypted"; break;
    case Outcome::kTruncated:
      s = "truncated: the file ends inside its " + std::to_string(kPrefixHeaderSize) + "-byte header";
      break;
    case Outcome::kFileType: s = "file type 48, which holds no picture"; break;
    case Outcome::kNoPicture: s = "no picture in the file"; break;
    case Outcome::kEmptyFrame: s = "drawing with an empty frame"; break;
    case Outcome::kRefusedBitmap: s = "refused bitmap: its rows are too long for the filter"; break;
    case Outcome::kFilterFault: s = "the filter broke off"; break;
  }
  if (!r.detail.empty()) s += " (" + r.detail + ")";
  return s;
}

// The size is tested first, so that memcmp never reads past the end of a short or empty input.
bool hasWpgSignature(std::span<const uint8_t> bytes) {
  return bytes.size() >= kWpgSignature.size() &&
         std::memcmp(bytes.data(), kWpgSignature.data(), kWpgSignature.size()) == 0;
}

// Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3.
std::size_t Picture::rowBytes() const {
  return (static_cast<std::size_t>(bitmap.width) * bitmap.bitsPerPixel + 7) / 8;
}

Result readDocument(const Filter& filter, std::span<const uint8_t> bytes, const ReadOptions& options,
                    Callbacks& callbacks) {
  Result result;
  // The signature decides the id. options.bare matters only when it is missing: the bytes are then
  // opened as a bare file instead of being refused.
  uint16_t fileId = VW_FILE_ID_WPG;
  if (!hasWpgSignature(bytes)) {
    if (!options.bare) {
      result.outcome = Outcome::kNotWpg;
      return result;
    }
    fileId = VW_FILE_ID_WPG_BARE;
  }

  // Declaration order matters: `blocks` comes last and is destroyed first, so the session and the
  // file still exist while its destructor calls the filter.
  Session session;
  session.callbacks = &callbacks;
  MemoryHostFile file(bytes);
  Blocks blocks(filter);
  blocks.proc_ = filter.allocProc();
  if (blocks.proc_ == nullptr) {
    result.outcome = Outcome::kNoMemory;
    return result;
  }
  filter.localUp(&file.base, &blocks.local_, blocks.proc_);
  if (blocks.local_ == nullptr) {
    result.outcome = Outcome::kNoMemory;
    return result;
  }
  VwProcBlock* proc = blocks.proc_;
  filter.setSoRtn(VW_SO_BREAK, routine(&soBreak), proc);
  filter.setSoRtn(VW_SO_SECTION_KIND, routine(&soSectionKind), proc);
  filter.setSoRtn(VW_SO_ABORT, routine(&soAbort), proc);
  filter.setSoRtn(VW_SO_BITMAP_HEADER, routine(&soBitmapHeader), proc);
  filter.setSoRtn(VW_SO_PALETTE_BEGIN, routine(&soPaletteBegin), proc);
  filter.setSoRtn(VW_SO_PALETTE_ENTRY, routine(&soPaletteEntry), proc);
  filter.setSoRtn(VW_SO_PALETTE_END, routine(&soPaletteEnd), proc);
  filter.setSoRtn(VW_SO_SCAN_LINE, routine(&soScanLine), proc);
  filter.setSoRtn(VW_SO_VECTOR_HEADER, routine(&soVectorHeader), proc);
  filter.setSoRtn(VW_SO_DRAW_ITEM, routine(&soDrawItem), proc);
  filter.setSoRtn(VW_SO_DRAW_ATTR, routine(&soDrawAttr), proc);
  // Has to precede streamOpen: without these words session() would ignore whatever the filter
  // calls back.
  filter.setUser(reinterpret_cast<VwUserWord>(&session), kSessionMark, proc);

  VwFileInfo info{};
  int16_t status = filter.streamOpen(blocks.local_, fileId, nullptr, &info, proc);
  callbacks.entryResult(Entry::kStreamOpen, status);
  // A header cut short reads as bytes of 255 where it ends: its key as not 0, its data offset as
  // past the end. What the filter makes of that is no reason to give.
  const bool cutShort = fileId == VW_FILE_ID_WPG && bytes.size() < kPrefixHeaderSize;
  if (status != VW_OK) {
    result.outcome = openOutcome(status);
    result.status = status;
    // A 12-byte file that has the signature is cut short, and its missing key bytes look like a
    // real key. Only the encrypted outcome is replaced; other failures keep their own reason.
    if (result.outcome == Outcome::kEncrypted && cutShort) result.outcome = Outcome::kTruncated;
    return result;
  }
  // Set only after a successful open, so that the destructor never closes a stream that did not
  // open.
  blocks.open_ = true;

  status = filter.streamSection(blocks.local_, proc);
  callbacks.entryResult(Entry::kStreamSection, status);
  result.status = status;
  if (status == VW_ERR_END) {
    result.outcome = cutShort ? Outcome::kTruncated : Outcome::kNoPicture;
    return result;
  }
  // The same status means something else here than at the open: from the section it stands for a
  // bitmap whose rows are too long.
  if (status == VW_ERR_NO_MEMORY) {
    result.outcome = Outcome::kRefusedBitmap;
    return result;
  }
  if (status != VW_OK) {
    result.outcome = Outcome::kFilterFault;
    result.detail = "VwStreamSection returned " + std::to_string(status);
    return result;
  }
  // Tested before the header, so that an aborted section without one is reported as an empty frame
  // and not as a fault.
  if (session.aborted) {
    result.outcome = Outcome::kEmptyFrame;
    return result;
  }
  if (!session.headerSeen) {
    result.outcome = Outcome::kFilterFault;
    result.detail = "no picture header";
    return result;
  }
  if (options.sectionOnly) return result;

  uint32_t idle = 0;
  while (!session.ended) {
    const uint64_t before = session.calls;
    status = filter.streamRead(blocks.local_, proc);
    ++result.readCalls;
    callbacks.entryResult(Entry::kStreamRead, status);
    // The idle count rises only when a read made no callback, and it is never reset: four such
    // reads in total end the loop, even with useful ones between them. The read's status is only
    // passed on and does not stop the loop.
    if (session.calls == before && ++idle >= kIdleReadLimit) {
      result.outcome = Outcome::kFilterFault;
      result.detail = "the picture did not end";
      return result;
    }
  }
  return result;
}

// ---- PictureAssembler --------------------------------------------------------------------------

void PictureAssembler::sectionKind(int32_t kind) { picture_.kind = kind; }
void PictureAssembler::abort(int32_t /*value*/) { aborted_ = true; }
void PictureAssembler::bitmapHeader(const VwBitmapHeader& header) {
  picture_.bitmap = header;
  headerSeen_ = true;
}
void PictureAssembler::vectorHeader(const VwVectorHeader& header) {
  picture_.vector = header;
  headerSeen_ = true;
}
void PictureAssembler::paletteBegin() { picture_.palette.clear(); }
// Keeps the low 8 bits of each part and drops entries after the 256th, the most that a one-byte
// index can reach.
void PictureAssembler::paletteEntry(int32_t red, int32_t green, int32_t blue) {
  if (picture_.palette.size() < 256) {
    picture_.palette.push_back(
        {static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF), static_cast<uint8_t>(blue & 0xFF)});
  }
}

// Starts the sink at the first row, record, end break or successful section, whichever comes
// first. Without a header, or after an abort, the sink is never begun and so gets nothing. An
// abort after the begin does not hold back later calls.
void PictureAssembler::beginOnce() {
  if (begun_ || !headerSeen_ || aborted_) return;
  begun_ = true;
  sink_.begin(picture_);
}

void PictureAssembler::scanLine(std::span<const uint8_t> row) {
  beginOnce();
  if (begun_ && !ended_) sink_.scanLine(row);
}
void PictureAssembler::drawAttr(int32_t code, std::span<const uint8_t> payload) {
  beginOnce();
  if (begun_ && !ended_) sink_.attribute(code, payload);
}
void PictureAssembler::drawItem(int32_t code, std::span<const uint8_t> payload) {
  beginOnce();
  if (begun_ && !ended_) sink_.item(code, payload);
}
// Calls beginOnce first, so a picture with a header but no rows still gets both begin and end.
// After that `ended_` shuts out further rows, records and ends.
void PictureAssembler::breakCall(int32_t code, int32_t /*second*/, int32_t /*answer*/) {
  if ((code & 0xFFFF) != VW_BREAK_END) return;
  beginOnce();
  if (begun_ && !ended_) {
    ended_ = true;
    sink_.end();
  }
}
// Begins the picture even if no row follows, as when readDocument stops after the section.
void PictureAssembler::entryResult(Entry entry, int16_t status) {
  if (entry == Entry::kStreamSection && status == VW_OK) beginOnce();
}

}  // namespace wpghost
