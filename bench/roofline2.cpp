/*
 * Walks the version-2 records of a file held in memory and passes their content to the sink.
 * Stepping from one record to the next relies on decoding the two variable-length counts in its
 * header. The drawing kernel forwards each body as it stands, while the bitmap kernel stops at the
 * first type-14 record of at least 6 bytes and expands its codes row by row.
 */
#include "roofline2.h"

#include <cstring>
#include <vector>

namespace wpgbench {

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

// A count of the record header: a byte, or 255 then a word, or a word with bit 15 and another.
uint32_t count(const uint8_t*& p) {
  const uint32_t first = *p++;
  if (first != 255) return first;
  const uint32_t word = le16(p);
  p += 2;
  if ((word & 0x8000u) == 0) return word;
  const uint32_t low = le16(p);
  p += 2;
  // The bytes FF 01 80 02 00 give the words 0x8001 and 2, so the count is 1 << 16 | 2 = 65538.
  return ((word & 0x7FFFu) << 16) | low;
}

// The next record: its type and body; null at the end of the file.
const uint8_t* next(const uint8_t*& p, const uint8_t* end, uint8_t& type, uint32_t& length) {
  // The shortest header is four bytes: two single bytes and two one-byte counts.
  if (end - p < 4) return nullptr;
  type = p[1];
  p += 2;
  (void)count(p);
  length = count(p);
  if (static_cast<std::size_t>(end - p) < length) return nullptr;
  const uint8_t* body = p;
  p += length;
  return body;
}

}  // namespace

bool bitmapRoofline2(const uint8_t* file, std::size_t size, Sink& sink) {
  if (size < 16) return false;
  const uint8_t* const end = file + size;
  const uint8_t* p = file + le32(file + 4);
  uint8_t type = 0;
  uint32_t length = 0;
  while (const uint8_t* body = next(p, end, type, length)) {
    if (type != 14 || length < 6) continue;
    const uint32_t width = le16(body);
    const uint32_t height = le16(body + 2);
    sink.rowBytes = width;
    // The previous row starts as zeros, so a raster repeat ahead of the first row yields zero
    // rows.
    std::vector<uint8_t> row(width), last(width, 0);
    const uint8_t* q = body + 6;
    const uint8_t* const stop = body + length;
    uint32_t x = 0;
    uint32_t rows = 0;
    auto emit = [&] {
      scanLine(sink, row.data());
      std::memcpy(last.data(), row.data(), width);
      ++rows;
      x = 0;
    };
    while (rows < height && q < stop) {
      const uint8_t op = *q++;
      // Tested before the high bit, which 0xFE also has set; an operand of 0 still means one copy.
      if (op == 0xFE) {
        for (uint32_t n = *q++ + 1u; n > 0 && rows < height; --n) {
          std::memcpy(row.data(), last.data(), width);
          emit();
        }
        continue;
      }
      const uint32_t n = (op & 0x7F) + 1u;
      if (op & 0x80) {
        std::memset(row.data() + x, *q++, n);
      } else {
        std::memcpy(row.data() + x, q, n);
        q += n;
      }
      x += n;
      if (x == width) emit();
    }
    // Codes that run out before the last row make the result false.
    return rows == height;
  }
  return false;
}

bool drawingRoofline2(const uint8_t* file, std::size_t size, Sink& sink) {
  if (size < 16) return false;
  const uint8_t* const end = file + size;
  const uint8_t* p = file + le32(file + 4);
  uint8_t type = 0;
  uint32_t length = 0;
  while (const uint8_t* body = next(p, end, type, length)) record(sink, body, length);
  return true;
}

}  // namespace wpgbench
