// Builds WPG files in memory for tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace wpgtest {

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
  Body& raw(std::initializer_list<uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
  Body& fill(std::size_t n, uint8_t v) { bytes_.insert(bytes_.end(), n, v); return *this; }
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

class WpgBuilder {
 public:
  // The 16-byte prefix header: FF 57 50 43, data offset, product 1, file type, version 1.0, key.
  WpgBuilder& prefix(uint32_t dataOffset = 16, uint8_t fileType = 0x16, uint16_t key = 0);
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

}  // namespace wpgtest
