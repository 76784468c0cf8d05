#include "wpg/version1.h"

#include <algorithm>
#include <cstring>

#include "bitmap/decoder.h"
#include "vector/read_loop.h"
#include "wpg/record.h"
#include "wpg/section.h"

namespace wpg::version1 {

namespace {

constexpr uint32_t kOfferedExtensions = VW_EXT_KIND_BITMAPS;

// Reads the fields of the bitmap record whose body starts at the reader into the document and
// `out`, and notes where the record ends. The record length holds the body length on entry and
// the bytes of bitmap data after.
int16_t readEmbeddedHeader(Session& s, State& st, uint8_t type, uint32_t record, VwExtBitmap& out) {
  Reader& r = s.reader;
  Document& d = st.document;
  const int64_t end = r.position() + s.state.save.recordLength;
  st.embedded.record = record;
  st.embedded.end = static_cast<uint32_t>(std::min<int64_t>(end, UINT32_MAX));
  out = VwExtBitmap{};
  out.size = sizeof(VwExtBitmap);
  out.recordType = type;
  if (type == kBitmap2) {
    out.angle = static_cast<int16_t>(r.word());
    out.box.x1 = static_cast<int16_t>(r.word());
    out.box.y1 = static_cast<int16_t>(r.word());
    out.box.x2 = static_cast<int16_t>(r.word());
    out.box.y2 = static_cast<int16_t>(r.word());
  } else {
    const VwVectorHeader& h = d.vectorHeader;
    out.box = VwBox{h.frameLeft, h.frameBottom, h.frameRight, h.frameTop};
  }
  const int16_t fields = readBitmapFields(s, d, type == kBitmap2 ? 20 : 10);
  out.header = d.bitmapHeader;
  if (fields != VW_OK) {
    st.embedded.record = 0;
    return fields;
  }
  out.paletteCount = bitmapPaletteCount(d.bitmapHeader.bitsPerPixel);
  for (uint32_t i = 0; i < out.paletteCount; ++i) {
    const Rgb& c = d.palette.entry[i];
    out.palette[i][0] = c.red;
    out.palette[i][1] = c.green;
    out.palette[i][2] = c.blue;
  }
  if (out.paletteCount == 2) {
    // Entries no colour map set show as black and white, as a 1-bit bitmap section does.
    for (uint32_t i = 0; i < 2; ++i) {
      if ((d.firstTwoMapped & (1u << i)) != 0) continue;
      const uint8_t level = i == 0 ? 0 : 255;
      out.palette[i][0] = out.palette[i][1] = out.palette[i][2] = level;
    }
  }
  return VW_OK;
}

// What reading does after a bitmap inside a drawing: go on with the records, return VW_OK (the
// host stopped) or VW_ERR_TRUNCATED (the end of the file cut the bitmap short, which ends the
// drawing).
constexpr int16_t kReadOn = 1;

int16_t afterBreak(Flow flow) { return flow == Flow::kStop ? int16_t{VW_OK} : kReadOn; }

// The end of the file cut the bitmap: the drawing ends there.
int16_t cutEmbedded(Session& s) {
  s.state.save.reserved = 0;
  s.so.endBreak();
  return VW_ERR_TRUNCATED;
}

// The bitmap has been sent or refused: the reader goes to the record's end, and the break after
// a drawn record follows.
int16_t finishEmbedded(Session& s, State& st) {
  s.state.save.reserved = 0;
  s.reader.seekTo(st.embedded.end);
  return afterBreak(s.so.askBreak(VW_BREAK_ITEM));
}

// Decodes rows of the bitmap the document describes until the host stops or the picture ends.
int16_t decodeEmbedded(Session& s, State& st) {
  const PictureEnd ending = st.document.bitmapHeader.height == 0
                                ? PictureEnd::kEnded
                                : decodeEmbeddedBitmap(s, st.document, st.bitmap, st.embedded.end);
  if (ending == PictureEnd::kStopped) return VW_OK;
  s.so.extension(VW_EXT_BITMAP_END, 0, nullptr);
  if (ending == PictureEnd::kCut) return cutEmbedded(s);
  return finishEmbedded(s, st);
}

// At the bitmap record the loop returned at. A bitmap whose fields the file cuts short is not
// begun: the drawing ends before it.
int16_t beginEmbedded(Session& s, State& st) {
  VwExtBitmap bitmap;
  const int16_t fields = readEmbeddedHeader(s, st, st.vector.bitmapType, st.vector.bitmapRecord, bitmap);
  if (fields == VW_ERR_TRUNCATED) return cutEmbedded(s);
  if (fields != VW_OK) {
    s.so.extension(VW_EXT_BITMAP_REFUSED, sizeof bitmap, &bitmap);
    return finishEmbedded(s, st);
  }
  VwSaveData& save = s.state.save;
  save.pendingRepeats = 0;
  save.rowsEmitted = 0;
  save.rowStart = 0;
  st.bitmap = BitmapState{};
  // Copies owed before the first row repeat a cleared row, as in a bitmap section: the buffer
  // still holds the rows of what came before.
  std::memset(s.state.scanLine, 0, st.document.bytesPerRow);
  save.reserved = st.vector.bitmapRecord;
  s.so.extension(VW_EXT_BITMAP_BEGIN, sizeof bitmap, &bitmap);
  return decodeEmbedded(s, st);
}

// A read that starts inside a bitmap: SaveData's reserved word holds its record. A block that
// does not hold that record's fields reads its header again, silently, and comes back.
int16_t resumeEmbedded(Session& s, State& st) {
  VwSaveData& save = s.state.save;
  const uint32_t record = save.reserved;
  if (st.embedded.record != record) {
    Reader& r = s.reader;
    const int64_t resume = r.position();
    const uint32_t left = save.recordLength;
    r.seekTo(record);
    uint32_t length = 0;
    const uint8_t type = readRecordHeader(r, length);
    if (type != kBitmap && type != kBitmap2) {
      // No bitmap record there: reading goes on from the saved position.
      r.seekTo(resume);
      save.reserved = 0;
      return kReadOn;
    }
    save.recordLength = length;
    VwExtBitmap unused;
    const bool decodable = readEmbeddedHeader(s, st, type, record, unused) == VW_OK;
    r.seekTo(resume);
    save.recordLength = left;
    if (!decodable) {
      // Its rows cannot be had in this block (no memory for them): the bitmap ends here.
      s.so.extension(VW_EXT_BITMAP_END, 0, nullptr);
      return finishEmbedded(s, st);
    }
    // The scan-line buffer holds a row of another bitmap, whatever the held row position says:
    // copies owed here are rebuilt from this bitmap's data.
    st.bitmap.heldRowSpoilt = true;
  }
  return decodeEmbedded(s, st);
}

}  // namespace

void open(Session& session) { state(session.state).document.palette = kBuiltInPalette; }

int16_t section(Session& session) {
  session.state.extensions = session.so.queryExtensions(kOfferedExtensions);
  Document& d = state(session.state).document;
  const int16_t result = streamSection(session, d);
  if (result != VW_OK) d.refusal = result;
  return result;
}

int16_t read(Session& session) {
  State& s = state(session.state);
  // A refused stream stays refused: nothing is read and no So routine is called.
  if (s.document.refusal != 0) return s.document.refusal;
  if (s.document.bitmapFlag != 0) return decodeBitmap(session, s.document, s.bitmap);
  startDrawingRead(session, s.document, s.vector);
  const bool bitmaps = (session.state.extensions & VW_EXT_KIND_BITMAPS) != 0;
  if (bitmaps && session.state.save.reserved != 0) {
    const int16_t after = resumeEmbedded(session, s);
    if (after != kReadOn) return after;
  }
  for (;;) {
    const int16_t result = vectorReadLoop(session, s.document, s.vector);
    if (result != kBitmapRecordMet) return result;
    const int16_t after = beginEmbedded(session, s);
    if (after != kReadOn) return after;
  }
}

}  // namespace wpg::version1
