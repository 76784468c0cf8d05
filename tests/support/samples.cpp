/*
 * Generates test files from a seed and a scale: bitmaps, drawings and version 2 pictures.
 * makeSample picks a generator and its full size; scaled shrinks that size and a seeded Rng
 * supplies the content. Bitmap generators fill one row buffer again and again, and a row left
 * unchanged becomes a repeat code, through RowEncoder or the version 2 loop. Drawing generators
 * append records to a builder and count them in the Sample as they go. The output depends on the
 * exact sequence of random draws, so adding, dropping or reordering one changes the bytes that
 * follow it.
 */
#include "support/samples.h"

#include "builder/wpg2_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wpgtest {

namespace {

// splitmix64: small, fast and the same on every platform.
class Rng {
 public:
  // The added constant keeps seed 0 from starting at state 0.
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int range(int lo, int hi) {
    // Both ends are included, so range(0, 99) takes the remainder by 100. hi must not be below lo:
    // hi = lo - 1 would divide by zero. One draw is used even when lo equals hi.
    return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // chance(40) holds for the draws 0 to 39, so 0 never holds and 100 always does.
  bool chance(int percent) { return range(0, 99) < percent; }
  uint8_t byte() { return static_cast<uint8_t>(next() & 0xFF); }

 private:
  uint64_t s_;
};

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Rounds to the nearest whole number and then applies the floor: 4000 at scale 0.001 gives 4,
// which a least of 8 raises to 8.
uint32_t scaled(uint32_t full, double scale, uint32_t least) {
  const auto n = static_cast<uint32_t>(std::lround(full * scale));
  return std::max(n, least);
}

// ---- Bitmaps --------------------------------------------------------------------------------

// Fills `row` (source bytes) for picture row `y`; a row left as it was repeats the one before.
// `band` is the generator's own state, 0 at the first row.
using RowFill = void (*)(Rng& rng, uint32_t y, uint32_t height, uint32_t& band, Bytes& row);

// Photo-like 8-bit: a random walk of grey levels, partly flat (short runs), partly noisy.
void photoRow(Rng& rng, uint32_t /*y*/, uint32_t /*height*/, uint32_t& /*band*/, Bytes& row) {
  // The grey level carries over from one stretch to the next. After a flat stretch it may drift
  // outside 0 to 255, which is why both branches clamp it before storing a byte.
  int v = rng.range(40, 220);
  std::size_t x = 0;
  while (x < row.size()) {
    const std::size_t left = row.size() - x;
    if (rng.chance(40)) {
      const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(rng.range(3, 12)));
      std::memset(row.data() + x, clampByte(v), n);
      x += n;
      v += rng.range(-8, 8);
    } else {
      const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(rng.range(2, 20)));
      for (std::size_t i = 0; i < n; ++i) {
        v = std::clamp(v + rng.range(-6, 6), 0, 255);
        row[x + i] = static_cast<uint8_t>(v);
      }
      x += n;
    }
  }
}

// Flat 8-bit areas: long runs of a few colours, rows repeated in bands.
void runsRow(Rng& rng, uint32_t /*y*/, uint32_t /*height*/, uint32_t& band, Bytes& row) {
  // band counts the repeats still to come. A draw of 5 leaves the next five rows untouched, making
  // six equal rows in all.
  if (band > 0) {
    --band;
    return;  // the same row again
  }
  band = static_cast<uint32_t>(rng.range(0, 40));
  std::size_t x = 0;
  while (x < row.size()) {
    const std::size_t n = std::min<std::size_t>(row.size() - x, static_cast<std::size_t>(rng.range(20, 1500)));
    // Twelve levels 21 apart, from 0 to 231, so the product fits a byte.
    std::memset(row.data() + x, static_cast<uint8_t>(rng.range(0, 11) * 21), n);
    x += n;
  }
}

// A scanned page at 1 bit per pixel, white 1: margins and gaps are white rows, text lines are
// bands of glyph rows with words of dark bits between white runs.
void scanRow(Rng& rng, uint32_t y, uint32_t height, uint32_t& /*band*/, Bytes& row) {
  std::memset(row.data(), 0xFF, row.size());
  // The layout follows from the height. At 16000 rows the margin is 800, a text band 123 and the
  // gap 82, so a line of text starts every 205 rows. The lower bounds of 2 and 1 keep the
  // remainder below from dividing by zero in tiny pictures.
  const uint32_t margin = height / 20;
  const uint32_t band = std::max<uint32_t>(height / 130, 2);
  const uint32_t gap = std::max<uint32_t>(band * 2 / 3, 1);
  // The row is already white here, so margins and gaps need no further work and use no random
  // draws.
  if (y < margin || y >= height - margin) return;
  const uint32_t inLine = (y - margin) % (band + gap);
  if (inLine >= band) return;
  // Ascender and descender rows carry fewer dark bits than the body of the line.
  const int ink = inLine < band / 6 || inLine > band * 5 / 6 ? 15 : 70;
  const std::size_t left = row.size() / 8;
  const std::size_t right = row.size() - row.size() / 10;
  std::size_t x = left;
  while (x < right) {
    const std::size_t word = std::min<std::size_t>(right - x, static_cast<std::size_t>(rng.range(6, 50)));
    for (std::size_t i = 0; i < word; ++i) {
      // Combining two random bytes with OR leaves a bit 0 only when both are 0, so about a quarter
      // of the bits in a touched byte are dark.
      if (rng.chance(ink)) row[x + i] = static_cast<uint8_t>(rng.byte() | rng.byte());
    }
    // word is at most right - x, so the subtraction cannot wrap, and the white gap never carries x
    // past right.
    x += word + std::min<std::size_t>(right - x - word, static_cast<std::size_t>(rng.range(2, 8)));
  }
}

// 4-bit and 2-bit pictures: runs of pixel pairs and literals; a fifth of the rows repeat.
void posterRow(Rng& rng, uint32_t y, uint32_t /*height*/, uint32_t& /*band*/, Bytes& row) {
  // Row 0 is always filled, since it has no row before it to repeat.
  if (y > 0 && rng.chance(20)) return;
  std::size_t x = 0;
  while (x < row.size()) {
    const std::size_t left = row.size() - x;
    if (rng.chance(50)) {
      const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(rng.range(3, 60)));
      // Multiplying by 0x11 copies the value into both halves of the byte: 5 gives 0x55, two equal
      // pixels at 4 bits.
      std::memset(row.data() + x, static_cast<uint8_t>(rng.range(0, 15) * 0x11), n);
      x += n;
    } else {
      const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(rng.range(2, 16)));
      for (std::size_t i = 0; i < n; ++i) row[x + i] = rng.byte();
      x += n;
    }
  }
}

// Spreads count levels evenly from black to white. Sixteen entries lie 17 apart, so entry 1 is
// 0x111111. count must be at least 2, because the step divides by count - 1.
std::vector<uint32_t> greyRamp(int count) {
  std::vector<uint32_t> colours;
  for (int i = 0; i < count; ++i) {
    const auto g = static_cast<uint32_t>(i * 255 / (count - 1));
    colours.push_back(g << 16 | g << 8 | g);
  }
  return colours;
}

// Builds one bitmap file: sizes first, then the coded rows, then the records around them. The
// scaled side must fit 16 bits, so a full side of 16000 allows scale 4 (64000) but not 5.
Sample bitmapSample(SampleKind kind, uint32_t fullSide, uint16_t depth, RowFill fill, double scale,
                    uint64_t seed, bool type20) {
  Sample s;
  s.name = sampleName(kind);
  s.bitmap = true;
  s.width = static_cast<uint16_t>(scaled(fullSide, scale, 8));
  s.height = static_cast<uint16_t>(scaled(fullSide, scale, 4));
  s.depth = depth;
  const uint32_t outBits = depth == 2 ? 4 : depth;
  // Rounds up to whole bytes. A width of 9 at depth 2 goes out at 4 bits a pixel: 36 bits, 5
  // bytes. The source row is then 3 bytes, enough for its 18 bits.
  s.rowBytes = (uint32_t{s.width} * outBits + 7) / 8;
  s.decodedBytes = uint64_t{s.rowBytes} * s.height;
  // A 2-bit source byte gives two output bytes.
  const uint32_t sourceRow = depth == 2 ? (s.rowBytes + 1) / 2 : s.rowBytes;

  Rng rng(seed);
  Bytes data;
  RowEncoder encoder(data);
  // The same buffer serves every row, because the fill functions signal a repeated row by leaving
  // it alone.
  Bytes row(sourceRow, 0);
  uint32_t band = 0;
  for (uint32_t y = 0; y < s.height; ++y) {
    fill(rng, y, s.height, band, row);
    encoder.row(row.data(), sourceRow);
  }
  // Rows equal to the last one are still only counted at this point; without this call they would
  // be missing from data.
  encoder.finish();

  WpgBuilder b;
  b.prefix().start(s.width, s.height);
  if (depth == 8) b.colorMap(0, greyRamp(256));
  if (depth == 4 || depth == 2) b.colorMap(0, greyRamp(16));
  if (type20) {
    b.bitmap2(s.width, s.height, depth, data);
  } else {
    b.bitmap(s.width, s.height, depth, data);
  }
  b.end();
  s.bytes = b.bytes();
  return s;
}

// ---- Drawings -------------------------------------------------------------------------------

constexpr int kFrameWidth = 20000;
constexpr int kFrameHeight = 15000;

// Writes a drawing record by record and keeps the Sample's counts in step with the bytes. The
// constructor opens the file, the methods append, and finish closes it and hands over the result.
class Drawing {
 public:
  Drawing(SampleKind kind, uint64_t seed) : rng_(seed) {
    s_.name = sampleName(kind);
    b_.prefix().start(kFrameWidth, kFrameHeight);
    // The start record is counted here; the prefix is not a record.
    s_.records = 1;
  }

  Rng& rng() { return rng_; }
  std::size_t size() const { return b_.size(); }

  void record(uint8_t type, const Body& body) {
    b_.record(type, body);
    ++s_.records;
  }
  // For records that draw. They raise both counts, while attribute and other records go through
  // record and raise only one.
  void item(uint8_t type, const Body& body) {
    record(type, body);
    ++s_.items;
  }

  int x() { return rng_.range(0, kFrameWidth); }
  int y() { return rng_.range(0, kFrameHeight); }

  void lineAttributes() {
    record(2, Body().u8(static_cast<unsigned>(rng_.range(0, 16))).u8(rng_.byte()).u16(static_cast<unsigned>(rng_.range(1, 40))));
  }
  void fillAttributes() {
    record(1, Body().u8(static_cast<unsigned>(rng_.range(0, 42))).u8(rng_.byte()));
  }
  // In a chain of calls C++17 evaluates each argument after the call before it, so the draws come
  // in written order.
  void line() { item(5, Body().i16(x()).i16(y()).i16(x()).i16(y())); }
  void rectangle() {
    item(7, Body().i16(x()).i16(y()).i16(rng_.range(10, 3000)).i16(rng_.range(10, 3000)));
  }
  void ellipse() {
    Body body;
    body.i16(x()).i16(y()).i16(rng_.range(10, 2000)).i16(rng_.range(10, 2000));
    body.i16(rng_.chance(20) ? rng_.range(1, 359) : 0);
    // Most ellipses are complete, from 0 to 360; the rest are arcs whose two angles are drawn
    // independently, so the end may lie before the start.
    if (rng_.chance(70)) {
      body.i16(0).i16(360).u16(0);
    } else {
      body.i16(rng_.range(0, 359)).i16(rng_.range(0, 359)).u16(static_cast<unsigned>(rng_.range(0, 3)));
    }
    item(9, body);
  }
  // A point list as a random walk inside the frame.
  void points(Body& body, int count) {
    // The count goes first, then the pairs. Clamping each step to the frame keeps coordinates from
    // 0 to 20000, within a signed 16-bit field. s_.points is left to the caller.
    int px = x();
    int py = y();
    body.i16(count);
    for (int i = 0; i < count; ++i) {
      px = std::clamp(px + rng_.range(-200, 200), 0, kFrameWidth);
      py = std::clamp(py + rng_.range(-200, 200), 0, kFrameHeight);
      body.i16(px).i16(py);
    }
  }
  void poly(uint8_t type, int count) {
    Body body;
    // Type 19 carries a 32-bit field ahead of its point count; types 6 and 8 start with the count.
    if (type == 19) body.u32(0);
    points(body, count);
    item(type, body);
    s_.points += static_cast<uint64_t>(count);
  }
  void textAttributes() {
    static constexpr unsigned kFonts[] = {3408, 6480, 1, 4};
    Body body;
    body.u16(static_cast<unsigned>(rng_.range(50, 400))).u16(static_cast<unsigned>(rng_.range(80, 600))).fill(10, 0);
    body.u16(kFonts[rng_.range(0, 3)]).u8(0).u8(static_cast<unsigned>(rng_.range(0, 2)));
    body.u8(static_cast<unsigned>(rng_.range(0, 4))).u8(rng_.byte()).u16(rng_.chance(80) ? 0 : static_cast<unsigned>(rng_.range(1, 359)));
    record(13, body);
  }
  void words(Body& body, int count) {
    static constexpr char kLetters[] = "etaoin shrdlu cmfwyp ETAOIN 0123456789";
    // sizeof includes the closing zero, so the last usable index is sizeof - 2.
    for (int i = 0; i < count; ++i) body.u8(static_cast<unsigned>(kLetters[rng_.range(0, sizeof kLetters - 2)]));
  }
  void graphicsText() {
    const int count = rng_.range(3, 60);
    Body body;
    body.i16(count).i16(x()).i16(y());
    words(body, count);
    item(12, body);
  }
  // Graphics text type 2: a colour change and a fixed-length code before the characters.
  void graphicsText2() {
    const int chars = rng_.range(3, 60);
    Body text;
    // The length word 4 covers the four bytes after it, the second being the random colour index.
    // With the three-byte code on the next line, 11 bytes precede the characters, so 10 characters
    // give a text length of 21.
    text.u8(0xD1).u8(2).u16(4).u8(0).u8(rng_.byte()).u8(0).u8(0);
    text.u8(0xC3).u8(0x0C).u8(0xC3);
    words(text, chars);
    Body body;
    body.u32(0).u16(rng_.chance(80) ? 0 : static_cast<unsigned>(rng_.range(1, 359)));
    body.i16(static_cast<int>(text.size())).i16(x()).u32(0).i16(y());
    body.i16(rng_.range(50, 400)).i16(rng_.range(80, 600)).u8(0).raw(text.bytes());
    item(24, body);
  }
  void extendedAttributes() {
    Body body;
    if (rng_.chance(50)) {
      body.u16(0x0808).u8(rng_.byte()).u8(rng_.byte()).u8(rng_.byte()).u8(0);
      body.u16(0).u8(rng_.byte()).u8(rng_.byte()).u8(rng_.byte()).u8(0);
    } else {
      body.u16(0x8800).u16(0).u8(rng_.byte()).u8(rng_.byte()).u8(rng_.byte()).u8(0);
    }
    record(36, body);
  }
  // A grouped point list, the records of its group, and the group end record.
  void groupedPoints() {
    const int count = rng_.range(2, 300);
    Body inner;
    points(inner, count);
    inner.u32(0);
    Body body;
    body.u8(31);
    const auto innerLength = static_cast<uint32_t>(inner.size());
    // The length takes one byte below 255; otherwise 255 announces a 16-bit length. The list takes
    // 4 bytes a point plus 6, so 62 points (254) use the short form and 63 (258) the long one.
    if (innerLength < 255) {
      body.u8(innerLength);
    } else {
      body.u8(255).u16(innerLength);
    }
    body.raw(inner.bytes());
    item(47, body);
    s_.points += static_cast<uint64_t>(count);
    // The members of the group go through record, so the whole group counts as one item.
    record(5, Body().i16(x()).i16(y()).i16(x()).i16(y()));
    Body member;
    points(member, rng_.range(3, 40));
    record(8, member);
    record(49, Body());
  }
  void startFigure() { record(21, Body().fill(12, 0)); }
  void passedOver() {
    // One draw per statement: the order in which arguments are evaluated differs between compilers.
    const uint8_t type = rng_.chance(50) ? 3 : 200;
    record(type, Body().fill(static_cast<std::size_t>(rng_.range(0, 40)), 0x5A));
  }
  void colorMap(uint16_t start, int count) {
    std::vector<uint32_t> colours;
    for (int i = 0; i < count; ++i) colours.push_back(static_cast<uint32_t>(rng_.next() & 0xFFFFFF));
    b_.colorMap(start, colours);
    // The map goes straight to the builder, past record, so it has to be counted here.
    ++s_.records;
  }

  // Call this once and last: the end record closes the file, and the Sample is moved out of the
  // object.
  Sample finish() {
    b_.end();
    ++s_.records;
    s_.bytes = b_.bytes();
    return std::move(s_);
  }

 private:
  Rng rng_;
  WpgBuilder b_;
  Sample s_;
};

Sample linesSample(double scale, uint64_t seed) {
  Drawing d(SampleKind::kLines, seed);
  const uint32_t lines = scaled(200000, scale, 4);
  for (uint32_t i = 0; i < lines; ++i) {
    // Attribute changes are drawn separately from the lines and leave the number of lines fixed.
    if (d.rng().chance(12)) d.lineAttributes();
    if (d.rng().chance(3)) d.fillAttributes();
    d.line();
  }
  return d.finish();
}

Sample polysSample(double scale, uint64_t seed) {
  Drawing d(SampleKind::kPolys, seed);
  int left = static_cast<int>(scaled(1000000, scale, 10));
  bool polygon = false;
  while (left > 0) {
    // The last list takes whatever is left, so the total is exact even when that is fewer than 500
    // points. At the smallest scale the file holds a single polyline of 10.
    const int count = std::min(left, d.rng().range(500, 4000));
    if (d.rng().chance(30)) d.lineAttributes();
    // Polylines skip the chance draw altogether because of the short circuit, so the order of the
    // two conditions affects the random sequence.
    if (polygon && d.rng().chance(30)) d.fillAttributes();
    d.poly(polygon ? 8 : 6, count);
    left -= count;
    polygon = !polygon;
  }
  return d.finish();
}

// ---- Version 2 ------------------------------------------------------------------------------

// A version-2 picture of the photo's rows: runs of 3 to 125 bytes as repeats, other bytes as
// literals of up to 125, rows equal to the one before as raster repeats.
Sample version2PhotoSample(double scale, uint64_t seed) {
  Sample s;
  s.name = sampleName(SampleKind::kV2Photo);
  s.bitmap = true;
  s.width = static_cast<uint16_t>(scaled(4000, scale, 8));
  s.height = static_cast<uint16_t>(scaled(4000, scale, 4));
  s.depth = 8;
  s.rowBytes = s.width;
  s.decodedBytes = uint64_t{s.rowBytes} * s.height;
  Rng rng(seed);
  Bytes data, row(s.width, 0), last;
  uint32_t band = 0, repeats = 0;
  // The count byte holds n - 1, so one code covers up to 256 rows: 300 repeats become FE FF and FE
  // 2B.
  auto flushRepeats = [&] {
    for (; repeats > 0;) {
      const uint32_t n = std::min<uint32_t>(repeats, 256);
      data.push_back(0xFE);
      data.push_back(static_cast<uint8_t>(n - 1));
      repeats -= n;
    }
  };
  for (uint32_t y = 0; y < s.height; ++y) {
    photoRow(rng, y, s.height, band, row);
    if (y > 0 && row == last) {
      ++repeats;
      continue;
    }
    // Owed repeats refer to the row before, so they must be written ahead of the new row's codes.
    flushRepeats();
    last = row;
    std::size_t x = 0;
    while (x < row.size()) {
      std::size_t run = 1;
      while (x + run < row.size() && run < 125 && row[x + run] == row[x]) ++run;
      if (run >= 3) {
        // The run length is stored less one: 3 gives 0x82 and 125 gives 0xFC. The limit of 125
        // keeps run codes below 0xFE, the raster repeat code.
        data.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        data.push_back(row[x]);
        x += run;
        continue;
      }
      // The literal stops where three equal bytes begin. That cannot be at x itself, since run is
      // below 3, so lit is at least 1 and lit - 1 does not wrap.
      std::size_t lit = 0;
      while (x + lit < row.size() && lit < 125 &&
             !(x + lit + 2 < row.size() && row[x + lit] == row[x + lit + 1] && row[x + lit] == row[x + lit + 2])) {
        ++lit;
      }
      data.push_back(static_cast<uint8_t>(lit - 1));
      data.insert(data.end(), row.begin() + static_cast<std::ptrdiff_t>(x), row.begin() + static_cast<std::ptrdiff_t>(x + lit));
      x += lit;
    }
  }
  flushRepeats();
  std::vector<uint32_t> grey;
  for (uint32_t i = 0; i < 256; ++i) grey.push_back(i * 0x010101u);
  s.bytes = wpgbuild::Wpg2Builder().prefix().bitmapPicture(s.width, s.height, 4, 1, data, grey).bytes();
  return s;
}

// Version-2 polylines (open, outlined) and polygons (closed, outlined and filled) of 500 to 4000
// points, a million in all, under pen colours, pen sizes and brush colours that change now and
// then; no matrices, 1200 units an inch, so the points go out as the file has them.
Sample version2PolysSample(double scale, uint64_t seed) {
  Sample s;
  s.name = sampleName(SampleKind::kV2Polys);
  Rng rng(seed);
  wpgbuild::Wpg2Builder b;
  b.prefix().start(30000, 30000);
  // Counts the start and end records in advance; the loop adds the others.
  s.records = 2;
  int left = static_cast<int>(scaled(1000000, scale, 10));
  bool polygon = false;
  std::vector<wpgbuild::Wpg2Point> points;
  while (left > 0) {
    const int count = std::min(left, rng.range(500, 4000));
    if (rng.chance(30)) {
      b.penColor(static_cast<uint32_t>(rng.next() & 0xFFFFFF)).penSize(static_cast<uint16_t>(rng.range(0, 40)));
      s.records += 2;
    }
    if (polygon && rng.chance(30)) {
      b.brushColor(static_cast<uint32_t>(rng.next() & 0xFFFFFF));
      ++s.records;
    }
    points.clear();
    // Braces evaluate from left to right, so x is drawn before y. Unlike Drawing's lists, these
    // points are independent of one another.
    for (int i = 0; i < count; ++i) points.push_back({rng.range(0, 30000), rng.range(0, 30000)});
    b.polyline(polygon ? wpgbuild::kWpg2Frame | wpgbuild::kWpg2Fill | wpgbuild::kWpg2Closed : wpgbuild::kWpg2Frame, points);
    ++s.records;
    ++s.items;
    s.points += static_cast<uint64_t>(count);
    left -= count;
    polygon = !polygon;
  }
  s.bytes = b.end().bytes();
  return s;
}

Sample mixSample(double scale, uint64_t seed) {
  Drawing d(SampleKind::kMix, seed);
  d.colorMap(0, 256);
  const auto target = static_cast<std::size_t>(scaled(20u << 20, scale, 2048));
  // The size is tested before each pick, so the file ends slightly above the target, by the last
  // pick and the end record.
  while (d.size() < target) {
    // The limits below are cumulative thousandths: 100 to 159 is a fill change, 6 percent of the
    // picks. Moving one limit changes the share of both its neighbours.
    const int pick = d.rng().range(0, 999);
    if (pick < 100) d.lineAttributes();
    else if (pick < 160) d.fillAttributes();
    else if (pick < 300) d.line();
    else if (pick < 380) d.rectangle();
    else if (pick < 460) d.ellipse();
    else if (pick < 570) d.poly(6, d.rng().range(2, 150));
    else if (pick < 650) d.poly(8, d.rng().range(3, 150));
    else if (pick < 700) d.poly(19, 1 + 3 * d.rng().range(1, 40));
    else if (pick < 740) d.textAttributes();
    else if (pick < 810) d.graphicsText();
    else if (pick < 860) d.graphicsText2();
    else if (pick < 900) d.extendedAttributes();
    else if (pick < 930) d.groupedPoints();
    else if (pick < 950) d.startFigure();
    else if (pick < 998) d.passedOver();
    else {
      // The start is drawn in its own statement because the order of function arguments is
      // unspecified. The highest entry reached is 200 + 50 - 1 = 249, inside the 256 set at the
      // beginning.
      const auto start = static_cast<uint16_t>(d.rng().range(0, 200));
      d.colorMap(start, d.rng().range(1, 50));
    }
  }
  return d.finish();
}

}  // namespace

const char* sampleName(SampleKind kind) {
  switch (kind) {
    case SampleKind::kPhoto8: return "photo8";
    case SampleKind::kRuns8: return "runs8";
    case SampleKind::kScan1: return "scan1";
    case SampleKind::kPoster4: return "poster4";
    case SampleKind::kPoster2: return "poster2";
    case SampleKind::kLines: return "lines";
    case SampleKind::kPolys: return "polys";
    case SampleKind::kMix: return "mix";
    case SampleKind::kV2Photo: return "v2photo";
    case SampleKind::kV2Polys: return "v2polys";
  }
  return "?";
}

bool isBitmap(SampleKind kind) {
  // Works by exclusion: a new kind counts as a bitmap unless it is added here.
  return kind != SampleKind::kLines && kind != SampleKind::kPolys && kind != SampleKind::kMix &&
         kind != SampleKind::kV2Polys;
}

Sample makeSample(SampleKind kind, double scale, uint64_t seed) {
  switch (kind) {
    case SampleKind::kPhoto8: return bitmapSample(kind, 4000, 8, &photoRow, scale, seed, false);
    case SampleKind::kRuns8: return bitmapSample(kind, 8000, 8, &runsRow, scale, seed, false);
    case SampleKind::kScan1: return bitmapSample(kind, 16000, 1, &scanRow, scale, seed, true);
    case SampleKind::kPoster4: return bitmapSample(kind, 4000, 4, &posterRow, scale, seed, false);
    case SampleKind::kPoster2: return bitmapSample(kind, 4000, 2, &posterRow, scale, seed, false);
    case SampleKind::kLines: return linesSample(scale, seed);
    case SampleKind::kPolys: return polysSample(scale, seed);
    case SampleKind::kMix: return mixSample(scale, seed);
    case SampleKind::kV2Photo: return version2PhotoSample(scale, seed);
    case SampleKind::kV2Polys: return version2PolysSample(scale, seed);
  }
  return {};
}

// ---- Row encoder ----------------------------------------------------------------------------

void RowEncoder::flushRepeats() {
  // The count is a single byte, so 600 owed rows are written as 255, 255 and 90.
  while (repeats_ > 0) {
    const uint32_t r = std::min<uint32_t>(repeats_, 255);
    out_.push_back(0x00);
    out_.push_back(static_cast<uint8_t>(r));
    repeats_ -= r;
  }
}

void RowEncoder::row(const uint8_t* bytes, uint32_t rowBytes) {
  // The size test also covers the first row, when last_ is still empty and there is nothing to
  // compare.
  if (last_.size() == rowBytes && std::memcmp(last_.data(), bytes, rowBytes) == 0) {
    ++repeats_;
    return;
  }
  flushRepeats();
  // A copy is needed because the caller refills its buffer for the next row.
  last_.assign(bytes, bytes + rowBytes);

  auto runAt = [&](uint32_t i) {
    uint32_t j = i + 1;
    while (j < rowBytes && bytes[j] == bytes[i]) ++j;
    return j - i;
  };
  uint32_t i = 0;
  while (i < rowBytes) {
    uint32_t run = runAt(i);
    if (run >= 3) {
      const uint8_t v = bytes[i];
      i += run;
      // Long 0xFF runs have a code of their own without a value byte. A run of 300 gives 80 FF for
      // 255 bytes, and the remaining 45 become AD FF in the loop below.
      if (v == 0xFF) {
        while (run > 127) {
          const uint32_t m = std::min<uint32_t>(run, 255);
          out_.push_back(0x80);
          out_.push_back(static_cast<uint8_t>(m));
          run -= m;
        }
      }
      while (run > 0) {
        const uint32_t n = std::min<uint32_t>(run, 127);
        // n is from 1 to 127, so this byte is never 0x80, which is kept for the long 0xFF code. A
        // run of 200 sevens gives FF 07 and C9 07.
        out_.push_back(static_cast<uint8_t>(0x80 | n));
        out_.push_back(v);
        run -= n;
      }
      continue;
    }
    // A literal up to the next run of three or more, at most 127 bytes.
    uint32_t end = i;
    // The byte at i starts a run shorter than 3, so the literal holds at least one byte and its
    // length is never 0, the value that introduces a row repeat.
    while (end < rowBytes && end - i < 127) {
      if (runAt(end) >= 3) break;
      ++end;
    }
    out_.push_back(static_cast<uint8_t>(end - i));
    out_.insert(out_.end(), bytes + i, bytes + end);
    i = end;
  }
}

// Must follow the last row. A second call writes nothing, because the count is back at 0.
void RowEncoder::finish() { flushRepeats(); }

}  // namespace wpgtest
