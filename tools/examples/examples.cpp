/*
 * Builds three sample WPG files in memory and hands them out as named byte vectors. all() calls
 * one builder function per sample, and each of these adds its records to a WpgBuilder and returns
 * the bytes. In the drawing, fill, pen and text attribute records come before the shapes that are
 * to use them, so the order of calls decides how a shape looks. The two bitmaps are made as rows
 * of bytes first and then packed by encodeRows.
 */
#include "examples/examples.h"

#include <cmath>

#include "builder/wpg_builder.h"

namespace wpgexamples {

namespace {

using wpgbuild::Body;
using wpgbuild::WpgBuilder;

struct Pt {
  int x, y;
};

// Colour indices of the built-in palette.
enum : uint8_t {
  kBlack = 0, kBlue = 1, kGreen = 2, kRed = 4, kGrey = 7, kLightBlue = 9, kLightGreen = 10,
  kLightRed = 12, kMagenta = 13, kYellow = 14
};

// Line styles and fill styles as WPG numbers them.
enum : uint8_t { kLineNone = 0, kLineSolid = 1, kLineDash = 2, kLineDot = 3, kLineDashDot = 4, kLineDashDotDot = 6 };
enum : uint8_t {
  kFillHollow = 0, kFillSolid = 1, kFillBackDiagonal = 2, kFillDiagonalCross = 5, kFillVertical = 8,
  kFillHorizontal = 18, kFillCross = 21, kFillForwardDiagonal = 24
};

void fill(WpgBuilder& b, uint8_t style, uint8_t color) { b.record(1, Body().u8(style).u8(color)); }
void pen(WpgBuilder& b, uint8_t style, uint8_t color, unsigned width) {
  b.record(2, Body().u8(style).u8(color).u16(width));
}
// The point count goes in front of the x, y pairs, so a list of five points gives eleven values.
// Polyline, polygon, curve and grouped list share this layout.
Body points(const std::vector<Pt>& pts) {
  Body body;
  body.i16(static_cast<int>(pts.size()));
  for (const Pt& p : pts) body.i16(p.x).i16(p.y);
  return body;
}
// Angles are whole degrees, and 0 to 360 gives the whole ellipse. For a partial one, flags decides
// how it is closed: the calls below use 0 for an open arc, 1 for a pie and 2 for a chord.
void ellipse(WpgBuilder& b, int cx, int cy, int rx, int ry, int rotation, int start, int end, unsigned flags) {
  b.record(9, Body().i16(cx).i16(cy).i16(rx).i16(ry).i16(rotation).i16(start).i16(end).u16(flags));
}
void textAttributes(WpgBuilder& b, unsigned width, unsigned height, unsigned font, unsigned halign,
                    unsigned valign, uint8_t color, int angle) {
  b.record(13, Body().u16(width).u16(height).fill(10, 0).u16(font).u8(0).u8(halign).u8(valign).u8(color).i16(angle));
}
// The length goes in front of the position and the characters, so no terminator is written. The
// cast keeps a byte such as 0xE9 at 233 where char is signed.
void text(WpgBuilder& b, int x, int y, const std::string& s) {
  Body body;
  body.i16(static_cast<int>(s.size())).i16(x).i16(y);
  for (const char c : s) body.u8(static_cast<uint8_t>(c));
  b.record(12, body);
}

std::vector<uint8_t> drawing() {
  WpgBuilder b;
  b.prefix().start(9600, 7200);
  // Top row: pen styles, a polyline, a hatched polygon, a rectangle with a dashed outline.
  const uint8_t styles[] = {kLineSolid, kLineDash, kLineDot, kLineDashDot, kLineDashDotDot};
  // y grows upwards, so the lines run down the page from 6900 to 5220 in steps of 420.
  for (int k = 0; k < 5; ++k) {
    pen(b, styles[k], kBlack, 24);
    b.line(300, 6900 - 420 * k, 2100, 6900 - 420 * k);
  }
  pen(b, kLineSolid, kRed, 48);
  b.record(6, points({{2700, 5100}, {3100, 6900}, {3500, 5400}, {3900, 6900}, {4300, 5100}}));
  fill(b, kFillDiagonalCross, kBlue);
  pen(b, kLineSolid, kBlack, 16);
  std::vector<Pt> star;
  // Ten corners, 36 degrees apart and starting straight up, alternate between radius 1000 and 420.
  // k = 0 gives (6000, 7000), and k = 1 gives (5753, 6340).
  for (int k = 0; k < 10; ++k) {
    const double a = 3.14159265358979 / 2 + k * 3.14159265358979 / 5;
    const double r = k % 2 == 0 ? 1000 : 420;
    star.push_back({6000 + static_cast<int>(std::lround(r * std::cos(a))), 6000 + static_cast<int>(std::lround(r * std::sin(a)))});
  }
  b.record(8, points(star));
  fill(b, kFillSolid, kYellow);
  pen(b, kLineDash, kRed, 60);
  // Position, then width and height: the far corner is (9300, 6800), still inside the 9600 by 7200
  // page.
  b.record(7, Body().i16(7500).i16(5200).i16(1800).i16(1600));

  // Middle row: a whole ellipse, an open arc, a pie and a chord.
  fill(b, kFillSolid, kLightGreen);
  pen(b, kLineSolid, kBlack, 32);
  ellipse(b, 1200, 3600, 950, 700, 0, 0, 360, 0);
  pen(b, kLineSolid, kBlue, 64);
  ellipse(b, 3600, 3600, 900, 900, 0, 30, 300, 0);
  fill(b, kFillSolid, kLightRed);
  pen(b, kLineSolid, kBlack, 24);
  ellipse(b, 6000, 3600, 900, 900, 0, 45, 315, 1);
  fill(b, kFillForwardDiagonal, kLightBlue);
  ellipse(b, 8400, 3600, 900, 700, 0, 200, 340, 2);

  // Bottom row: a rotated ellipse in RGB colours, a curve, a grouped point list, text.
  fill(b, kFillSolid, kGrey);
  pen(b, kLineSolid, kBlack, 40);
  b.record(36, Body().u16(0x0808).u8(255).u8(128).u8(0).u8(0).u16(0).u8(180).u8(220).u8(255).u8(0));
  ellipse(b, 1200, 1200, 1000, 450, 30, 0, 360, 0);
  pen(b, kLineSolid, kMagenta, 40);
  // One start point and two groups of three. The points around the shared one, (3600, 1200), lie
  // on a vertical line, so the two halves join smoothly.
  b.record(19, Body().u32(0).raw(points({{2600, 300}, {2600, 2300}, {3600, 2300}, {3600, 1200},
                                         {3600, 100}, {4600, 100}, {4600, 2100}}).bytes()));
  pen(b, kLineDot, kGreen, 30);
  const Body inner = points({{5000, 300}, {5400, 2100}, {5800, 300}, {6200, 2100}, {6600, 300}});
  // The size of the inner data is written as a single byte, so the list must stay under 256 bytes.
  // Five points take 2 + 5 * 4 = 22.
  b.record(47, Body().u8(31).u8(static_cast<unsigned>(inner.size())).raw(inner.bytes()));
  b.line(5000, 300, 6600, 2100);  // inside the group: not drawn
  b.record(49);
  textAttributes(b, 0, 320, 3408, 0, 1, kRed, 0);
  text(b, 7300, 1900, "WPG text");
  textAttributes(b, 0, 260, 6480, 0, 1, kBlue, 20);
  // The space after \xE9 also ends the hex escape; a hex digit there would be read as part of it.
  text(b, 7300, 1050, std::string("caf\xE9 & <1>"));
  // Graphics text type 2: a colour change code (to green) before the text; the last byte of the
  // text is not delivered.
  const std::string t2 = "Type 2";
  Body codes;
  codes.u8(0xD0).u8(2).u16(4).u8(0).u8(kGreen).u8(0).u8(0);
  Body t;
  // The length must match what is appended below: 8 bytes of codes, 6 of text and 1 extra byte, 15
  // in all.
  t.u32(0).u16(0).i16(static_cast<int>(codes.size() + t2.size() + 1)).i16(7300).u32(0).i16(350).i16(200).i16(400).u8(0);
  t.raw(codes.bytes());
  for (const char c : t2) t.u8(static_cast<uint8_t>(c));
  // This space is the byte that gets lost; without it the text would end before its "2".
  t.u8(' ');
  b.record(24, t);
  b.end();
  return b.bytes();
}

std::vector<uint8_t> paletteBitmap() {
  constexpr int kWidth = 96, kHeight = 64;
  // 32 colours in entries 16 to 47: four bands of eight hues, darker band by band.
  std::vector<uint32_t> colors;
  for (int band = 0; band < 4; ++band) {
    for (int hue = 0; hue < 8; ++hue) {
      // Spreads eight hues over the six sectors of the colour wheel in steps of 0.75. Hue 3 gives
      // h = 2.25 and x = 0.25, so it falls in case 2 and becomes 0x00FF40 in the brightest band.
      const double h = hue / 8.0 * 6.0;
      const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
      double r = 0, g = 0, bl = 0;
      switch (static_cast<int>(h)) {
        case 0: r = 1; g = x; break;
        case 1: r = x; g = 1; break;
        case 2: g = 1; bl = x; break;
        case 3: g = x; bl = 1; break;
        case 4: r = x; bl = 1; break;
        default: r = 1; bl = x; break;
      }
      const double v = 1.0 - band * 0.22;
      auto c = [&](double f) { return static_cast<uint32_t>(std::lround(f * v * 255)); };
      colors.push_back((c(r) << 16) | (c(g) << 8) | c(bl));
    }
  }
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<uint8_t> row(kWidth);
    // Must follow the order in which colors was filled, band first and then hue. x = 30, y = 20
    // gives 16 + 8 + 2 = 26; the highest entry is 16 + 24 + 7 = 47.
    for (int x = 0; x < kWidth; ++x) row[static_cast<std::size_t>(x)] = static_cast<uint8_t>(16 + (y / 16) * 8 + x / 12);
    // A white frame, from entry 15 of the built-in palette.
    if (y == 0 || y == kHeight - 1) std::fill(row.begin(), row.end(), 15);
    row.front() = 15;
    row.back() = 15;
    rows.push_back(row);
  }
  WpgBuilder b;
  b.prefix().colorMap(16, colors).bitmap(kWidth, kHeight, 8, encodeRows(rows)).end();
  return b.bytes();
}

std::vector<uint8_t> monoBitmap() {
  constexpr int kSize = 64;
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < kSize; ++y) {
    std::vector<uint8_t> row(kSize / 8, 0);
    for (int x = 0; x < kSize; ++x) {
      // The centre lies between pixels 31 and 32, which keeps the ring symmetric in a 64 pixel
      // square.
      const double dx = x - 31.5, dy = y - 31.5;
      const double r = std::sqrt(dx * dx + dy * dy);
      const bool black = (r >= 18 && r <= 26) || (y >= 28 && y <= 35 && x >= 8 && x <= 55);
      // The row starts as all zero bits, which is black, so only white pixels are set. The
      // leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
      if (!black) row[static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    rows.push_back(row);
  }
  WpgBuilder b;
  b.prefix().bitmap(kSize, kSize, 1, encodeRows(rows)).end();
  return b.bytes();
}

}  // namespace

// Rows are packed one at a time, so no run or literal crosses a row end and a repeat code can
// stand for a whole row. The row 5 5 5 7 8 becomes 83 05 02 07 08 in hex.
std::vector<uint8_t> encodeRows(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> out;
  std::size_t i = 0;
  while (i < rows.size()) {
    const std::vector<uint8_t>& row = rows[i];
    std::size_t x = 0;
    while (x < row.size()) {
      std::size_t run = 1;
      while (x + run < row.size() && run < 127 && row[x + run] == row[x]) ++run;
      // A run costs two bytes, so a pair gains nothing over literals. The cap of 127 keeps the
      // length within the low seven bits; 200 equal bytes become runs of 127 and 73.
      if (run >= 3) {
        out.push_back(static_cast<uint8_t>(0x80 | run));
        out.push_back(row[x]);
        x += run;
        continue;
      }
      // Collects literals until three equal bytes begin. Since run was below 3, at least one byte
      // is taken, so the loop moves on and the length byte is not 0x00, which introduces a repeat
      // code.
      std::size_t lit = 0;
      while (x + lit < row.size() && lit < 127) {
        std::size_t r = 1;
        while (x + lit + r < row.size() && r < 3 && row[x + lit + r] == row[x + lit]) ++r;
        if (r >= 3) break;
        ++lit;
      }
      out.push_back(static_cast<uint8_t>(lit));
      out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(x), row.begin() + static_cast<std::ptrdiff_t>(x + lit));
      x += lit;
    }
    // Counts further copies, not the row itself, up to what one byte holds. For 300 equal rows the
    // row is written, repeated 255 times, then written again and repeated 43 times.
    std::size_t same = 0;
    while (i + 1 + same < rows.size() && same < 255 && rows[i + 1 + same] == row) ++same;
    if (same > 0) {
      out.push_back(0x00);
      out.push_back(static_cast<uint8_t>(same));
    }
    i += 1 + same;
  }
  return out;
}

std::vector<Example> all() {
  return {
      {"shapes.wpg", "a drawing with every shape, pen and fill style, and text", drawing()},
      {"palette.wpg", "an 8-bit bitmap with its own colour map", paletteBitmap()},
      {"mono.wpg", "a 1-bit bitmap", monoBitmap()},
  };
}

}  // namespace wpgexamples
