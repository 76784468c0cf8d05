// WPG version 2 text: what each field of the text records and each function of the text stream
// changes in the fonts, colours and text items the host gets; bounded reading; stops and restores
// inside text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "builder/wpg2_builder.h"
#include "support/cases.h"
#include "support/host.h"
#include "support/resume.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::Host;
using namespace wpgbuild;

// A text item as the host draws it: where, how aligned, what, in which font and colour.
struct Seen {
  int x = 0;
  int y = 0;
  int align = 0;
  std::string chars;
  int height = -200;
  int escapement = 0;
  int weight = 400;
  int italic = 0;
  int underline = 0;
  int strikeOut = 0;
  std::string face;
  uint32_t color = 0;
  bool operator==(const Seen&) const = default;

  Seen& font(int h) { height = h; return *this; }
  Seen& angle(int tenths) { escapement = tenths; return *this; }
  Seen& bold() { weight = 700; return *this; }
  Seen& named(const char* f) { face = f; return *this; }
  Seen& colored(uint32_t c) { color = c; return *this; }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.x << "," << s.y << " align " << s.align << " \"" << s.chars << "\" height " << s.height
            << " esc " << s.escapement << " weight " << s.weight << " i" << s.italic << " u" << s.underline << " s"
            << s.strikeOut << " face \"" << s.face << "\" color " << std::hex << s.color << std::dec << "}";
}

Seen at(int x, int y, int align, std::string chars) {
  Seen s;
  s.x = x;
  s.y = y;
  s.align = align;
  s.chars = std::move(chars);
  return s;
}

struct Drawn {
  std::vector<Seen> texts;
  int polys = 0;
};

Drawn drawn(const Bytes& file) {
  Host host(file);
  EXPECT_EQ(host.open(), VW_OK);
  EXPECT_EQ(host.section(), VW_OK);
  host.readToEnd();
  Drawn out;
  VwFontRecord font{};
  uint32_t color = 0xFFFFFFFF;
  for (const Call& c : host.rec.calls) {
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_FONT && c.payload.size() == sizeof font) {
      std::memcpy(&font, c.payload.data(), sizeof font);
    }
    if (c.id == VW_SO_DRAW_ATTR && c.args[0] == VW_ATTR_TEXT_COLOR && c.payload.size() == 4) {
      std::memcpy(&color, c.payload.data(), 4);
    }
    if (c.id != VW_SO_DRAW_ITEM) continue;
    if (c.args[0] == VW_ITEM_POLY_BEGIN) ++out.polys;
    if (c.args[0] != VW_ITEM_TEXT) continue;
    VwTextRecord t{};
    EXPECT_GE(c.payload.size(), 8u);
    std::memcpy(&t, c.payload.data(), c.payload.size() < sizeof t ? c.payload.size() : sizeof t);
    EXPECT_EQ(static_cast<std::size_t>(t.count) + 8, c.payload.size()) << "the count is the characters sent";
    Seen s = at(t.x, t.y, t.align, std::string(t.chars, c.payload.size() - 8));
    s.height = font.height;
    s.escapement = font.escapement;
    EXPECT_EQ(font.orientation, font.escapement);
    s.weight = font.weight;
    s.italic = font.italic;
    s.underline = font.underline;
    s.strikeOut = font.strikeOut;
    s.face = std::string(font.faceName, strnlen(font.faceName, sizeof font.faceName));
    for (std::size_t i = s.face.size(); i < sizeof font.faceName; ++i) {
      EXPECT_EQ(font.faceName[i], 0) << "face name byte " << i << " after its end";
    }
    s.color = color;
    out.texts.push_back(s);
  }
  return out;
}

Bytes picture(const std::function<void(Wpg2Builder&)>& add, const Wpg2Start& st = [] {
  Wpg2Start s;
  s.extent = {0, 0, 2400, 1200};
  return s;
}()) {
  Wpg2Builder b;
  b.prefix().start(st);
  add(b);
  return b.end().bytes();
}

Bytes line(const Wpg2Text& text, uint8_t h = 0, uint8_t v = 3) {
  return picture([&](Wpg2Builder& b) { b.text({600, 300}, text, h, v); });
}

Wpg2Transform scale(double sx, double sy) { return Wpg2Transform::scaling(sx, sy); }
Wpg2Transform translate(double tx, double ty) { return Wpg2Transform::translation(tx, ty); }

constexpr int kBase = VW_TEXT_BASELINE;

struct TextCase {
  const char* name;
  Bytes file;
  std::vector<Seen> texts;
  int polys = 0;
};

class Wpg2TextCases : public testing::TestWithParam<TextCase> {};

TEST_P(Wpg2TextCases, FontsColoursAndItems) {
  const Drawn d = drawn(GetParam().file);
  EXPECT_EQ(d.texts, GetParam().texts);
  EXPECT_EQ(d.polys, GetParam().polys);
}

Wpg2Start units600() {
  Wpg2Start s;
  s.unitsX = s.unitsY = 600;
  s.extent = {0, 0, 1200, 600};
  return s;
}

Wpg2Start doublePrecision() {
  Wpg2Start s;
  s.precision = 1;
  s.extent = {0, 0, 2400, 1200};
  return s;
}

Wpg2Start withFontSettings() {
  Wpg2Start s;
  s.extent = {0, 0, 2400, 1200};
  s.extension = 1;
  return s;
}

Wpg2Transform quarterTurnThenRight() {
  Wpg2Transform t;
  t.scale = {{0, 0}};
  t.skew = {{-1, 1}};
  t.translate = {{1000, 0}};
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Wpg2TextCases,
    testing::Values(
        // The reference point in frame units; the default font: 12 points (an em of 200), no face.
        TextCase{"position", line(Wpg2Text().chars("Hi")), {at(600, 300, kBase, "Hi")}},
        // Text sizes are in inches whatever the file's units: only the position doubles.
        TextCase{"units_600", picture([](Wpg2Builder& b) { b.text({300, 150}, Wpg2Text().chars("Hi")); }, units600()),
                 {at(600, 300, kBase, "Hi")}},
        TextCase{"double_precision", picture([](Wpg2Builder& b) { b.text({600, 300}, Wpg2Text().chars("Hi")); }, doublePrecision()),
                 {at(600, 300, kBase, "Hi")}},
        TextCase{"centre_top", line(Wpg2Text().chars("A"), 1, 0), {at(600, 300, VW_TEXT_CENTRE + VW_TEXT_TOP, "A")}},
        TextCase{"right_bottom", line(Wpg2Text().chars("A"), 2, 4), {at(600, 300, VW_TEXT_RIGHT + VW_TEXT_BOTTOM, "A")}},
        // Cap height and x-height: on the baseline 0.7 and 0.5 em below the point.
        TextCase{"cap_height", line(Wpg2Text().chars("A"), 0, 1), {at(600, 160, kBase, "A")}},
        TextCase{"x_height", line(Wpg2Text().chars("A"), 0, 2), {at(600, 200, kBase, "A")}},
        TextCase{"size", line(Wpg2Text().size(300, 300).chars("A")), {at(600, 300, kBase, "A").font(-100)}},
        // The face's family in the face name; its style words in the weight and slant.
        TextCase{"face_with_style_words", line(Wpg2Text().face("Times New Roman Bold Italic").chars("A")), {[] {
                   Seen s = at(600, 300, kBase, "A").bold().named("Times New Roman");
                   s.italic = 1;
                   return s;
                 }()}},
        TextCase{"font_settings_default", picture([](Wpg2Builder& b) {
                   b.fontSettings(240, 240, "Helve-WP").text({600, 300}, Wpg2Text().chars("A"));
                 }, withFontSettings()),
                 {at(600, 300, kBase, "A").font(-80).named("Helve-WP")}},
        // A face set inside a local group ends with it.
        TextCase{"font_settings_local_to_a_group", picture([](Wpg2Builder& b) {
                   b.fontSettings(240, 240, "Outer").group(2, {}, kWpg2Local).fontSettings(480, 480, "Inner");
                   b.text({600, 300}, Wpg2Text().chars("A")).text({600, 100}, Wpg2Text().chars("B"));
                 }, withFontSettings()),
                 {at(600, 300, kBase, "A").font(-160).named("Inner"), at(600, 100, kBase, "B").font(-80).named("Outer")}},
        TextCase{"font_settings_in_a_plain_group", picture([](Wpg2Builder& b) {
                   b.fontSettings(240, 240, "Outer").group(1).fontSettings(480, 480, "Inner");
                   b.text({600, 100}, Wpg2Text().chars("B"));
                 }, withFontSettings()),
                 {at(600, 100, kBase, "B").font(-160).named("Inner")}},
        TextCase{"attributes", line(Wpg2Text().on(12).on(8).on(14).on(13).chars("X")), {[] {
                   Seen s = at(600, 300, kBase, "X").bold();
                   s.italic = s.underline = s.strikeOut = 1;
                   return s;
                 }()}},
        // A font change mid-text: each run its own item, from the left at the estimated advance
        // of 0.55 em a character.
        TextCase{"attribute_off_mid_text", line(Wpg2Text().on(12).chars("A").off(12).chars("B")),
                 {at(600, 300, kBase, "A").bold(), at(710, 300, kBase, "B")}},
        TextCase{"size_change_centred", line(Wpg2Text().chars("AB").size(300, 300).chars("CD"), 1, 3),
                 {at(435, 300, kBase, "AB"), at(655, 300, kBase, "CD").font(-100)}},
        TextCase{"character_colour", line(Wpg2Text().color(0xFF0000).chars("R")), {at(600, 300, kBase, "R").colored(0x0000FF)}},
        // The later of the text brush and the character colour holds.
        TextCase{"brush_then_character_colour", line(Wpg2Text().brushColor(0x00FF00).color(0x0000FF).chars("x")),
                 {at(600, 300, kBase, "x").colored(0xFF0000)}},
        TextCase{"unfilled_text_in_the_pen_colour", line(Wpg2Text().penColor(0x123456).fillAndOutline(1).chars("o")),
                 {at(600, 300, kBase, "o").colored(0x563412)}},
        TextCase{"neither_filled_nor_outlined", line(Wpg2Text().fillAndOutline(3).chars("x")), {}},
        // Shown again in the same colour: a run of its own, after the hidden one's place.
        TextCase{"hidden_then_shown", line(Wpg2Text().fillAndOutline(3).chars("x").fillAndOutline(0).chars("y")),
                 {at(710, 300, kBase, "y")}},
        // Multinational letters by code and in the low bytes; a character the designed set has
        // not, as '?'; soft space and hard hyphen; 0x20 a space.
        TextCase{"characters", line(Wpg2Text().character(1, 41).byte(0x0F).character(5, 3).byte(0x7F).byte(0x80)
                                        .byte(0x84).character(1, 23).chars("a b")),
                 {at(600, 300, kBase, "\xE9\xE9?? -\xDF" "a b")}},
        // The next line a line and a sixteenth of its largest size lower.
        TextCase{"hard_return", line(Wpg2Text().chars("A").hardReturn().chars("B")),
                 {at(600, 300, kBase, "A"), at(600, 88, kBase, "B")}},
        // The line's own size, not the one in force where it begins, sets the leading.
        TextCase{"leading_by_the_line_size", line(Wpg2Text().size(300, 300).chars("A").hardReturn().chars("B")),
                 {at(600, 300, kBase, "A").font(-100), at(600, 194, kBase, "B").font(-100)}},
        TextCase{"baseline_angle", picture([](Wpg2Builder& b) { b.textLine({600, 300}, 0, 3, 30).textData(Wpg2Text().chars("A")); }),
                 {at(600, 300, kBase, "A").angle(300)}},
        TextCase{"rotated_by_matrix", picture([](Wpg2Builder& b) {
                   b.textLine({600, 300}, 0, 3, 0, quarterTurnThenRight()).textData(Wpg2Text().chars("A"));
                 }),
                 {at(700, 600, kBase, "A").angle(900)}},
        TextCase{"scaled_by_owner", picture([](Wpg2Builder& b) {
                   b.group(1, scale(2, 2)).text({100, 100}, Wpg2Text().chars("A"));
                 }),
                 {at(200, 200, kBase, "A").font(-400)}},
        // Scaled unevenly: the height across the baseline, the width not carried.
        TextCase{"uneven_scale", picture([](Wpg2Builder& b) {
                   b.textLine({100, 100}, 0, 3, 0, scale(3, 1)).textData(Wpg2Text().chars("A"));
                 }),
                 {at(300, 100, kBase, "A")}},
        TextCase{"text_block", picture([](Wpg2Builder& b) {
                   b.textBlock({100, 200, 1100, 800}).textData(Wpg2Text().chars("A").hardReturn().chars("B"));
                 }),
                 {at(100, 800, VW_TEXT_TOP, "A"), at(100, 588, VW_TEXT_TOP, "B")}},
        // A block wraps at its width, by the estimate of 0.55 em a character (110 units at 12
        // points, 9 to its 1000): at the space before the word that would cross the right edge,
        // which is not sent; each line a line and a sixteenth lower.
        TextCase{"block_wrapped_at_its_width", picture([](Wpg2Builder& b) {
                   b.textBlock({100, 200, 1100, 800}).textData(Wpg2Text().chars("one two three four five"));
                 }),
                 {at(100, 800, VW_TEXT_TOP, "one two"), at(100, 588, VW_TEXT_TOP, "three"),
                  at(100, 375, VW_TEXT_TOP, "four five")}},
        // The width in inches whatever the file's units: 500 units at 600 an inch hold 9 too.
        TextCase{"block_wrapped_in_its_units", picture([](Wpg2Builder& b) {
                   b.textBlock({50, 100, 550, 400}).textData(Wpg2Text().chars("one two three"));
                 }, units600()),
                 {at(100, 800, VW_TEXT_TOP, "one two"), at(100, 588, VW_TEXT_TOP, "three")}},
        // A word wider than the block stays on a line of its own; a space leading the text
        // breaks nothing.
        TextCase{"block_word_wider_than_it", picture([](Wpg2Builder& b) {
                   b.textBlock({100, 200, 400, 800}).textData(Wpg2Text().chars(" abcdef gh"));
                 }),
                 {at(100, 800, VW_TEXT_TOP, " abcdef"), at(100, 588, VW_TEXT_TOP, "gh")}},
        // A run goes on across the break; the soft space breaks, the hard space does not.
        TextCase{"block_runs_across_breaks", picture([](Wpg2Builder& b) {
                   b.textBlock({100, 200, 600, 800}).textData(Wpg2Text().chars("ab").byte(0x80).on(12).chars("cd ef")
                                                                  .byte(0x81).chars("g"));
                 }),
                 {at(100, 800, VW_TEXT_TOP, "ab"), at(100, 588, VW_TEXT_TOP, "cd").bold(),
                  at(100, 375, VW_TEXT_TOP, "ef g").bold()}},
        // Text its writer wrapped (a soft line end in it) is wrapped only there.
        TextCase{"block_with_soft_line_ends", picture([](Wpg2Builder& b) {
                   b.textBlock({100, 200, 1100, 800}).textData(Wpg2Text().chars("one two").byte(0xCF).chars("three four five"));
                 }),
                 {at(100, 800, VW_TEXT_TOP, "one two"), at(100, 588, VW_TEXT_TOP, "three four five")}},
        // A line has no width to wrap at.
        TextCase{"line_not_wrapped", line(Wpg2Text().chars("one two three four five")),
                 {at(600, 300, kBase, "one two three four five")}},
        // A text path: its text along its first path record, each character an item turned to
        // the path's direction, its left end where the characters before it end (0.55 em each);
        // the path drawn, without the text path's matrix, only when its display bit is set. That
        // matrix moves nothing on the path; an owner's scales the path and the text.
        TextCase{"text_path_hidden", picture([](Wpg2Builder& b) {
                   b.textPath(3, 2, translate(100, 0)).polyline(kWpg2Frame, {{0, 500}, {1000, 500}}).text({600, 300}, Wpg2Text().chars("PQ"));
                 }),
                 {at(0, 500, kBase, "P"), at(110, 500, kBase, "Q")}},
        TextCase{"text_path_shown", picture([](Wpg2Builder& b) {
                   b.textPath(0x8003, 2).polyline(kWpg2Frame, {{0, 500}, {1000, 500}}).text({600, 300}, Wpg2Text().chars("P"));
                   b.polyline(kWpg2Frame, {{0, 0}, {9, 9}});
                 }),
                 {at(0, 500, kBase, "P")}, 2},
        TextCase{"text_path_scaled_by_owner", picture([](Wpg2Builder& b) {
                   b.group(1, scale(2, 2)).textPath(3, 2).polyline(kWpg2Frame, {{0, 250}, {500, 250}}).text({0, 0}, Wpg2Text().chars("PQ"));
                 }),
                 {at(0, 500, kBase, "P").font(-400), at(220, 500, kBase, "Q").font(-400)}},
        TextCase{"text_path_upwards", picture([](Wpg2Builder& b) {
                   b.textPath(3, 2).polyline(kWpg2Frame, {{100, 0}, {100, 1000}}).text({0, 0}, Wpg2Text().chars("PQ"));
                 }),
                 {at(100, 0, kBase, "P").angle(900), at(100, 110, kBase, "Q").angle(900)}},
        // Round a corner: each character turned to the chord from its left end to its right end.
        TextCase{"text_path_corner", picture([](Wpg2Builder& b) {
                   b.textPath(3, 2).polyline(kWpg2Frame, {{0, 0}, {100, 0}, {100, 1000}}).text({0, 0}, Wpg2Text().chars("PQ"));
                 }),
                 {at(0, 0, kBase, "P").angle(57), at(100, 10, kBase, "Q").angle(900)}},
        // Justified about the justification point: centred at half the length, ending at its end;
        // full, spread over the path. Past the end of an open path straight on.
        TextCase{"text_path_centred", picture([](Wpg2Builder& b) {
                   b.textPath(3 | 0x08, 2, {}, 32768).polyline(kWpg2Frame, {{0, 500}, {1000, 500}}).text({0, 0}, Wpg2Text().chars("PQ"));
                 }),
                 {at(390, 500, kBase, "P"), at(500, 500, kBase, "Q")}},
        TextCase{"text_path_right", picture([](Wpg2Builder& b) {
                   b.textPath(3 | 0x10, 2, {}, 65535).polyline(kWpg2Frame, {{0, 500}, {1000, 500}}).text({0, 0}, Wpg2Text().chars("PQ"));
                 }),
                 {at(780, 500, kBase, "P"), at(890, 500, kBase, "Q")}},
        TextCase{"text_path_full", picture([](Wpg2Builder& b) {
                   b.textPath(3 | 0x18, 2, {}, 32768).polyline(kWpg2Frame, {{0, 500}, {1000, 500}}).text({0, 0}, Wpg2Text().chars("PQR"));
                 }),
                 {at(0, 500, kBase, "P"), at(445, 500, kBase, "Q"), at(890, 500, kBase, "R")}},
        TextCase{"text_path_past_its_end", picture([](Wpg2Builder& b) {
                   b.textPath(3, 2).polyline(kWpg2Frame, {{0, 500}, {100, 500}}).text({0, 0}, Wpg2Text().chars("PQR"));
                 }),
                 {at(0, 500, kBase, "P"), at(110, 500, kBase, "Q"), at(220, 500, kBase, "R")}},
        // A closed path (a square of 4000 around): past its end round again when the text path
        // says so (bit 14), else straight on down its last side.
        TextCase{"text_path_round_a_closed_one", picture([](Wpg2Builder& b) {
                   b.textPath(3 | 0x4000, 2, {}, 62259).rectangle(kWpg2Frame, {0, 0, 1000, 1000}).text({0, 0}, Wpg2Text().chars("PQR"));
                 }),
                 {at(0, 200, kBase, "P").angle(2700), at(0, 90, kBase, "Q").angle(2825), at(20, 0, kBase, "R")}},
        TextCase{"text_path_straight_past_a_closed_one", picture([](Wpg2Builder& b) {
                   b.textPath(3, 2, {}, 62259).rectangle(kWpg2Frame, {0, 0, 1000, 1000}).text({0, 0}, Wpg2Text().chars("PQR"));
                 }),
                 {at(0, 200, kBase, "P").angle(2700), at(0, 90, kBase, "Q").angle(2700), at(0, -20, kBase, "R").angle(2700)}},
        // Aligned to the path: top and bottom by the host; cap height with the baseline 0.7 em
        // below the path.
        TextCase{"text_path_top", picture([](Wpg2Builder& b) {
                   b.textPath(0, 2).polyline(kWpg2Frame, {{0, 500}, {1000, 500}}).text({0, 0}, Wpg2Text().chars("P"));
                 }),
                 {at(0, 500, VW_TEXT_TOP, "P")}},
        TextCase{"text_path_cap_height", picture([](Wpg2Builder& b) {
                   b.textPath(1, 2).polyline(kWpg2Frame, {{0, 500}, {1000, 500}}).text({0, 0}, Wpg2Text().chars("P"));
                 }),
                 {at(0, 360, kBase, "P")}},
        // Without a path record its alternate line places the text.
        TextCase{"text_path_without_a_path", picture([](Wpg2Builder& b) {
                   b.textPath(3, 1, translate(100, 0)).text({600, 300}, Wpg2Text().chars("P"));
                 }),
                 {at(700, 300, kBase, "P")}},
        TextCase{"text_data_without_container", picture([](Wpg2Builder& b) { b.textData(Wpg2Text().chars("lost")); }), {}},
        // A run longer than an item holds goes on as the next item.
        TextCase{"long_run", line(Wpg2Text().size(30, 30).chars(std::string(600, 'a'))),
                 {at(600, 300, kBase, std::string(506, 'a')).font(-10), at(3383, 300, kBase, std::string(94, 'a')).font(-10)}}),
    wpgtest::CaseName());

// Along a curve: an arc's flattened outline, from its initial direction counter-clockwise.
TEST(Wpg2TextPath, AlongAnArc) {
  const Drawn d = drawn(picture([](Wpg2Builder& b) {
    b.textPath(3, 2).arc(kWpg2Frame, {500, 500}, 400, 400, {1, 0}, {-1, 0}).text({0, 0}, Wpg2Text().chars("PQ"));
  }));
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ((std::pair{d.texts[0].x, d.texts[0].y}), (std::pair{900, 500}));
  // Upwards and a little to the left: 90 degrees and half the turn of 110 units on a radius of
  // 400, within what eight chords a quarter turn change.
  EXPECT_NEAR(d.texts[0].escapement, 900 + 79, 10);
  // The second 110 units on, a turn of 0.275 radians: 15.8 degrees round.
  EXPECT_NEAR(d.texts[1].x, 500 + 400 * std::cos(0.275), 2);
  EXPECT_NEAR(d.texts[1].y, 500 + 400 * std::sin(0.275), 2);
  EXPECT_NEAR(d.texts[1].escapement, 900 + 158 + 79, 10);
  EXPECT_EQ(d.polys, 0);
}

// A stop between two characters on a curve: the next read, in the same block or after a restore,
// sends the second and nothing of the first.
TEST(Wpg2TextPath, StopBetweenCharacters) {
  const Bytes file = picture([](Wpg2Builder& b) {
    b.textPath(3 | 0x08, 2, {}, 30000).polyline(kWpg2Frame, {{0, 0}, {700, 100}, {900, 800}}).text({0, 0}, Wpg2Text().chars("PQR"));
  });
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file));
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file, {false, true}));
  Host h(file);
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.rec.breakAnswers = {1};
  ASSERT_EQ(h.read(), VW_OK);
  EXPECT_EQ(h.save().pendingRepeats, 1);
}

// Before a text item the font and text colour it needs, only where they differ from what the host
// holds; after it BreakItem.
TEST(Wpg2TextCalls, FontAndColourOnlyWhenTheyChange) {
  Host host(picture([](Wpg2Builder& b) {
    b.text({10, 10}, Wpg2Text().chars("a")).text({20, 20}, Wpg2Text().chars("b")).text({30, 30}, Wpg2Text().color(0xFF).chars("c"));
  }));
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  host.rec.clear();
  host.readToEnd();
  std::vector<int> codes;
  for (const Call& c : host.rec.calls) {
    if (c.id == VW_SO_DRAW_ATTR || c.id == VW_SO_DRAW_ITEM) codes.push_back(static_cast<int>(c.args[0]));
    if (c.id == VW_SO_BREAK) codes.push_back(-static_cast<int>(c.args[0]));
  }
  EXPECT_EQ(codes, (std::vector<int>{VW_ATTR_DRAW_MODE, VW_ATTR_FONT, VW_ATTR_TEXT_COLOR, VW_ITEM_TEXT, -VW_BREAK_ITEM,
                                     VW_ITEM_TEXT, -VW_BREAK_ITEM, VW_ATTR_TEXT_COLOR, VW_ITEM_TEXT, -VW_BREAK_ITEM,
                                     -VW_BREAK_END}));
}

// ---- Bounded reading ---------------------------------------------------------------------------

// A Text Data record whose length says 2 GiB in a file that ends after three characters: the end
// of the data cuts it, so it is not drawn, and the drawing ends before it, cut short.
TEST(Wpg2TextBounds, LengthPastTheEndOfTheData) {
  Wpg2Builder b;
  b.prefix().start(2400, 1200).textLine({5, 5});
  b.raw({4, kWpg2TextData, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).raw({'a', 'b', 'c'});
  const Drawn d = drawn(b.bytes());
  EXPECT_TRUE(d.texts.empty());
  Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  EXPECT_EQ(host.read(), VW_ERR_TRUNCATED);
}

// A function whose size runs past its record is passed over to the record's end; the next record
// is read at its header.
TEST(Wpg2TextBounds, FunctionSizePastTheRecord) {
  Wpg2Text t;
  t.chars("A").raw({0xD4, 0x1B, 0xFF, 0xFF, 0x00, 0x00, 0x00}).chars("swallowed");
  const Drawn d = drawn(picture([&](Wpg2Builder& b) { b.text({5, 5}, t).text({7, 7}, Wpg2Text().chars("C")); }));
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0].chars, "A");
  EXPECT_EQ(d.texts[1].chars, "C");
}

// Many font changes in one text: one item a run, each after its font.
TEST(Wpg2TextBounds, ManyFontChanges) {
  Wpg2Text t;
  for (int i = 0; i < 2000; ++i) t.size(i % 2 == 0 ? 300 : 600, i % 2 == 0 ? 300 : 600).chars("x");
  const Drawn d = drawn(line(t));
  ASSERT_EQ(d.texts.size(), 2000u);
  EXPECT_EQ(d.texts[1999].height, -200);
  EXPECT_EQ(d.texts[1998].height, -100);
}

// ---- Stops and restores ------------------------------------------------------------------------

// Drawings of shapes and texts of several runs and lines, made from a seed.
Bytes generated(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Wpg2Builder b;
  b.prefix().start(withFontSettings()).fontSettings(300, 300, "Arial");
  for (int k = 0, n = 2 + pick(4); k < n; ++k) {
    Wpg2Text t;
    for (int r = 0, runs = 1 + pick(4); r < runs; ++r) {
      switch (pick(5)) {
        case 0: t.size(static_cast<uint16_t>(200 + 100 * pick(5)), static_cast<uint16_t>(200 + 100 * pick(5))); break;
        case 1: t.on(12); break;
        case 2: t.color(static_cast<uint32_t>(rng() & 0xFFFFFF)); break;
        case 3: t.hardReturn(); break;
        default: t.face(pick(2) == 0 ? "Courier" : "Times New Roman Italic"); break;
      }
      t.chars(std::string(1 + static_cast<std::size_t>(pick(5)), static_cast<char>('a' + pick(26))));
      if (pick(2) == 0) t.chars(" ");
    }
    switch (pick(4)) {
      case 0: b.polyline(kWpg2Frame, {{0, 0}, {100 * pick(9), 50}}); break;
      case 1: {
        // Wide enough for a few characters, so that lines wrap.
        const int right = 10 + 60 * (1 + pick(5));
        b.textBlock({10, 10, right, 900}).textData(t);
        break;
      }
      case 2: {
        // Along an open polyline or a closed arc, aligned, justified and shown at random.
        const auto flags = static_cast<uint16_t>((pick(2) == 0 ? 0x8000 : 0) | (pick(2) == 0 ? 0x4000 : 0) | pick(5) | (pick(4) << 3));
        const auto anchor = static_cast<uint16_t>(rng() & 0xFFFF);
        b.textPath(flags, 2, {}, anchor);
        if (pick(2) == 0) {
          b.polyline(kWpg2Frame, {{1, 1}, {90, 40}, {300, 10}});
        } else {
          b.arc(kWpg2Frame | kWpg2Closed, {400, 400}, 300, 200, {1, 0}, {1, 0});
        }
        b.text({50, 60}, t, 1, 3);
        break;
      }
      default:
        // Half of them in a local group with a face of its own, which ends with it.
        if (pick(2) == 0) {
          b.group(2, scale(2, 1), kWpg2Local).fontSettings(600, 600, "Courier");
        } else {
          b.group(1, scale(2, 1));
        }
        b.textLine({40, 40}, static_cast<uint8_t>(pick(3)), static_cast<uint8_t>(pick(5)), 15).textData(t); break;
    }
  }
  return b.end().bytes();
}

class Wpg2TextResume : public testing::TestWithParam<unsigned> {};

TEST_P(Wpg2TextResume, EveryStopResumesAsTheStraightRead) {
  const Bytes file = generated(GetParam());
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file));
  EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file, {false, true}));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Wpg2TextResume, testing::Range(1u, 31u));

// A stop between two runs of one Text Data record: the next read sends the second run and
// nothing of the first.
TEST(Wpg2TextResume, StopBetweenRunsOfOneRecord) {
  const Bytes file = line(Wpg2Text().chars("A").on(12).chars("B"));
  Host h(file);
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.rec.breakAnswers = {1};
  ASSERT_EQ(h.read(), VW_OK);
  const VwSaveData saved = h.save();
  EXPECT_EQ(saved.pendingRepeats, 1);
  Host fresh(file);
  ASSERT_EQ(fresh.open(), VW_OK);
  ASSERT_EQ(fresh.section(), VW_OK);
  fresh.restore(saved);
  fresh.rec.clear();
  fresh.readToEnd();
  std::vector<std::string> texts;
  for (const Call& c : fresh.rec.only(VW_SO_DRAW_ITEM)) {
    if (c.args[0] == VW_ITEM_TEXT) texts.emplace_back(c.payload.begin() + 8, c.payload.end());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"B"}));
}

}  // namespace
