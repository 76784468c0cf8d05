/*
 * Runs one document through the filter and reports what came of it. readDocument() picks the file
 * id, attaches a Session as target of the So routines, then calls open, section and read in that
 * order. During those calls the filter calls back into Session, which notes header, abort, rows
 * and end and passes the data on to the callbacks. readDocument() judges by those notes as well as
 * by the returned status. PictureAssembler turns such callbacks into an ordered sequence for a
 * Sink: one begin, the content, one end.
 */
#include "host/session.h"

#include <algorithm>
#include <cstring>

#include "host/document.h"
#include "host/host_file.h"

namespace wpghost {

namespace {

// An extension payload as its struct: bytes past the size the filter gave stay zero, bytes past
// the struct are not read.
template <class T>
T payloadAs(std::span<const uint8_t> payload) {
  T value{};
  std::memcpy(&value, payload.data(), std::min(payload.size(), sizeof value));
  return value;
}

// User word 2 of every session; a call that comes with another one is not ours and is ignored.
constexpr VwUserWord kSessionMark = 0x57504701u;

// Reading ends with BreakEnd; a filter that keeps returning without it is stopped after this many
// calls that made no progress.
constexpr uint32_t kIdleReadLimit = 4;

// The WPG prefix header that a file of id 1507 begins with.
constexpr std::size_t kPrefixHeaderSize = 16;
// Where the version byte stands; readDocument() reads it only from a file longer than this offset.
constexpr std::size_t kVersionOffset = 10;
// An OLE compound file begins so; the filter tells it apart from a WPG file of its own.
constexpr std::array<uint8_t, 8> kCompoundSignature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The So routines of one document, as a target of host/routines.h: they keep what the session
// needs to know and hand every call on to the callbacks.
class Session {
 public:
  // `wanted` is the mask of VW_EXT_KIND_ bits that extension() answers to the filter's query.
  Session(Callbacks& callbacks, uint32_t wanted) : callbacks_(callbacks), wanted_(wanted) {}

  // Every call that comes with the session's mark is one more sign of progress.
  static Session* route(VwUserWord user1, VwUserWord user2) {
    // The mark is tested before user word 1 is taken as an address. On null, the forwarding
    // routine answers 0 without touching a Session.
    if (user2 != kSessionMark || user1 == 0) return nullptr;
    auto* s = reinterpret_cast<Session*>(user1);
    ++s->calls;
    return s;
  }

  int32_t soBreak(int32_t code, int32_t second) {
    // Only the low 16 bits name the break, so bits above them do not hide the end. `ended` is what
    // lets the read loop in readDocument() finish.
    const bool end = (code & 0xFFFF) == VW_BREAK_END;
    const int32_t answer = end ? 1 : 0;
    if (end) ended = true;
    callbacks_.breakCall(code, second, answer);
    return answer;
  }
  void sectionKind(int32_t kind) {
    // Kept so that a cut file is described by row only when its picture is a bitmap.
    bitmapSection = kind == VW_SECTION_BITMAP;
    callbacks_.sectionKind(kind);
  }
  void abort(int32_t value) {
    // Only noted here; readDocument() reports the empty frame once VwStreamSection has returned.
    aborted = true;
    callbacks_.abort(value);
  }
  void bitmapHeader(const VwBitmapHeader* header) {
    if (header == nullptr) return;
    const VwBitmapHeader h = copied(header);
    // Set before the rows come: a scan line arrives as a bare pointer, and this is the only source
    // of its length.
    rowBytes_ = wpghost::rowBytes(h);
    height = h.height;
    headerSeen = true;
    callbacks_.bitmapHeader(h);
  }
  void vectorHeader(const VwVectorHeader* header) {
    if (header == nullptr) return;
    headerSeen = true;
    callbacks_.vectorHeader(copied(header));
  }
  void paletteBegin() { callbacks_.paletteBegin(); }
  void paletteEntry(int32_t r, int32_t g, int32_t b) { callbacks_.paletteEntry(r, g, b); }
  void paletteEnd() { callbacks_.paletteEnd(); }
  void scanLine(const uint8_t* row) {
    // Counted even when the row pointer is null, so the count follows the filter's calls and not
    // what the callbacks got.
    ++rows;
    if (row != nullptr) callbacks_.scanLine({row, rowBytes_});
  }
  void drawItem(int32_t code, int32_t size, const void* payload) { callbacks_.drawItem(code, payloadOf(payload, size)); }
  void drawAttr(int32_t code, int32_t size, const void* payload) { callbacks_.drawAttr(code, payloadOf(payload, size)); }
  int32_t extension(int32_t code, int32_t size, const void* payload) {
    // The query is answered here and does not reach the callbacks.
    if (code == VW_EXT_QUERY) return static_cast<int32_t>(wanted_);
    // Going through uint32_t avoids sign extension. The full 32 bits count here, while payloadOf()
    // keeps the low 16: a size of 0x00010008 is 65544 bytes here and 8 there.
    const auto n = static_cast<std::size_t>(static_cast<uint32_t>(size));
    callbacks_.extension(code, payload == nullptr || n == 0 ? std::span<const uint8_t>{}
                                                            : std::span{static_cast<const uint8_t*>(payload), n});
    return 0;
  }

  bool ended = false;
  bool headerSeen = false;
  bool aborted = false;
  uint64_t calls = 0;  // So calls so far, to tell progress
  bool bitmapSection = false;
  uint32_t rows = 0;    // scan lines so far
  uint32_t height = 0;  // of the bitmap section

 private:
  // A header as the filter laid it out, wherever the pointer points.
  template <class H>
  static H copied(const H* header) {
    H h;
    // Copying makes no demand on the pointer's alignment, and the copy does not depend on the
    // filter's memory after the call.
    std::memcpy(&h, header, sizeof h);
    return h;
  }
  static std::span<const uint8_t> payloadOf(const void* payload, int32_t size) {
    const auto n = static_cast<std::size_t>(static_cast<uint32_t>(size) & 0xFFFFu);
    if (payload == nullptr || n == 0) return {};
    return {static_cast<const uint8_t*>(payload), n};
  }

  Callbacks& callbacks_;
  uint32_t wanted_;
  std::size_t rowBytes_ = 0;
};

// Names the reasons VwStreamOpen can give for a refusal. A status not listed becomes a filter
// fault, and the caller keeps its number in Result::status.
Outcome openOutcome(int16_t status) {
  switch (status) {
    case VW_ERR_FILE_ID: return Outcome::kFileId;
    case VW_ERR_ENCRYPTED: return Outcome::kEncrypted;
    case VW_ERR_NO_MEMORY: return Outcome::kNoMemory;
    case VW_ERR_FILE_TYPE: return Outcome::kFileType;
    case VW_ERR_VERSION: return Outcome::kVersion;
    case VW_ERR_WRAPPED: return Outcome::kWrapped;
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
  // Reached only by a value that is none of the enumerators.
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
    case Outcome::kVersion:
      // The version byte of a compound file's stream is the filter's to read, not the host's.
      s = r.compound ? "the WPG file inside the compound file is of a version that is not supported"
                     : "WPG version " + std::to_string(r.version) + " is not supported";
      break;
    case Outcome::kWrapped: s = "an OLE compound file without a WPG stream that can be read"; break;
    case Outcome::kNoPicture: s = "no picture in the file"; break;
    case Outcome::kCutBeforePicture:
      s = "truncated: the file ends at byte " + std::to_string(r.dataEnd) + ", inside a record before its picture";
      break;
    case Outcome::kEmptyFrame: s = "drawing with an empty frame"; break;
    case Outcome::kRefusedBitmap: s = "refused bitmap: its rows are too long for the filter"; break;
    case Outcome::kFilterFault: s = "the filter broke off"; break;
  }
  // The detail goes in brackets, as in "the filter broke off (the picture did not end)".
  if (!r.detail.empty()) s += " (" + r.detail + ")";
  return s;
}

// Words for a picture that was read although its data ended early. A compound file gets no byte
// position, because dataEnd is the size of the whole file and not a place in the stream inside it.
// The row named is the first one missing: with 10 rows read of 20 it says "in row 11 of 20".
std::string describeCut(const Result& r) {
  std::string s = r.compound ? std::string("the file is cut short: its WPG stream's data ends early")
                             : "the file is cut short: its data ends at byte " + std::to_string(r.dataEnd);
  if (r.bitmap) s += ", in row " + std::to_string(r.rowsRead + 1) + " of " + std::to_string(r.height);
  return s + "; the picture ends before it";
}

bool hasWpgSignature(std::span<const uint8_t> bytes) {
  // The size is compared first, so that memcmp does not run past a shorter input.
  return bytes.size() >= kWpgSignature.size() &&
         std::memcmp(bytes.data(), kWpgSignature.data(), kWpgSignature.size()) == 0;
}

// Returns at the first step that fails, with the outcome that step stands for. Without the
// signature of a WPG or a compound file the input is refused before the filter sees it, unless
// options.bare asks for it to be opened under the bare file id. The callbacks get the status of
// each of the three entry points as soon as it returns, before it is judged here.
Result readDocument(const Filter& filter, std::span<const uint8_t> bytes, const ReadOptions& options,
                    Callbacks& callbacks) {
  Result result;
  result.dataEnd = bytes.size();
  uint16_t fileId = VW_FILE_ID_WPG;
  const bool compound = bytes.size() >= kCompoundSignature.size() &&
                        std::memcmp(bytes.data(), kCompoundSignature.data(), kCompoundSignature.size()) == 0;
  result.compound = compound;
  if (!hasWpgSignature(bytes) && !compound) {
    if (!options.bare) {
      result.outcome = Outcome::kNotWpg;
      return result;
    }
    fileId = VW_FILE_ID_WPG_BARE;
  }

  Session session(callbacks, (options.bitmapsInDrawings ? VW_EXT_KIND_BITMAPS : 0u) |
                                 (options.strokes ? VW_EXT_KIND_STROKES : 0u) |
                                 (options.paths ? VW_EXT_KIND_PATHS : 0u) |
                                 (options.gradients ? VW_EXT_KIND_GRADIENTS : 0u));
  // The session and the file are declared before the document, so they are destroyed after it: its
  // destructor still calls the filter, which works on this file.
  MemoryHostFile file(bytes);
  Document doc(filter, &file.base);
  if (!doc.ready()) {
    result.outcome = Outcome::kNoMemory;
    return result;
  }
  doc.attach(session, kSessionMark);

  VwFileInfo info{};
  int16_t status = doc.open(fileId, &info);
  callbacks.entryResult(Entry::kStreamOpen, status);
  // A header cut short reads as bytes of 255 where it ends: its key as not 0, its data offset as
  // past the end. What the filter makes of that is no reason to give.
  const bool cutShort = fileId == VW_FILE_ID_WPG && bytes.size() < kPrefixHeaderSize;
  if (status != VW_OK) {
    result.outcome = openOutcome(status);
    result.status = status;
    // An "encrypted" answer for a header of, say, 12 bytes comes from the filler where the key
    // should be, so the file is reported as truncated.
    if (result.outcome == Outcome::kEncrypted && cutShort) result.outcome = Outcome::kTruncated;
    // In a compound file, byte 10 belongs to the container and says nothing about the WPG version.
    if (result.outcome == Outcome::kVersion && !compound && bytes.size() > kVersionOffset) {
      result.version = bytes[kVersionOffset];
    }
    return result;
  }

  status = doc.section();
  callbacks.entryResult(Entry::kStreamSection, status);
  result.status = status;
  if (status == VW_ERR_END) {
    result.outcome = cutShort ? Outcome::kTruncated : Outcome::kNoPicture;
    return result;
  }
  // The same status means something else here than from VwStreamOpen, where it is reported as lack
  // of memory.
  if (status == VW_ERR_NO_MEMORY) {
    result.outcome = Outcome::kRefusedBitmap;
    return result;
  }
  if (status == VW_ERR_TRUNCATED) {
    result.outcome = cutShort ? Outcome::kTruncated : Outcome::kCutBeforePicture;
    return result;
  }
  if (status != VW_OK) {
    result.outcome = Outcome::kFilterFault;
    result.detail = "VwStreamSection returned " + std::to_string(status);
    return result;
  }
  // Tested before headerSeen, so that a drawing the filter aborted without a header is not
  // reported as a filter fault.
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
  // Only the end break or the idle limit stops this loop. A returned status does not: after
  // VW_ERR_TRUNCATED the cut is recorded and reading goes on until the filter sends its end break,
  // so the callbacks still see the picture closed.
  while (!session.ended) {
    const uint64_t before = session.calls;
    status = doc.read();
    ++result.readCalls;
    callbacks.entryResult(Entry::kStreamRead, status);
    if (status == VW_ERR_TRUNCATED) {
      result.cut = true;
      result.bitmap = session.bitmapSection;
      result.rowsRead = session.rows;
      result.height = session.height;
    }
    // A read is idle when no So call reached the session during it. Idle reads add up over the
    // whole picture and progress does not reset them: three silent reads, one with rows and
    // another silent one reach the limit of 4.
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
// Keeps beginOnce() from starting the sink, so an aborted picture that has not begun stays unseen
// by it.
void PictureAssembler::abort(int32_t /*value*/) { aborted_ = true; }
void PictureAssembler::bitmapHeader(const VwBitmapHeader& header) {
  picture_.bitmap = header;
  headerSeen_ = true;
}
void PictureAssembler::vectorHeader(const VwVectorHeader& header) {
  picture_.vector = header;
  headerSeen_ = true;
}
// A new palette replaces the former one instead of adding to it.
void PictureAssembler::paletteBegin() { picture_.palette.clear(); }
void PictureAssembler::paletteEntry(int32_t red, int32_t green, int32_t blue) {
  // Entries past 256 are dropped, and only the low 8 bits of a component count: 0x1FF becomes 255.
  if (picture_.palette.size() < 256) {
    picture_.palette.push_back(
        {static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF), static_cast<uint8_t>(blue & 0xFF)});
  }
}

// Gives the sink its begin as late as possible, so that the palette that follows the header is
// already in picture_. Each kind of content calls this first, as do the end break and a successful
// VwStreamSection; whichever comes first starts the sink. Without a header nothing starts, and the
// content is dropped by the begun_ tests.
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
void PictureAssembler::extension(int32_t code, std::span<const uint8_t> payload) {
  beginOnce();
  if (!begun_ || ended_) return;
  switch (code) {
    case VW_EXT_BITMAP_BEGIN:
    case VW_EXT_BITMAP_REFUSED: {
      const auto b = payloadAs<VwExtBitmap>(payload);
      // Starts afresh, or the palette and rows of the bitmap before would be carried over.
      placed_ = PlacedBitmap{};
      placed_.recordType = b.recordType;
      placed_.angle = b.angle;
      placed_.box = b.box;
      placed_.header = b.header;
      // The count comes from the payload and the loop indexes a fixed array with it, hence the
      // cap.
      const uint32_t count = std::min<uint32_t>(b.paletteCount, VW_EXT_PALETTE_CAPACITY);
      for (uint32_t i = 0; i < count; ++i) placed_.palette.push_back({b.palette[i][0], b.palette[i][1], b.palette[i][2]});
      // Multiplied in 64 bits, so a huge size cannot wrap to a small one. The limit is 33554432
      // pixels: 8192 by 4096 just fits, 8192 by 4097 does not.
      const bool fits = uint64_t{b.header.width} * b.header.height <= kMaxPlacedPixels;
      inBitmap_ = code == VW_EXT_BITMAP_BEGIN && fits;
      // Reported at once, without rows. As inBitmap_ is false, rows and an end that may still come
      // for this bitmap are ignored and it is not reported twice.
      if (!inBitmap_) sink_.placedBitmap(placed_, true);
      break;
    }
    case VW_EXT_BITMAP_ROW:
      // Rows beyond the announced height are ignored, which bounds the memory together with the
      // pixel limit.
      if (inBitmap_ && placed_.rowCount < placed_.header.height) {
        const std::size_t bytes = placed_.rowBytes();
        const std::size_t at = placed_.rows.size();
        // Each stored row gets the full length, so row i starts at i * rowBytes(). A payload of 3
        // bytes for a 4-byte row is padded with a zero; a longer one is cut.
        placed_.rows.resize(at + bytes, 0);
        std::memcpy(placed_.rows.data() + at, payload.data(), std::min(bytes, payload.size()));
        ++placed_.rowCount;
      }
      break;
    case VW_EXT_BITMAP_END:
      // Handed over even when fewer rows came than the height; rowCount tells the sink.
      if (inBitmap_) sink_.placedBitmap(placed_, false);
      inBitmap_ = false;
      break;
    case VW_EXT_STROKE: {
      auto s = payloadAs<VwExtStroke>(payload);
      // Capped so that a sink can loop over the dashes by this count and stay inside the array.
      s.dashCount = std::min<uint8_t>(s.dashCount, VW_EXT_DASH_CAPACITY);
      sink_.stroke(s);
      break;
    }
    case VW_EXT_PATH_BEGIN: {
      const auto p = payloadAs<VwExtPath>(payload);
      sink_.pathBegin(p);
      break;
    }
    case VW_EXT_PATH_END: sink_.pathEnd(); break;
    case VW_EXT_GRADIENT: {
      auto g = payloadAs<VwExtGradient>(payload);
      // Capped for the same reason as the dash count, here for the gradient's colours.
      g.colorCount = std::min<uint8_t>(g.colorCount, VW_EXT_GRADIENT_CAPACITY);
      sink_.gradient(g);
      break;
    }
    default:
      break;
  }
}

void PictureAssembler::breakCall(int32_t code, int32_t /*second*/, int32_t /*answer*/) {
  if ((code & 0xFFFF) != VW_BREAK_END) return;
  // A picture with a header but no content gets its begin here, so that the end below has a
  // partner.
  beginOnce();
  if (begun_ && !ended_) {
    // Set before the sink is called; content or a second end break that comes later is dropped.
    ended_ = true;
    sink_.end();
  }
}
void PictureAssembler::entryResult(Entry entry, int16_t status) {
  // By now the header has arrived, so the sink learns of the picture even when the caller stops
  // after the section and reads no content.
  if (entry == Entry::kStreamSection && status == VW_OK) beginOnce();
}

}  // namespace wpghost
