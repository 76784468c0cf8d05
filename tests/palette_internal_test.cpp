// The built-in palette, the colour rules and the colour-map record.
#include <gtest/gtest.h>

#include "input/reader.h"
#include "support/host.h"
#include "wpg/palette.h"

namespace {

using wpgtest::Body;
using wpgtest::MemoryFile;

// Packs red into the high byte, so entry 9 reads 0x5555FF here, while the filter's own colour
// words below hold the same colour with blue on top, 0x00FF5555.
uint32_t rrggbb(const wpg::Rgb& c) { return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue; }

TEST(Palette, BuiltInValuesAtTheEntriesThatAreEasyToGetWrong) {
  const wpg::Palette& p = wpg::kBuiltInPalette;
  EXPECT_EQ(rrggbb(p.entry[1]), 0x0000AAu);
  EXPECT_EQ(rrggbb(p.entry[6]), 0xAA5500u);
  EXPECT_EQ(rrggbb(p.entry[9]), 0x5555FFu);
  EXPECT_EQ(rrggbb(p.entry[64]), 0xFF7F7Fu);
  EXPECT_EQ(rrggbb(p.entry[65]), 0xFF7F7Fu);
  EXPECT_EQ(rrggbb(p.entry[66]), 0xFF9F7Fu);
  EXPECT_EQ(rrggbb(p.entry[247]), 0x2F3040u);
  for (int i : {0, 16, 248, 249, 250, 251, 252, 253, 254, 255}) EXPECT_EQ(rrggbb(p.entry[i]), 0u) << i;
  for (int i : {15, 31}) EXPECT_EQ(rrggbb(p.entry[i]), 0xFFFFFFu) << i;
  for (const wpg::Rgb& c : p.entry) EXPECT_NE(rrggbb(c), 0xFFFF7Fu);
}

// Mode 0 resolves index 9 to its palette colour; mode 1 keeps the index and marks the word with 1
// in the top byte, 0x01000009. A direct colour gets 2 there instead. tableColor takes no mode and
// gives the resolved colour.
TEST(Palette, ColorRulesInBothPaletteModes) {
  const wpg::Palette& p = wpg::kBuiltInPalette;
  EXPECT_EQ(wpg::indexColor(p, 0, 9), 0x00FF5555u);
  EXPECT_EQ(wpg::indexColor(p, 1, 9), 0x01000009u);
  EXPECT_EQ(wpg::rgbColor(0, 0x12, 0x34, 0x56), 0x00563412u);
  EXPECT_EQ(wpg::rgbColor(1, 0x12, 0x34, 0x56), 0x02563412u);
  EXPECT_EQ(wpg::tableColor(p, 9), 0x00FF5555u);
}

struct MapCase {
  const char* name;
  uint16_t start;
  uint16_t count;
  uint32_t consumed;
  std::vector<int> changed;
};

// applyColorMap returns the bytes it read: 4 for start and count, then 3 for each entry it wrote.
// From 250 only six of ten colours fit, so it reads 4 + 18 = 22 and leaves 12 bytes to its caller.
TEST(Palette, ColorMapWritesOnlyTheEntriesItNames) {
  const MapCase cases[] = {
      {"start 2 count 1", 2, 1, 7, {2}},
      {"start 250 count 10", 250, 10, 4 + 18, {250, 251, 252, 253, 254, 255}},
      {"start 300 count 1", 300, 1, 4, {}},
      {"start 256 count 3", 256, 3, 4, {}},
      {"count 0", 5, 0, 4, {}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Body body;
    // The body carries the colours for the full count, so a small consumed value comes from the
    // clamp at 256 entries, not from data running out.
    body.u16(c.start).u16(c.count).fill(3u * c.count, 0x42);
    MemoryFile file(body.bytes());
    wpg::ReaderState state{};
    wpg::Reader::reset(state);
    wpg::Reader reader(&file.base, state);
    wpg::Palette palette = wpg::kBuiltInPalette;
    EXPECT_EQ(wpg::applyColorMap(reader, palette), c.consumed);
    for (int i = 0; i < 256; ++i) {
      const bool named = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
      const uint32_t want = named ? 0x424242u : rrggbb(wpg::kBuiltInPalette.entry[i]);
      EXPECT_EQ(rrggbb(palette.entry[i]), want) << "entry " << i;
    }
  }
}

}  // namespace
