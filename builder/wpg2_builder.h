// Builds WPG version-2 files in memory, record by record: for tests, fuzz seeds and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>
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
  kWpg2TextData = 15,
  kWpg2Polyline = 21,
  kWpg2Bitmap = 27,
  kWpg2TextLine = 28,
  kWpg2TextBlock = 29,
  kWpg2TextPath = 30,
  kWpg2Group = 32,
  kWpg2ObjectCapsule = 33,
  kWpg2FontSettings = 34,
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

// The text stream of a Text Data record: characters and the functions of WordPerfect document
// text that change how the text after them looks.
class Wpg2Text {
 public:
  // The bytes as they stand: ASCII characters, or any single-byte code.
  Wpg2Text& chars(std::string_view s) {
    for (const char c : s) bytes_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  Wpg2Text& byte(uint8_t b) { return chars(std::string_view(reinterpret_cast<const char*>(&b), 1)); }
  Wpg2Text& hardReturn() { return byte(0xCC); }
  // A character of any WordPerfect set.
  Wpg2Text& character(uint8_t set, uint8_t index) { return raw({0xF0, index, set, 0xF0}); }
  Wpg2Text& on(uint8_t attribute) { return raw({0xF2, attribute, 0xF2}); }
  Wpg2Text& off(uint8_t attribute) { return raw({0xF3, attribute, 0xF3}); }
  // A variable-length function: its fixed and deletable data between the two gates.
  Wpg2Text& function(uint8_t group, uint8_t sub, const Bytes& fixedData, const Bytes& deletable = {});
  // The font face: a typeface descriptor, then its names, the face's first.
  Wpg2Text& face(std::string_view name);
  // The font size, 3600ths of an inch.
  Wpg2Text& size(uint16_t horizontal, uint16_t vertical) {
    return function(0xD4, 0x1B, {}, {static_cast<uint8_t>(horizontal), static_cast<uint8_t>(horizontal >> 8),
                                     static_cast<uint8_t>(vertical), static_cast<uint8_t>(vertical >> 8)});
  }
  // Colours as 0xRRGGBB: the character colour, the text brush and pen fore colours.
  Wpg2Text& color(uint32_t rrggbb) {
    return function(0xD4, 0x18, {static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8), static_cast<uint8_t>(rrggbb)});
  }
  Wpg2Text& brushColor(uint32_t rrggbb) {
    return function(0xE1, 0x16, {0, static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8), static_cast<uint8_t>(rrggbb), 0});
  }
  Wpg2Text& penColor(uint32_t rrggbb) {
    return function(0xE1, 0x0C, {static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8), static_cast<uint8_t>(rrggbb), 0});
  }
  // Bit 0: the glyphs are not filled; bit 1: not outlined.
  Wpg2Text& fillAndOutline(uint8_t offBits) { return function(0xE1, 0x1B, {offBits}); }
  Wpg2Text& raw(std::initializer_list<uint8_t> b) {
    for (const uint8_t v : b) bytes_.push_back(v);  // byte by byte, as Body::raw says why
    return *this;
  }
  const Bytes& data() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A typeface's names as a Font Settings record and a font face change hold them: their length,
// then the face's name and three empty names, 16-bit characters of set 0.
Bytes wpg2FaceNames(std::string_view name);

// An object's transformation terms, written in the characterization block when present: the
// matrix [m11 m12; m21 m22] and the translation tx, ty (fraction word first, then the 32-bit
// integer part, unless `integerFirst`).
struct Wpg2Transform {
  std::optional<std::pair<double, double>> scale;  // m11, m22
  std::optional<std::pair<double, double>> skew;   // m21, m12
  std::optional<std::pair<double, double>> translate;
  bool integerFirst = false;

  static Wpg2Transform scaling(double sx, double sy) {
    Wpg2Transform t;
    t.scale = {{sx, sy}};
    return t;
  }
  static Wpg2Transform translation(double tx, double ty) {
    Wpg2Transform t;
    t.translate = {{tx, ty}};
    return t;
  }
};

// Object flags.
inline constexpr uint16_t kWpg2Fill = 0x2000;
inline constexpr uint16_t kWpg2Closed = 0x4000;
inline constexpr uint16_t kWpg2Frame = 0x8000;
inline constexpr uint16_t kWpg2Local = 0x0400;  // LOC: attributes set inside a group or capsule end with it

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
  // `flags`: the characterization flags beyond the matrix's (kWpg2Local, say).
  Wpg2Builder& group(uint32_t extension, const Wpg2Transform& t = {}, uint16_t flags = 0);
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
                             const Wpg2Transform& t = {}, uint16_t flags = 0);
  // An Object Image holding `object` (a picture's bytes) after `accessory` bytes.
  Wpg2Builder& objectImage(const Bytes& object, const Bytes& accessory = {});
  // Text: a line through `reference` (alignments as the record has them: horizontal 0 left,
  // 1 centre, 2 right; vertical 0 top, 1 cap height, 2 x-height, 3 baseline, 4 bottom) at a
  // baseline angle in degrees; a block in a rectangle; a path owning its path records and then
  // its alternate line or block, with its text flags and justification point (65536ths of the
  // path's length). Each container owns `extension` records, its Text Data.
  Wpg2Builder& textLine(Wpg2Point reference, uint8_t horizontal = 0, uint8_t vertical = 3, double angle = 0,
                        const Wpg2Transform& t = {}, uint32_t extension = 1);
  Wpg2Builder& textBlock(const Wpg2Rect& r, const Wpg2Transform& t = {}, uint32_t extension = 1);
  Wpg2Builder& textPath(uint16_t textFlags, uint32_t extension, const Wpg2Transform& t = {}, uint16_t anchor = 0);
  Wpg2Builder& textData(const Wpg2Text& text) { return record(kWpg2TextData, Body().raw(text.data())); }
  // A line of plain text: the line and its Text Data.
  Wpg2Builder& text(Wpg2Point reference, const Wpg2Text& text, uint8_t horizontal = 0, uint8_t vertical = 3) {
    return textLine(reference, horizontal, vertical).textData(text);
  }
  // Font Settings: the default point sizes (3600ths of an inch) and face, among the start's
  // records (class 3).
  Wpg2Builder& fontSettings(uint16_t horizontal, uint16_t vertical, std::string_view name);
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
