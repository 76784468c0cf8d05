// The text records: text attributes (type 13), graphics text (type 12) and graphics text type 2
// (type 24), whose text may open with WordPerfect function codes.
#include <algorithm>
#include <cstddef>

#include "vector/record_case.h"
#include "wpg/palette.h"

namespace wpg {

namespace {

constexpr uint16_t kFontSwiss = 3408;
constexpr uint16_t kFontModern = 6480;
constexpr uint8_t kPitchSwissFixed = 0x21;
constexpr uint8_t kPitchModernDefault = 0x30;
constexpr uint8_t kPitchDecorativeFixed = 0x51;
constexpr int16_t kWeightNormal = 400;
constexpr int16_t kWeightBold = 700;

constexpr uint32_t kTextAttributesBody = 22;
constexpr uint32_t kGraphicsTextHead = 6;
constexpr uint8_t kColorChange = 2;         // sub-function of a variable-length code

void sendFont(Drawing& d) { d.so.drawAttr(VW_ATTR_FONT, sizeof(VwFontRecord), &d.vector.font); }

// Sends ItemText with `stored` characters of the characters area.
void sendText(Drawing& d, uint32_t stored) {
  d.so.drawItem(VW_ITEM_TEXT, static_cast<uint16_t>(offsetof(VwTextRecord, chars) + stored), &d.vector.text);
}

// Moves the reader by `delta` bytes, either way; a move of 0 leaves the host's file alone.
void move(Reader& r, int64_t delta) {
  if (delta != 0) r.seekTo(r.position() + delta);
}

// Bytes a fixed-length code 0xC0 to 0xC7 holds after its first byte.
constexpr uint8_t kFixedCodeLength[8] = {3, 8, 10, 2, 2, 4, 5, 6};

bool isCharacter(uint8_t b) { return b >= 32 && b <= 127; }

}  // namespace

void textAttributes(Drawing& d, RecordCase& rc) {
  Reader& r = d.reader;
  VectorState& v = d.vector;
  VwFontRecord& font = v.font;
  // Width, height, 10 bytes not used, font number, a byte not used, horizontal and vertical
  // alignment, colour index; the angle follows the text colour's call.
  uint8_t body[20];
  r.read(body, sizeof body);
  const auto word = [&body](int at) { return static_cast<uint16_t>(body[at] | body[at + 1] << 8); };
  font.width = static_cast<int16_t>(word(0));
  font.height = static_cast<int16_t>(word(2));
  switch (word(14)) {
    case kFontSwiss:
      font.pitchAndFamily = kPitchSwissFixed;
      font.weight = kWeightBold;
      break;
    case kFontModern:
      font.pitchAndFamily = kPitchModernDefault;
      font.weight = kWeightNormal;
      font.width = 0;
      break;
    default:
      font.pitchAndFamily = kPitchDecorativeFixed;
      font.weight = kWeightBold;
      break;
  }
  switch (body[17]) {
    case 1: v.textAlign = VW_TEXT_CENTRE; break;
    case 2: v.textAlign = VW_TEXT_RIGHT; break;
    default: v.textAlign = VW_TEXT_LEFT; break;
  }
  switch (body[18]) {
    case 1: v.textAlign = static_cast<uint16_t>(v.textAlign + VW_TEXT_BASELINE); break;
    case 4: v.textAlign = static_cast<uint16_t>(v.textAlign + VW_TEXT_TOP); break;
    default: v.textAlign = static_cast<uint16_t>(v.textAlign + VW_TEXT_BOTTOM); break;
  }
  const uint32_t color = indexColor(d.doc.palette, d.doc.paletteMode, body[19]);
  d.so.drawAttr(VW_ATTR_TEXT_COLOR, sizeof color, &color);
  font.escapement = tenths(r.word());
  font.orientation = font.escapement;
  sendFont(d);
  sendDrawMode(d, kDrawModeTransparent);
  rc.consumed = kTextAttributesBody;
}

void graphicsText(Drawing& d, RecordCase& rc) {
  Reader& r = d.reader;
  VwTextRecord& text = d.vector.text;
  int16_t head[3];  // count, x, y
  r.read(head, sizeof head);
  const int16_t count = head[0];
  text.x = head[1];
  text.y = head[2];
  text.align = d.vector.textAlign;
  const uint32_t read = count > 0 ? static_cast<uint32_t>(count) : 0;
  // A text longer than the characters area goes out as its first characters, counted as sent;
  // the rest is passed over, so the reader ends where it would have had they all been stored.
  const uint32_t stored = std::min<uint32_t>(read, VW_TEXT_CAPACITY);
  r.read(text.chars, stored);
  move(r, read - stored);
  text.count = read > stored ? static_cast<int16_t>(stored) : count;
  sendText(d, stored);
  rc.consumed = kGraphicsTextHead + read;
  rc.item = true;
}

void graphicsText2(Drawing& d, RecordCase& rc) {
  Reader& r = d.reader;
  VwFontRecord& font = d.vector.font;
  VwTextRecord& text = d.vector.text;
  const int64_t recordEnd = r.position() + rc.length;

  uint32_t leading;
  r.read(&leading, sizeof leading);
  if (leading != 0) {
    rc.consumed = 4;  // not drawn: the loop passes over the rest
    return;
  }
  // Angle, text length, x, two words not used, y, width value, height value, one byte not used.
  int16_t head[8];
  r.read(head, sizeof head);
  r.skip();
  font.escapement = tenths(static_cast<uint16_t>(head[0]));
  font.orientation = font.escapement;
  const int16_t textLength = head[1];
  const int16_t x = head[2];
  const int16_t y = head[5];
  font.width = static_cast<int16_t>(head[6] / 2);
  font.height = static_cast<int16_t>(int32_t{head[7]} * 3 / 4);

  // Passes over the function codes before the first character. Every byte the search reads
  // counts against the text length, which is tested before each one: so neither a text without a
  // character nor the end of the data, where every byte is 255, keeps the search going. A code
  // whose length is negative would step the reader back, so it ends the search too. The search
  // also ends at the end of the record: a text length that overstates the record would otherwise
  // let every such record search the records after it again, sending their colour changes each
  // time.
  int32_t counter = textLength;
  bool found = false;
  uint8_t first = 0;
  const auto inRecord = [&] { return r.position() < recordEnd; };
  while (counter > 0 && inRecord()) {
    first = r.byte();
    --counter;
    if (isCharacter(first)) {
      found = true;
      break;
    }
    if (first >= 0xC0 && first <= 0xC7) {
      const uint8_t n = kFixedCodeLength[first - 0xC0];
      skipBytes(r, n);
      counter -= n;
    } else if (first >= 0xC8 && first <= 0xCF) {
      while (counter > 0 && inRecord()) {
        --counter;
        if (r.byte() == first) break;
      }
    } else if (first >= 0xD0) {
      const uint8_t subFunction = r.byte();
      const int16_t length = static_cast<int16_t>(r.word());
      if (length < 0) break;
      if (subFunction == kColorChange) {
        r.skip();
        const uint32_t color = tableColor(d.doc.palette, r.byte());
        d.so.drawAttr(VW_ATTR_TEXT_COLOR, sizeof color, &color);
        // A length of 0 or 1 steps back over what the colour took.
        move(r, length - 2);
      } else {
        move(r, length);
      }
      counter -= length + 3;
    }
  }

  text.x = x;
  text.y = y;
  text.align = d.vector.textAlign;
  uint32_t stored = 0;
  if (found) {
    // The first character and the next counter - 1 bytes, codes or not; the count is what the
    // text length had left, so a text without codes loses its last byte.
    // Characters past the room of the characters area are not read: the reader goes to the end
    // of the record below in any case.
    const uint32_t wanted = counter > 1 ? static_cast<uint32_t>(counter) : 1;
    stored = std::min<uint32_t>(wanted, VW_TEXT_CAPACITY);
    text.chars[0] = static_cast<char>(first);
    r.read(text.chars + 1, stored - 1);
    text.count = static_cast<int16_t>(wanted > stored ? stored : static_cast<uint32_t>(counter));
  } else {
    text.count = 0;
  }

  // Whatever the text and its codes read, the next record header follows the body.
  move(r, recordEnd - r.position());
  rc.length = 0;

  sendDrawMode(d, kDrawModeTransparent);
  sendFont(d);
  sendText(d, stored);
  rc.item = true;
}

}  // namespace wpg
