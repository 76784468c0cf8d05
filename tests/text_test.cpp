// The text records of a drawing: text attributes, graphics text and graphics text type 2 with its
// WordPerfect function codes, the 506-character area, and searches that must end.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/builder.h"
#include "support/cases.h"
#include "support/draw_calls.h"
#include "support/drawing.h"
#include "support/host.h"
#include "support/resume.h"

namespace wpgtest {
namespace {

using expect::drawMode;
using expect::endBreak;
using expect::itemBreak;
using expect::textColor;


Bytes chars(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Bytes 'a' to 'z' over and over.
Bytes letters(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>('a' + i % 26);
  return b;
}

Bytes first(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// The line record that follows the record under test: drawn only when the reader stands at its
// header afterwards.
const std::vector<Call> kLineAfter = {expect::line(1, 2, 3, 4), itemBreak(), endBreak()};

// ---- Text attributes -------------------------------------------------------------------------

constexpr TextAttributes kAttributes{.width = 20, .height = 40, .font = 6480, .hAlign = 1, .vAlign = 1,
                                     .color = 9, .angle = 90};

TextAttributes with(uint16_t fontNumber, uint8_t h, uint8_t v, uint16_t angle = 90) {
  TextAttributes t = kAttributes;
  t.font = fontNumber;
  t.hAlign = h;
  t.vAlign = v;
  t.angle = angle;
  return t;
}

struct AttributesCase {
  const char* name;
  TextAttributes record;
  bool paletteMode;
  uint32_t wantColor;
  Call wantFont;
  unsigned wantAlign;
};
void PrintTo(const AttributesCase& c, std::ostream* os) { *os << c.name; }

class TextAttributesRecord : public ::testing::TestWithParam<AttributesCase> {};

// The record is 3 bytes longer than its fields, and a graphics text after it shows the alignment.
TEST_P(TextAttributesRecord, SendsColourFontAndDrawModeAndSetsTheAlignment) {
  const AttributesCase& c = GetParam();
  WpgBuilder b = drawing(c.paletteMode);
  b.record(13, Body(textAttributesBody(c.record)).fill(3, 5));
  b.record(12, graphicsTextBody(1, 7, 8, chars("A")));
  b.line(1, 2, 3, 4);
  const std::vector<Call> want = std::vector<Call>{drawMode(1), textColor(c.wantColor), c.wantFont, drawMode(1),
                                                   expect::text(7, 8, c.wantAlign, 1, chars("A")), itemBreak()} +
                                 kLineAfter;
  EXPECT_TRUE(sameCalls(readAll(b), want));
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextAttributesRecord,
    ::testing::Values(
        AttributesCase{"Font6480CentreBaseline", kAttributes, false, kEntry9, expect::font(40, 0, 900, 400, 0x30), 30},
        AttributesCase{"Font3408", with(3408, 1, 1), false, kEntry9, expect::font(40, 20, 900, 700, 0x21), 30},
        AttributesCase{"Font0", with(0, 1, 1), false, kEntry9, expect::font(40, 20, 900, 700, 0x51), 30},
        AttributesCase{"PaletteMode", kAttributes, true, kIndex9, expect::font(40, 0, 900, 400, 0x30), 30},
        AttributesCase{"RightTop", with(0, 2, 4), false, kEntry9, expect::font(40, 20, 900, 700, 0x51), 2},
        AttributesCase{"LeftBottom", with(0, 0, 0), false, kEntry9, expect::font(40, 20, 900, 700, 0x51), 8},
        AttributesCase{"OtherValuesLeftBottom", with(0, 3, 2), false, kEntry9, expect::font(40, 20, 900, 700, 0x51), 8},
        AttributesCase{"CentreTop", with(0, 1, 4), false, kEntry9, expect::font(40, 20, 900, 700, 0x51), 6},
        // 7000 degrees: 70000 tenths, truncated to 16 bits.
        AttributesCase{"AngleTruncated", with(6480, 1, 1, 7000), false, kEntry9,
                       expect::font(40, 0, 70000 - 65536, 400, 0x30), 30}),
    CaseName());

// ---- Graphics text ---------------------------------------------------------------------------

TEST(GraphicsText, CarriesTheAlignmentOfTheLastAttributeRecord) {
  WpgBuilder b = drawing();
  b.record(12, graphicsTextBody(3, 100, 200, chars("ABC")));
  b.record(13, textAttributesBody(kAttributes));
  b.record(12, graphicsTextBody(3, 100, 200, chars("ABC")));
  // The next attribute record builds the alignment afresh.
  b.record(13, textAttributesBody(with(0, 2, 4)));
  b.record(12, graphicsTextBody(1, -1, -2, chars("Z")));
  Host h(b.bytes());
  h.open();
  h.section();
  h.rec.clear();
  EXPECT_EQ(h.read(), VW_ERR_END);
  const std::vector<Call> want = {expect::text(100, 200, 0, 3, chars("ABC")),
                                  expect::text(100, 200, 30, 3, chars("ABC")),
                                  expect::text(-1, -2, 2, 1, chars("Z"))};
  EXPECT_TRUE(sameCalls(h.rec.only(VW_SO_DRAW_ITEM), want));
  EXPECT_EQ(h.rec.only(VW_SO_BREAK).size(), 4u) << "a BreakItem per text and the BreakEnd";
}

struct CountCase {
  const char* name;
  int count;
  std::size_t written;  // characters the record holds
  int wantCount;
  std::size_t wantDelivered;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class GraphicsTextCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(GraphicsTextCount, DeliversWhatTheAreaHoldsAndEndsAfterTheCharacters) {
  const CountCase& c = GetParam();
  const Bytes written = letters(c.written);
  WpgBuilder b = drawing();
  b.record(12, graphicsTextBody(c.count, 5, 6, written));
  b.line(1, 2, 3, 4);
  const std::vector<Call> want =
      std::vector<Call>{drawMode(1), expect::text(5, 6, 0, c.wantCount, first(written, c.wantDelivered)), itemBreak()} +
      kLineAfter;
  EXPECT_TRUE(sameCalls(readAll(b), want));
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphicsTextCount,
    ::testing::Values(CountCase{"Count0", 0, 0, 0, 0},
                      // The count goes as read; no character is taken.
                      CountCase{"CountNegative", -2, 0, -2, 0},
                      CountCase{"Count506", 506, 506, 506, 506},
                      // The area holds 506: the first 506 go out, counted as sent, and the reader
                      // passes over the rest.
                      CountCase{"Count507", 507, 507, 506, 506},
                      CountCase{"Count600", 600, 600, 506, 506}),
    CaseName());

// ---- Graphics text type 2 --------------------------------------------------------------------

// A type-24 record at 10, 20 with width value 8 and height value 12.
GraphicsText2 text2(const Bytes& t, std::optional<int> length = std::nullopt) {
  GraphicsText2 g;
  g.x = 10;
  g.y = 20;
  g.width = 8;
  g.height = 12;
  g.text = t;
  g.textLength = length;
  return g;
}

GraphicsText2 sized(int angle, int width, int height) {
  GraphicsText2 g = text2(chars("Hi!"));
  g.angle = static_cast<uint16_t>(angle);
  g.width = width;
  g.height = height;
  return g;
}

// What a type-24 record of `text2` sends after its colour changes: no text attribute record came
// before, so weight and pitch and family are 0.
std::vector<Call> drawn(const Bytes& delivered, int count, const Call& font = expect::font(9, 4, 0, 0, 0)) {
  return {drawMode(1), font, expect::text(10, 20, 0, count, delivered), itemBreak()};
}

struct Text2Case {
  const char* name;
  GraphicsText2 record;
  std::vector<Call> want;  // between the opening AttrDrawMode and the line after the record
};
void PrintTo(const Text2Case& c, std::ostream* os) { *os << c.name; }

class GraphicsText2Record : public ::testing::TestWithParam<Text2Case> {};

TEST_P(GraphicsText2Record, SendsTheTextAfterItsCodesAndEndsAtTheRecordEnd) {
  const Text2Case& c = GetParam();
  WpgBuilder b = drawing();
  b.record(24, graphicsText2Body(c.record));
  b.line(1, 2, 3, 4);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1)} + c.want + kLineAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphicsText2Record,
    ::testing::Values(
        // The last byte the text length covers is not delivered.
        Text2Case{"Plain", text2(chars("Hi?")), drawn(chars("Hi"), 2)},
        Text2Case{"OneCharacterCountedZero", text2(chars("A")), drawn(chars("A"), 0)},
        Text2Case{"AngleAndSize", sized(45, 7, 10), drawn(chars("Hi"), 2, expect::font(7, 3, 450, 0, 0))},
        Text2Case{"NegativeSizeRoundsTowardZero", sized(0, -7, -10),
                  drawn(chars("Hi"), 2, expect::font(-7, -3, 0, 0, 0))},
        Text2Case{"FixedCodeC3", text2(Bytes{0xC3, 0x0C, 0xC3} + chars("AB?")), drawn(chars("AB"), 2)},
        Text2Case{"ClosingByteCode", text2(Bytes{0xC8, 'x', 'y', 0xC8} + chars("AB?")), drawn(chars("AB"), 2)},
        Text2Case{"SingleByteCodes", text2(Bytes{0x00, 0x1F, 0x80, 0xBF} + chars("AB?")), drawn(chars("AB"), 2)},
        Text2Case{"VariableCode", text2(Bytes{0xD5, 7, 3, 0, 'x', 'y', 'z'} + chars("AB?")), drawn(chars("AB"), 2)},
        // Sub-function 2: one byte passed over, the colour index, then L - 2 bytes.
        Text2Case{"ColourChange", text2(Bytes{0xFF, 2, 4, 0, 'x', 9, 'y', 'z'} + chars("AB?")),
                  std::vector<Call>{textColor(kEntry9)} + drawn(chars("AB"), 2)},
        // L = 0 passes over L - 2 bytes: two steps back, onto the byte after the length word.
        Text2Case{"ColourChangeLength0", text2(Bytes{0xD0, 2, 0, 0} + chars("A") + Bytes{9} + chars("BC")),
                  std::vector<Call>{textColor(kEntry9)} + drawn(chars("A") + Bytes{9} + chars("B"), 3)},
        // After the first character codes are characters.
        Text2Case{"CodeAfterTheFirstCharacter", text2(chars("A") + Bytes{0xC3, 1, 2} + chars("B?")),
                  drawn(chars("A") + Bytes{0xC3, 1, 2} + chars("B"), 5)},
        // The codes count against the text length.
        Text2Case{"TextShorterThanTheRecord", text2(Bytes{0xC3, 1, 2} + chars("ABCDE"), 6), drawn(chars("AB"), 2)},
        // The text takes the line's header bytes, and the reader goes back to the record end.
        Text2Case{"TextRunsPastTheRecord", text2(chars("ABC"), 6), drawn(chars("ABC") + Bytes{5, 8}, 5)},
        Text2Case{"Count507", text2(letters(508)), drawn(letters(506), 506)},
        Text2Case{"Count600", text2(letters(601)), drawn(letters(506), 506)}),
    CaseName());

// The fixed-length codes 0xC0 to 0xC7 each pass over their own number of bytes. The bytes passed
// over are characters, so a length one short or one long shows in the text.
TEST(GraphicsText2, FixedCodesPassOverTheirLengths) {
  constexpr std::size_t kLengths[8] = {3, 8, 10, 2, 2, 4, 5, 6};
  for (std::size_t code = 0; code < 8; ++code) {
    WpgBuilder b = drawing();
    b.record(24, graphicsText2Body(text2(Bytes{static_cast<uint8_t>(0xC0 + code)} + Bytes(kLengths[code], 'z') +
                                         chars("AB?"))));
    b.line(1, 2, 3, 4);
    EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1)} + drawn(chars("AB"), 2) + kLineAfter))
        << "code 0x" << std::hex << 0xC0 + code;
  }
}

TEST(GraphicsText2, ColourChangeUsesTheTableColourInPaletteModeToo) {
  WpgBuilder b = drawing(true);
  b.record(24, graphicsText2Body(text2(Bytes{0xD0, 2, 4, 0, 'x', 9, 'y', 'z'} + chars("AB?"))));
  b.line(1, 2, 3, 4);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1), textColor(kEntry9)} + drawn(chars("AB"), 2) +
                                        kLineAfter));
}

TEST(GraphicsText2, LeadingWordNotZeroSendsNothing) {
  GraphicsText2 g = sized(45, 7, 10);
  g.leading = 1;
  WpgBuilder b = drawing();
  b.record(24, graphicsText2Body(g));
  b.line(1, 2, 3, 4);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1)} + kLineAfter));
}

TEST(GraphicsText2, TakesWeightAndPitchFromTheTextAttributes) {
  WpgBuilder b = drawing();
  b.record(13, textAttributesBody(kAttributes));
  b.record(24, graphicsText2Body(sized(45, 7, 10)));
  const std::vector<Call> calls = readAll(b);
  ASSERT_EQ(calls.size(), 9u) << str(calls);
  EXPECT_EQ(calls[5], expect::font(7, 3, 450, 400, 0x30)) << "have " << calls[5].str();
  EXPECT_EQ(calls[6], expect::text(10, 20, 30, 2, chars("Hi"))) << "have " << calls[6].str();
}

// A break after the text leaves the record length 0 and the reader at the next record, whether
// the text stopped short of the record end or ran past it.
TEST(GraphicsText2, BreakAfterTheTextStandsAtTheNextRecord) {
  for (const GraphicsText2& g : {text2(chars("Hi?")), text2(chars("ABC"), 40)}) {
    const Body body = graphicsText2Body(g);
    WpgBuilder b = drawing();
    b.recordWithLength(24, static_cast<uint32_t>(body.size()) + 7, Body(body).fill(7, 0xC8));
    const auto lineAt = static_cast<uint32_t>(b.size());
    b.line(1, 2, 3, 4);
    Host h(b.bytes());
    h.open();
    h.section();
    h.rec.breakAnswers = {1};
    EXPECT_EQ(h.read(), VW_OK);
    const VwSaveData saved = h.save();
    EXPECT_EQ(saved.recordLength, 0u);
    EXPECT_EQ(saved.savedPosition, lineAt) << "have " << saved.savedPosition << ", want " << lineAt;
    h.rec.clear();
    EXPECT_EQ(h.read(), VW_ERR_END);
    EXPECT_TRUE(sameCalls(h.rec.calls, std::vector<Call>{drawMode(1)} + kLineAfter));
  }
}

// ---- Graphics text type 2: searches that end -------------------------------------------------

struct EmptyCase {
  const char* name;
  GraphicsText2 record;
  std::vector<Call> before;  // colour changes before the empty item
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class GraphicsText2Empty : public ::testing::TestWithParam<EmptyCase> {};

// No first character: AttrDrawMode 1, AttrFont and an ItemText without characters, then the
// reader at the line after the record.
TEST_P(GraphicsText2Empty, EndsTheSearchWithAnEmptyItemAtTheRecordEnd) {
  const EmptyCase& c = GetParam();
  WpgBuilder b = drawing();
  b.record(24, graphicsText2Body(c.record));
  b.line(1, 2, 3, 4);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1)} + c.before + drawn({}, 0) + kLineAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphicsText2Empty,
    ::testing::Values(
        // No byte of the text is read, so its character is not taken.
        EmptyCase{"TextLength0", text2(chars("AB"), 0), {}},
        EmptyCase{"TextLengthNegative", text2(chars("AB"), -3), {}},
        // Codes only: the search would read on into the line after the record.
        EmptyCase{"CodesOnly", text2(Bytes{1, 2, 3}), {}},
        EmptyCase{"ClosingByteNeverComes", text2(Bytes{0xC8, 'x', 'y', 'z'}), {}},
        EmptyCase{"CodeTakesMoreThanTheText", text2(Bytes{0xC7, 'a', 'b'}), {}},
        // L = -4 would seek back onto the code again and again.
        EmptyCase{"NegativeLengthD000FCFF", text2(Bytes{0xD0, 0x00, 0xFC, 0xFF} + chars("AB")), {}},
        // A negative L ends the search before any colour is read.
        EmptyCase{"NegativeLengthColourChange", text2(Bytes{0xD0, 2, 0xFF, 0xFF, 'x', 9} + chars("AB")), {}},
        // A colour change that uses up the text has sent its colour.
        EmptyCase{"ColourChangeUsesUpTheText", text2(Bytes{0xD0, 2, 2, 0, 'x', 9}), {textColor(kEntry9)}}),
    CaseName());

// The record's text lies past the end of the data, where every byte reads 255: a variable-length
// code with L = -1, which would step back onto itself for ever.
// A text record whose body the end of the data cuts is not sent: the drawing ends before it.
TEST(GraphicsText2, TextTheDataCutsIsNotSent) {
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4);
  const Body head = graphicsText2Body(text2({}, 100));
  b.recordWithLength(24, static_cast<uint32_t>(head.size()) + 100, head);
  EXPECT_TRUE(sameCalls(readAll(b, VW_ERR_TRUNCATED),
                        std::vector<Call>{drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), endBreak()}));
}

// Nor is one cut inside a closing-byte code's search.
TEST(GraphicsText2, ClosingByteSearchTheDataCutsIsNotSent) {
  WpgBuilder b = drawing();
  b.line(1, 2, 3, 4);
  const Body body = graphicsText2Body(text2(Bytes{0xC8}, 30000));
  b.recordWithLength(24, static_cast<uint32_t>(body.size()) + 29999, body);
  EXPECT_TRUE(sameCalls(readAll(b, VW_ERR_TRUNCATED),
                        std::vector<Call>{drawMode(1), expect::line(1, 2, 3, 4), itemBreak(), endBreak()}));
}

// Codes only, with a text length that reaches far into the records after the record: the search
// reads on until the text length is used up, then the reader goes back to the record end.
TEST(GraphicsText2, CodesPastTheRecordEndEndByTheTextLength) {
  WpgBuilder b = drawing();
  b.record(24, graphicsText2Body(text2(Bytes(10, 0x01), 20000)));
  b.line(1, 2, 3, 4);
  b.record(0, Body().fill(30000, 0x01));
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1)} + drawn({}, 0) + kLineAfter));
}

// Regression: a text length that overstated its record let the search read on into the records
// after it and send their colour changes; a run of such records sent the same colours again and
// again, thousands of calls per byte of the file. The search now ends at the record end.
TEST(GraphicsText2, SearchEndsAtTheRecordEnd) {
  Bytes colours;
  for (int i = 0; i < 100; ++i) colours = colours + Bytes{0xD0, 2, 2, 0, 'x', 9};
  WpgBuilder b = drawing();
  for (int i = 0; i < 3; ++i) b.record(24, graphicsText2Body(text2(Bytes{0x01}, 30000)));
  b.record(200, Body().raw(colours).raw(chars("AB")));
  b.line(1, 2, 3, 4);
  EXPECT_TRUE(sameCalls(readAll(b), std::vector<Call>{drawMode(1)} + drawn({}, 0) + drawn({}, 0) +
                                        drawn({}, 0) + kLineAfter));
}

// ---- Stop, save, read on, restore ---------------------------------------------------------------

// The text records between lines, stopped at every break. One text attribute record comes first:
// the font and alignment are not part of the saved data, so a restore keeps what the reading on
// left, which is then the same.
TEST(TextRecords, ResumeAtEveryBreakGivesTheStraightReadsCalls) {
  WpgBuilder b = drawing();
  b.record(13, textAttributesBody(kAttributes));
  b.record(12, graphicsTextBody(3, 1, 2, chars("abc")));
  b.record(24, graphicsText2Body(text2(Bytes{0xD0, 2, 4, 0, 'x', 9, 'y', 'z', 0xC3, 1, 2} + chars("Hello?"))));
  b.line(1, 2, 3, 4);
  b.record(24, graphicsText2Body(text2(chars("AB"), 9)));  // runs past its record
  b.record(24, graphicsText2Body(text2(Bytes{0xD0, 0x00, 0xFC, 0xFF})));
  b.record(12, graphicsTextBody(600, 3, 4, letters(600)));
  b.record(24, graphicsText2Body(sized(30, 50, 60)));
  b.recordWithLength(24, 60, graphicsText2Body(text2(chars("xyz"))));
  b.raw(Bytes(60 - 24, 0x20));
  b.line(5, 6, 7, 8);
  EXPECT_TRUE(resumesAtEveryBreak(b.bytes()));
}

}  // namespace
}  // namespace wpgtest
