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

// Wide enough for the widest row any WPG bitmap can have, and the bytes one code writes past it.
constexpr std::size_t kRowCapacity = 65535u * 24 / 8 + 1024;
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

// Runs and literals are written in whole 16-byte pieces (fixed-size memset and memcpy, one vector
// store each), so a code may write up to 15 bytes past its end: the next code overwrites them,
// and the row buffer has room for them past the longest row.
constexpr uint32_t kPiece = 16;

void fill(uint8_t* out, const uint8_t (&pattern)[kPiece], uint32_t count) {
  for (uint32_t i = 0; i < count; i += kPiece) std::memcpy(out + i, pattern, kPiece);
}

template <bool kWiden>
void decode(const uint8_t* p, const uint8_t* end, uint32_t rowBytes, uint32_t height, Sink& sink) {
  uint8_t* const row = gRow;
  uint32_t rows = 0;
  uint8_t pattern[kPiece];
  while (rows < height) {
    uint32_t col = 0;
    bool repeated = false;
    while (col < rowBytes) {
      if (end - p < 2) return;
      const uint8_t control = *p++;
      uint32_t n = control & 0x7Fu;
      if (control & 0x80u) {
        uint8_t v = *p++;
        if (n == 0) {
          n = v;
          v = 0xFF;
        }
        if constexpr (kWiden) {
          const uint16_t pair = kWidening.pair[v];
          for (uint32_t i = 0; i < kPiece; i += 2) std::memcpy(pattern + i, &pair, 2);
          n *= 2;
        } else {
          std::memset(pattern, v, kPiece);
        }
        fill(row + col, pattern, n);
        col += n;
      } else if (n != 0) {
        if (static_cast<uint32_t>(end - p) < n) return;
        if constexpr (kWiden) {
          uint8_t* out = row + col;
          for (uint32_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, &kWidening.pair[p[i]], 2);
          col += 2 * n;
        } else if (static_cast<uint32_t>(end - p) >= n + kPiece) {
          for (uint32_t i = 0; i < n; i += kPiece) std::memcpy(row + col + i, p + i, kPiece);
          col += n;
        } else {
          std::memcpy(row + col, p, n);
          col += n;
        }
        p += n;
      } else {
        // Copies of the previous row; the row in progress is dropped.
        for (uint32_t r = *p++; r > 0 && rows < height; --r, ++rows) scanLine(sink, row);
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
  alignas(8) uint8_t batch[128 * 4];
  uint8_t type = 0;
  uint32_t length = 0;
  auto points = [&](const uint8_t* q, uint32_t available) {
    if (available < 2) return;
    const int16_t count = static_cast<int16_t>(le16(q));
    uint32_t left = count > 0 ? static_cast<uint32_t>(count) : 0;
    if (left > (available - 2) / 4) left = (available - 2) / 4;
    q += 2;
    while (left > 0) {
      const uint32_t n = left < 128 ? left : 128;
      std::memcpy(batch, q, 4 * n);
      pointBatch(sink, batch, n);
      q += 4 * n;
      left -= n;
    }
  };
  while (const uint8_t* body = header(p, end, type, length)) {
    p = body + length;
    switch (type) {
      case 1:   // fill attributes
      case 2:   // line attributes
      case 13:  // text attributes
      case 36:  // extended attributes
        touch(sink, body, length);
        break;
      case 5:  // line: the payload is the body as it stands
        touch(sink, body, 8);
        ++sink.items;
        break;
      case 7: {  // rectangle
        int16_t box[4];
        std::memcpy(box, body, 8);
        box[2] = static_cast<int16_t>(box[0] + box[2]);
        box[3] = static_cast<int16_t>(box[1] + box[3]);
        touch(sink, box, 8);
        ++sink.items;
        break;
      }
      case 9: {  // ellipse or arc
        int16_t f[8];
        std::memcpy(f, body, 16);
        const int16_t arc[6] = {static_cast<int16_t>(f[0] - f[2]), static_cast<int16_t>(f[1] - f[3]),
                                static_cast<int16_t>(f[0] + f[2]), static_cast<int16_t>(f[1] + f[3]),
                                static_cast<int16_t>(f[5] * 10), static_cast<int16_t>(f[6] * 10)};
        touch(sink, arc, sizeof arc);
        ++sink.items;
        break;
      }
      case 6:   // polyline
      case 8:   // polygon
        touch(sink, body, 2);
        points(body, length);
        ++sink.items;
        break;
      case 19:  // curved polyline
        touch(sink, body + 4, 2);
        points(body + 4, length - 4);
        ++sink.items;
        break;
      case 12:  // graphics text
        touch(sink, body, length);
        ++sink.items;
        break;
      case 24: {  // graphics text type 2: the characters after the codes that open it
        if (le32(body) != 0) break;
        const uint8_t* q = body + 21;
        while (q < p && (*q < 32 || *q > 127)) {
          if (*q >= 0xD0) {
            q += 4 + le16(q + 2);
          } else if (*q == 0xC3 || *q == 0xC4) {
            q += 3;
          } else {
            ++q;
          }
        }
        if (q < p) touch(sink, q, static_cast<uint32_t>(p - q));
        ++sink.items;
        break;
      }
      case 47: {  // grouped point list; the records of its group are passed over
        if (body[0] != 31) break;
        const uint8_t* q = body + 2;
        uint32_t inner = body[1];
        if (inner == 255) {
          inner = le16(q);
          q += 2;
        }
        touch(sink, q, 2);
        points(q, inner);
        ++sink.items;
        while (const uint8_t* member = header(p, end, type, length)) {
          p = member + length;
          if (type == 49) break;
        }
        break;
      }
      default:
        break;
    }
  }
  return true;
}

}  // namespace wpgbench
