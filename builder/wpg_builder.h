// Builds WPG files in memory, record by record: for tests, fuzz seeds, benchmarks and the example files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace wpgbuild {

using Bytes = std::vector<uint8_t>;

// A record body, written little-endian.
class Body {
 public:
  Body() = default;
  Body& u8(unsigned v) { bytes_.push_back(static_cast<uint8_t>(v)); return *this; }
  Body& u16(unsigned v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
  Body& i16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
  Body& u32(uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
  Body& raw(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
  // Byte by byte: for vector::insert here gcc 12 at -O3 (the Windows test build) reports an
  // overflow that cannot happen, and warnings stop the build.
  Body& raw(std::initializer_list<uint8_t> b) {
    for (const uint8_t v : b) bytes_.push_back(v);
    return *this;
  }
  Body& fill(std::size_t n, uint8_t v) {
    for (std::size_t i = 0; i < n; ++i) bytes_.push_back(v);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// Run-length coded bitmap data, code by code.
class BitmapData {
 public:
  // 0x80 + count, value: `count` (1 to 127) bytes of `value`.
  BitmapData& run(unsigned count, uint8_t value) { return code(0x80 | (count & 0x7F), value); }
  // 0x80, count: `count` (0 to 255) bytes of 0xFF.
  BitmapData& runOfFF(unsigned count) { return code(0x80, count); }
  // count, then the bytes: a literal of 1 to 127 bytes.
  BitmapData& literal(std::initializer_list<uint8_t> b) { return literal(Bytes(b)); }
  BitmapData& literal(const Bytes& b) {
    bytes_.push_back(static_cast<uint8_t>(b.size()));
    for (const uint8_t v : b) bytes_.push_back(v);
    return *this;
  }
  // 0x00, copies: the previous row `copies` times more.
  BitmapData& repeat(unsigned copies) { return code(0x00, copies); }
  const Bytes& bytes() const { return bytes_; }

 private:
  BitmapData& code(unsigned control, unsigned operand) {
    bytes_.push_back(static_cast<uint8_t>(control));
    bytes_.push_back(static_cast<uint8_t>(operand));
    return *this;
  }
  Bytes bytes_;
};

// A point of a point-list record body.
struct WpgPoint {
  int x = 0;
  int y = 0;
};

// Bodies of the attribute and shape records, for tests that write a length of their own.
Body fillAttributesBody(unsigned style, unsigned colorIndex);
Body lineAttributesBody(unsigned style, unsigned colorIndex, unsigned width);
Body lineBody(int x1, int y1, int x2, int y2);
// The signed count word, then the points; `count` may differ from the points written.
Body pointListBody(int count, const std::vector<WpgPoint>& points);
// Four leading bytes, then the point list.
Body curvedPolylineBody(int count, const std::vector<WpgPoint>& points);
Body rectangleBody(int x, int y, int width, int height);
// Angles in whole degrees; flags bit 0 and bit 1 choose the arc item.
Body ellipseBody(int cx, int cy, int rx, int ry, int rotation, int startAngle, int endAngle, unsigned flags);
// The 12 bytes of a start-figure or start-chart record.
Body figureBody();

// How a record header writes its length.
enum class LengthForm { kAuto, kShort, kWord, kLong };

// Appends `length` in `form` (the shortest that holds it for kAuto): one byte below 255; 255 and
// a word below 0x8000; 255, then the high word with bit 15 set, then the low word.
void putLength(Bytes& out, uint32_t length, LengthForm form = LengthForm::kAuto);

// Record bodies of the text, extended-attribute and grouped point-list records.

// Text attributes (type 13): the 22-byte body; the unused bytes are 0xEE.
struct TextAttributes {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t font = 0;
  uint8_t hAlign = 0;
  uint8_t vAlign = 0;
  uint8_t color = 0;
  uint16_t angle = 0;
};
Body textAttributesBody(const TextAttributes& t);

// Graphics text (type 12): the count as given (the characters need not agree), x, y, characters.
Body graphicsTextBody(int count, int x, int y, const Bytes& chars);

// Graphics text type 2 (type 24): the 21-byte head and the text. The text length is the size of
// `text` unless `textLength` is given; the unused bytes are 0xEE.
struct GraphicsText2 {
  uint32_t leading = 0;
  uint16_t angle = 0;
  std::optional<int> textLength;  // none: the size of `text`
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  Bytes text;
};
Body graphicsText2Body(const GraphicsText2& t);

// Extended attributes (type 36): the flags word, then the field of every bit set, in the record's
// order. The pen colour goes as red, green, blue, 0 and the brush colour as EE EE red green blue 0
// (both given as 0xRRGGBB); every other field is filled with 0xEE.
Body extendedAttributesBody(uint16_t flags, uint32_t penRrggbb = 0, uint32_t brushRrggbb = 0);

// Grouped point list (type 47): the sub-type, the inner length in `innerForm`, the count and the
// points, `innerExtra` bytes of 0xEE to end the inner block, then `tail`. `innerLength` overrides
// the inner length written (none: 2 + 4 x points + innerExtra), `count` the count (none: the
// number of points).
struct GroupedPoints {
  uint8_t subType = 31;
  std::vector<WpgPoint> points;
  std::optional<int> count;
  std::optional<uint32_t> innerLength;
  uint32_t innerExtra = 0;
  LengthForm innerForm = LengthForm::kAuto;
  Bytes tail;
};
Body groupedPointsBody(const GroupedPoints& g);

class WpgBuilder {
 public:
  // The 16-byte prefix header: FF 57 50 43, data offset, product 1, file type, version major.0, key.
  WpgBuilder& prefix(uint32_t dataOffset = 16, uint8_t fileType = 0x16, uint16_t key = 0, uint8_t major = 1);
  // A record with `body`; `length` overrides the body length written in the header.
  WpgBuilder& record(uint8_t type, const Body& body = Body(), LengthForm form = LengthForm::kAuto);
  WpgBuilder& recordWithLength(uint8_t type, uint32_t length, const Body& body,
                               LengthForm form = LengthForm::kAuto);
  WpgBuilder& raw(const Bytes& b);
  WpgBuilder& raw(std::initializer_list<uint8_t> b);

  // Common records.
  WpgBuilder& start(uint16_t width, uint16_t height);
  WpgBuilder& end() { return record(16); }
  WpgBuilder& colorMap(uint16_t startIndex, const std::vector<uint32_t>& rrggbb);
  // A type-11 bitmap record: width, height, depth, two unused words, then the coded data.
  WpgBuilder& bitmap(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data);
  // A type-20 bitmap record: five dropped words first.
  WpgBuilder& bitmap2(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data);
  // A type-20 bitmap record placed at the box (x1, y1)-(x2, y2), rotated by `angle` degrees.
  WpgBuilder& placedBitmap(int x1, int y1, int x2, int y2, int angle, uint16_t width, uint16_t height,
                           uint16_t depth, const Bytes& data);
  WpgBuilder& line(int x1, int y1, int x2, int y2);
  WpgBuilder& fillAttributes(unsigned style, unsigned colorIndex);
  WpgBuilder& lineAttributes(unsigned style, unsigned colorIndex, unsigned width);
  WpgBuilder& polyline(const std::vector<WpgPoint>& points);
  WpgBuilder& polygon(const std::vector<WpgPoint>& points);
  WpgBuilder& curvedPolyline(const std::vector<WpgPoint>& points);
  WpgBuilder& rectangle(int x, int y, int width, int height);
  WpgBuilder& ellipse(int cx, int cy, int rx, int ry, int rotation = 0, int startAngle = 0, int endAngle = 360,
                      unsigned flags = 0);
  WpgBuilder& startFigure() { return record(21, figureBody()); }
  WpgBuilder& startChart() { return record(22, figureBody()); }

  const Bytes& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

  // Appends a record header for `type` and `length` in `form`.
  static void header(Bytes& out, uint8_t type, uint32_t length, LengthForm form = LengthForm::kAuto);

 private:
  Bytes bytes_;
};

}  // namespace wpgbuild
