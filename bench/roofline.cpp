#include "roofline.h"

#include <cstring>

namespace wpgbench {

namespace {

uint16_t le16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A record header at p: type, then the body length in its short, 16-bit or 31-bit form.
// Returns the body, or null at the end of the records.
const uint8_t* header(const uint8_t* p, const uint8_t* end, uint8_t& type, uint32_t& length) {
  if (end - p < 2 || *p == 255) return nullptr;
  type = p[0];
  length = p[1];
  p += 2;
  if (length == 255) {
    if (end - p < 2) return nullptr;
    length = le16(p);
    p += 2;
    if (length & 0x8000u) {
      if (end - p < 2) return nullptr;
      length = ((length & 0x7FFFu) << 16) | le16(p);
      p += 2;
    }
  }
  if (static_cast<std::size_t>(end - p) < length) return nullptr;
  return p;
}

// Runs and literals are written in whole 128-byte pieces (fixed-size copies, vector stores), so a
// code may write up to 127 bytes past its end: the next code overwrites them. The longest code
// writes 510 bytes (a 0x80 code of 255 on a 2-bit source), four pieces.
constexpr uint32_t kPiece = 128;

// Wide enough for the widest row any WPG bitmap can have, and the pieces of one code past it.
constexpr std::size_t kRowCapacity = 65535u * 24 / 8 + 4 * kPiece;
alignas(64) uint8_t gRow[kRowCapacity];

struct Widening {
  uint16_t pair[256];  // one 2-bit source byte as two 4-bit output bytes, first byte low
  Widening() {
    for (unsigned v = 0; v < 256; ++v) {
      const unsigned hi = ((v >> 6) & 3) << 4 | ((v >> 4) & 3);
      const unsigned lo = ((v >> 2) & 3) << 4 | (v & 3);
      pair[v] = static_cast<uint16_t>(hi | lo << 8);
    }
  }
};
const Widening kWidening;

struct Piece {
  alignas(16) uint8_t bytes[kPiece];
};

inline Piece broadcast(uint8_t v) {
  Piece piece;
  std::memset(piece.bytes, v, kPiece);
  return piece;
}

inline Piece broadcastPair(uint16_t pair) {
  Piece piece;
  for (uint32_t i = 0; i < kPiece; i += 2) std::memcpy(piece.bytes + i, &pair, 2);
  return piece;
}

// A row is complete once its codes have written at least rowBytes bytes; the input is used up
// when fewer than two bytes (a code's least) are left.
template <bool kWiden>
void decode(const uint8_t* p, const uint8_t* end, uint32_t rowBytes, uint32_t height, Sink& sink) {
  uint8_t* const row = gRow;
  uint32_t rows = 0;
  while (rows < height) {
    uint8_t* out = row;
    uint8_t* const rowEnd = row + rowBytes;
    bool repeated = false;
    while (out < rowEnd) {
      if (end - p < 2) return;
      const uint8_t control = p[0];
      uint32_t n = control & 0x7Fu;
      if (control & 0x80u) {
        uint8_t v = p[1];
        p += 2;
        // 0x80: a run of 0xFF whose count is the operand.
        if (n == 0) {
          n = v;
          v = 0xFF;
        }
        if constexpr (kWiden) {
          const Piece piece = broadcastPair(kWidening.pair[v]);
          n *= 2;
          for (uint32_t i = 0; i < n; i += kPiece) std::memcpy(out + i, piece.bytes, kPiece);
        } else {
          const Piece piece = broadcast(v);
          std::memcpy(out, piece.bytes, kPiece);
          if (n > kPiece) std::memcpy(out + kPiece, piece.bytes, kPiece);
        }
        out += n;
      } else if (n != 0) {
        ++p;
        if (static_cast<std::size_t>(end - p) < n) return;
        if constexpr (kWiden) {
          for (uint32_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, &kWidening.pair[p[i]], 2);
          out += 2 * n;
        } else {
          // A literal is at most 127 bytes: one piece, read past its end where the input has room.
          if (static_cast<std::size_t>(end - p) >= kPiece) {
            std::memcpy(out, p, kPiece);
          } else {
            std::memcpy(out, p, n);
          }
          out += n;
        }
        p += n;
      } else {
        // Copies of the previous row; the row in progress is dropped.
        for (uint32_t r = p[1]; r > 0 && rows < height; --r, ++rows) scanLine(sink, row);
        p += 2;
        repeated = true;
        break;
      }
    }
    if (repeated) continue;
    scanLine(sink, row);
    ++rows;
  }
}

}  // namespace

bool bitmapRoofline(const uint8_t* file, std::size_t size, Sink& sink) {
  const uint8_t* const end = file + size;
  if (size < 16) return false;
  const uint8_t* p = file + le32(file + 4);
  uint8_t type = 0;
  uint32_t length = 0;
  while (const uint8_t* body = header(p, end, type, length)) {
    p = body + length;
    if (type != 11 && type != 20) continue;
    if (type == 20) body += 10;
    const uint16_t width = le16(body);
    const uint16_t height = le16(body + 2);
    const uint16_t depth = le16(body + 4);
    const uint32_t bits = depth == 2 ? 4 : depth;
    const uint32_t rowBytes = (uint32_t{width} * bits + 7) / 8;
    sink.rowBytes = rowBytes;
    if (depth == 2) {
      decode<true>(body + 10, p, rowBytes, height, sink);
    } else {
      decode<false>(body + 10, p, rowBytes, height, sink);
    }
    return true;
  }
  return false;
}

bool drawingRoofline(const uint8_t* file, std::size_t size, Sink& sink) {
  const uint8_t* const end = file + size;
  if (size < 16) return false;
  const uint8_t* p = file + le32(file + 4);
  uint8_t type = 0;
  uint32_t length = 0;
  while (const uint8_t* body = header(p, end, type, length)) {
    p = body + length;
    record(sink, body, length);
  }
  // The end record.
  if (end - p >= 1 && *p == 255) ++sink.records;
  return true;
}

}  // namespace wpgbench
