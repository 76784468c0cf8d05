// The version-2 record header: class, type, then the extension and length counts, and the
// nesting of records that own the records after them.
#pragma once

#include <cstdint>

#include "input/reader.h"

namespace wpg::version2 {

// No record has class 255; past the end of the data every byte reads as 255, so a header of
// class 255 ends the records.
inline constexpr uint8_t kEndOfData = 255;

// Record types the reader acts on.
enum RecordType : uint8_t {
  kStart = 1,
  kEnd = 2,
  kColorPalette = 12,
  kDpColorPalette = 13,
  kBitmapData = 14,
  kObjectImage = 18,
  kBitmap = 27,
  kObjectCapsule = 33,
};

inline constexpr uint16_t kStartUnits = 1200;

// What Start WPG says about the picture's place: units an inch, the precision and the image
// extent in 16.16.
struct StartRecord {
  uint32_t unitsX;
  uint32_t unitsY;
  uint8_t precision;
  int64_t extent[4];  // left, bottom, right, top
};

// A position or size value: a 16-bit integer in single precision, 16.16 in double; as 16.16.
inline int64_t readPosition(Reader& r, uint8_t precision) {
  if (precision == 1) return static_cast<int32_t>(r.dword());
  return int64_t{static_cast<int16_t>(r.word())} * 65536;
}

// Start WPG's body: the viewport is passed over; units of 0 cannot be, and are taken as 1200.
inline StartRecord readStart(Reader& r) {
  StartRecord s{};
  s.unitsX = r.word();
  s.unitsY = r.word();
  s.precision = r.byte();
  for (int i = 0; i < 4; ++i) (void)readPosition(r, s.precision);
  for (int64_t& v : s.extent) v = readPosition(r, s.precision);
  if (s.unitsX == 0) s.unitsX = kStartUnits;
  if (s.unitsY == 0) s.unitsY = kStartUnits;
  return s;
}

// Object records: each draws something, or holds what draws.
constexpr bool isObject(uint8_t type) { return (type >= 21 && type <= 33) || type == 59; }

struct RecordHeader {
  uint8_t recordClass;
  uint8_t type;
  uint32_t extension;  // the logical records after this one that it owns
  uint32_t length;     // its body bytes
};

// A count: one byte below 255; after 255 a word, and when that word's bit 15 is set, its low 15
// bits then another word make a 31-bit value, high word first.
inline uint32_t readCount(Reader& reader) {
  const uint32_t first = reader.byte();
  if (first != 255) return first;
  const uint32_t word = reader.word();
  if ((word & 0x8000u) == 0) return word;
  return ((word & 0x7FFFu) << 16) | reader.word();
}

inline RecordHeader readHeader(Reader& reader) {
  RecordHeader h{};
  h.recordClass = reader.byte();
  h.type = reader.byte();
  h.extension = readCount(reader);
  h.length = readCount(reader);
  return h;
}

// The owners still open, each with the logical records it still owns. A record fills one place
// of its owner; one that owns records opens a level, and levels whose records are all read close.
class Nesting {
 public:
  static constexpr uint32_t kMaxDepth = 32;

  // Counts a record into its owner; returns its depth (0 for a record nothing owns).
  uint32_t enter() {
    if (depth_ > 0) --left_[depth_ - 1];
    return depth_;
  }
  // After the record: opens its level, or closes the levels it completed. A record deeper than
  // kMaxDepth owns nothing, so a malformed nesting cannot grow without bound.
  void leave(uint32_t extension) {
    if (extension > 0 && depth_ < kMaxDepth) {
      left_[depth_++] = extension;
      return;
    }
    while (depth_ > 0 && left_[depth_ - 1] == 0) --depth_;
  }
  // Whether an owner still owns records to come.
  bool owing() const { return depth_ > 0; }

 private:
  uint32_t left_[kMaxDepth] = {};
  uint32_t depth_ = 0;
};

}  // namespace wpg::version2
