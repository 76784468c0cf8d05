#include "wpg2/bitmap.h"

#include <algorithm>
#include <cstring>

namespace wpg::version2 {

namespace {

// What the packet in hand produces.
enum Kind : uint8_t {
  kNothing = 0,  // no packet in hand
  kLiteral,      // bytes of the data
  kFill,         // `sample[0]` over and over
  kSample,       // the repeated sample over and over
  kRaster,       // the raster copied when the packet came
};

constexpr uint8_t kSetSampleSize = 0x7D;
constexpr uint8_t kXor = 0x7E;
constexpr uint8_t kBlack = 0x7F;
constexpr uint8_t kExtend = 0xFD;
constexpr uint8_t kRepeatRaster = 0xFE;
constexpr uint8_t kWhite = 0xFF;
constexpr uint8_t kRepeatFlag = 0x80;
constexpr uint8_t kCountMask = 0x7F;
constexpr uint8_t kMaxSampleSize = 8;

// One call's view of the decoder: the reader, the buffers and the state it moves on.
class Decoder {
 public:
  Decoder(Session& s, State& st)
      : r_(s.reader),
        info_(st.bitmap),
        d_(st.decoder),
        current_(s.state.scanLine),
        previous_(current_ + info_.rowBytes),
        copy_(previous_ + info_.rowBytes),
        out_(copy_ + info_.rowBytes) {}

  void reset() {
    d_ = DecoderState{};
    d_.remaining = info_.dataLength;
    d_.sampleSize = 1;
    d_.patternSize = 1;
    d_.xorRow = -1;
    d_.position = info_.dataStart;
    std::memset(previous_, 0, info_.rowBytes);
    r_.seekTo(info_.dataStart);
  }
  // Builds the next raster in `current_` and makes it the previous one. False when the pixel
  // data ran out before the raster was whole: bytes it lacked were made up.
  bool nextRaster();
  // Turns the raster into the row sent.
  void convert();
  const uint8_t* row() const { return out_; }

 private:
  // A byte of the pixel data; false when the data has ended.
  bool take(uint8_t& b) {
    if (d_.remaining == 0) {
      short_ = true;
      return false;
    }
    --d_.remaining;
    b = r_.byte();
    return true;
  }
  void end() {
    d_.ended = 1;
    d_.kind = kNothing;
    d_.owed = 0;
  }
  void startPacket();
  void produce(uint8_t* to, uint32_t count);

  Reader& r_;
  const BitmapInfo& info_;
  DecoderState& d_;
  uint8_t* const current_;
  uint8_t* const previous_;
  uint8_t* const copy_;
  uint8_t* const out_;
  bool short_ = false;  // the raster in hand lacks bytes of the data
};

// Reads one packet; each reads at least one byte of the data or ends it.
void Decoder::startPacket() {
  uint8_t op = 0;
  uint8_t c = 0;
  if (!take(op)) return end();
  const uint32_t n = d_.sampleSize;
  d_.phase = 0;
  switch (op) {
    case kSetSampleSize:
      if (!take(c) || c == 0 || c > kMaxSampleSize) return end();
      d_.sampleSize = c;
      return;
    case kXor:
      d_.xorRow = static_cast<int32_t>(d_.rows);
      return;
    case kBlack:
    case kWhite:
      if (!take(c)) return end();
      d_.kind = kFill;
      d_.sample[0] = op == kBlack ? 0x00 : 0xFF;
      d_.owed = n * (c + 1u);
      return;
    case kExtend:
      if (!take(c)) return end();
      d_.kind = kSample;
      d_.owed = d_.patternSize * (c + 1u);
      return;
    case kRepeatRaster:
      if (!take(c)) return end();
      std::memcpy(copy_, previous_, info_.rowBytes);
      d_.kind = kRaster;
      d_.owed = info_.rowBytes * (c + 1u);
      return;
    default:
      break;
  }
  const uint32_t count = (op & kCountMask) + 1u;
  if (op & kRepeatFlag) {
    // Bytes of the sample the data does not hold read as 0.
    std::memset(d_.sample, 0, sizeof d_.sample);
    for (uint32_t i = 0; i < n; ++i) (void)take(d_.sample[i]);
    d_.patternSize = static_cast<uint8_t>(n);
    d_.kind = kSample;
    d_.owed = n * count;
  } else {
    d_.kind = kLiteral;
    d_.owed = n * count;
  }
}

void Decoder::produce(uint8_t* to, uint32_t count) {
  switch (d_.kind) {
    case kLiteral: {
      const uint32_t have = count < d_.remaining ? count : d_.remaining;
      if (have < count) short_ = true;
      r_.read(to, have);
      d_.remaining -= have;
      std::memset(to + have, 0, count - have);
      break;
    }
    case kFill:
      std::memset(to, d_.sample[0], count);
      break;
    case kSample: {
      // The pattern from where the packet has got to in it: a run of one byte is a fill.
      const uint32_t size = d_.patternSize;
      if (size <= 1) {
        std::memset(to, d_.sample[0], count);
        break;
      }
      uint32_t at = d_.phase % size;
      for (uint32_t i = 0; i < count; ++i) {
        to[i] = d_.sample[at];
        if (++at == size) at = 0;
      }
      break;
    }
    case kRaster: {
      // The raster copied from where the packet has got to in it, in whole stretches.
      const uint32_t size = info_.rowBytes;
      uint32_t at = d_.phase % size;
      for (uint32_t done = 0; done < count;) {
        const uint32_t stretch = std::min(count - done, size - at);
        std::memcpy(to + done, copy_ + at, stretch);
        done += stretch;
        at = 0;
      }
      break;
    }
    default:
      std::memset(to, 0, count);
      break;
  }
  d_.phase += count;
  d_.owed -= count;
}

// Every pass writes bytes of the raster, or reads a packet (at least one byte of the data, which
// is finite) or ends the data; so the raster completes.
bool Decoder::nextRaster() {
  const uint32_t rowBytes = info_.rowBytes;
  uint32_t column = 0;
  short_ = false;
  while (column < rowBytes) {
    if (d_.ended != 0) {
      std::memset(current_ + column, 0, rowBytes - column);
      break;
    }
    if (info_.compression == 0) {
      d_.kind = kLiteral;
      d_.owed = rowBytes - column;
    } else if (d_.owed == 0) {
      startPacket();
      continue;
    }
    const uint32_t room = rowBytes - column;
    const uint32_t count = d_.owed < room ? d_.owed : room;
    produce(current_ + column, count);
    column += count;
  }
  if (d_.xorRow == static_cast<int32_t>(d_.rows)) {
    // The first raster has none before it and stays as it is.
    if (d_.rows > 0) {
      for (uint32_t i = 0; i < rowBytes; ++i) current_[i] ^= previous_[i];
    }
    d_.xorRow = -1;
  }
  std::memcpy(previous_, current_, rowBytes);
  ++d_.rows;
  return !short_;
}

uint8_t pixelIndex(const uint8_t* row, uint32_t x, uint32_t bits) {
  const uint32_t bit = x * bits;
  const uint32_t shift = 8 - bits - (bit & 7);
  return static_cast<uint8_t>((row[bit >> 3] >> shift) & ((1u << bits) - 1));
}

void Decoder::convert() {
  const uint8_t* in = previous_;
  uint8_t* out = out_;
  const uint32_t width = info_.width;
  switch (info_.format) {
    case 1:
    case 2:
      std::memset(out, 0, info_.outBytes);
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t v = pixelIndex(in, x, info_.bitsPerPixel);
        out[x / 2] = static_cast<uint8_t>(out[x / 2] | (x % 2 == 0 ? v << 4 : v));
      }
      return;
    case 3:
    case 4:
    case 12:
      std::memcpy(out, in, info_.outBytes);
      return;
    case 5:  // 16-bit grey: its high byte
      for (uint32_t x = 0; x < width; ++x) std::memset(out + 3 * x, in[2 * x + 1], 3);
      return;
    case 6:  // 5-5-5, red highest
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = in[2 * x] | (uint32_t{in[2 * x + 1]} << 8);
        const uint32_t rgb[3] = {(p >> 10) & 31, (p >> 5) & 31, p & 31};
        for (uint32_t k = 0; k < 3; ++k) out[3 * x + k] = static_cast<uint8_t>(rgb[k] << 3 | rgb[k] >> 2);
      }
      return;
    case 7:  // 4-4-4-4, red lowest, transparency highest
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = in[2 * x] | (uint32_t{in[2 * x + 1]} << 8);
        for (uint32_t k = 0; k < 3; ++k) out[3 * x + k] = static_cast<uint8_t>(((p >> (4 * k)) & 15) * 17);
      }
      return;
    default: {
      // Direct colour, red first: 3 or 4 components of 1 or 2 bytes; the high byte of each.
      const uint32_t componentBytes = info_.format >= 10 ? 2 : 1;
      const uint32_t pixelBytes = componentBytes * (info_.format == 9 || info_.format == 11 ? 4 : 3);
      for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t k = 0; k < 3; ++k) out[3 * x + k] = in[pixelBytes * x + componentBytes * (k + 1) - 1];
      }
      return;
    }
  }
}

}  // namespace

uint8_t formatBits(uint8_t format) {
  static constexpr uint8_t kBits[13] = {0, 1, 2, 4, 8, 16, 16, 16, 24, 32, 48, 64, 8};
  return format < 13 ? kBits[format] : 0;
}

uint8_t sentBits(uint8_t format) {
  if (format >= 1 && format <= 3) return 4;
  if (format == 4 || format == 12) return 8;
  return 24;
}

bool readBitmapDataHead(Reader& r, uint32_t length, BitmapInfo& b) {
  constexpr uint32_t kHead = 6;
  // Cleared first: a record too short for its fields leaves nothing of an earlier bitmap behind.
  b = BitmapInfo{};
  if (length < kHead) return false;
  b.width = r.word();
  b.height = r.word();
  b.format = r.byte();
  b.compression = r.byte();
  b.dataStart = r.position();
  b.dataLength = length - kHead;
  return true;
}

bool decodable(const BitmapInfo& b) {
  return formatBits(b.format) != 0 && b.compression <= 1 && b.width > 0 && b.height > 0;
}

int16_t prepareBitmap(Session& s, BitmapInfo& b) {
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
    s.reader.seekTo(b.dataStart);
    if (s.reader.byte() == kSetSampleSize) {
      b.dataStart += 2;
      b.dataLength -= 2;
    }
  }
  return VW_OK;
}

VwBitmapHeader bitmapHeader(const BitmapInfo& b) {
  VwBitmapHeader h{};
  h.size = sizeof(VwBitmapHeader);
  h.kindFlags = 8;
  h.width = b.width;
  h.height = b.height;
  h.secondWidth = b.width;
  h.one1 = 1;
  h.bitsPerPixel = b.outBits;
  h.one2 = 1;
  return h;
}

void startBitmap(Session& session, State& state) { Decoder(session, state).reset(); }

const uint8_t* decodeRow(Session& session, State& state, bool convert) {
  Decoder decoder(session, state);
  decoder.nextRaster();
  if (!convert) return nullptr;
  decoder.convert();
  state.decoder.position = session.reader.position();
  return decoder.row();
}

int16_t readBitmap(Session& session, State& state) {
  StreamState& st = session.state;
  const BitmapInfo& info = state.bitmap;
  // No buffer (the stream is closed) or one too small: nothing can be decoded.
  if (st.scanLine == nullptr || st.scanLineSize < bufferBytes(info.rowBytes, info.outBytes)) return 0;
  DecoderState& d = state.decoder;
  Decoder decoder(session, state);
  const uint32_t height = info.height;
  if (st.save.rowsEmitted != d.rows || session.reader.position() != d.position) {
    // A restore to another place: decode the rows before it again, sending nothing.
    const uint32_t target = st.save.rowsEmitted < height ? st.save.rowsEmitted : height;
    decoder.reset();
    while (d.rows < target) (void)decoder.nextRaster();
    d.position = session.reader.position();
  }
  // Every pass sends a row and counts it; the count ends the picture at the height.
  for (;;) {
    if (d.rows >= height) {
      session.so.endBreak();
      return 0;
    }
    // A raster the pixel data does not complete is not sent: the picture ends before it. When
    // the end of the file cut it, the stream says so.
    if (!decoder.nextRaster() || session.reader.pastEnd()) {
      session.so.endBreak();
      return session.reader.pastEnd() ? VW_ERR_TRUNCATED : 0;
    }
    decoder.convert();
    d.position = session.reader.position();
    st.save.rowsEmitted = static_cast<uint16_t>(d.rows);
    session.so.scanLine(decoder.row());
    if (d.rows >= height) {
      session.so.endBreak();
      return 0;
    }
    if (session.so.askBreak(VW_BREAK_SCAN_LINE) == Flow::kStop) return 0;
  }
}

}  // namespace wpg::version2
