#include "builder/wpg2_builder.h"

namespace wpgbuild {

void putCount(Bytes& out, uint32_t value, CountForm form) {
  if (form == CountForm::kAuto) form = value < 255 ? CountForm::kByte : value < 0x8000 ? CountForm::kWord : CountForm::kLong;
  auto word = [&](uint32_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  };
  switch (form) {
    case CountForm::kByte:
      out.push_back(static_cast<uint8_t>(value));
      break;
    case CountForm::kWord:
      out.push_back(255);
      word(value & 0x7FFF);
      break;
    case CountForm::kLong:
    case CountForm::kAuto:
      out.push_back(255);
      word(0x8000 | ((value >> 16) & 0x7FFF));
      word(value & 0xFFFF);
      break;
  }
}

Wpg2Builder& Wpg2Builder::prefix(bool longForm, uint32_t dataOffset, uint16_t key) {
  longPrefix_ = longForm;
  if (dataOffset == 0) dataOffset = longForm ? 26 : 16;
  Body b;
  b.raw({0xFF, 0x57, 0x50, 0x43}).u32(dataOffset).u8(1).u8(0x16).u8(2).u8(0).u16(key).u16(0);
  if (longForm) b.u8(3).u8(0).u16(0).u32(0).u16(0);
  return raw(b.bytes());
}

Wpg2Builder& Wpg2Builder::record(uint8_t type, const Body& body, uint32_t extension, uint8_t cls,
                                 CountForm extensionForm, CountForm lengthForm) {
  bytes_.push_back(cls);
  bytes_.push_back(type);
  putCount(bytes_, extension, extensionForm);
  putCount(bytes_, static_cast<uint32_t>(body.size()), lengthForm);
  return raw(body.bytes());
}

Wpg2Builder& Wpg2Builder::raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

Body& Wpg2Builder::position(Body& b, int value) const {
  if (precision_ == 1) return b.u32(static_cast<uint32_t>(value) << 16);
  return b.i16(value);
}

Wpg2Builder& Wpg2Builder::start(const Wpg2Start& s) {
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
  bitmap(Wpg2Rect{0, 0, width, height}, palette.empty() ? 1 : 2);
  if (!palette.empty()) colorPalette(0, palette);
  return bitmapData(width, height, format, compression, data).end();
}

Bytes Wpg2Builder::bytes() const {
  Bytes out = bytes_;
  if (longPrefix_ && out.size() >= 26) {
    const auto size = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[20 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  return out;
}

}  // namespace wpgbuild
