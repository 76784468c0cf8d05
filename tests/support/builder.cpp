/*
 * Assembles WPG test streams in memory. Each WpgBuilder call appends to bytes_ and returns the
 * builder, so the order of chained calls is the order in the stream. Record calls lay out their
 * fields as a Body and hand it to record, which measures it and goes on to recordWithLength, where
 * the header is put in front. The free Body functions can also be used alone, which leaves a test
 * free to wrap the same fields under another length or length form.
 */
#include "support/builder.h"

namespace wpgtest {

void WpgBuilder::header(Bytes& out, uint8_t type, uint32_t length, LengthForm form) {
  if (form == LengthForm::kAuto) {
    // 255 in the first length byte announces a longer form, so a length of exactly 255 already
    // needs the word form. The word form holds 15 bits, because its top bit marks the long form.
    form = length < 255 ? LengthForm::kShort : length < 0x8000 ? LengthForm::kWord : LengthForm::kLong;
  }
  out.push_back(type);
  auto word = [&](uint32_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  };
  switch (form) {
    case LengthForm::kShort:
      out.push_back(static_cast<uint8_t>(length));
      break;
    case LengthForm::kWord:
      // Length 300 (0x012C) goes out as FF 2C 01. A forced word form keeps the low 15 bits only.
      out.push_back(255);
      word(length & 0x7FFF);
      break;
    case LengthForm::kLong:
    case LengthForm::kAuto:
      out.push_back(255);
      // The high half goes first with its top bit set, then the low half, each low byte first:
      // 70000 (0x11170) becomes FF 01 80 70 11.
      word(0x8000 | ((length >> 16) & 0x7FFF));
      word(length & 0xFFFF);
      break;
  }
}

WpgBuilder& WpgBuilder::prefix(uint32_t dataOffset, uint8_t fileType, uint16_t key) {
  Body b;
  b.raw({0xFF, 0x57, 0x50, 0x43}).u32(dataOffset).u8(1).u8(fileType).u8(1).u8(0).u16(key).u16(0);
  // The prefix goes in raw because it has no record header.
  return raw(b.bytes());
}

WpgBuilder& WpgBuilder::record(uint8_t type, const Body& body, LengthForm form) {
  return recordWithLength(type, static_cast<uint32_t>(body.size()), body, form);
}

// The declared length need not match the body, so a test can build a truncated or overlong record.
// kAuto picks the form from the declared length, not from the body's size.
WpgBuilder& WpgBuilder::recordWithLength(uint8_t type, uint32_t length, const Body& body, LengthForm form) {
  header(bytes_, type, length, form);
  return raw(body.bytes());
}

WpgBuilder& WpgBuilder::raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

WpgBuilder& WpgBuilder::raw(std::initializer_list<uint8_t> b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

WpgBuilder& WpgBuilder::start(uint16_t width, uint16_t height) {
  return record(15, Body().u8(1).u8(0).u16(width).u16(height));
}

WpgBuilder& WpgBuilder::colorMap(uint16_t startIndex, const std::vector<uint32_t>& rrggbb) {
  Body b;
  b.u16(startIndex).u16(static_cast<unsigned>(rrggbb.size()));
  // Splits 0xRRGGBB with red first: 0x010203 is written as 1, 2, 3.
  for (uint32_t c : rrggbb) b.u8(c >> 16).u8((c >> 8) & 0xFF).u8(c & 0xFF);
  return record(14, b);
}

WpgBuilder& WpgBuilder::bitmap(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data) {
  return record(11, Body().u16(width).u16(height).u16(depth).u16(75).u16(75).raw(data));
}

WpgBuilder& WpgBuilder::bitmap2(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data) {
  // Unlike bitmap, the size is written twice, each time after zero words, before the depth.
  return record(20, Body().u16(0).u16(0).u16(width).u16(height).u16(0).u16(width).u16(height).u16(depth)
                        .u16(75).u16(75).raw(data));
}

WpgBuilder& WpgBuilder::line(int x1, int y1, int x2, int y2) {
  return record(5, Body().i16(x1).i16(y1).i16(x2).i16(y2));
}

Body fillAttributesBody(unsigned style, unsigned colorIndex) { return Body().u8(style).u8(colorIndex); }

Body lineAttributesBody(unsigned style, unsigned colorIndex, unsigned width) {
  return Body().u8(style).u8(colorIndex).u16(width);
}

Body lineBody(int x1, int y1, int x2, int y2) { return Body().i16(x1).i16(y1).i16(x2).i16(y2); }

// The count is separate from the points, so a test can announce more or fewer than follow;
// polyline and polygon pass the real size.
Body pointListBody(int count, const std::vector<WpgPoint>& points) {
  Body b;
  b.i16(count);
  for (const WpgPoint& p : points) b.i16(p.x).i16(p.y);
  return b;
}

Body curvedPolylineBody(int count, const std::vector<WpgPoint>& points) {
  // The same list as pointListBody, behind four zero bytes.
  return Body().u32(0).raw(pointListBody(count, points).bytes());
}

Body rectangleBody(int x, int y, int width, int height) { return Body().i16(x).i16(y).i16(width).i16(height); }

Body ellipseBody(int cx, int cy, int rx, int ry, int rotation, int startAngle, int endAngle, unsigned flags) {
  return Body().i16(cx).i16(cy).i16(rx).i16(ry).i16(rotation).i16(startAngle).i16(endAngle).u16(flags);
}

Body figureBody() { return Body().fill(12, 0); }

WpgBuilder& WpgBuilder::fillAttributes(unsigned style, unsigned colorIndex) {
  return record(1, fillAttributesBody(style, colorIndex));
}

WpgBuilder& WpgBuilder::lineAttributes(unsigned style, unsigned colorIndex, unsigned width) {
  return record(2, lineAttributesBody(style, colorIndex, width));
}

WpgBuilder& WpgBuilder::polyline(const std::vector<WpgPoint>& points) {
  return record(6, pointListBody(static_cast<int>(points.size()), points));
}

WpgBuilder& WpgBuilder::polygon(const std::vector<WpgPoint>& points) {
  return record(8, pointListBody(static_cast<int>(points.size()), points));
}

WpgBuilder& WpgBuilder::curvedPolyline(const std::vector<WpgPoint>& points) {
  return record(19, curvedPolylineBody(static_cast<int>(points.size()), points));
}

WpgBuilder& WpgBuilder::rectangle(int x, int y, int width, int height) {
  return record(7, rectangleBody(x, y, width, height));
}

WpgBuilder& WpgBuilder::ellipse(int cx, int cy, int rx, int ry, int rotation, int startAngle, int endAngle,
                                unsigned flags) {
  return record(9, ellipseBody(cx, cy, rx, ry, rotation, startAngle, endAngle, flags));
}

}  // namespace wpgtest
