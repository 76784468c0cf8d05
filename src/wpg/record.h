// The WPG record header: a type byte and a body length in one of three forms.
#pragma once

#include <cstdint>

#include "input/reader.h"

namespace wpg {

inline constexpr uint8_t kEndOfRecords = 255;  // type 255, and the end of the data, end the records

// Record types the filter acts on.
enum RecordType : uint8_t {
  kFillAttributes = 1,
  kLineAttributes = 2,
  kLine = 5,
  kPolyline = 6,
  kRectangle = 7,
  kPolygon = 8,
  kEllipse = 9,
  kBitmap = 11,
  kGraphicsText = 12,
  kTextAttributes = 13,
  kColorMap = 14,
  kStart = 15,
  kEnd = 16,
  kCurvedPolyline = 19,
  kBitmap2 = 20,
  kStartFigure = 21,
  kStartChart = 22,
  kGraphicsText2 = 24,
  kExtendedAttributes = 36,
  kGroupedPoints = 47,
  kGroupEnd = 49,
};

// A body length: one byte; 255 announces a 16-bit word; bit 15 of that word announces a 31-bit
// length whose high half comes first.
inline uint32_t readLength(Reader& reader) {
  uint32_t length = reader.byte();
  if (length != 255) return length;
  length = reader.word();
  if (length & 0x8000u) length = ((length & 0x7FFFu) << 16) | reader.word();
  return length;
}

// Reads a record header. Returns the type; for any type but 255 the body length goes to `length`.
inline uint8_t readRecordHeader(Reader& reader, uint32_t& length) {
  const uint8_t type = reader.byte();
  if (type != kEndOfRecords) length = readLength(reader);
  return type;
}

}  // namespace wpg
