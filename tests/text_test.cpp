// The text records: text attributes, graphics text and graphics text type 2 with its
// WordPerfect function codes, the 506-character area, and searches that must end.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "support/case_runner.h"
#include "support/cases.h"

namespace {

using wpgtest::Body;
using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::CaseRunner;
using wpgtest::GraphicsText2;
using wpgtest::TextAttributes;
using wpgtest::WpgBuilder;

template <class T>
Bytes bytesOf(const T& v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Call drawMode1() { return wpgtest::drawAttr(VW_ATTR_DRAW_MODE, Bytes{1, 0}); }
Call textColor(uint32_t c) { return wpgtest::drawAttr(VW_ATTR_TEXT_COLOR, bytesOf(c)); }
Call fontCall(const VwFontRecord& f) { return wpgtest::drawAttr(VW_ATTR_FONT, bytesOf(f)); }
Call textItem(int x, int y, unsigned align, int count, const Bytes& chars) {
  return wpgtest::drawItem(VW_ITEM_TEXT, Body().i16(x).i16(y).u16(align).i16(count).raw(chars).bytes());
}

VwFontRecord font(int height, int width, int tenths, int weight, uint8_t pitch) {
  VwFontRecord f{};
  f.height = static_cast<int16_t>(height);
  f.width = static_cast<int16_t>(width);
  f.escapement = static_cast<int16_t>(tenths);
  f.orientation = static_cast<int16_t>(tenths);
  f.weight = static_cast<int16_t>(weight);
  f.pitchAndFamily = pitch;
  return f;
}

// ---- Text attributes -------------------------------------------------------------------------

struct AttributesCase {
  const char* name;
  TextAttributes record;
  uint32_t paletteMode;
  uint32_t wantColor;
  VwFontRecord wantFont;
  uint16_t wantAlign;
};
void PrintTo(const AttributesCase& c, std::ostream* os) { *os << c.name; }

constexpr TextAttributes kAttributes{.width = 20, .height = 40, .font = 6480, .hAlign = 1, .vAlign = 1,
                                     .color = 9, .angle = 90};

TextAttributes with(TextAttributes t, uint16_t fontNumber, uint8_t h, uint8_t v) {
  t.font = fontNumber;
  t.hAlign = h;
  t.vAlign = v;
  return t;
}

TextAttributes withAngle(TextAttributes t, uint16_t angle) {
  t.angle = angle;
  return t;
}

class TextAttributesRecord : public testing::TestWithParam<AttributesCase> {};

TEST_P(TextAttributesRecord, SendsColourFontAndDrawModeAndSetsTheAlignment) {
  const AttributesCase& c = GetParam();
  CaseRunner run(WpgBuilder().record(13, wpgtest::textAttributesBody(c.record)).bytes(), c.paletteMode);
  run.run(wpg::textAttributes);
  const std::vector<Call> want = {textColor(c.wantColor), fontCall(c.wantFont), drawMode1()};
  EXPECT_EQ(run.calls(), want) << "have\n" << wpgtest::str(run.calls()) << "want\n" << wpgtest::str(want);
  EXPECT_EQ(run.state().vector.textAlign, c.wantAlign)
      << "have " << run.state().vector.textAlign << ", want " << c.wantAlign;
  EXPECT_EQ(run.rc.consumed, 22u);
  EXPECT_FALSE(run.rc.item);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextAttributesRecord,
    testing::Values(
        AttributesCase{"font_6480_centre_baseline", kAttributes, 0, 0x00FF5555, font(40, 0, 900, 400, 0x30), 30},
        AttributesCase{"font_3408", with(kAttributes, 3408, 1, 1), 0, 0x00FF5555, font(40, 20, 900, 700, 0x21), 30},
        AttributesCase{"font_0", with(kAttributes, 0, 1, 1), 0, 0x00FF5555, font(40, 20, 900, 700, 0x51), 30},
        AttributesCase{"palette_mode_1", kAttributes, 1, 0x01000009, font(40, 0, 900, 400, 0x30), 30},
        AttributesCase{"right_top", with(kAttributes, 0, 2, 4), 0, 0x00FF5555, font(40, 20, 900, 700, 0x51), 2},
        AttributesCase{"left_bottom", with(kAttributes, 0, 0, 0), 0, 0x00FF5555, font(40, 20, 900, 700, 0x51), 8},
        AttributesCase{"other_alignments", with(kAttributes, 0, 3, 2), 0, 0x00FF5555, font(40, 20, 900, 700, 0x51), 8},
        // 7000 degrees: 70000 tenths truncated to 16 bits.
        AttributesCase{"angle_truncated", withAngle(kAttributes, 7000), 0, 0x00FF5555, font(40, 0, 70000 - 65536, 400, 0x30), 30}),
    wpgtest::CaseName());

// ---- Graphics text ---------------------------------------------------------------------------

TEST(GraphicsText, CarriesTheAlignmentOfTheLastAttributeRecord) {
  WpgBuilder b;
  b.record(12, wpgtest::graphicsTextBody(3, 100, 200, text("ABC")));
  b.record(13, wpgtest::textAttributesBody(kAttributes));
  b.record(12, wpgtest::graphicsTextBody(3, 100, 200, text("ABC")));
  // The next attribute record rebuilds the alignment from nothing.
  b.record(13, wpgtest::textAttributesBody(with(kAttributes, 0, 2, 4)));
  b.record(12, wpgtest::graphicsTextBody(1, -1, -2, text("Z")));
  CaseRunner run(b.bytes());

  run.run(wpg::graphicsText);
  EXPECT_TRUE(run.rc.item);
  EXPECT_EQ(run.rc.consumed, 9u);
  run.run(wpg::textAttributes);
  run.run(wpg::graphicsText);
  run.run(wpg::textAttributes);
  run.run(wpg::graphicsText);
  const auto items = run.host.rec.only(VW_SO_DRAW_ITEM);
  const std::vector<Call> want = {textItem(100, 200, 0, 3, text("ABC")), textItem(100, 200, 30, 3, text("ABC")),
                                  textItem(-1, -2, 2, 1, text("Z"))};
  EXPECT_EQ(items, want) << "have\n" << wpgtest::str(items) << "want\n" << wpgtest::str(want);
}

struct CountCase {
  const char* name;
  int count;
  std::size_t chars;        // characters in the record
  uint32_t wantConsumed;
  int wantCount;
  std::size_t wantDelivered;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class GraphicsTextCount : public testing::TestWithParam<CountCase> {};

TEST_P(GraphicsTextCount, DeliversWhatTheAreaHoldsAndEndsAfterTheCharacters) {
  const CountCase& c = GetParam();
  Bytes chars(c.chars);
  for (std::size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<uint8_t>('a' + i % 26);
  WpgBuilder b;
  b.record(12, wpgtest::graphicsTextBody(c.count, 5, 6, chars));
  const auto nextAt = static_cast<int64_t>(b.size());
  b.line(1, 2, 3, 4);
  CaseRunner run(b.bytes());
  run.run(wpg::graphicsText);

  const Bytes delivered(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(c.wantDelivered));
  const std::vector<Call> want = {textItem(5, 6, 0, c.wantCount, delivered)};
  EXPECT_EQ(run.calls(), want) << "have\n" << wpgtest::str(run.calls()) << "want\n" << wpgtest::str(want);
  EXPECT_EQ(run.rc.consumed, c.wantConsumed) << "have " << run.rc.consumed << ", want " << c.wantConsumed;
  EXPECT_TRUE(run.rc.item);
  const CaseRunner::Next next = run.next();
  EXPECT_EQ(next.at, nextAt) << "have " << next.at << ", want " << nextAt;
  EXPECT_EQ(next.type, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphicsTextCount,
    testing::Values(CountCase{"count_0", 0, 0, 6, 0, 0},
                    // The count goes as read; no character is taken.
                    CountCase{"count_negative", -2, 0, 6, -2, 0},
                    CountCase{"count_506", 506, 506, 512, 506, 506},
                    // The area holds 506: the first 506 go out, counted as sent, and the reader
                    // passes over the rest.
                    CountCase{"count_600", 600, 600, 606, 506, 506},
                    CountCase{"count_507", 507, 507, 513, 506, 506}),
    wpgtest::CaseName());

// ---- Graphics text type 2 --------------------------------------------------------------------

// Runs one type-24 record followed by a line record: the calls sent, and whether the reader is
// at the line afterwards with the record length 0.
struct Text2Run {
  std::vector<Call> calls;
  bool item;
  bool atNextRecord;
  uint32_t recordLength;
  uint32_t consumed;
};

Text2Run runText2(const Body& body, uint32_t paletteMode = 0, uint32_t extraLength = 0) {
  WpgBuilder b;
  b.recordWithLength(24, static_cast<uint32_t>(body.size()) + extraLength, body);
  b.raw(Bytes(extraLength, 'q'));
  const auto lineAt = static_cast<int64_t>(b.size());
  b.line(1, 2, 3, 4);
  CaseRunner run(b.bytes(), paletteMode);
  run.run(wpg::graphicsText2);
  const CaseRunner::Next next = run.next();
  return {run.calls(), run.rc.item, next.at == lineAt && next.type == 5, run.recordLength, run.rc.consumed};
}

GraphicsText2 text2(const Bytes& t) {
  GraphicsText2 g;
  g.x = 10;
  g.y = 20;
  g.width = 8;
  g.height = 12;
  g.text = t;
  return g;
}

const VwFontRecord kText2Font = font(9, 4, 0, 0, 0);

struct Text2Case {
  const char* name;
  GraphicsText2 record;
  std::vector<Call> want;
};
void PrintTo(const Text2Case& c, std::ostream* os) { *os << c.name; }

class GraphicsText2Record : public testing::TestWithParam<Text2Case> {};

TEST_P(GraphicsText2Record, SendsTheTextAfterItsCodesAndEndsAtTheRecordEnd) {
  const Text2Case& c = GetParam();
  const Text2Run r = runText2(wpgtest::graphicsText2Body(c.record));
  EXPECT_EQ(r.calls, c.want) << "have\n" << wpgtest::str(r.calls) << "want\n" << wpgtest::str(c.want);
  EXPECT_TRUE(r.item);
  EXPECT_TRUE(r.atNextRecord);
  EXPECT_EQ(r.recordLength, 0u);
  EXPECT_EQ(r.consumed, 0u);
}

std::vector<Call> drawn(const Bytes& chars, int count, const VwFontRecord& f = kText2Font) {
  return {drawMode1(), fontCall(f), textItem(10, 20, 0, count, chars)};
}

std::vector<Call> coloured(uint32_t color, const Bytes& chars, int count) {
  std::vector<Call> calls = {textColor(color)};
  for (const Call& c : drawn(chars, count)) calls.push_back(c);
  return calls;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

GraphicsText2 withLength(GraphicsText2 g, int length) {
  g.textLength = length;
  return g;
}

GraphicsText2 sized(int angle, int width, int height) {
  GraphicsText2 g = text2(text("Hi!"));
  g.angle = static_cast<uint16_t>(angle);
  g.width = width;
  g.height = height;
  return g;
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphicsText2Record,
    testing::Values(
        // The last byte the text length covers is not delivered.
        Text2Case{"plain", text2(text("Hi?")), drawn(text("Hi"), 2)},
        Text2Case{"one_character", text2(text("A")), drawn(text("A"), 0)},
        Text2Case{"angle_and_size", sized(45, 7, 10), drawn(text("Hi"), 2, font(7, 3, 450, 0, 0))},
        Text2Case{"negative_size_rounds_toward_zero", sized(0, -7, -10), drawn(text("Hi"), 2, font(-7, -3, 0, 0, 0))},
        Text2Case{"fixed_code_c3", text2(Bytes{0xC3, 0x0C, 0xC3} + text("AB?")), drawn(text("AB"), 2)},
        Text2Case{"closing_byte_code", text2(Bytes{0xC8, 'x', 'y', 0xC8} + text("AB?")), drawn(text("AB"), 2)},
        Text2Case{"single_byte_codes", text2(Bytes{0x01, 0x1F, 0x80, 0xBF} + text("AB?")), drawn(text("AB"), 2)},
        Text2Case{"variable_code", text2(Bytes{0xD5, 7, 3, 0, 'x', 'y', 'z'} + text("AB?")), drawn(text("AB"), 2)},
        // Sub-function 2: one byte passed over, the colour index, then L - 2 bytes.
        Text2Case{"colour_change", text2(Bytes{0xD0, 2, 4, 0, 'x', 9, 'y', 'z'} + text("AB?")),
                  coloured(0x00FF5555, text("AB"), 2)},
        // L of 0 passes over L - 2 bytes: two steps back, onto the byte after the length.
        Text2Case{"colour_change_length_0", text2(Bytes{0xD0, 2, 0, 0} + text("A") + Bytes{9} + text("BC")),
                  coloured(0x00FF5555, text("A") + Bytes{9} + text("B"), 3)},
        // After the first character codes are characters.
        Text2Case{"code_after_first_character", text2(text("A") + Bytes{0xC3, 1, 2} + text("B?")),
                  drawn(text("A") + Bytes{0xC3, 1, 2} + text("B"), 5)},
        // The text length counts the codes: what is left of it is the character count.
        Text2Case{"text_shorter_than_the_record", withLength(text2(Bytes{0xC3, 1, 2} + text("ABCDE")), 6),
                  drawn(text("AB"), 2)},
        Text2Case{"text_runs_past_the_record", withLength(text2(text("ABC")), 6), drawn(text("ABC") + Bytes{5, 8}, 5)}),
    wpgtest::CaseName());

TEST(GraphicsText2, ColourChangeUsesTheTableColourInEitherPaletteMode) {
  const Body body = wpgtest::graphicsText2Body(text2(Bytes{0xD0, 2, 4, 0, 'x', 9, 'y', 'z'} + text("AB?")));
  for (uint32_t mode : {0u, 1u}) {
    const Text2Run r = runText2(body, mode);
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.front(), textColor(0x00FF5555)) << "palette mode " << mode << ": have " << r.calls.front().str();
  }
}

TEST(GraphicsText2, LeadingWordNotZeroSendsNothingAndChangesNoFont) {
  GraphicsText2 g = sized(45, 7, 10);
  g.leading = 1;
  WpgBuilder b;
  b.record(24, wpgtest::graphicsText2Body(g));
  const auto lineAt = static_cast<int64_t>(b.size());
  b.line(1, 2, 3, 4);
  CaseRunner run(b.bytes());
  run.run(wpg::graphicsText2);
  EXPECT_TRUE(run.calls().empty()) << wpgtest::str(run.calls());
  EXPECT_FALSE(run.rc.item);
  EXPECT_EQ(run.rc.consumed, 4u);
  EXPECT_EQ(run.next().at, lineAt);
  const VwFontRecord zero{};
  EXPECT_EQ(bytesOf(run.state().vector.font), bytesOf(zero));
}

TEST(GraphicsText2, RecordLongerThanItsTextEndsAtTheRecordEnd) {
  const Text2Run r = runText2(wpgtest::graphicsText2Body(text2(text("Hi?"))), 0, 40);
  EXPECT_EQ(r.calls, drawn(text("Hi"), 2)) << wpgtest::str(r.calls);
  EXPECT_TRUE(r.atNextRecord);
  EXPECT_EQ(r.recordLength, 0u);
}

TEST(GraphicsText2, LongTextDeliversTheFirst506Characters) {
  Bytes chars(601);
  for (std::size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<uint8_t>('a' + i % 26);
  const Text2Run r = runText2(wpgtest::graphicsText2Body(text2(chars)));
  const std::vector<Call> want = drawn(Bytes(chars.begin(), chars.begin() + 506), 506);
  EXPECT_EQ(r.calls, want) << "have\n" << wpgtest::str(r.calls) << "want\n" << wpgtest::str(want);
  EXPECT_TRUE(r.atNextRecord);
}

// The fixed-length codes 0xC0 to 0xC7 each pass over their own number of bytes. Filler bytes are
// characters, so a length one short or one long shows in the text.
TEST(GraphicsText2, FixedCodesPassOverTheirLengths) {
  constexpr int kLengths[8] = {3, 8, 10, 2, 2, 4, 5, 6};
  for (int code = 0; code < 8; ++code) {
    const Bytes t = Bytes{static_cast<uint8_t>(0xC0 + code)} + Bytes(static_cast<std::size_t>(kLengths[code]), 'z') +
                    text("AB?");
    const Text2Run r = runText2(wpgtest::graphicsText2Body(text2(t)));
    EXPECT_EQ(r.calls, drawn(text("AB"), 2)) << "code 0x" << std::hex << 0xC0 + code << ": have\n"
                                             << wpgtest::str(r.calls);
  }
}

// ---- Graphics text type 2: searches that end -------------------------------------------------

struct EmptyCase {
  const char* name;
  GraphicsText2 record;
  std::vector<Call> before;  // what comes before the empty item (colour changes)
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class GraphicsText2Empty : public testing::TestWithParam<EmptyCase> {};

TEST_P(GraphicsText2Empty, EndsTheSearchWithAnEmptyItemAtTheRecordEnd) {
  const EmptyCase& c = GetParam();
  const Text2Run r = runText2(wpgtest::graphicsText2Body(c.record));
  std::vector<Call> want = c.before;
  for (const Call& call : drawn({}, 0)) want.push_back(call);
  EXPECT_EQ(r.calls, want) << "have\n" << wpgtest::str(r.calls) << "want\n" << wpgtest::str(want);
  EXPECT_TRUE(r.item);
  EXPECT_TRUE(r.atNextRecord);
  EXPECT_EQ(r.recordLength, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphicsText2Empty,
    testing::Values(
        // No byte of the text is read: the character is not taken.
        EmptyCase{"text_length_0", withLength(text2(text("AB")), 0), {}},
        EmptyCase{"text_length_negative", withLength(text2(text("AB")), -3), {}},
        // Codes only: the search would read on into the line record after it.
        EmptyCase{"codes_only", text2(Bytes{1, 2, 3}), {}},
        EmptyCase{"closing_byte_never_comes", text2(Bytes{0xC8, 'x', 'y', 'z'}), {}},
        EmptyCase{"code_uses_up_the_text", text2(Bytes{0xC7, 'a', 'b'}), {}},
        // L = -4 would seek back onto the code again and again.
        EmptyCase{"negative_length_d0_00_fc_ff", text2(Bytes{0xD0, 0x00, 0xFC, 0xFF} + text("AB")), {}},
        // A negative L ends the search before any colour is read.
        EmptyCase{"negative_length_colour_change", text2(Bytes{0xD0, 2, 0xFF, 0xFF, 'x', 9} + text("AB")), {}},
        // A colour change that used up the text still sends its colour.
        EmptyCase{"colour_change_uses_up_the_text", text2(Bytes{0xD0, 2, 2, 0, 'x', 9}), {textColor(0x00FF5555)}}),
    wpgtest::CaseName());

// At the end of the data every byte reads 255: a variable-length code with L = -1.
TEST(GraphicsText2, TextAtTheEndOfTheDataEnds) {
  WpgBuilder b;
  const Body head = wpgtest::graphicsText2Body(withLength(text2({}), 100));
  b.recordWithLength(24, static_cast<uint32_t>(head.size()) + 100, head);
  CaseRunner run(b.bytes());
  run.run(wpg::graphicsText2);
  const std::vector<Call> want = drawn({}, 0);
  EXPECT_EQ(run.calls(), want) << "have\n" << wpgtest::str(run.calls());
  EXPECT_TRUE(run.rc.item);
  EXPECT_EQ(run.recordLength, 0u);
  const CaseRunner::Next next = run.next();
  EXPECT_EQ(next.type, 255);
  EXPECT_EQ(next.at, static_cast<int64_t>(b.size()) + 100);
}

// A closing-byte code at the end of the data: 255 never closes 0xC8, so only the text counter
// ends the search, however long the text says it is.
TEST(GraphicsText2, ClosingByteSearchAtTheEndOfTheDataEnds) {
  WpgBuilder b;
  const Body body = wpgtest::graphicsText2Body(withLength(text2(Bytes{0xC8}), 30000));
  b.recordWithLength(24, static_cast<uint32_t>(body.size()) + 29999, body);
  CaseRunner run(b.bytes());
  run.run(wpg::graphicsText2);
  EXPECT_EQ(run.calls(), drawn({}, 0)) << wpgtest::str(run.calls());
  EXPECT_EQ(run.next().type, 255);
}

// A text of codes only whose length reaches far into the records after it: the search reads on
// until the text length is used up, then the reader goes back to the end of the record.
TEST(GraphicsText2, CodesPastTheRecordEndByTheTextLength) {
  WpgBuilder b;
  const Body body = wpgtest::graphicsText2Body(withLength(text2(Bytes(10, 0x01)), 20000));
  b.record(24, body);
  const auto recordEnd = static_cast<int64_t>(b.size());
  b.raw(Bytes(30000, 0x01));
  CaseRunner run(b.bytes());
  run.run(wpg::graphicsText2);
  EXPECT_EQ(run.calls(), drawn({}, 0)) << wpgtest::str(run.calls());
  const CaseRunner::Next next = run.next();
  EXPECT_EQ(next.at, recordEnd);
  EXPECT_EQ(next.type, 0x01);
}

}  // namespace
