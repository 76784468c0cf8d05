// A palette of 256 colours, common to both versions, and its announcement to the host.
#pragma once

#include <cstdint>
#include <type_traits>

#include "boundary/so_calls.h"

namespace wpg {

struct Rgb {
  uint8_t red, green, blue;
};
static_assert(sizeof(Rgb) == 3);

struct Palette {
  Rgb entry[256];
};
static_assert(sizeof(Palette) == 768);
static_assert(std::is_trivially_copyable_v<Palette>);

// SoPaletteBegin, the first `count` entries in index order, SoPaletteEnd.
inline void announcePalette(const SoCalls& so, const Palette& palette, uint32_t count) {
  so.paletteBegin();
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    const Rgb& c = palette.entry[i];
    so.paletteEntry(c.red, c.green, c.blue);
  }
  so.paletteEnd();
}

}  // namespace wpg
