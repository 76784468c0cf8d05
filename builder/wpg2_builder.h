// Builds WPG version-2 files in memory, record by record: for tests, fuzz seeds and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "builder/wpg_builder.h"

namespace wpgbuild {

// Version 2 writes its extension and length counts as version 1 writes a length; writers do not
// always use the shortest form.
using CountForm = LengthForm;

// Version-2 record types the builder names.
enum Wpg2Type : uint8_t {
  kWpg2Start = 1,
  kWpg2End = 2,
  kWpg2ColorPalette = 12,
  kWpg2DpColorPalette = 13,
  kWpg2Layer = 6,
  kWpg2BitmapData = 14,
  kWpg2ObjectImage = 18,
  kWpg2Polyline = 21,
  kWpg2Bitmap = 27,
  kWpg2Group = 32,
  kWpg2ObjectCapsule = 33,
  kWpg2PenForeColor = 37,
  kWpg2BrushForeColor = 49,
};

// A rectangle in file units: left, bottom, right, top (y grows upwards).
struct Wpg2Rect {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
};

// What the Start WPG record holds.
struct Wpg2Start {
  uint16_t unitsX = 1200;
  uint16_t unitsY = 1200;
  uint8_t precision = 0;  // 0 single (16-bit values), 1 double (16.16 fixed point in 32 bits)
  Wpg2Rect viewport;
  Wpg2Rect extent;
  uint32_t extension = 0;  // records of the start's own that follow it
};

// Run-length coded version-2 bitmap data, packet by packet.
class Wpg2BitmapData {
 public:
  // A literal: the bytes, a whole number of samples (1 to 125 of them).
  Wpg2BitmapData& literal(const Bytes& b, unsigned sampleSize = 1) {
    return op(static_cast<uint8_t>(b.size() / sampleSize - 1)).bytes(b);
  }
  // A repeat: the sample `count` (1 to 125) times.
  Wpg2BitmapData& repeat(unsigned count, const Bytes& sample) { return op(0x80 | (count - 1)).bytes(sample); }
  // The last repeat's sample `count` (1 to 256) more times.
  Wpg2BitmapData& extend(unsigned count) { return op(0xFD).op(count - 1); }
  // `count` (1 to 256) samples of bytes 0x00 or 0xFF.
  Wpg2BitmapData& black(unsigned count) { return op(0x7F).op(count - 1); }
  Wpg2BitmapData& white(unsigned count) { return op(0xFF).op(count - 1); }
  // The last complete raster `count` (1 to 256) times.
  Wpg2BitmapData& repeatRaster(unsigned count) { return op(0xFE).op(count - 1); }
  // The raster being written is XOR-ed with the one before it once it is complete.
  Wpg2BitmapData& xorRaster() { return op(0x7E); }
  Wpg2BitmapData& sampleSize(unsigned n) { return op(0x7D).op(n); }
  Wpg2BitmapData& raw(std::initializer_list<uint8_t> b) { return bytes(Bytes(b)); }
  const Bytes& data() const { return bytes_; }

 private:
  Wpg2BitmapData& op(unsigned b) {
    bytes_.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Wpg2BitmapData& bytes(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes bytes_;
};

// An object's transformation terms, written in the characterization block when present: the
// matrix [m11 m12; m21 m22] and the translation tx, ty (fraction word first, then the 32-bit
// integer part, unless `integerFirst`).
struct Wpg2Transform {
  std::optional<std::pair<double, double>> scale;  // m11, m22
  std::optional<std::pair<double, double>> skew;   // m21, m12
  std::optional<std::pair<double, double>> translate;
  bool integerFirst = false;
};

// Object flags.
inline constexpr uint16_t kWpg2Fill = 0x2000;
inline constexpr uint16_t kWpg2Closed = 0x4000;
inline constexpr uint16_t kWpg2Frame = 0x8000;

// The characterization block: the flags (with the bits of the terms given) and the terms.
Body wpg2Flags(uint16_t flags, const Wpg2Transform& t = {});

struct Wpg2Point {
  int x = 0;
  int y = 0;
};

class Wpg2Builder {
 public:
  // The prefix header with major version 2: 16 bytes, or 26 with the entry count, the file size
  // (written by `bytes`) and the encryption fields. The first record follows it unless
  // `dataOffset` says otherwise.
  Wpg2Builder& prefix(bool longForm = true, uint32_t dataOffset = 0, uint16_t key = 0);
  // A record: class, type, the records it owns, its body.
  Wpg2Builder& record(uint8_t type, const Body& body = Body(), uint32_t extension = 0, uint8_t cls = 4,
                      CountForm extensionForm = CountForm::kAuto, CountForm lengthForm = CountForm::kAuto);
  Wpg2Builder& raw(const Bytes& b);

  Wpg2Builder& start(const Wpg2Start& s);
  // A start in single precision at 1200 units an inch whose extent is 0, 0 to `width`, `height`.
  Wpg2Builder& start(int width, int height) {
    Wpg2Start s;
    s.extent = {0, 0, width, height};
    return start(s);
  }
  Wpg2Builder& end() { return record(kWpg2End); }
  // Colour Palette: from `first`, each colour 0xRRGGBB with transparency 0.
  Wpg2Builder& colorPalette(uint16_t first, const std::vector<uint32_t>& rrggbb);
  // A Bitmap record with flags word 0 placed at `rect`, owning `extension` records (its palette
  // and its data), in the precision of the last start.
  Wpg2Builder& bitmap(const Wpg2Rect& rect, uint32_t extension);
  Wpg2Builder& bitmapData(uint16_t width, uint16_t height, uint8_t format, uint8_t compression, const Bytes& data);
  // A whole picture: start, bitmap with its palette (none when empty) and data, end.
  Wpg2Builder& bitmapPicture(uint16_t width, uint16_t height, uint8_t format, uint8_t compression,
                             const Bytes& data, const std::vector<uint32_t>& palette = {});

  // Objects, in the precision of the last start; `extension` counts the records they own.
  Wpg2Builder& polyline(uint16_t flags, const std::vector<Wpg2Point>& points, const Wpg2Transform& t = {});
  // The same points as B-spline control points.
  Wpg2Builder& polyspline(uint16_t flags, const std::vector<Wpg2Point>& points, const Wpg2Transform& t = {});
  // Each node: initial control, anchor, terminal control.
  Wpg2Builder& polycurve(uint16_t flags, const std::vector<std::array<Wpg2Point, 3>>& nodes, const Wpg2Transform& t = {});
  Wpg2Builder& rectangle(uint16_t flags, const Wpg2Rect& r, int rx = 0, int ry = 0, const Wpg2Transform& t = {});
  // Centre, radii, the initial and terminal directions as offsets from the centre, the arc flags.
  Wpg2Builder& arc(uint16_t flags, Wpg2Point centre, int rx, int ry, Wpg2Point initial, Wpg2Point terminal,
                   unsigned arcFlags = 0, const Wpg2Transform& t = {});
  Wpg2Builder& group(uint32_t extension, const Wpg2Transform& t = {});
  Wpg2Builder& compoundPolygon(uint32_t extension, uint16_t flags, const Wpg2Transform& t = {});
  // A Layer with its flags (bit 1 invisible) and a one-letter name.
  Wpg2Builder& layer(uint16_t flags);
  // An Object Capsule at `rect` with one description per entry (format ID, flags), owning as many
  // object images.
  struct Description {
    uint8_t format = 2;
    uint8_t flags = 0;
  };
  Wpg2Builder& objectCapsule(const Wpg2Rect& rect, const std::vector<Description>& descriptions,
                             const Wpg2Transform& t = {});
  // An Object Image holding `object` (a picture's bytes) after `accessory` bytes.
  Wpg2Builder& objectImage(const Bytes& object, const Bytes& accessory = {});
  // Attributes: colours as 0xRRGGBB.
  Wpg2Builder& penColor(uint32_t rrggbb);
  Wpg2Builder& penSize(uint16_t width);
  Wpg2Builder& penStyle(uint16_t style) { return record(41, Body().u16(style)); }
  Wpg2Builder& brushPattern(uint16_t pattern) { return record(53, Body().u16(pattern)); }
  Wpg2Builder& brushColor(uint32_t rrggbb);
  // A gradient of `type` over the colours, innermost first, with positions of 1.
  Wpg2Builder& brushGradient(uint8_t type, const std::vector<uint32_t>& rrggbb);

  // The file; a 26-byte prefix gets the file size.
  Bytes bytes() const;

 private:
  Body& position(Body& b, int value) const;
  Bytes bytes_;
  std::size_t lastRecord_ = 0;  // where the last record's header begins
  bool longPrefix_ = false;
  uint8_t precision_ = 0;
};

}  // namespace wpgbuild
