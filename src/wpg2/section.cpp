#include "wpg2/version2.h"

#include "wpg2/bitmap.h"
#include "wpg2/drawing.h"
#include "wpg2/record.h"

namespace wpg::version2 {

namespace {

constexpr uint16_t kFrameUnits = 1200;
constexpr uint16_t kVectorFlagsRgb = 4 + 1;
constexpr uint32_t kWhiteBackground = 0x00FFFFFFu;
constexpr uint32_t kOfferedExtensions = VW_EXT_KIND_BITMAPS | VW_EXT_KIND_STROKES | VW_EXT_KIND_PATHS | VW_EXT_KIND_GRADIENTS;

// A length of the extent in 1/1200 inch, rounded, held to what the frame's 16 bits can carry.
int16_t frameLength(int64_t from, int64_t to, uint32_t units) {
  const int64_t span = to - from;  // 16.16, below 2^33 in size
  const int64_t scaled = span * kFrameUnits;
  const int64_t divisor = int64_t{units} * 65536;
  int64_t v = (scaled >= 0 ? scaled + divisor / 2 : scaled - divisor / 2) / divisor;
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  return static_cast<int16_t>(v);
}

// What the walk over the records found.
struct Found {
  uint32_t objects = 0;   // object records nothing owns
  bool firstIsBitmap = false;
  bool data = false;      // the first bitmap's Bitmap Data
  bool dataCut = false;   // the end of the file cuts its fields short
  bool cut = false;       // the end of the file cuts a record short
  BitmapInfo bitmap{};
};

// Walks the records after Start WPG to End WPG or the end of the data; every pass reads a
// header and moves past its body, so the walk ends.
Found walk(Session& s, State& st, uint32_t startExtension) {
  Reader& r = s.reader;
  Found f;
  Nesting nesting;
  (void)nesting.enter();
  nesting.leave(startExtension);
  bool inFirstBitmap = false;
  for (;;) {
    const int64_t at = r.position();
    const RecordHeader h = readHeader(r);
    const int64_t bodyStart = r.position();
    // The end of the file inside a record, or where an owner still owns records, cuts it short.
    if (r.pastEnd()) {
      f.cut = !r.endsAt(at) || nesting.owing();
      break;
    }
    if (h.recordClass == kEndOfData) break;
    if (!r.holds(bodyStart + h.length)) f.cut = true;
    const uint32_t depth = nesting.enter();
    if (depth == 0) {
      if (h.type == kEnd) break;
      inFirstBitmap = false;
      if (isObject(h.type)) {
        ++f.objects;
        if (f.objects == 1 && h.type == kBitmap) f.firstIsBitmap = inFirstBitmap = true;
      }
    } else if (depth == 1 && inFirstBitmap) {
      if (h.type == kColorPalette || h.type == kDpColorPalette) {
        applyColorPalette(r, st.palette, h.length, h.type == kDpColorPalette);
      } else if (h.type == kBitmapData && !f.data) {
        f.data = readBitmapDataHead(r, h.length, f.bitmap);
        if (f.data) f.dataCut = r.pastEnd();
      }
    }
    nesting.leave(h.extension);
    r.seekTo(bodyStart + h.length);
  }
  return f;
}

bool isBitmapSection(const Found& f) {
  return f.objects == 1 && f.firstIsBitmap && f.data && decodable(f.bitmap);
}

int16_t announceBitmap(Session& s, State& st, BitmapInfo b) {
  if (prepareBitmap(s, b) != VW_OK) return VW_ERR_NO_MEMORY;
  st.bitmap = b;
  if (b.format == 12) st.palette = greyRamp();
  st.bitmapHeader = bitmapHeader(b);
  st.bitmapFlag = 1;
  s.so.sectionKind(VW_SECTION_BITMAP);
  s.so.bitmapHeader(st.bitmapHeader);
  announcePalette(s.so, st.palette, b.outBits == 4 ? 16 : 256);
  startBitmap(s, st);
  return VW_OK;
}

int16_t announceDrawing(Session& s, State& st, const StartRecord& start, int64_t drawingStart) {
  VwVectorHeader& h = st.vectorHeader;
  h = VwVectorHeader{};
  h.size = sizeof(VwVectorHeader);
  h.frameTop = frameLength(start.extent[1], start.extent[3], start.unitsY);
  h.frameRight = frameLength(start.extent[0], start.extent[2], start.unitsX);
  h.unitsX = kFrameUnits;
  h.unitsY = kFrameUnits;
  h.flags = kVectorFlagsRgb;
  h.background = kWhiteBackground;
  st.bitmapFlag = 0;
  st.palette = kDefaultColorMap;
  s.so.sectionKind(VW_SECTION_VECTOR);
  if (h.frameRight <= 0 || h.frameTop <= 0) {
    s.so.abort();
    return VW_OK;
  }
  s.so.vectorHeader(h);
  startDrawing(st, drawingStart, start.extent[0], start.extent[1], start.unitsX, start.unitsY, start.precision);
  s.reader.seekTo(drawingStart);
  return VW_OK;
}

}  // namespace

namespace {

int16_t scan(Session& s, State& st) {
  Reader& r = s.reader;
  const int64_t at = r.position();
  const RecordHeader h = readHeader(r);
  // A picture begins with Start WPG; without it there is none.
  if (r.pastEnd() && !r.endsAt(at)) return VW_ERR_TRUNCATED;
  if (h.recordClass == kEndOfData || h.type != kStart) return VW_ERR_END;
  const int64_t bodyStart = r.position();
  const StartRecord start = readStart(r);
  // The picture's place and size come from Start WPG: the file must hold all of it.
  if (r.pastEnd() || !r.holds(bodyStart + h.length)) return VW_ERR_TRUNCATED;
  const int64_t drawingStart = bodyStart + h.length;
  r.seekTo(drawingStart);
  const Found found = walk(s, st, h.extension);
  // The end of the file before any object, or before the fields of the bitmap that comes first:
  // what the picture is cannot be told.
  if (found.dataCut || (found.cut && (found.objects == 0 || (found.firstIsBitmap && !found.data)))) {
    return VW_ERR_TRUNCATED;
  }
  if (isBitmapSection(found)) return announceBitmap(s, st, found.bitmap);
  return announceDrawing(s, st, start, drawingStart);
}

}  // namespace

int16_t section(Session& s) {
  s.state.extensions = s.so.queryExtensions(kOfferedExtensions);
  State& st = state(s.state);
  const int16_t result = scan(s, st);
  if (result != VW_OK) st.refusal = result;
  return result;
}

}  // namespace wpg::version2
