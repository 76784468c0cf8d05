#include "bitmap/decoder.h"

#include <array>
#include <cstring>

#include "wpg/document.h"

namespace wpg {

namespace {

constexpr uint8_t kRunFlag = 0x80;
constexpr uint8_t kCountMask = 0x7F;
constexpr uint8_t kRunOfFF = 0xFF;  // the value a 0x80 code repeats

// A 2-bit source byte (pixels p0 in bits 7-6 to p3 in bits 1-0) as two bytes of 4-bit pixels:
// p0 p1, then p2 p3.
struct Widened {
  uint8_t first;
  uint8_t second;
};
constexpr std::array<Widened, 256> makeWidenTable() {
  std::array<Widened, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    table[b].first = static_cast<uint8_t>(((b >> 6) & 3u) << 4 | ((b >> 4) & 3u));
    table[b].second = static_cast<uint8_t>(((b >> 2) & 3u) << 4 | (b & 3u));
  }
  return table;
}
constexpr std::array<Widened, 256> kWiden = makeWidenTable();
static_assert(kWiden[0x1B].first == 0x01 && kWiden[0x1B].second == 0x23);
static_assert(kWiden[0xFF].first == 0x33 && kWiden[0xFF].second == 0x33);

// Runs and literals go into the row in whole 128-byte pieces, each one fixed-size copy, where the
// buffer has room for up to 127 bytes past the code's end: those bytes lie past the code, so the
// codes after it overwrite them, or past the row, which the host does not read. A literal (at most
// 127 bytes) and a run of up to 128 output bytes are one piece: no loop, so no branch on the count.
constexpr uint32_t kPiece = 128;

// Where the pieces fit: `room` bytes of buffer from the output position, and the fast paths are on.
inline bool piecesFit(bool fast, uint32_t bytes, uint32_t room) { return fast && bytes + (kPiece - 1) <= room; }

// `bytes` is above 0.
inline void fillPieces(uint8_t* out, const uint8_t (&pattern)[kPiece], uint32_t bytes) {
  std::memcpy(out, pattern, kPiece);
  for (uint32_t i = kPiece; i < bytes; i += kPiece) std::memcpy(out + i, pattern, kPiece);
}

// Writes `count` source bytes of `value` into `out`, which has `room` bytes of buffer; returns
// the output bytes written.
template <bool kTwoBit>
uint32_t writeRun(bool fast, uint8_t* out, uint32_t room, uint8_t value, uint32_t count) {
  uint8_t pattern[kPiece];
  if constexpr (kTwoBit) {
    const Widened w = kWiden[value];
    const uint32_t bytes = 2 * count;
    if (piecesFit(fast, bytes, room)) {
      for (uint32_t i = 0; i < kPiece; i += 2) {
        pattern[i] = w.first;
        pattern[i + 1] = w.second;
      }
      fillPieces(out, pattern, bytes);
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        out[2 * i] = w.first;
        out[2 * i + 1] = w.second;
      }
    }
    return bytes;
  } else {
    if (piecesFit(fast, count, room)) {
      std::memset(pattern, value, kPiece);
      fillPieces(out, pattern, count);
    } else {
      std::memset(out, value, count);
    }
    return count;
  }
}

// Copies `count` source bytes from the input into `out`, which has `room` bytes of buffer:
// straight from the window where it holds them, else byte by byte. Returns the output bytes
// written.
template <bool kTwoBit>
uint32_t writeLiteral(bool fast, WindowCursor& in, uint8_t* out, uint32_t room, uint32_t count) {
  const uint32_t direct = in.available(count);
  const uint8_t* from = in.take(direct);
  if constexpr (kTwoBit) {
    for (uint32_t i = 0; i < direct; ++i) {
      const Widened w = kWiden[from[i]];
      out[2 * i] = w.first;
      out[2 * i + 1] = w.second;
    }
    for (uint32_t i = direct; i < count; ++i) {
      const Widened w = kWiden[in.byte()];
      out[2 * i] = w.first;
      out[2 * i + 1] = w.second;
    }
    return 2 * count;
  } else {
    if (direct == count && piecesFit(fast, count, room) && piecesFit(fast, count, in.storageFrom(from))) {
      static_assert(kCountMask < kPiece, "a literal is one piece");
      std::memcpy(out, from, kPiece);
      return count;
    }
    std::memcpy(out, from, direct);
    for (uint32_t i = direct; i < count; ++i) out[i] = in.byte();
    return count;
  }
}

// How the codes of one row ended.
struct RowEnd {
  bool repeat;     // a repeat code came before the row was complete
  bool wrote;      // the row in progress had written into the buffer by then
  uint8_t copies;  // the repeat code's operand
};

// Decodes codes into `out`, a buffer of `capacity` bytes, until the row holds `bytesPerRow`
// bytes or a repeat code comes. A code is always written whole, so a row may overrun by one
// code: the buffer is sized for that. `exact` writes no byte past a code's end, for a row that
// may be sent as it stands when a repeat code cuts it.
template <bool kTwoBit>
RowEnd decodeCodes(Reader& reader, uint8_t* out, uint32_t capacity, uint32_t bytesPerRow,
                   uint32_t& recordLength, bool exact) {
  WindowCursor in(reader);
  const bool fast = reader.fastPaths() && !exact;
  uint32_t length = recordLength;
  uint32_t column = 0;
  RowEnd end{};
  while (column < bytesPerRow) {
    const uint8_t control = in.byte();
    const uint32_t count = control & kCountMask;
    const uint32_t room = capacity - column;
    if (control & kRunFlag) {
      const uint8_t operand = in.byte();
      length -= 2;
      // A 0x80 code of 0 writes nothing at all: not even a piece past its (empty) end.
      if (count != 0) {
        column += writeRun<kTwoBit>(fast, out + column, room, operand, count);
      } else if (operand != 0) {
        column += writeRun<kTwoBit>(fast, out + column, room, kRunOfFF, operand);
      }
    } else if (count != 0) {
      length -= 1 + count;
      column += writeLiteral<kTwoBit>(fast, in, out + column, room, count);
    } else {
      end.copies = in.byte();
      length -= 2;
      end.repeat = true;
      end.wrote = column != 0;
      break;
    }
  }
  in.sync();
  recordLength = length;
  return end;
}

// One call of the decoder. The resumable fields live in members while the call runs and go back
// to the stream state when it ends.
class Decoder {
 public:
  Decoder(Session& s, const Document& doc, const BitmapState& bitmap, int64_t end)
      : embedded_(end >= 0),
        end_(end),
        reader_(s.reader),
        so_(s.so),
        row_(s.state.scanLine),
        capacity_(s.state.scanLineSize),
        bytesPerRow_(doc.bytesPerRow),
        height_(doc.bitmapHeader.height),
        twoBit_(doc.sourceDepth == 2),
        length_(s.state.save.recordLength),
        pending_(s.state.save.pendingRepeats),
        rows_(s.state.save.rowsEmitted),
        rowStart_(s.state.save.rowStart),
        held_(bitmap.heldRow),
        spoilt_(bitmap.heldRowSpoilt) {}

  void store(VwSaveData& save, BitmapState& bitmap) const {
    save.recordLength = length_;
    save.pendingRepeats = static_cast<int16_t>(pending_);
    save.rowsEmitted = static_cast<uint16_t>(rows_);
    save.rowStart = rowStart_;
    bitmap.heldRow = held_;
    bitmap.heldRowSpoilt = spoilt_;
  }

  void run();
  PictureEnd ending() const { return ending_; }

 private:
  // Hands the row in the buffer to the host: SoScanLine for a bitmap section, the extension's
  // row event for a bitmap inside a drawing.
  void sendRow() const {
    if (embedded_) {
      so_.extension(VW_EXT_BITMAP_ROW, bytesPerRow_, row_);
    } else {
      so_.scanLine(row_);
    }
  }
  // The picture has ended; a bitmap section says so with BreakEnd.
  Flow finish(PictureEnd ending = PictureEnd::kEnded) {
    ending_ = ending;
    if (!embedded_) so_.endBreak();
    return Flow::kStop;
  }
  RowEnd decodeRow(bool exact = false) {
    return twoBit_ ? decodeCodes<true>(reader_, row_, capacity_, bytesPerRow_, length_, exact)
                   : decodeCodes<false>(reader_, row_, capacity_, bytesPerRow_, length_, exact);
  }
  // Whether the buffer holds the row the owed copies repeat.
  bool holdsRowStart() const { return !spoilt_ && held_ == rowStart_; }
  // Counts a sent row and asks whether to go on; kStop also when the picture is complete.
  [[nodiscard]] Flow countRow();
  // Sends the owed copies of the row in the buffer.
  [[nodiscard]] Flow serveCopies();

  const bool embedded_;
  const int64_t end_;  // a bitmap inside a drawing: where its record ends
  PictureEnd ending_ = PictureEnd::kStopped;
  Reader& reader_;
  const SoCalls& so_;
  uint8_t* const row_;
  const uint32_t capacity_;  // bytes of the scan-line buffer
  const uint32_t bytesPerRow_;
  const uint32_t height_;
  const bool twoBit_;

  uint32_t length_;
  int32_t pending_;
  uint32_t rows_;  // wider than its saved form, so a restored count at 65535 still ends the picture
  uint32_t rowStart_;
  uint32_t held_;
  bool spoilt_;
};

Flow Decoder::countRow() {
  ++rows_;
  if (rows_ >= height_) return finish();
  return so_.askBreak(VW_BREAK_SCAN_LINE);
}

Flow Decoder::serveCopies() {
  while (pending_ > 0) {
    --pending_;
    sendRow();
    if (countRow() == Flow::kStop) return Flow::kStop;
  }
  return Flow::kGo;
}

// Every pass of the loop sends a row, or moves the reader forward past a repeat code; every row
// sent is counted, and the count ends the picture at the height. So every call ends.
void Decoder::run() {
  // The buffer does not hold the row the owed copies repeat: decode that row again first.
  bool rebuild = false;
  if (pending_ > 0) {
    if (!holdsRowStart()) {
      rebuild = true;
    } else if (serveCopies() == Flow::kStop) {
      return;
    }
  }
  for (;;) {
    uint32_t rowPosition;
    int64_t resume = 0;
    uint32_t notedLength = 0;
    if (rebuild) {
      resume = reader_.position();
      notedLength = length_;
      rowPosition = rowStart_;
      if (rowPosition == 0) {
        // Copies owed before any row was decoded repeat the buffer as it was opened: cleared.
        std::memset(row_, 0, bytesPerRow_);
      } else {
        reader_.seekTo(rowPosition);
        // A repeat code here ends the rebuilt row as it stands and is not obeyed, so a rebuild
        // never starts another one. Such a row holds only what its codes wrote: no fast write
        // may leave the bytes after a code in it.
        (void)decodeRow(true);
      }
    } else {
      // A row boundary: where the bitmap data ends, so does the picture. A bitmap inside a drawing
      // also ends where its record does, so data cut short never reads the records after it as rows.
      if (length_ == 0 || (embedded_ && reader_.position() >= end_)) {
        (void)finish();
        return;
      }
      rowPosition = reader_.tell();
      const RowEnd end = decodeRow();
      // Codes read past the end of the file: the row (or the repeat count) is not the file's.
      if (reader_.pastEnd()) {
        spoilt_ = true;  // its bytes have overwritten the held row
        (void)finish(PictureEnd::kCut);
        return;
      }
      if (end.repeat) {
        // Bytes of the dropped row have overwritten the held row: copies need it rebuilt.
        if (end.wrote) spoilt_ = true;
        pending_ = end.copies;
        if (pending_ == 0) continue;
        if (!holdsRowStart()) {
          rebuild = true;
          continue;
        }
        if (serveCopies() == Flow::kStop) return;
        continue;
      }
    }

    sendRow();
    held_ = rowPosition;
    spoilt_ = false;
    rowStart_ = rowPosition;
    if (rebuild) {
      // The rebuilt row was the first owed copy; reading goes on where it stood.
      reader_.seekTo(resume);
      length_ = notedLength;
      --pending_;
      rebuild = false;
    }
    if (countRow() == Flow::kStop) return;
    if (serveCopies() == Flow::kStop) return;
  }
}

}  // namespace

namespace {

// Runs the decoder once.
PictureEnd runDecoder(Session& session, const Document& document, BitmapState& bitmap, int64_t end) {
  StreamState& st = session.state;
  // No buffer (the stream is closed), or one too small for a row and one code's overrun: nothing
  // can be decoded. The bitmap's header sized the buffer, so this holds only for a closed stream.
  if (st.scanLine == nullptr || st.scanLineSize < uint64_t{document.bytesPerRow} + kMaxCodeOverrun) return PictureEnd::kEnded;
  Decoder decoder(session, document, bitmap, end);
  decoder.run();
  decoder.store(st.save, bitmap);
  return decoder.ending();
}

}  // namespace

int16_t decodeBitmap(Session& session, const Document& document, BitmapState& bitmap) {
  return runDecoder(session, document, bitmap, -1) == PictureEnd::kCut ? VW_ERR_TRUNCATED : 0;
}

PictureEnd decodeEmbeddedBitmap(Session& session, const Document& document, BitmapState& bitmap, uint32_t end) {
  return runDecoder(session, document, bitmap, end);
}

}  // namespace wpg
