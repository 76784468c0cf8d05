// The colours of a version-2 stream: the default colour map and the Color Palette records that
// change it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "input/reader.h"
#include "prefix/colors.h"

namespace wpg::version2 {


// The map every stream starts from; a palette record changes only the entries it names.
extern const Palette kDefaultColorMap;

// The palette of 8-bit grey bitmaps: entry i is grey level i, 0 black.
Palette greyRamp();

// Reads a Color Palette body (4 bytes a colour: red, green, blue, transparency) or, `wide`, a DP
// Color Palette body (four 16-bit components, of which the high bytes count), of `length` bytes
// at the reader, and writes the entries it names below 256. Reads at most `length` bytes.
inline void applyColorPalette(Reader& reader, Palette& palette, uint32_t length, bool wide) {
  if (length < 4) return;
  const uint32_t first = reader.word();
  const uint32_t count = reader.word();
  const uint32_t entryBytes = wide ? 8 : 4;
  const uint32_t fits = (length - 4) / entryBytes;
  const uint32_t taken = count < fits ? count : fits;
  for (uint32_t i = 0; i < taken && first + i < 256; ++i) {
    uint8_t c[8];
    reader.read(c, entryBytes);
    Rgb& e = palette.entry[first + i];
    e = wide ? Rgb{c[1], c[3], c[5]} : Rgb{c[0], c[1], c[2]};
  }
}

}  // namespace wpg::version2
