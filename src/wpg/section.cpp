#include "wpg/section.h"

#include "wpg/record.h"

namespace wpg {

namespace {

constexpr uint16_t kFrameUnits = 1200;
constexpr uint16_t kVectorFlags = 4;
constexpr uint16_t kVectorFlagRgb = 1;
constexpr uint16_t kVectorFlagPalette = 2;
constexpr uint32_t kStartBodyRead = 6;

bool isDrawingRecord(uint8_t type) {
  switch (type) {
    case kLine:
    case kPolyline:
    case kRectangle:
    case kPolygon:
    case kEllipse:
    case kGraphicsText:
    case kTextAttributes:
    case kCurvedPolyline:
      return true;
    default:
      return false;
  }
}

uint32_t paletteCount(uint16_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8:
    case 24: return 256;
    default: return 0;
  }
}

void readStart(Session& s, Document& d) {
  Reader& r = s.reader;
  r.skip();
  r.skip();
  const uint16_t width = r.word();
  const uint16_t height = r.word();
  VwVectorHeader& h = d.vectorHeader;
  h = VwVectorHeader{};
  h.size = sizeof(VwVectorHeader);
  h.frameLeft = 0;
  h.frameTop = static_cast<int16_t>(height);
  h.frameRight = static_cast<int16_t>(width);
  h.frameBottom = 0;
  h.unitsX = kFrameUnits;
  h.unitsY = kFrameUnits;
  h.flags = kVectorFlags;
  h.background = kWhite;
}

}  // namespace

int16_t readBitmapFields(Session& s, Document& d, uint32_t headerBytes) {
  StreamState& st = s.state;
  Reader& r = s.reader;
  const uint16_t width = r.word();
  const uint16_t height = r.word();
  const uint16_t depth = r.word();
  (void)r.word();
  (void)r.word();
  // Fields the data does not hold would read as 255s.
  if (r.pastEnd()) return VW_ERR_TRUNCATED;

  const uint16_t bitsPerPixel = depth == 2 ? 4 : depth;
  VwBitmapHeader& h = d.bitmapHeader;
  h = VwBitmapHeader{};
  h.size = sizeof(VwBitmapHeader);
  h.kindFlags = depth == 1 ? 4 : 8;
  h.width = width;
  h.height = height;
  h.secondWidth = width;
  h.one1 = 1;
  h.bitsPerPixel = bitsPerPixel;
  h.one2 = 1;
  h.zero1 = 0;
  h.zero2 = 0;

  const uint64_t bytesPerRow = rowBytes(width, bitsPerPixel);
  if (bytesPerRow > kMaxRowBytes) return VW_ERR_NO_MEMORY;
  // A whole row plus what one code can write past its end, so no write ever leaves the buffer.
  const uint32_t needed = static_cast<uint32_t>(bytesPerRow) + kMaxCodeOverrun;
  if (needed > st.scanLineSize && !resizeScanLine(s, needed)) return VW_ERR_NO_MEMORY;
  d.sourceDepth = depth;
  d.bytesPerRow = static_cast<uint32_t>(bytesPerRow);
  // Now the bytes of bitmap data; a record too short for its fields wraps, and the decoder then
  // ends the picture by its row count.
  st.save.recordLength -= headerBytes;
  return VW_OK;
}

uint32_t bitmapPaletteCount(uint16_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

namespace {

// `headerBytes` is what the bitmap record's body held before the data: 10 for type 11, 20 for
// type 20 (five words dropped first).
int16_t announceBitmap(Session& s, Document& d, uint32_t headerBytes) {
  const int16_t fields = readBitmapFields(s, d, headerBytes);
  if (fields != VW_OK) return fields;
  const VwBitmapHeader& h = d.bitmapHeader;
  s.so.sectionKind(VW_SECTION_BITMAP);
  d.bitmapFlag = 1;
  s.so.bitmapHeader(h);
  const uint32_t count = paletteCount(h.bitsPerPixel);
  if (count > 2) announcePalette(s.so, d.palette, count);
  return VW_OK;
}

int16_t announceDrawing(Session& s, Document& d, bool colorMapSeen, int64_t scanStart) {
  VwVectorHeader& h = d.vectorHeader;
  s.so.sectionKind(VW_SECTION_VECTOR);
  d.bitmapFlag = 0;
  if (h.frameRight - h.frameLeft <= 0 || h.frameTop - h.frameBottom <= 0) {
    s.so.abort();
    return VW_OK;
  }
  if (colorMapSeen) {
    d.paletteMode = 1;
    h.flags = static_cast<uint16_t>(h.flags | kVectorFlagPalette);
    s.so.vectorHeader(h);
    announcePalette(s.so, d.palette, 256);
  } else {
    d.paletteMode = 0;
    h.flags = static_cast<uint16_t>(h.flags | kVectorFlagRgb);
    s.so.vectorHeader(h);
  }
  s.reader.seekTo(scanStart);
  return VW_OK;
}

// Passes over what is left of a record body after the scan read `read` bytes of it.
void skipRest(Session& s, uint32_t read) {
  const uint32_t length = s.state.save.recordLength;
  if (length > read) s.reader.skipForward(length - read);
}

// The first bitmap record the scan met, for a host that shows bitmaps inside drawings: the scan
// reads on to tell one bitmap from several, and comes back here for one.
struct FirstBitmap {
  int64_t record = -1;      // where its header starts; -1 before any
  int64_t body = 0;         // where its body starts
  uint32_t length = 0;      // its body length
  uint8_t type = 0;
  Palette palette{};        // the palette in force there
  uint8_t firstTwoMapped = 0;
};

int16_t announceFirstBitmap(Session& s, Document& d, const FirstBitmap& first) {
  d.palette = first.palette;
  d.firstTwoMapped = first.firstTwoMapped;
  s.state.save.recordLength = first.length;
  s.reader.seekTo(first.body);
  if (first.type == kBitmap) return announceBitmap(s, d, 10);
  for (int i = 0; i < 5; ++i) (void)s.reader.word();
  return announceBitmap(s, d, 20);
}

bool emptyFrame(const VwVectorHeader& h) {
  return h.frameRight - h.frameLeft <= 0 || h.frameTop - h.frameBottom <= 0;
}

}  // namespace

int16_t streamSection(Session& s, Document& d) {
  Reader& r = s.reader;
  const int64_t scanStart = r.position();
  const bool bitmapsInDrawings = (s.state.extensions & VW_EXT_KIND_BITMAPS) != 0;
  bool colorMapSeen = false;
  FirstBitmap first;
  // Every pass reads at least a header and moves forward; past the end of the data the type
  // reads as 255.
  for (;;) {
    uint32_t& length = s.state.save.recordLength;
    const int64_t at = r.position();
    const uint8_t type = readRecordHeader(r, length);
    if (type == kEndOfRecords) {
      if (first.record >= 0) return announceFirstBitmap(s, d, first);
      // Data that ends inside a record, or short of where the records before have led, is cut.
      return r.pastEnd() && !r.endsAt(at) ? VW_ERR_TRUNCATED : VW_ERR_END;
    }
    if (isDrawingRecord(type)) return announceDrawing(s, d, colorMapSeen, scanStart);
    const bool bitmap = type == kBitmap || type == kBitmap2;
    if (bitmap && bitmapsInDrawings) {
      if (first.record < 0) {
        // One bitmap is a bitmap section, several make a drawing: read on to see which.
        first = FirstBitmap{at, r.position(), length, type, d.palette, d.firstTwoMapped};
        if (length != 0) r.skipForward(length);
        continue;
      }
      // A second bitmap: a drawing that holds them, unless no frame can hold them.
      if (!emptyFrame(d.vectorHeader)) return announceDrawing(s, d, colorMapSeen, scanStart);
      return announceFirstBitmap(s, d, first);
    }
    switch (type) {
      case kBitmap:
        return announceBitmap(s, d, 10);
      case kBitmap2:
        for (int i = 0; i < 5; ++i) (void)r.word();
        return announceBitmap(s, d, 20);
      case kColorMap:
        skipRest(s, applyColorMap(r, d.palette, &d.firstTwoMapped));
        colorMapSeen = true;
        break;
      case kStart:
        readStart(s, d);
        skipRest(s, kStartBodyRead);
        break;
      default:
        if (length != 0) r.skipForward(length);
        break;
    }
  }
}

}  // namespace wpg
