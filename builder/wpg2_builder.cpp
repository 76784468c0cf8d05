/*
 * Encodes version-2 records by laying out each body on its own and handing it to record(), which
 * writes class, type, extension count and body length and then appends the body to one growing
 * buffer. Coordinates go through position(), whose width follows the precision stored by the
 * latest start(), so start() has to come before the objects it governs. Bodies that can carry a
 * transform open with the block from wpg2Flags(). Extension counts go out as given, so the caller
 * must append that many records afterwards. The file size is known only at the end, so bytes()
 * fills it into the copy it returns.
 */
#include "builder/wpg2_builder.h"

namespace wpgbuild {

Wpg2Builder& Wpg2Builder::prefix(bool longForm, uint32_t dataOffset, uint16_t key) {
  longPrefix_ = longForm;
  // Zero stands for the header's own length. Any other offset is written as given without padding,
  // so the caller fills the gap through raw().
  if (dataOffset == 0) dataOffset = longForm ? 26 : 16;
  Body b;
  b.raw({0xFF, 0x57, 0x50, 0x43}).u32(dataOffset).u8(1).u8(0x16).u8(2).u8(0).u16(key).u16(0);
  // Ten more bytes make 26. The 32-bit zero lands at offset 20, the slot that bytes() overwrites
  // with the file size.
  if (longForm) b.u8(3).u8(0).u16(0).u32(0).u16(0);
  return raw(b.bytes());
}

Wpg2Builder& Wpg2Builder::record(uint8_t type, const Body& body, uint32_t extension, uint8_t cls,
                                 CountForm extensionForm, CountForm lengthForm) {
  // Taken before anything is appended, so it points at the class byte and the type lies one byte
  // further on; polyspline() relies on that.
  lastRecord_ = bytes_.size();
  bytes_.push_back(cls);
  bytes_.push_back(type);
  putLength(bytes_, extension, extensionForm);
  putLength(bytes_, static_cast<uint32_t>(body.size()), lengthForm);
  return raw(body.bytes());
}

Wpg2Builder& Wpg2Builder::raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

Body& Wpg2Builder::position(Body& b, int value) const {
  // Converting to unsigned before the shift keeps negative values in two's complement: 3 becomes
  // 0x00030000 and -1 becomes 0xFFFF0000. Any precision other than 1 falls through to the 16-bit
  // form.
  if (precision_ == 1) return b.u32(static_cast<uint32_t>(value) << 16);
  return b.i16(value);
}

Wpg2Builder& Wpg2Builder::start(const Wpg2Start& s) {
  // Set before the rectangles are written, because position() reads it: the start's own viewport
  // and extent are already in the new precision.
  precision_ = s.precision;
  Body b;
  b.u16(s.unitsX).u16(s.unitsY).u8(s.precision);
  for (const Wpg2Rect& r : {s.viewport, s.extent}) {
    position(b, r.left);
    position(b, r.bottom);
    position(b, r.right);
    position(b, r.top);
  }
  b.u16(0);  // next object id
  return record(kWpg2Start, b, s.extension);
}

Wpg2Builder& Wpg2Builder::colorPalette(uint16_t first, const std::vector<uint32_t>& rrggbb) {
  Body b;
  b.u16(first).u16(static_cast<unsigned>(rrggbb.size()));
  for (const uint32_t c : rrggbb) b.u8((c >> 16) & 0xFF).u8((c >> 8) & 0xFF).u8(c & 0xFF).u8(0);
  return record(kWpg2ColorPalette, b);
}

Wpg2Builder& Wpg2Builder::bitmap(const Wpg2Rect& rect, uint32_t extension) {
  Body b;
  b.u16(0);
  position(b, rect.left);
  position(b, rect.bottom);
  position(b, rect.right);
  position(b, rect.top);
  b.u16(75).u16(75);
  return record(kWpg2Bitmap, b, extension);
}

Wpg2Builder& Wpg2Builder::bitmapData(uint16_t width, uint16_t height, uint8_t format, uint8_t compression,
                                     const Bytes& data) {
  Body b;
  b.u16(width).u16(height).u8(format).u8(compression).raw(data);
  return record(kWpg2BitmapData, b);
}

Wpg2Builder& Wpg2Builder::bitmapPicture(uint16_t width, uint16_t height, uint8_t format, uint8_t compression,
                                        const Bytes& data, const std::vector<uint32_t>& palette) {
  start(width, height);
  // The count must match what the next lines append: 2 for the palette and the data, 1 for the
  // data alone.
  bitmap(Wpg2Rect{0, 0, width, height}, palette.empty() ? 1 : 2);
  if (!palette.empty()) colorPalette(0, palette);
  return bitmapData(width, height, format, compression, data).end();
}

namespace {

// Converts to 16.16 fixed point, rounding to nearest. The half takes the sign of v because the
// cast truncates towards zero, and going through int32_t gives negatives their two's complement
// form: -0.5 becomes 0xFFFF8000. The value has to fit a signed 16-bit integer part.
uint32_t fixed(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5))); }

Body& color(Body& b, uint32_t rrggbb) { return b.u8((rrggbb >> 16) & 0xFF).u8((rrggbb >> 8) & 0xFF).u8(rrggbb & 0xFF).u8(0); }

}  // namespace

Body wpg2Flags(uint16_t flags, const Wpg2Transform& t) {
  // The term bits are added to the caller's flags so that they announce the data below: 0x2000
  // with a scale becomes 0x2008. The terms then follow in a fixed order: scale, skew, translation.
  if (t.scale) flags |= 0x0008;
  if (t.skew) flags |= 0x0004;
  if (t.translate) flags |= 0x0002;
  Body b;
  b.u16(flags);
  if (t.scale) b.u32(fixed(t.scale->first)).u32(fixed(t.scale->second));
  if (t.skew) b.u32(fixed(t.skew->first)).u32(fixed(t.skew->second));
  if (t.translate) {
    for (const double v : {t.translate->first, t.translate->second}) {
      // A translation has a 32-bit whole part and a 16-bit fraction, so it needs 64 bits here. The
      // shift rounds down and the mask leaves a fraction that is never negative: -1.5 gives whole
      // -2 and fraction 0x8000, which add up to -1.5 again.
      const auto raw = static_cast<int64_t>(v * 65536.0);
      const auto whole = static_cast<uint32_t>(static_cast<int32_t>(raw >> 16));
      const auto fraction = static_cast<unsigned>(raw & 0xFFFF);
      if (t.integerFirst) {
        b.u32(whole).u16(fraction);
      } else {
        b.u16(fraction).u32(whole);
      }
    }
  }
  return b;
}

Wpg2Builder& Wpg2Builder::polyline(uint16_t flags, const std::vector<Wpg2Point>& points, const Wpg2Transform& t) {
  Body b = wpg2Flags(flags, t);
  b.u16(static_cast<unsigned>(points.size()));
  for (const Wpg2Point& p : points) {
    position(b, p.x);
    position(b, p.y);
  }
  return record(kWpg2Polyline, b);
}

Wpg2Builder& Wpg2Builder::polyspline(uint16_t flags, const std::vector<Wpg2Point>& points, const Wpg2Transform& t) {
  polyline(flags, points, t);
  // A polyspline has the body of a polyline, so only the type byte of the record just written
  // changes. This must directly follow the polyline() call, while lastRecord_ still points at that
  // record.
  bytes_[lastRecord_ + 1] = 22;
  return *this;
}

Wpg2Builder& Wpg2Builder::polycurve(uint16_t flags, const std::vector<std::array<Wpg2Point, 3>>& nodes,
                                    const Wpg2Transform& t) {
  Body b = wpg2Flags(flags, t);
  // Counts nodes, not points: two nodes write 2 and then twelve coordinates.
  b.u16(static_cast<unsigned>(nodes.size()));
  for (const auto& node : nodes) {
    for (const Wpg2Point& p : node) {
      position(b, p.x);
      position(b, p.y);
    }
  }
  return record(23, b);
}

Wpg2Builder& Wpg2Builder::rectangle(uint16_t flags, const Wpg2Rect& r, int rx, int ry, const Wpg2Transform& t) {
  Body b = wpg2Flags(flags, t);
  for (const int v : {r.left, r.bottom, r.right, r.top, rx, ry}) position(b, v);
  return record(24, b);
}

Wpg2Builder& Wpg2Builder::arc(uint16_t flags, Wpg2Point centre, int rx, int ry, Wpg2Point initial, Wpg2Point terminal,
                              unsigned arcFlags, const Wpg2Transform& t) {
  Body b = wpg2Flags(flags, t);
  for (const int v : {centre.x, centre.y, rx, ry, initial.x, initial.y, terminal.x, terminal.y}) position(b, v);
  // A plain word in either precision, so it does not go through position().
  b.u16(arcFlags);
  return record(25, b);
}

Wpg2Builder& Wpg2Builder::group(uint32_t extension, const Wpg2Transform& t, uint16_t flags) {
  Body b = wpg2Flags(flags, t);
  // Four zero coordinates, taking 8 bytes in single precision and 16 in double.
  for (int i = 0; i < 4; ++i) position(b, 0);
  return record(kWpg2Group, b, extension);
}

Wpg2Builder& Wpg2Builder::compoundPolygon(uint32_t extension, uint16_t flags, const Wpg2Transform& t) {
  // The body is the characterization block alone; the records the polygon owns come after it.
  return record(26, wpg2Flags(flags, t), extension);
}

Wpg2Builder& Wpg2Builder::layer(uint16_t flags) {
  return record(kWpg2Layer, Body().u8(1).u8(0).u16(flags).u16(1).u16('L'));
}

Wpg2Builder& Wpg2Builder::objectCapsule(const Wpg2Rect& rect, const std::vector<Description>& descriptions,
                                        const Wpg2Transform& t, uint16_t flags) {
  Body b = wpg2Flags(flags, t);
  for (const int v : {rect.left, rect.bottom, rect.right, rect.top}) position(b, v);
  b.u16(static_cast<unsigned>(descriptions.size()));
  for (const Description& d : descriptions) b.u8(d.format).u8(0).u8(d.flags).u8(8).u16(300).u16(300);
  // The body's count and the extension count come from the same vector and so agree. The caller
  // follows with one objectImage() per description.
  return record(kWpg2ObjectCapsule, b, static_cast<uint32_t>(descriptions.size()));
}

Wpg2Builder& Wpg2Builder::objectImage(const Bytes& object, const Bytes& accessory) {
  Body b;
  // Only the accessory part has a length, which must fit 16 bits; the object runs from there to
  // the end of the record.
  b.u16(static_cast<unsigned>(accessory.size()));
  // Byte by byte: gcc 12 at -O3 reports an overflow that cannot happen for an insert here.
  for (const uint8_t v : accessory) b.u8(v);
  for (const uint8_t v : object) b.u8(v);
  return record(kWpg2ObjectImage, b);
}

Bytes wpg2FaceNames(std::string_view name) {
  Body names;
  // The cast keeps a char above 0x7F from being sign-extended into the high byte, which has to
  // stay 0 for character set 0.
  for (const char c : name) names.u16(static_cast<uint8_t>(c));
  // The first zero ends the face's name and the other three are the empty names. For "AB" the
  // length written below is 4 + 8 = 12, not counting the length word itself.
  names.u16(0).u16(0).u16(0).u16(0);
  Body b;
  b.u16(static_cast<unsigned>(names.size())).raw(names.bytes());
  return b.bytes();
}

namespace {

// A typeface descriptor's fixed part: six words and ten bytes.
Body descriptor() { return Body().fill(22, 0); }

}  // namespace

Wpg2Text& Wpg2Text::function(uint8_t group, uint8_t sub, const Bytes& fixedData, const Bytes& deletable) {
  Body inner;
  inner.u8(0).u16(static_cast<unsigned>(fixedData.size())).raw(fixedData).raw(deletable);
  // The size covers the whole function, gates included, and is written in both gates. Three fixed
  // bytes, as for a colour, make an inner part of 1 + 2 + 3 = 6 and a size of 13. The deletable
  // data has no length of its own: it is what remains after the fixed data.
  const auto size = static_cast<unsigned>(inner.size() + 7);  // both gates: group, sub, size; size, group
  Body b;
  b.u8(group).u8(sub).u16(size).raw(inner.bytes()).u16(size).u8(group);
  bytes_.insert(bytes_.end(), b.bytes().begin(), b.bytes().end());
  return *this;
}

Wpg2Text& Wpg2Text::face(std::string_view name) {
  return function(0xD4, 0x1A, {}, descriptor().raw(wpg2FaceNames(name)).bytes());
}

Wpg2Builder& Wpg2Builder::textLine(Wpg2Point reference, uint8_t horizontal, uint8_t vertical, double angle,
                                   const Wpg2Transform& t, uint32_t extension) {
  Body b = wpg2Flags(0, t);
  b.u16(0);
  position(b, reference.x);
  position(b, reference.y);
  // The angle is 16.16 degrees in either precision: 90 becomes 0x005A0000.
  b.u8(horizontal).u8(vertical).u32(fixed(angle));
  return record(kWpg2TextLine, b, extension);
}

Wpg2Builder& Wpg2Builder::textBlock(const Wpg2Rect& r, const Wpg2Transform& t, uint32_t extension) {
  Body b = wpg2Flags(0, t);
  for (const int v : {r.left, r.bottom, r.right, r.top}) position(b, v);
  return record(kWpg2TextBlock, b, extension);
}

Wpg2Builder& Wpg2Builder::textPath(uint16_t textFlags, uint32_t extension, const Wpg2Transform& t, uint16_t anchor) {
  Body b = wpg2Flags(0, t);
  b.u16(textFlags).u16(anchor);
  return record(kWpg2TextPath, b, extension);
}

Wpg2Builder& Wpg2Builder::fontSettings(uint16_t horizontal, uint16_t vertical, std::string_view name) {
  Body b;
  // The same descriptor and name layout as Wpg2Text::face(), so a change to one concerns the
  // other.
  b.u16(horizontal).u16(vertical).raw(descriptor().bytes()).raw(wpg2FaceNames(name));
  return record(kWpg2FontSettings, b, 0, 3);
}

Wpg2Builder& Wpg2Builder::penColor(uint32_t rrggbb) {
  // color() takes a non-const reference, so it needs a named Body rather than a temporary.
  Body b;
  return record(kWpg2PenForeColor, color(b, rrggbb));
}

Wpg2Builder& Wpg2Builder::penSize(uint16_t width) { return record(43, Body().u16(width).u16(width)); }

Wpg2Builder& Wpg2Builder::brushColor(uint32_t rrggbb) {
  Body b;
  // Type 0 is followed directly by one colour, without the colour count that brushGradient()
  // writes after its type.
  b.u8(0);
  return record(kWpg2BrushForeColor, color(b, rrggbb));
}

Wpg2Builder& Wpg2Builder::brushGradient(uint8_t type, const std::vector<uint32_t>& rrggbb) {
  Body b;
  b.u8(type).u16(static_cast<unsigned>(rrggbb.size()));
  for (const uint32_t c : rrggbb) color(b, c);
  // One position fewer than there are colours: three colours get two, while one colour or none
  // gets no positions.
  for (std::size_t i = 1; i < rrggbb.size(); ++i) b.u16(1);
  return record(kWpg2BrushForeColor, b);
}

Bytes Wpg2Builder::bytes() const {
  // Working on a copy lets a caller take the bytes, append more records and call again for a fresh
  // size.
  Bytes out = bytes_;
  if (longPrefix_ && out.size() >= 26) {
    const auto size = static_cast<uint32_t>(out.size());
    // Low byte first: 300 (0x012C) is stored as 2C 01 00 00. The offset counts from the start of
    // the buffer, so prefix() has to be the first thing written.
    for (int i = 0; i < 4; ++i) out[20 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  return out;
}

}  // namespace wpgbuild
