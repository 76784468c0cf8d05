// Version-2 text. A Text Data record is a stream of WordPerfect document text: characters, and
// functions that change the face, the size, the attributes and the colours of the text after
// them. It goes to the host line by line, each line as runs of one font and colour, each run a
// text item after the font and text colour it needs.
#include "wpg2/text.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace wpg::version2 {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTextUnits = 1200;   // the text's advances and offsets: 1200ths of an inch
constexpr uint16_t kDefaultSize = 600;  // 12 points, in 3600ths of an inch
// What the filter cannot measure: a character's advance, the cap height and the x-height, in ems.
constexpr double kAdvance = 0.55;
constexpr double kCapHeight = 0.7;
constexpr double kXHeight = 0.5;
constexpr uint8_t kUnknown = '?';  // for a character the host's character set does not hold
// The records a text path's curve may be: Polyline, Polyspline, Polycurve, Rectangle, Arc.
constexpr uint8_t kFirstPathType = 21;
constexpr uint8_t kLastPathType = 25;

int16_t frameCoordinate(double v) {
  if (!(v > -32768.0)) return -32768;  // NaN too
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(std::lround(v));
}

constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}

// WordPerfect character set 1 (multinational) from index 26 on: capital and small letter by
// turns, in the character set hosts read (Windows Latin-1).
constexpr uint8_t kMultinational[] = {
    0xC1, 0xE1, 0xC2, 0xE2, 0xC4, 0xE4, 0xC0, 0xE0, 0xC5, 0xE5, 0xC6, 0xE6, 0xC7, 0xE7, 0xC9, 0xE9, 0xCA,
    0xEA, 0xCB, 0xEB, 0xC8, 0xE8, 0xCD, 0xED, 0xCE, 0xEE, 0xCF, 0xEF, 0xCC, 0xEC, 0xD1, 0xF1, 0xD3, 0xF3,
    0xD4, 0xF4, 0xD6, 0xF6, 0xD2, 0xF2, 0xDA, 0xFA, 0xDB, 0xFB, 0xDC, 0xFC, 0xD9, 0xF9, 0x9F, 0xFF};
constexpr uint8_t kMultinationalFirst = 26;
constexpr uint8_t kSharpS = 23;

// A WordPerfect character (set, index) in the character set hosts read.
uint8_t hostCharacter(uint8_t set, uint8_t index) {
  if (set == 0) return index >= 32 && index <= 126 ? index : kUnknown;
  if (set == 1) {
    if (index == kSharpS) return 0xDF;
    if (index >= kMultinationalFirst && index < kMultinationalFirst + sizeof kMultinational) {
      return kMultinational[index - kMultinationalFirst];
    }
  }
  return kUnknown;
}

// The bytes below 32 that stand for multinational letters.
uint8_t lowCharacter(uint8_t b) {
  switch (b) {
    case 0x01: return hostCharacter(1, 35);
    case 0x05: return hostCharacter(1, 31);
    case 0x0F: return hostCharacter(1, 41);
    case 0x14: return hostCharacter(1, 57);
    case 0x1A: return hostCharacter(1, 63);
    case 0x1C: return hostCharacter(1, 71);
    default: return kUnknown;
  }
}

// Attribute numbers of the attribute-on and -off functions that a logical font carries.
constexpr uint32_t kItalic = 8;
constexpr uint32_t kDoubleUnderline = 11;
constexpr uint32_t kBold = 12;
constexpr uint32_t kStrikeOut = 13;
constexpr uint32_t kUnderline = 14;
constexpr uint32_t kAttributes = 18;

using Style = TextStyle;
using Line = TextLine;

// A vertical alignment (0 top, 1 cap height, 2 x-height, 3 baseline, 4 bottom) as the designed
// flag and how far below the reference the baseline then lies, in ems: top and bottom the host
// applies, cap height and x-height the filter.
struct Vertical {
  uint16_t flag;
  double below;
};
Vertical vertical(uint32_t alignment) {
  switch (alignment) {
    case 0: return {VW_TEXT_TOP, 0};
    case 1: return {VW_TEXT_BASELINE, kCapHeight};
    case 2: return {VW_TEXT_BASELINE, kXHeight};
    case 4: return {VW_TEXT_BOTTOM, 0};
    default: return {VW_TEXT_BASELINE, 0};
  }
}

// The bytes of one record's body, read forwards only, never past its length or the data's end.
class Body {
 public:
  // The reader stands `at` bytes into a body of `length`.
  Body(Reader& r, uint32_t length, uint32_t at) : r_(r), length_(length), at_(at) {}
  uint32_t at() const { return at_; }
  bool more() const { return at_ < length_ && !ended_; }
  uint8_t byte() {
    if (!more()) return 0;
    ++at_;
    const uint8_t b = r_.byte();
    if (r_.pastEnd()) ended_ = true;
    return b;
  }
  uint16_t word() {
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  // Passes over bytes up to `target`, never beyond the body.
  void skipTo(uint32_t target) {
    if (target > length_) target = length_;
    if (target <= at_ || ended_) return;
    r_.skipForward(target - at_);
    at_ = target;
  }
  int64_t position() const { return r_.position(); }
  // Back to a place read before.
  void restore(int64_t position, uint32_t at) {
    r_.seekTo(position);
    at_ = at;
    ended_ = false;
  }

 private:
  Reader& r_;
  uint32_t length_;
  uint32_t at_;
  bool ended_ = false;
};

// Style words at the end of a face's name: the family is the rest; bold and italic go to the
// font's weight and slant.
void nameFace(Typeface& face, uint8_t& bold, uint8_t& italic) {
  bold = italic = 0;
  for (;;) {
    const std::size_t n = std::strlen(face.name);
    std::size_t cut = n;
    while (cut > 0 && face.name[cut - 1] != ' ') --cut;
    if (cut == 0) return;  // one word: the whole name
    const char* word = face.name + cut;
    if (std::strcmp(word, "Bold") == 0) {
      bold = 1;
    } else if (std::strcmp(word, "Italic") == 0 || std::strcmp(word, "Oblique") == 0) {
      italic = 1;
    } else if (std::strcmp(word, "Regular") != 0 && std::strcmp(word, "Normal") != 0) {
      return;
    }
    std::memset(face.name + cut - 1, 0, sizeof face.name - (cut - 1));
  }
}

// A face name: 16-bit characters (set in the high byte) to the first 0 or `end`.
void readName(Body& b, uint32_t end, Typeface& face) {
  std::memset(face.name, 0, sizeof face.name);
  std::size_t n = 0;
  while (b.at() + 2 <= end && b.more()) {
    const uint16_t w = b.word();
    if (w == 0) break;
    if (n + 1 < sizeof face.name) face.name[n++] = static_cast<char>(hostCharacter(static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF)));
  }
}

// The fixed part of a typeface descriptor, then the length of its names and the names, of which
// the first is the face's.
constexpr uint32_t kDescriptor = 22;
void readDescriptorAndName(Body& b, uint32_t end, Typeface& face) {
  b.skipTo(b.at() + kDescriptor);
  if (b.at() + 2 > end) return;
  const uint32_t names = b.word();
  if (names == 0) {
    std::memset(face.name, 0, sizeof face.name);
    return;
  }
  readName(b, end < b.at() + names ? end : b.at() + names, face);
}

uint32_t readColor(Body& b, bool wide) {
  uint8_t c[8] = {};
  for (uint32_t i = 0; i < (wide ? 8u : 4u); ++i) c[i] = b.byte();
  return wide ? rgb(c[1], c[3], c[5]) : rgb(c[0], c[1], c[2]);
}

// The text stream of a Text Data body.
class TextStream {
 public:
  explicit TextStream(Body& b) : b_(b) {}
  enum class Token { kCharacter, kLineEnd, kEnd };
  // Reads to the next character or line end, applying the functions before it to `s`.
  Token next(Style& s, uint8_t& c);
  // Of the last token: a space a line may wrap at (a plain or soft space; not a hard space, a tab
  // or a hyphen), a soft line end (where the writer wrapped).
  bool breakable() const { return breakable_; }
  bool softEnd() const { return softEnd_; }

 private:
  bool variable(uint8_t group, Style& s, uint8_t& c);
  bool fixed(uint8_t code, Style& s, uint8_t& c);
  Body& b_;
  bool breakable_ = false;
  bool softEnd_ = false;
};

TextStream::Token TextStream::next(Style& s, uint8_t& c) {
  breakable_ = softEnd_ = false;
  // Every pass reads at least one byte; the body ends.
  while (b_.more()) {
    const uint8_t b = b_.byte();
    if (b >= 0x21 && b <= 0x7E) {
      c = b;
      return Token::kCharacter;
    }
    switch (b) {
      case 0x00: continue;
      case 0x20:
      case 0x80:
        breakable_ = true;
        c = ' ';
        return Token::kCharacter;
      case 0x81: c = ' '; return Token::kCharacter;
      case 0x83:
      case 0x84: c = '-'; return Token::kCharacter;
      case 0xBC:
      case 0xCF:
        softEnd_ = true;
        return Token::kLineEnd;
      case 0xB9:
      case 0xCC: return Token::kLineEnd;
      default: break;
    }
    if (b < 0x80) {
      c = b == 0x7F ? kUnknown : lowCharacter(b);
      return Token::kCharacter;
    }
    if (b < 0xD0) continue;  // the other single-byte functions change nothing drawn
    if (b < 0xF0 ? variable(b, s, c) : fixed(b, s, c)) return Token::kCharacter;
  }
  return Token::kEnd;
}

// A variable-length function: group, subfunction, total size (both gates counted), flags, the
// prefix ids the flags announce, the size of the non-deletable data, that data, the deletable
// data, then the size and the group again. Returns whether it stands for a character.
bool TextStream::variable(uint8_t group, Style& s, uint8_t& c) {
  const uint32_t start = b_.at() - 1;
  const uint8_t sub = b_.byte();
  const uint32_t size = b_.word();
  const uint32_t end = start + (size > 4 ? size : 4);
  const uint32_t content = end - 3 > b_.at() ? end - 3 : b_.at();
  bool character = false;
  if (b_.at() + 3 <= content) {
    const uint8_t flags = b_.byte();
    if (flags & 0x80) {
      const uint32_t ids = b_.byte();
      b_.skipTo(b_.at() + 2 * ids);
    }
    const uint32_t fixedData = b_.word();
    const uint32_t deletable = b_.at() + fixedData < content ? b_.at() + fixedData : content;
    const auto fits = [&](uint32_t n) { return b_.at() + n <= content; };
    switch ((uint32_t{group} << 8) | sub) {
      case 0xD41A:  // font face: the descriptor and names lead the deletable data
        b_.skipTo(deletable);
        if (fits(kDescriptor + 2)) {
          readDescriptorAndName(b_, content, s.face);
          nameFace(s.face, s.faceBold, s.faceItalic);
        }
        break;
      case 0xD41B:  // font size: horizontal, vertical, 3600ths of an inch
        b_.skipTo(deletable);
        if (fits(4)) {
          const uint16_t h = b_.word();
          const uint16_t v = b_.word();
          if (v != 0 || h != 0) {
            s.face.sizeH = h;
            s.face.sizeV = v != 0 ? v : h;
          }
        }
        break;
      case 0xD418:  // character colour: red, green, blue
        if (fits(3)) {
          const uint8_t r = b_.byte();
          const uint8_t g = b_.byte();
          s.fill = rgb(r, g, b_.byte());
        }
        break;
      case 0xE10C:  // pen fore colour, 8 or 16 bits a component
      case 0xE10D:
        if (fits(sub == 0x0D ? 8 : 4)) s.pen = readColor(b_, sub == 0x0D);
        break;
      case 0xE116:  // brush fore colour: a plain colour, or a gradient's first colour
      case 0xE117:
        if (fits(1)) {
          const bool wide = sub == 0x17;
          if (b_.byte() != 0 && fits(2)) (void)b_.word();
          if (fits(wide ? 8 : 4)) s.fill = readColor(b_, wide);
        }
        break;
      case 0xE11B:  // bit 0: glyphs not filled; bit 1: not outlined
        if (fits(1)) {
          const uint8_t m = b_.byte();
          s.fillOff = m & 1;
          s.outlineOff = (m >> 1) & 1;
        }
        break;
      case 0xE000:  // a tab, indent or centring: a space
        c = ' ';
        character = true;
        break;
      default:
        break;
    }
  }
  b_.skipTo(end);
  return character;
}

// A fixed-length function: the code, its bytes, the code again. Returns whether it stands for a
// character.
bool TextStream::fixed(uint8_t code, Style& s, uint8_t& c) {
  switch (code) {
    case 0xF0: {  // a character of any set: index, set
      const uint8_t index = b_.byte();
      const uint8_t set = b_.byte();
      (void)b_.byte();
      c = hostCharacter(set, index);
      return true;
    }
    case 0xF1:
      b_.skipTo(b_.at() + 4);
      return false;
    case 0xF2:
    case 0xF3: {  // attribute on, off
      const uint8_t a = b_.byte();
      (void)b_.byte();
      if ((a & 0x80) == 0 && a < kAttributes) {
        if (code == 0xF2) {
          s.attributes |= 1u << a;
        } else {
          s.attributes &= ~(1u << a);
        }
      }
      return false;
    }
    default:
      // Of unknown length: to the code's closing byte.
      while (b_.more() && b_.byte() != code) {
      }
      return false;
  }
}

// The linear part of the text's matrix to the frame.
struct Geometry {
  double ux, uy;  // along the baseline, one text unit in file units
  double vx, vy;  // up from it
  double emScale;  // a text unit across the baseline, in frame units
  int16_t escapement;
};

// How a run looks: its font, its colour, whether it shows at all.
struct Look {
  VwFontRecord font;
  uint32_t color;
  bool visible;
};

bool same(const Look& a, const Look& b) {
  return std::memcmp(&a.font, &b.font, sizeof a.font) == 0 && a.color == b.color && a.visible == b.visible;
}

class TextData {
 public:
  // `wrap`: the width its lines wrap at, 1200ths of an inch; 0 none.
  TextData(TextState& t, TextItems& items, const SoCalls& so, const TextFrame& f, Body& b, int64_t header,
           double wrap)
      : t_(t), items_(items), so_(so), b_(b), stream_(b), header_(header), wrap_(wrap) {
    const double a = t.angle * kPi / 180;
    const double ux = std::cos(a), uy = std::sin(a);
    // One text unit along and across the baseline, in file units.
    g_.ux = ux * f.unitsX / kTextUnits;
    g_.uy = uy * f.unitsY / kTextUnits;
    g_.vx = -uy * f.unitsX / kTextUnits;
    g_.vy = ux * f.unitsY / kTextUnits;
    const Matrix& m = t.matrix;
    const auto frameX = [&](double x, double y) { return (x * m.m11 + y * m.m21) * kTextUnits / f.unitsX; };
    const auto frameY = [&](double x, double y) { return (x * m.m12 + y * m.m22) * kTextUnits / f.unitsY; };
    g_.emScale = std::hypot(frameX(g_.vx, g_.vy), frameY(g_.vx, g_.vy));
    double degrees = std::atan2(frameY(g_.ux, g_.uy), frameX(g_.ux, g_.uy)) * 180 / kPi;
    if (!(degrees >= 0)) degrees += 360;  // NaN too
    const auto tenths = static_cast<int32_t>(std::lround(degrees * 10));
    g_.escapement = static_cast<int16_t>(tenths >= 3600 || tenths < 0 ? 0 : tenths);
    if (t.onPath != 0) {
      for (uint32_t i = 1; i < t.pathCount; ++i) {
        curveLength_ += std::hypot(t.pathPoints[i].x - t.pathPoints[i - 1].x, t.pathPoints[i].y - t.pathPoints[i - 1].y);
      }
    }
  }

  // From the record's first byte of text, or from where the host stopped inside it.
  void read(const Style& first);
  void resume(const TextResume& from);

 private:
  // Text along a text path's curve: each character an item of its own, its left end where the
  // characters before it end along the curve, turned to the curve's direction there.
  bool onCurve() const { return t_.onPath != 0 && curveLength_ > 0; }
  // The characters' advances added up (`width`, frame units) and counted (`runs`).
  Line measureCurve(Style s);
  // From `d` along the curve on, for text measured so.
  void alongCurve(Style s, double d, const Line& measured);
  // Where the text starts along the curve, and the space added after each character.
  double curveStart(const Line& measured) const;
  double curveExtra(const Line& measured) const;
  // A point `d` along the curve, in frame units: past its ends straight on, or round a closed one
  // when the text path says so.
  void curvePoint(double d, double& x, double& y) const;
  enum class End { kLine, kText, kStop };
  // Reads the rest of a line: measures it, or sends it as measured, `out` holding what of it
  // was read before.
  End line(Style& s, bool send, const Line& measured, Line& out);
  // Each line read twice, to measure it and to send it, from the line at the reader on.
  void lines(Style s);
  // Where a stop before a token goes on: before it and the functions that lead it.
  struct Mark {
    int64_t position;
    uint32_t at;
    Style style;
  };
  TextStream::Token next(Style& s, uint8_t& c, Mark& mark) {
    mark = Mark{b_.position(), b_.at(), s};
    return stream_.next(s, c);
  }
  // The host stopped after the last item: notes where the text goes on.
  void stopAt(const Mark& mark, bool atLineStart, const Line& measured, const Line& sent);
  VwFontRecord font(const Style& s) const;
  Look look(const Style& s) const {
    // Unfilled glyphs show in their outline's colour.
    return Look{font(s), s.fillOff != 0 ? s.pen : s.fill, s.fillOff == 0 || s.outlineOff == 0};
  }
  static double em(const Style& s) { return s.face.sizeV / 3.0; }
  void startRun(double x, double y, uint16_t align);
  void flush();

  TextState& t_;
  TextItems& items_;
  const SoCalls& so_;
  Body& b_;
  TextStream stream_;
  const int64_t header_;
  const double wrap_;
  Geometry g_{};
  bool dropped_ = false;  // the host stopped inside the record: no more items are made
  uint32_t itemsSent_ = 0;  // items of the record sent, passed over ones included
  double lineOffset_ = 0;  // the line in hand below the first, text units
  double curveLength_ = 0;  // of the text path's curve, frame units; 0 none
  int32_t escapement_ = -1;  // a character on the curve: its own direction
  // The run in hand.
  VwTextRecord text_{};
  uint32_t count_ = 0;
  Look run_{};
};

VwFontRecord TextData::font(const Style& s) const {
  VwFontRecord f{};
  double h = std::round(em(s) * g_.emScale);
  if (!(h >= 1)) h = 1;  // NaN too
  if (h > 32767) h = 32767;
  f.height = static_cast<int16_t>(-h);  // negative: the em
  f.escapement = f.orientation = escapement_ >= 0 ? static_cast<int16_t>(escapement_) : g_.escapement;
  f.weight = static_cast<int16_t>(s.faceBold != 0 || (s.attributes >> kBold & 1) != 0 ? 700 : 400);
  f.italic = static_cast<uint8_t>(s.faceItalic != 0 || (s.attributes >> kItalic & 1) != 0);
  f.underline = static_cast<uint8_t>((s.attributes >> kUnderline & 1) != 0 || (s.attributes >> kDoubleUnderline & 1) != 0);
  f.strikeOut = static_cast<uint8_t>(s.attributes >> kStrikeOut & 1);
  std::memcpy(f.faceName, s.face.name, sizeof f.faceName);
  f.faceName[sizeof f.faceName - 1] = '\0';
  return f;
}

void TextData::startRun(double x, double y, uint16_t align) {
  const double px = t_.refX + x * g_.ux + y * g_.vx;
  const double py = t_.refY + x * g_.uy + y * g_.vy;
  const VwPoint p = items_.frame(t_.matrix, px, py);
  text_.x = p.x;
  text_.y = p.y;
  text_.align = align;
  count_ = 0;
}

void TextData::flush() {
  if (count_ == 0) return;
  const uint32_t n = count_;
  count_ = 0;
  if (!run_.visible || dropped_) return;
  const TextItems::Gate gate = items_.beginItem();
  if (gate == TextItems::Gate::kDrop) {
    dropped_ = true;
    return;
  }
  const bool send = gate == TextItems::Gate::kSend;
  if (t_.fontSent == 0 || std::memcmp(&t_.font, &run_.font, sizeof run_.font) != 0) {
    t_.font = run_.font;
    t_.fontSent = 1;
    if (send) so_.drawAttr(VW_ATTR_FONT, sizeof t_.font, &t_.font);
  }
  if (t_.colorSent == 0 || t_.color != run_.color) {
    t_.color = run_.color;
    t_.colorSent = 1;
    if (send) so_.drawAttr(VW_ATTR_TEXT_COLOR, sizeof t_.color, &t_.color);
  }
  text_.count = static_cast<int16_t>(n);
  if (send) so_.drawItem(VW_ITEM_TEXT, static_cast<uint16_t>(offsetof(VwTextRecord, chars) + n), &text_);
  items_.endItem();
  ++itemsSent_;
}

void TextData::stopAt(const Mark& mark, bool atLineStart, const Line& measured, const Line& sent) {
  // Items of the record may remain: it is read again from its header.
  (void)items_.beginItem();
  TextResume& r = t_.resume;
  r.valid = 1;
  r.atLineStart = atLineStart ? 1 : 0;
  r.header = header_;
  r.items = itemsSent_;
  r.position = mark.position;
  r.at = mark.at;
  r.style = mark.style;
  r.lineOffset = lineOffset_;
  r.measured = measured;
  r.sent = sent;
  r.wrap = wrap_;
}

TextData::End TextData::line(Style& s, bool send, const Line& measured, Line& out) {
  // One run: the host places it exactly by the alignment. Several: each from the left, where
  // the runs before it end by the estimated advance.
  const bool exact = measured.runs <= 1;
  const Vertical v = vertical(t_.vAlign);
  const double shift = v.below * measured.em;  // from the reference point down to the baseline
  uint16_t horizontal = VW_TEXT_LEFT;
  double x = 0;
  if (t_.hAlign == 1) {
    horizontal = VW_TEXT_CENTRE;
    x = -measured.width / 2;
  } else if (t_.hAlign == 2) {
    horizontal = VW_TEXT_RIGHT;
    x = -measured.width;
  }
  const double y = -lineOffset_ - shift;
  Look runLook{};
  bool inRun = false;
  uint32_t inRunCount = 0;
  // Measuring a wrapped line: the last space it may break at, after something else, and the line
  // as far as before it.
  bool content = false;
  Line candidate{0, 0, 0, kNoBreak};
  for (;;) {
    Mark mark{};
    uint8_t c = 0;
    const TextStream::Token token = next(s, c, mark);
    // Sending a wrapped line: it ends at the space it breaks at, which is not sent.
    const bool wrapsHere = send && mark.at == measured.breakAt;
    if (!send && wrap_ > 0 && token == TextStream::Token::kCharacter) {
      if (stream_.breakable()) {
        if (content) {
          candidate = out;
          candidate.breakAt = mark.at;
        }
      } else {
        content = true;
        // The word this character belongs to crosses the right edge: the line ends at the space
        // before it; a word wider than the block, with no space before it, stays on its line.
        if (candidate.breakAt != kNoBreak && out.width + kAdvance * em(s) > wrap_) {
          out = candidate;
          return End::kLine;
        }
      }
    }
    if (token != TextStream::Token::kCharacter || wrapsHere) {
      if (send) flush();
      if (out.em == 0) out.em = em(s);  // a line without characters: the size in force
      if (token == TextStream::Token::kEnd) return End::kText;
      lineOffset_ += out.em * 17 / 16;  // the leading: a sixteenth of the line's largest size
      if (send && items_.stopped()) {
        stopAt(Mark{b_.position(), b_.at(), s}, true, measured, out);
        return End::kStop;
      }
      return End::kLine;
    }
    const Look l = look(s);
    if (!inRun || !same(l, runLook) || inRunCount == VW_TEXT_CAPACITY) {
      if (send) {
        flush();
        if (items_.stopped()) {
          stopAt(mark, false, measured, out);
          return End::kStop;
        }
      }
      inRun = true;
      inRunCount = 0;
      runLook = l;
      ++out.runs;
      if (send) {
        run_ = l;
        if (exact) {
          startRun(0, y, static_cast<uint16_t>(horizontal + v.flag));
        } else {
          startRun(x + out.width, y, static_cast<uint16_t>(VW_TEXT_LEFT + v.flag));
        }
      }
    }
    if (send) text_.chars[count_++] = static_cast<char>(c);
    ++inRunCount;
    out.width += kAdvance * em(s);
    if (em(s) > out.em) out.em = em(s);
  }
}

void TextData::read(const Style& first) {
  if (!onCurve()) return lines(first);
  const Line measured = measureCurve(first);
  alongCurve(first, curveStart(measured), measured);
}

Line TextData::measureCurve(Style s) {
  const int64_t position = b_.position();
  const uint32_t at = b_.at();
  Line out{0, 0, 0, kNoBreak};
  uint8_t c = 0;
  // Every token reads at least one byte; the body ends.
  for (TextStream::Token token = stream_.next(s, c); token != TextStream::Token::kEnd; token = stream_.next(s, c)) {
    if (token != TextStream::Token::kCharacter) continue;
    ++out.runs;
    out.width += kAdvance * em(s) * g_.emScale;
  }
  b_.restore(position, at);
  return out;
}

// Justified left, the text begins at the justification point; centred, it is centred there;
// right, it ends there. Full: it begins there on a closed curve, at the start of an open one, and
// spreads over the whole curve.
constexpr uint32_t kJustifyCentre = 1;
constexpr uint32_t kJustifyRight = 2;
constexpr uint32_t kJustifyFull = 3;

uint32_t justification(uint16_t pathFlags) { return (pathFlags >> 3) & 3; }

double TextData::curveStart(const Line& measured) const {
  const double anchor = t_.pathAnchor / 65536.0 * curveLength_;
  switch (justification(t_.pathFlags)) {
    case kJustifyCentre: return anchor - measured.width / 2;
    case kJustifyRight: return anchor - measured.width;
    case kJustifyFull: return t_.pathClosed != 0 ? anchor : 0;
    default: return anchor;
  }
}

double TextData::curveExtra(const Line& measured) const {
  if (justification(t_.pathFlags) != kJustifyFull || measured.runs == 0) return 0;
  // A closed curve has as many gaps as characters, the last one back to the first.
  const uint32_t gaps = t_.pathClosed != 0 ? measured.runs : measured.runs - 1;
  return gaps > 0 && measured.width < curveLength_ ? (curveLength_ - measured.width) / gaps : 0;
}

void TextData::curvePoint(double d, double& x, double& y) const {
  const VwPoint* p = t_.pathPoints;
  const uint32_t n = t_.pathCount;
  constexpr uint16_t kAround = 0x4000;
  if (t_.pathClosed != 0 && (t_.pathFlags & kAround) != 0) {
    d = std::fmod(d, curveLength_);
    if (d < 0) d += curveLength_;
  }
  // The first and last segments that have a length give the directions past the ends.
  uint32_t first = 1, last = n - 1;
  while (first < n && p[first].x == p[first - 1].x && p[first].y == p[first - 1].y) ++first;
  while (last > 1 && p[last].x == p[last - 1].x && p[last].y == p[last - 1].y) --last;
  const auto length = [&](uint32_t i) { return std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y); };
  // `along` from the start of segment i (ending at point i), on its line.
  const auto onSegment = [&](uint32_t i, double along) {
    const double len = length(i);
    x = p[i - 1].x + (p[i].x - p[i - 1].x) / len * along;
    y = p[i - 1].y + (p[i].y - p[i - 1].y) / len * along;
  };
  if (d <= 0) return onSegment(first, d);
  double walked = 0;
  for (uint32_t i = 1; i < n; ++i) {
    const double len = length(i);
    if (len > 0 && d <= walked + len) return onSegment(i, d - walked);
    walked += len;
  }
  onSegment(last, length(last) + d - curveLength_);
}

void TextData::alongCurve(Style s, double d, const Line& measured) {
  const double extra = curveExtra(measured);
  // The text's alignment to the curve, as for a line: its vertical alignment bits as a line's.
  const Vertical v = vertical(t_.pathFlags & 7);
  const Line sent{0, 0, 0, kNoBreak};
  for (;;) {
    Mark mark{};
    uint8_t c = 0;
    const TextStream::Token token = next(s, c, mark);
    if (token == TextStream::Token::kEnd) return;
    if (token != TextStream::Token::kCharacter) continue;  // one line along the curve
    if (items_.stopped()) {
      lineOffset_ = d;
      stopAt(mark, false, measured, sent);
      return;
    }
    const double emFrame = em(s) * g_.emScale;
    const double advance = kAdvance * emFrame;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    curvePoint(d, x0, y0);
    curvePoint(d + advance, x1, y1);
    // Its direction: from its left end to its right end along the curve.
    const double a = std::atan2(y1 - y0, x1 - x0);
    double degrees = a * 180 / kPi;
    if (!(degrees >= 0)) degrees += 360;  // NaN too
    const auto tenths = static_cast<int32_t>(std::lround(degrees * 10));
    escapement_ = tenths >= 3600 || tenths < 0 ? 0 : tenths;
    run_ = look(s);
    const double x = x0 + std::sin(a) * v.below * emFrame;
    const double y = y0 - std::cos(a) * v.below * emFrame;
    text_.x = frameCoordinate(x);
    text_.y = frameCoordinate(y);
    text_.align = static_cast<uint16_t>(VW_TEXT_LEFT + v.flag);
    text_.chars[0] = static_cast<char>(c);
    count_ = 1;
    flush();
    d += advance + extra;
  }
}

void TextData::lines(Style s) {
  const Line none{0, 0, 0, kNoBreak};
  // Every pass moves on by a line, or ends.
  for (;;) {
    const int64_t position = b_.position();
    const uint32_t at = b_.at();
    const Style start = s;
    Line measured = none;
    const double offset = lineOffset_;
    const End more = line(s, false, none, measured);
    b_.restore(position, at);
    s = start;
    lineOffset_ = offset;
    Line sent = none;
    if (line(s, true, measured, sent) == End::kStop || more != End::kLine || dropped_) return;
  }
}

void TextData::resume(const TextResume& from) {
  itemsSent_ = from.items;
  b_.restore(from.position, from.at);
  lineOffset_ = from.lineOffset;
  Style s = from.style;
  if (onCurve()) return alongCurve(s, from.lineOffset, from.measured);
  if (from.atLineStart == 0) {
    Line sent = from.sent;
    const End end = line(s, true, from.measured, sent);
    if (end != End::kLine || dropped_) return;
  }
  lines(s);
}

// The width a Text Data's lines wrap at: a block's, unless the text holds a soft line end, where
// its writer wrapped it already; none for a line. Reads the body through once, and goes back.
double wrapWidth(const TextState& t, Body& b) {
  if (t.containerType != kTextBlock || !(t.width > 0)) return 0;
  const int64_t position = b.position();
  const uint32_t at = b.at();
  Style scratch{};
  TextStream stream(b);
  uint8_t c = 0;
  bool soft = false;
  // Every token reads at least one byte; the body ends.
  for (TextStream::Token token = stream.next(scratch, c); token != TextStream::Token::kEnd && !soft;
       token = stream.next(scratch, c)) {
    soft = token == TextStream::Token::kLineEnd && stream.softEnd();
  }
  b.restore(position, at);
  return soft ? 0 : t.width;
}

}  // namespace

bool isTextCurve(const TextState& t, uint32_t depth, uint8_t type) {
  return t.pathDepth != 0 && depth == t.pathDepth && t.pathTaken == 0 && type >= kFirstPathType &&
         type <= kLastPathType;
}

void addCurvePoint(TextState& t, VwPoint p) {
  if (t.pathCount < kMaxPathPoints) t.pathPoints[t.pathCount++] = p;
}

bool enterTextRecord(TextState& t, uint32_t depth, uint8_t type) {
  if (t.pathDepth != 0 && depth < t.pathDepth) t.pathDepth = 0;
  if (t.containerDepth != 0 && depth < t.containerDepth) t.containerDepth = 0;
  const bool inPath = t.pathDepth != 0 && depth >= t.pathDepth;
  return inPath && t.pathShown == 0 && !isTextContainer(type) && type != kTextData;
}

void readTextRecord(TextState& t, TextItems& items, Reader& r, const SoCalls& so, const TextFrame& f,
                    const RecordHeader& h, int64_t header, uint32_t used, const Matrix& own, const Matrix& owner,
                    uint32_t depth) {
  Body b(r, h.length, used);
  const auto position = [&] {
    if (f.precision == 1) {
      const uint32_t lo = b.word();
      return static_cast<int32_t>(lo | (uint32_t{b.word()} << 16)) / 65536.0;
    }
    return static_cast<double>(static_cast<int16_t>(b.word()));
  };
  const auto container = [&](uint8_t type) {
    t.containerDepth = depth + 1;
    t.containerType = type;
    const bool inPath = t.pathDepth != 0 && depth >= t.pathDepth;
    t.matrix = multiply(own, inPath ? multiply(t.pathOwn, owner) : owner);
    t.onPath = inPath ? 1 : 0;
  };
  switch (h.type) {
    case kFontSettings: {
      Typeface& face = t.defaultFace;
      face.sizeH = b.word();
      face.sizeV = b.word();
      if (face.sizeV == 0) face.sizeV = face.sizeH != 0 ? face.sizeH : kDefaultSize;
      readDescriptorAndName(b, h.length, face);
      t.hasDefault = 1;
      break;
    }
    case kTextLine: {
      container(kTextLine);
      (void)b.word();  // mirroring: not carried
      t.refX = position();
      t.refY = position();
      t.hAlign = b.byte();
      t.vAlign = b.byte();
      t.width = 0;
      const uint32_t lo = b.word();
      t.angle = static_cast<int32_t>(lo | (uint32_t{b.word()} << 16)) / 65536.0;
      break;
    }
    case kTextBlock: {
      container(kTextBlock);
      const double x1 = position(), y1 = position(), x2 = position(), y2 = position();
      t.refX = std::fmin(x1, x2);
      t.refY = std::fmax(y1, y2);
      t.width = std::fabs(x2 - x1) * kTextUnits / f.unitsX;
      t.hAlign = 0;
      t.vAlign = 0;
      t.angle = 0;
      break;
    }
    case kTextPath:
      t.pathDepth = depth + 1;
      t.pathFlags = b.word();
      t.pathShown = static_cast<uint8_t>(t.pathFlags >> 15);
      t.pathAnchor = b.word();
      t.pathOwn = own;
      t.pathTaken = t.pathClosed = 0;
      t.pathCount = 0;
      break;
    case kTextData: {
      if (t.containerDepth == 0 || t.containerDepth != depth) break;
      Style s{};
      if (t.hasDefault != 0) {
        s.face = t.defaultFace;
        nameFace(s.face, s.faceBold, s.faceItalic);
      } else {
        s.face.sizeH = s.face.sizeV = kDefaultSize;
      }
      s.fill = s.pen = rgb(0, 0, 0);
      const TextResume from = t.resume;
      t.resume.valid = 0;
      if (from.valid != 0 && from.header == header && from.items == items.toPass() && from.items > 0) {
        items.passOver();
        TextData(t, items, so, f, b, header, from.wrap).resume(from);
      } else {
        TextData(t, items, so, f, b, header, wrapWidth(t, b)).read(s);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace wpg::version2
