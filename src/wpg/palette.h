// The palette a stream starts from, the colour-map record that changes it, and ColorValues.
#pragma once

#include <cstdint>
#include <type_traits>

#include "prefix/colors.h"

namespace wpg {

class Reader;


// The built-in values every stream starts from.
extern const Palette kBuiltInPalette;

inline constexpr uint32_t kColorIndexForm = 0x01000000u;
inline constexpr uint32_t kColorPaletteRgbForm = 0x02000000u;
inline constexpr uint32_t kWhite = 0x00FFFFFFu;

constexpr uint32_t rgbValue(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) |
         (static_cast<uint32_t>(blue) << 16);
}

// A colour byte: a palette index in palette mode 1, the entry's RGB in palette mode 0.
inline uint32_t indexColor(const Palette& palette, uint32_t paletteMode, uint8_t index) {
  if (paletteMode == 1) return kColorIndexForm + index;
  const Rgb& c = palette.entry[index];
  return rgbValue(c.red, c.green, c.blue);
}

// Three colour bytes: palette-relative RGB in palette mode 1, plain RGB in palette mode 0.
constexpr uint32_t rgbColor(uint32_t paletteMode, uint8_t red, uint8_t green, uint8_t blue) {
  return (paletteMode == 1 ? kColorPaletteRgbForm : 0u) + rgbValue(red, green, blue);
}

// A colour byte as the entry's RGB, whatever the palette mode.
inline uint32_t tableColor(const Palette& palette, uint8_t index) {
  const Rgb& c = palette.entry[index];
  return rgbValue(c.red, c.green, c.blue);
}

// Reads a colour-map record body at the reader and writes the entries it names (none at 256 or
// above). Returns the body bytes read: 4 + 3 for each colour taken. `firstTwo`, when given, gets
// bit 0 set when entry 0 was written and bit 1 when entry 1 was.
uint32_t applyColorMap(Reader& reader, Palette& palette, uint8_t* firstTwo = nullptr);

}  // namespace wpg
