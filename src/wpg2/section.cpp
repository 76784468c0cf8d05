#include "wpg2/version2.h"

#include "wpg2/bitmap.h"
#include "wpg2/drawing.h"
#include "wpg2/record.h"

namespace wpg::version2 {

namespace {

constexpr uint16_t kFrameUnits = 1200;
constexpr uint16_t kVectorFlagsRgb = 4 + 1;
constexpr uint32_t kWhiteBackground = 0x00FFFFFFu;
constexpr uint8_t kDoublePrecision = 1;
constexpr uint32_t kBitmapDataHead = 6;
// Raw data that begins with a sample-size packet and is two bytes longer than its rows: the
// packet is passed over.
constexpr uint8_t kSampleSizePacket = 0x7D;

// What Start WPG says about the picture's place: units an inch and the image extent in 16.16.
struct Start {
  uint32_t unitsX;
  uint32_t unitsY;
  uint8_t precision;
  int64_t extent[4];  // left, bottom, right, top
};

// A position or size value: a 16-bit integer in single precision, 16.16 in double; as 16.16.
int64_t readPosition(Reader& r, uint8_t precision) {
  if (precision == kDoublePrecision) return static_cast<int32_t>(r.dword());
  return int64_t{static_cast<int16_t>(r.word())} * 65536;
}

Start readStart(Reader& r) {
  Start s{};
  s.unitsX = r.word();
  s.unitsY = r.word();
  s.precision = r.byte();
  for (int i = 0; i < 4; ++i) (void)readPosition(r, s.precision);  // the viewport
  for (int64_t& v : s.extent) v = readPosition(r, s.precision);
  // Units of 0 cannot be: taken as the usual 1200.
  if (s.unitsX == 0) s.unitsX = kFrameUnits;
  if (s.unitsY == 0) s.unitsY = kFrameUnits;
  return s;
}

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

void readBitmapData(Reader& r, const RecordHeader& h, int64_t bodyStart, Found& f) {
  if (h.length < kBitmapDataHead) return;
  f.data = true;
  BitmapInfo& b = f.bitmap;
  b.width = r.word();
  b.height = r.word();
  b.format = r.byte();
  b.compression = r.byte();
  f.dataCut = r.pastEnd();
  b.dataStart = bodyStart + kBitmapDataHead;
  b.dataLength = h.length - kBitmapDataHead;
}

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
        readBitmapData(r, h, bodyStart, f);
      }
    }
    nesting.leave(h.extension);
    r.seekTo(bodyStart + h.length);
  }
  return f;
}

bool isBitmapSection(const Found& f) {
  const BitmapInfo& b = f.bitmap;
  return f.objects == 1 && f.firstIsBitmap && f.data && formatBits(b.format) != 0 && b.compression <= 1 &&
         b.width > 0 && b.height > 0;
}

int16_t announceBitmap(Session& s, State& st, BitmapInfo b) {
  Reader& r = s.reader;
  b.bitsPerPixel = formatBits(b.format);
  b.outBits = sentBits(b.format);
  const uint64_t rowBytes = (uint64_t{b.width} * b.bitsPerPixel + 7) / 8;
  const uint64_t outBytes = (uint64_t{b.width} * b.outBits + 7) / 8;
  if (rowBytes > kMaxRowBytes || outBytes > kMaxRowBytes) return VW_ERR_NO_MEMORY;
  b.rowBytes = static_cast<uint32_t>(rowBytes);
  b.outBytes = static_cast<uint32_t>(outBytes);
  const uint64_t needed = bufferBytes(b.rowBytes, b.outBytes);
  if (needed > s.state.scanLineSize && !resizeScanLine(s, static_cast<uint32_t>(needed))) return VW_ERR_NO_MEMORY;
  if (b.compression == 0 && uint64_t{b.dataLength} == rowBytes * b.height + 2) {
    r.seekTo(b.dataStart);
    if (r.byte() == kSampleSizePacket) {
      b.dataStart += 2;
      b.dataLength -= 2;
    }
  }
  st.bitmap = b;
  if (b.format == 12) {
    for (uint32_t i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      st.palette.entry[i] = Rgb{v, v, v};
    }
  }

  VwBitmapHeader& h = st.bitmapHeader;
  h = VwBitmapHeader{};
  h.size = sizeof(VwBitmapHeader);
  h.kindFlags = 8;
  h.width = b.width;
  h.height = b.height;
  h.secondWidth = b.width;
  h.one1 = 1;
  h.bitsPerPixel = b.outBits;
  h.one2 = 1;
  st.bitmapFlag = 1;
  s.so.sectionKind(VW_SECTION_BITMAP);
  s.so.bitmapHeader(h);
  announcePalette(s.so, st.palette, b.outBits == 4 ? 16 : 256);
  startBitmap(s, st);
  return VW_OK;
}

int16_t announceDrawing(Session& s, State& st, const Start& start, int64_t drawingStart) {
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
  const Start start = readStart(r);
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
  State& st = state(s.state);
  const int16_t result = scan(s, st);
  if (result != VW_OK) st.refusal = result;
  return result;
}

}  // namespace wpg::version2
