/*
 * Encodes version-1 records, each a type byte, a length in one of three forms and a body, appended
 * to one buffer in call order. The free functions ending in Body lay out a record's content
 * without its header, and the builder's drawing and attribute methods wrap such content through
 * record(). That passes the body's real size to recordWithLength(), which can also be called
 * directly to declare another length. putLength() is shared with the version-2 builder, which uses
 * it for both of its counts.
 */
#include "builder/wpg_builder.h"

namespace wpgbuild {

void putLength(Bytes& out, uint32_t length, LengthForm form) {
  if (form == LengthForm::kAuto) {
    // 255 is the marker for the longer forms, so one byte reaches only 254, and the top bit of the
    // next word marks the long form, so a word reaches only 0x7FFF. 254 gives FE, 255 gives FF FF
    // 00, and 0x8000 gives FF 00 80 00 80.
    form = length < 255 ? LengthForm::kShort : length < 0x8000 ? LengthForm::kWord : LengthForm::kLong;
  }
  auto word = [&](uint32_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  };
  switch (form) {
    case LengthForm::kShort:
      out.push_back(static_cast<uint8_t>(length));
      break;
    case LengthForm::kWord:
      out.push_back(255);
      // The mask keeps the top bit clear, since a set bit would announce the long form. A form the
      // caller forces is used even for a length too large for it, and the excess high bits are
      // dropped.
      word(length & 0x7FFF);
      break;
    case LengthForm::kLong:
    // kAuto was replaced by a concrete form above, so its label only completes the switch.
    case LengthForm::kAuto:
      out.push_back(255);
      // High half first, although each word is stored low byte first: 0x12345 gives FF 01 80 45
      // 23.
      word(0x8000 | ((length >> 16) & 0x7FFF));
      word(length & 0xFFFF);
      break;
  }
}

void WpgBuilder::header(Bytes& out, uint8_t type, uint32_t length, LengthForm form) {
  out.push_back(type);
  putLength(out, length, form);
}

WpgBuilder& WpgBuilder::prefix(uint32_t dataOffset, uint8_t fileType, uint16_t key, uint8_t major) {
  Body b;
  // The key is only stored here; the records appended later are not changed by it.
  b.raw({0xFF, 0x57, 0x50, 0x43}).u32(dataOffset).u8(1).u8(fileType).u8(major).u8(0).u16(key).u16(0);
  return raw(b.bytes());
}

WpgBuilder& WpgBuilder::record(uint8_t type, const Body& body, LengthForm form) {
  return recordWithLength(type, static_cast<uint32_t>(body.size()), body, form);
}

WpgBuilder& WpgBuilder::recordWithLength(uint8_t type, uint32_t length, const Body& body, LengthForm form) {
  // The declared length and the body are independent: a length of 10 with a 4-byte body makes a
  // header that claims six bytes more than the body supplies.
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
  // The count is of colours, and each takes three bytes here rather than the four of a version-2
  // palette: two colours make a body of 2 + 2 + 6 = 10 bytes.
  b.u16(startIndex).u16(static_cast<unsigned>(rrggbb.size()));
  for (uint32_t c : rrggbb) b.u8(c >> 16).u8((c >> 8) & 0xFF).u8(c & 0xFF);
  return record(14, b);
}

WpgBuilder& WpgBuilder::bitmap(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data) {
  return record(11, Body().u16(width).u16(height).u16(depth).u16(75).u16(75).raw(data));
}

WpgBuilder& WpgBuilder::bitmap2(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data) {
  return record(20, Body().u16(0).u16(0).u16(width).u16(height).u16(0).u16(width).u16(height).u16(depth)
                        .u16(75).u16(75).raw(data));
}

WpgBuilder& WpgBuilder::placedBitmap(int x1, int y1, int x2, int y2, int angle, uint16_t width, uint16_t height,
                                     uint16_t depth, const Bytes& data) {
  // The corners are signed and independent of width and height, which describe the raster itself.
  return record(20, Body().i16(angle).i16(x1).i16(y1).i16(x2).i16(y2).u16(width).u16(height).u16(depth)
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

Body pointListBody(int count, const std::vector<WpgPoint>& points) {
  Body b;
  // The count is written as passed, whatever the number of points, so a test can make the two
  // disagree: a count of 5 with two points still yields 10 bytes. The builder's own methods pass
  // the real size.
  b.i16(count);
  for (const WpgPoint& p : points) b.i16(p.x).i16(p.y);
  return b;
}

Body curvedPolylineBody(int count, const std::vector<WpgPoint>& points) {
  // Four zero bytes come first, so the count lies at offset 4 rather than 0.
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
  // The points go out as given; the first is not repeated at the end to close the shape.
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

namespace {

// Fills fields the builders give no meaning to. Being nonzero, it shows up if a reader takes such
// a field for a value, where a zero could go unnoticed.
constexpr uint8_t kUnusedByte = 0xEE;

// A body length in `form`, as a record header writes it after the type byte.
void lengthBytes(Body& b, uint32_t length, LengthForm form) {
  // The same thresholds and encoding as putLength(), but into a Body; the two have to be kept in
  // step.
  if (form == LengthForm::kAuto) {
    form = length < 255 ? LengthForm::kShort : length < 0x8000 ? LengthForm::kWord : LengthForm::kLong;
  }
  switch (form) {
    case LengthForm::kShort:
      b.u8(length);
      break;
    case LengthForm::kWord:
      b.u8(255).u16(length & 0x7FFF);
      break;
    case LengthForm::kLong:
    case LengthForm::kAuto:
      b.u8(255).u16(0x8000 | ((length >> 16) & 0x7FFF)).u16(length & 0xFFFF);
      break;
  }
}

}  // namespace

Body textAttributesBody(const TextAttributes& t) {
  Body b;
  // The fillers hold the later fields in place: the font lies at offset 14, the alignments at 17
  // and 18, the colour at 19 and the angle at 20, for 22 bytes in all.
  b.u16(t.width).u16(t.height).fill(10, kUnusedByte).u16(t.font).u8(kUnusedByte);
  b.u8(t.hAlign).u8(t.vAlign).u8(t.color).u16(t.angle);
  return b;
}

Body graphicsTextBody(int count, int x, int y, const Bytes& chars) {
  return Body().i16(count).i16(x).i16(y).raw(chars);
}

Body graphicsText2Body(const GraphicsText2& t) {
  // An explicit textLength replaces the declared length only; the text below is still written
  // whole.
  const int length = t.textLength.value_or(static_cast<int>(t.text.size()));
  Body b;
  // Four filler bytes separate x from y, and 21 bytes in all precede the text.
  b.u32(t.leading).u16(t.angle).i16(length).i16(t.x).fill(4, kUnusedByte).i16(t.y);
  b.i16(t.width).i16(t.height).u8(kUnusedByte).raw(t.text);
  return b;
}

Body extendedAttributesBody(uint16_t flags, uint32_t penRrggbb, uint32_t brushRrggbb) {
  struct Field {
    uint16_t bit;
    std::size_t size;
  };
  // The order here is the order in the body, from the highest bit down. A flag bit without an
  // entry, such as 0x0200, is still written in the flags word but adds no data. Flags 0x8808 give
  // 2 + 2 + 4 + 6 = 14 bytes.
  static constexpr Field kFields[] = {{0x8000, 2}, {0x4000, 2}, {0x2000, 2}, {0x1000, 4},
                                      {0x0800, 4}, {0x0400, 4}, {0x0080, 2}, {0x0040, 2},
                                      {0x0020, 4}, {0x0010, 4}, {0x0008, 6}};
  auto rgb = [](Body& b, uint32_t c) { b.u8(c >> 16).u8((c >> 8) & 0xFF).u8(c & 0xFF); };
  Body b;
  b.u16(flags);
  for (const Field& f : kFields) {
    if ((flags & f.bit) == 0) continue;
    // The two colour fields are written by hand instead of by size, so what their branches write
    // must add up to the table's 4 and 6 bytes.
    if (f.bit == 0x0800) {
      rgb(b, penRrggbb);
      b.u8(0);
    } else if (f.bit == 0x0008) {
      b.fill(2, kUnusedByte);
      rgb(b, brushRrggbb);
      b.u8(0);
    } else {
      b.fill(f.size, kUnusedByte);
    }
  }
  return b;
}

Body groupedPointsBody(const GroupedPoints& g) {
  // Two bytes for the count and four for each point: three points make 14.
  const auto listBytes = static_cast<uint32_t>(2 + 4 * g.points.size());
  // Unless overridden, the inner length covers the list and the filler after it but not the tail:
  // three points with innerExtra 5 declare 19.
  const uint32_t inner = g.innerLength.value_or(listBytes + g.innerExtra);
  Body b;
  b.u8(g.subType);
  lengthBytes(b, inner, g.innerForm);
  // The count can be overridden separately from the inner length, so either can disagree with the
  // points that follow.
  b.i16(g.count.value_or(static_cast<int>(g.points.size())));
  for (const WpgPoint& p : g.points) b.i16(p.x).i16(p.y);
  b.fill(g.innerExtra, kUnusedByte).raw(g.tail);
  return b;
}

}  // namespace wpgbuild
