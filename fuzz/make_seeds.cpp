// Writes the seed inputs of the session harness: one small picture per record type and per edge
// case that matters, each wrapped with a host script, into the directory given.
//
//   wpgfilter_fuzz_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_session.h"
#include "builder/compound_builder.h"
#include "builder/wpg2_builder.h"
#include "support/builder.h"

namespace fs = std::filesystem;
using namespace wpgfuzz;
using wpgtest::Body;
using wpgtest::Bytes;
using wpgtest::LengthForm;
using wpgtest::WpgBuilder;

namespace {

// One seed before it is packed: makeInput later puts the script, its length and the options byte
// behind the file bytes.
struct Seed {
  // Becomes the file name inside the output directory, so it must be unique: a second seed with
  // the same name would overwrite the first.
  std::string name;
  Bytes file;
  uint8_t options;
  // At most 255 bytes, because the input stores the script's length in one byte. kScript has 13;
  // its last one restores slot 0, which none of the earlier ones has saved.
  std::vector<uint8_t> script;
};

// Stops now and then, saves, reads on, comes back: the shapes of script the fuzzer starts from.
const std::vector<uint8_t> kScript = {
    scriptByte(kAnswerGo),
    scriptByte(kAnswerStop, kActionSave, 1),
    scriptByte(kAnswerGo),
    scriptByte(kAnswerStop, kActionReadOn),
    scriptByte(kAnswerStop, kActionRestore, 1),
    scriptByte(kAnswerHighGo),
    scriptByte(kAnswerStop, kActionSave, 2),
    scriptByte(kAnswerGo),
    scriptByte(kAnswerMinusOne, kActionSaveRestore, 3),
    scriptByte(kAnswerGo),
    scriptByte(kAnswerStop, kActionRestore, 2),
    scriptByte(kAnswerGo),
    scriptByte(kAnswerStop, kActionRestore, 0),
};

// The common opening of the version 1 drawing seeds. It returns a fresh builder each time, so one
// seed's records cannot leak into the next.
WpgBuilder drawing() {
  WpgBuilder b;
  b.prefix().start(1000, 800);
  return b;
}

// A point list with the stated count and the number of points really written kept apart, so a seed
// can lie about its length. The points run (0,0), (3,-1), (6,-2), and the body takes 2 + 4n bytes:
// points(32767, 3) promises 131068 bytes of points and holds 12.
Body points(int count, int n) {
  Body b;
  b.i16(count);
  for (int i = 0; i < n; ++i) b.i16(i * 3).i16(-i);
  return b;
}

// Eight 16-bit words, 16 bytes, in the order the parameters have. The record length in
// vector-records-short is 2, so that record stops after the first of them.
Body ellipse(int cx, int cy, int rx, int ry, int rotation, int start, int end, unsigned flags) {
  return Body().i16(cx).i16(cy).i16(rx).i16(ry).i16(rotation).i16(start).i16(end).u16(flags);
}

// The body is 22 bytes long. The fill of 10 and the zero byte after the font hold the places of
// fields these seeds leave at zero; dropping them would shift each field that follows.
Body textAttributes(unsigned width, unsigned height, unsigned font, unsigned h, unsigned v, unsigned color,
                    unsigned angle) {
  return Body().u16(width).u16(height).fill(10, 0).u16(font).u8(0).u8(h).u8(v).u8(color).u16(angle);
}

// `length` is written as given and never compared with `text`, so the two may differ on purpose.
// The fixed part is 21 bytes (4+2+2+2+4+2+2+2+1), and the text starts right behind it; the record
// lengths written by hand further down rely on that sum.
Body text2(uint32_t leading, unsigned angle, int length, const Bytes& text) {
  return Body().u32(leading).u16(angle).i16(length).i16(100).fill(4, 0).i16(200).i16(7).i16(10).u8(0).raw(text);
}

// A bitmap record whose header says `length` though the body holds `data` after the header words.
WpgBuilder bitmapWithLength(uint16_t width, uint16_t height, uint16_t depth, const Bytes& data, uint32_t length) {
  WpgBuilder b;
  b.prefix();
  // The five header words take 10 bytes. With length 4 the record ends after width and height,
  // before the depth; with length 2000 it runs far past the end of the file, as no end record or
  // anything else is written after it.
  b.recordWithLength(11, length, Body().u16(width).u16(height).u16(depth).u16(75).u16(75).raw(data));
  return b;
}

// Builds the whole list in memory, in the order written here. Nothing is random, so each run gives
// the same seeds. A new case needs only one more add, addBytes or addBoth call with a name not
// used yet.
std::vector<Seed> seeds() {
  std::vector<Seed> s;
  // Takes a version 1 builder and copies out its bytes, so the builder can be a temporary or be
  // changed afterwards. With the default options of 0 the session opens as id 1507 and leaves the
  // extension routine unregistered.
  auto add = [&](std::string name, const WpgBuilder& b, uint8_t options = 0,
                 const std::vector<uint8_t>& script = kScript) {
    s.push_back({std::move(name), b.bytes(), options, script});
  };

  // For files that don't come from a WpgBuilder, or are already plain bytes. It fixes options and
  // script; a seed that needs others has to push to `s` itself.
  auto addBytes = [&](std::string name, const Bytes& file) { s.push_back({std::move(name), file, 0, kScript}); };

  // WPG version 2: bitmaps in every packet of the run-length code, raw rows, a drawing, versions
  // the filter refuses.
  {
    using wpgbuild::Wpg2BitmapData;
    using wpgbuild::Wpg2Builder;
    // Written for the picture of 4 by 12 bytes below, so each group of 4 bytes fills a row. The
    // closing repeatRaster(30) asks for more rows than the whole picture has, which tests that the
    // repeat is held to the height.
    Wpg2BitmapData d;
    d.literal({1, 2, 3, 4}).xorRaster().repeat(4, {0x10}).repeatRaster(2).sampleSize(2).repeat(2, {7, 8}).extend(1);
    d.sampleSize(1).black(4).white(4).literal({4, 5, 6, 7}).repeatRaster(30);
    addBytes("v2-bitmap-8bit-rle", Wpg2Builder().prefix().bitmapPicture(4, 12, 4, 1, d.data(), {0x102030, 0xFFEEDD}).bytes());
    // Rows of 16 one-bit pixels take 2 bytes: white(2) is row 1, black(2) row 2, and
    // repeatRaster(2) gives rows 3 and 4, so the data fits the picture exactly.
    addBytes("v2-bitmap-1bit-rle", Wpg2Builder().prefix(false).bitmapPicture(16, 4, 1, 1, Wpg2BitmapData().white(2).black(2).repeatRaster(2).data()).bytes());
    addBytes("v2-bitmap-24bit-raw", Wpg2Builder().prefix().bitmapPicture(2, 2, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).bytes());
    // At 64 bits a pixel a row of 3 takes 24 bytes and the picture 72, so these 20 bytes end
    // inside the first row.
    addBytes("v2-bitmap-64bit-raw-short", Wpg2Builder().prefix().bitmapPicture(3, 3, 11, 0, Bytes(20, 0x99)).bytes());
    // The picture needs 8 * 50 = 400 bytes. The repeat gives 100, which is 12 rows and half of
    // another, and then the data ends on a lone code byte.
    addBytes("v2-bitmap-rle-runs-off", Wpg2Builder().prefix().bitmapPicture(8, 50, 4, 1, Wpg2BitmapData().repeat(100, {5}).raw({0x7D}).data()).bytes());
    // The count of 2 is true here: two points of 4 bytes fill the 8 bytes. v2-drawing-shapes has
    // the same record with a count that is not.
    addBytes("v2-drawing", Wpg2Builder().prefix().start(2400, 1200).record(21, Body().u16(0x8000).u16(2).fill(8, 1)).end().bytes());
    {
      using namespace wpgbuild;
      Wpg2Transform t;
      t.scale = {{0.5, 2}};
      t.skew = {{0.25, -0.25}};
      t.translate = {{100.5, -20}};
      const std::vector<Wpg2Point> tri{{10, 10}, {300, 10}, {150, 200}};
      Wpg2Builder b;
      b.prefix().start(2400, 1200).penColor(0xFF0000).penSize(10).brushGradient(3, {0x00FF00, 0x0000FF});
      b.group(4, t).polyline(kWpg2Frame | kWpg2Fill, tri).rectangle(kWpg2Fill, {0, 0, 100, 50}, 10, 5);
      // The count of 2 stands for the polyline and the polycurve that follow at once. Keep the two
      // in step: a part added or removed here would make the compound polygon take in, or leave
      // out, a neighbouring record.
      b.compoundPolygon(2, kWpg2Frame | kWpg2Fill).polyline(kWpg2Closed, tri).polycurve(kWpg2Closed, {{{{0, 0}, {5, 5}, {10, 0}}}, {{{20, 20}, {30, 0}, {40, 5}}}});
      b.arc(kWpg2Frame | kWpg2Fill | kWpg2Closed, {500, 500}, 100, 60, {1, 2}, {-3, 1}, 0).arc(kWpg2Frame, {800, 500}, 50, 50, {1, 1}, {1, 1});
      b.record(21, Body().u16(0x8000).u16(40000).fill(8, 1));  // a count past the record
      addBytes("v2-drawing-shapes", b.end().bytes());
    }
    // The lambda is called on the spot, which keeps its builders and using-directive local, so
    // several seeds can all use the names `b` and `inner`.
    addBytes("v2-layers-capsules", [] {
      using namespace wpgbuild;
      // Built without prefix(), since the picture goes inside a capsule and not at the start of a
      // file.
      Wpg2Builder inner;
      inner.start(100, 100).layer(2).polyline(kWpg2Frame, {{0, 0}, {9, 9}}).layer(0).arc(kWpg2Frame, {50, 50}, 20, 20, {1, 0}, {0, 1}).end();
      Wpg2Builder b;
      b.prefix().start(2400, 1200).layer(2).polyline(kWpg2Frame, {{1, 1}, {2, 2}}).layer(1);
      // The three descriptions and the three objectImage calls go together in order. The first
      // image is only 12 bytes of 1, so a reader has to pass over it to reach a picture it can
      // draw; the same picture then comes twice under different second values.
      b.objectCapsule({100, 100, 600, 400}, {{6, 0}, {2, 0x20}, {2, 0x10}}).objectImage(Bytes(12, 1)).objectImage(inner.bytes()).objectImage(inner.bytes());
      return b.polyline(kWpg2Frame, {{1, 1}, {2, 2}}).end().bytes();
    }());
    addBytes("v2-styles-paths-bitmaps", [] {
      using namespace wpgbuild;
      const std::vector<Wpg2Point> square{{100, 100}, {900, 100}, {900, 900}, {100, 900}};
      Wpg2Builder b;
      b.prefix().start(2400, 1200).penColor(0x000080).penSize(20).brushColor(0xFF8000);
      // Record 8 defines pen style 40 from two pairs, 60/20 and 10/20, and penStyle(40) then
      // selects it. The definition must come first, or the selection would name a style that does
      // not exist yet.
      b.record(8, Body().u16(40).u16(2).i16(60).i16(20).i16(10).i16(20)).penStyle(40).record(45, Body().u8(1).u8(2)).record(46, Body().u8(3));
      b.compoundPolygon(2, kWpg2Frame | kWpg2Fill | 0x1000).polyline(kWpg2Closed, square).polycurve(kWpg2Closed, {{{{300, 300}, {500, 300}, {700, 300}}}, {{{700, 700}, {500, 700}, {300, 700}}}});
      b.penStyle(9).brushPattern(5).polyspline(kWpg2Frame | kWpg2Fill | kWpg2Closed, {{1000, 100}, {1400, 200}, {1300, 600}, {1100, 500}});
      b.record(42, Body().u16(1)).record(39, Body().u8(255).u8(0).u8(0).u8(0)).record(51, Body().u8(0).u8(255).u8(0).u8(0)).brushPattern(2);
      b.rectangle(kWpg2Frame | kWpg2Fill, {1500, 100, 2300, 500}, 40, 40).record(44, Body().u32(0x30000).u32(0x30000));
      // Four pixels of 2 bits make a row of one byte, and the three rows are the literal, its
      // repeat and the row after xorRaster. 0x1B holds the indices 0, 1, 2 and 3, while the
      // palette sets only 0 to 2, so index 3 tests a colour this record does not define.
      b.bitmap({1500, 600, 2300, 1100}, 2).colorPalette(0, {0xFF0000, 0x00FF00, 0x0000FF}).bitmapData(4, 3, 2, 1, Wpg2BitmapData().literal({0x1B}).repeatRaster(1).xorRaster().literal({0xE4}).data());
      return b.end().bytes();
    }());
    {
      // Text: a default face, runs of several fonts, colours and attributes, lines, a block, a
      // text path whose path is shown, and functions cut short by their record.
      using namespace wpgbuild;
      Wpg2Start st;
      st.extent = {0, 0, 2400, 1200};
      st.extension = 1;
      Wpg2Transform turn;
      // 0.8 and 0.6 make a pure turn of about 37 degrees, because 0.8² + 0.6² = 1: lengths stay as
      // they are and only the direction changes.
      turn.scale = {{0.8, 0.8}};
      turn.skew = {{-0.6, 0.6}};
      Wpg2Builder b;
      b.prefix().start(st).fontSettings(600, 600, "Times New Roman Regular");
      b.text({1200, 600}, Wpg2Text().chars("Plain ").on(12).color(0xFF0000).chars("bold").off(12).hardReturn()
                              .face("Courier Italic").size(300, 300).character(1, 41).chars("!"), 1, 1);
      b.textLine({100, 100}, 2, 0, 30, turn).textData(Wpg2Text().brushColor(0x00FF00).penColor(0x0000FF).fillAndOutline(1).chars("turned"));
      b.textBlock({100, 200, 900, 1100}).textData(Wpg2Text().chars("one").hardReturn().chars("two").byte(0xCF).chars("three"));
      // The count of 2 covers the path and the text after it. The path has to come first, as the
      // text is set along it.
      b.textPath(0x8000, 2).polyline(kWpg2Frame, {{0, 0}, {500, 300}}).text({0, 0}, Wpg2Text().chars("path"));
      b.text({5, 5}, Wpg2Text().chars("A").raw({0xD4, 0x1A, 0xFF, 0x7F, 0x80, 0xFF}).chars("B"));
      addBytes("v2-text", b.end().bytes());
    }
    addBytes("v2-version-1-capsules", [] {
      // Version-1 pictures in capsules: with and without the prefix, under an uneven scale and a
      // turn, inside a group, with a colour map, text, a bitmap, and one cut short inside a record.
      using namespace wpgbuild;
      WpgBuilder v1;
      v1.prefix().start(1000, 500).colorMap(1, {0x123456}).lineAttributes(1, 1, 3).fillAttributes(1, 2);
      v1.line(0, 0, 1000, 500).rectangle(100, 100, 200, 100).ellipse(500, 250, 100, 50, 30);
      v1.ellipse(800, 100, 40, 40, 0, 0, 90, 1).polygon({{0, 0}, {10, 0}, {10, 10}});
      wpgtest::TextAttributes ta;
      ta.height = 100;
      v1.record(13, wpgtest::textAttributesBody(ta)).record(12, wpgtest::graphicsTextBody(2, 20, 20, {'o', 'k'}));
      v1.bitmap(2, 1, 1, {0x81, 0x40}).end();
      Bytes cut = WpgBuilder().start(100, 100).line(0, 0, 10, 10).polyline({{0, 0}, {5, 5}, {9, 0}}).bytes();
      // Cuts off the last point, (9,0), which takes 4 bytes. The polyline's count and record
      // length still promise three points, and there is no end record, so the picture stops in the
      // middle of its last record.
      cut.resize(cut.size() - 4);
      Wpg2Transform turn;
      // Also a pure turn, as 0.6² + 0.8² = 1, here of about 53 degrees.
      turn.scale = {{0.6, 0.6}};
      turn.skew = {{-0.8, 0.8}};
      Wpg2Builder b;
      b.prefix().start(2400, 1200).penColor(0xFF0000);
      // The first image is described like a version 2 picture but holds 8 bytes of 1, so the
      // version 1 picture is the second choice. The frame is 500 by 250 for a picture of 1000 by
      // 500, an even scale of one half.
      b.objectCapsule({100, 100, 600, 350}, {{2, 0x20}, {1, 0}}).objectImage(Bytes(8, 1)).objectImage(v1.bytes());
      // The same picture in a frame of 500 by 700: a scale of 0.5 across and 1.4 down, combined
      // with the turn, so circles and right angles do not survive.
      b.objectCapsule({700, 100, 1200, 800}, {{1, 0}}, turn).objectImage(v1.bytes());
      // The frame of 100 by 100 fits the cut picture at scale 1, so the unevenness comes from the
      // group alone, which doubles the height.
      b.group(1, Wpg2Transform::scaling(1, 2)).objectCapsule({1300, 100, 1400, 200}, {{1, 0x10}}).objectImage(cut);
      return b.polyline(kWpg2Frame, {{1, 1}, {2, 2}}).end().bytes();
    }());
    addBytes("v2-local-attributes", [] {
      // Groups and a capsule with the LOC flag, nested, changing pen, brush, stroke, gradient and
      // face inside; drawing before, inside and after them.
      using namespace wpgbuild;
      Wpg2Start st;
      st.extent = {0, 0, 2400, 1200};
      st.extension = 1;
      const std::vector<Wpg2Point> tri{{10, 10}, {300, 10}, {150, 200}};
      Wpg2Builder image;
      // The image changes the pen colour and record 46's setting with nothing to undo them, so the
      // drawing after the capsule shows whether they stay inside.
      image.penColor(0x00FF00).record(46, Body().u8(2)).polyline(kWpg2Frame, tri);
      Wpg2Builder b;
      b.prefix().start(st).fontSettings(300, 300, "Arial").penSize(8).polyline(kWpg2Frame | kWpg2Fill, tri);
      b.group(5, {}, kWpg2Local).penColor(0xFF0000).brushGradient(2, {0xFF0000, 0x0000FF}).record(45, Body().u8(1).u8(1));
      b.group(3, {}, kWpg2Local).fontSettings(600, 600, "Courier").penStyle(3).text({100, 100}, Wpg2Text().chars("in"));
      b.polyline(kWpg2Frame | kWpg2Fill, tri);
      b.objectCapsule({0, 0, 1200, 600}, {{2, 0}}, {}, kWpg2Local).objectImage(image.bytes());
      // The same triangle and flags as before the groups. Any difference in how it comes out can
      // only stem from attributes carried over from the groups or the capsule.
      b.polyline(kWpg2Frame | kWpg2Fill, tri).text({200, 200}, Wpg2Text().chars("out"));
      return b.end().bytes();
    }());
    addBytes("v2-text-block-wrapped", [] {
      // Blocks whose lines wrap at their width, their rectangles outlined: runs across a break, a
      // word wider than its block, hard and soft spaces; one its writer wrapped already.
      using namespace wpgbuild;
      Wpg2Builder b;
      b.prefix().start(2400, 1200).rectangle(kWpg2Frame, {100, 300, 1100, 1100});
      // This block is 1000 wide, the next 400 and the last 500, with the same text size in all
      // three, so the width alone decides where lines must break.
      b.textBlock({100, 300, 1100, 1100}).textData(Wpg2Text().size(300, 300).chars("A block of text wraps at its width, ").on(12)
                                                        .chars("bold across").off(12).chars(" a break,").byte(0x80)
                                                        .chars("soft").byte(0x81).chars("and hard spaces."));
      b.rectangle(kWpg2Frame, {1300, 300, 1700, 1100}).textBlock({1300, 300, 1700, 1100})
          .textData(Wpg2Text().size(300, 300).chars("Narrow: an overwhelmingly long word"));
      b.rectangle(kWpg2Frame, {1800, 300, 2300, 1100}).textBlock({1800, 300, 2300, 1100})
          .textData(Wpg2Text().size(300, 300).chars("Its writer").byte(0xCF).chars("wrapped it here"));
      return b.end().bytes();
    }());
    addBytes("v2-text-on-a-curve", [] {
      // Text along the curves of text paths: an arc shown, centred on it; a curve hidden, its text
      // full justified and coloured; a closed rectangle round which the text goes on.
      using namespace wpgbuild;
      Wpg2Builder b;
      b.prefix().start(2400, 1200);
      b.textPath(0x8000 | 3 | 0x08, 2, {}, 32768).arc(kWpg2Frame, {600, 300}, 500, 500, {1, 0}, {-1, 0});
      b.text({0, 0}, Wpg2Text().size(450, 450).chars("Text along an arc, centred"));
      // The flags lack the 0x8000 that the other two paths have, and that is what hides this one.
      b.textPath(3 | 0x18, 2).polycurve(kWpg2Frame, {{{{1200, 600}, {1200, 600}, {1400, 1000}}}, {{{1700, 200}, {1900, 600}, {1900, 600}}}});
      b.text({0, 0}, Wpg2Text().color(0xC00000).size(360, 360).on(12).chars("full justified on a curve"));
      b.textPath(0x8000 | 0x4000 | 2, 2, {}, 60000).rectangle(kWpg2Frame, {1950, 100, 2350, 500});
      b.text({0, 0}, Wpg2Text().size(300, 300).chars("round and round the square"));
      return b.end().bytes();
    }());
    addBytes("v2-nesting-deep", [] {
      Wpg2Builder b;
      b.prefix().start(100, 100);
      // Forty records of type 32 come one after another before the bitmap. A reader that opens a
      // level for each is 40 deep when it meets the single pixel, which tests a depth limit or a
      // fixed stack.
      for (int i = 0; i < 40; ++i) b.record(32, Body().u16(0), 1);
      return b.bitmap({0, 0, 1, 1}, 1).bitmapData(1, 1, 4, 0, {1}).end().bytes();
    }());
    // The prefix arguments are the offset of the first record, the file type, the encryption word
    // and the version. Only the version differs from an ordinary file.
    addBytes("open-version-3", WpgBuilder().prefix(16, 0x16, 0, 3).start(10, 10).line(0, 0, 1, 1).bytes());
    constexpr uint8_t kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Only the first 8 of the 64 bytes are set. A compound file header takes 512 bytes, so a
    // reader that follows the signature finds no complete header behind it.
    Bytes compound(64, 0);
    for (std::size_t i = 0; i < 8; ++i) compound[i] = kCompound[i];
    addBytes("open-compound-file", compound);
    // Compound files holding a WPG stream: in the mini stream, in the FAT with a chain that jumps
    // between sectors, and with a chain that ends before the stream's length. (Sectors of 4096
    // bytes make a file longer than the fuzzer's inputs.)
    {
      using namespace wpgbuild;
      Wpg2Builder small;
      small.prefix().start(2400, 1200).polyline(kWpg2Frame, {{0, 0}, {900, 100}, {400, 700}});
      small.rectangle(kWpg2Frame | kWpg2Fill, {100, 100, 600, 400}, 20, 20);
      addBytes("compound-mini-stream", CompoundBuilder().stream(kWpgStreamName, small.end().bytes()).build().bytes);
      Wpg2Builder large;
      large.prefix().start(2400, 1200);
      // The repeats are there for size. Compound files keep streams of less than 4096 bytes in the
      // mini stream, so a much shorter drawing would no longer go through the FAT.
      for (int i = 0; i < 150; ++i) large.polyline(kWpg2Frame, {{i, 0}, {i + 90, 10}, {i + 40, 70}});
      const Bytes drawing = large.end().bytes();
      addBytes("compound-fat-chain", wrapped(drawing).bytes);
      Compound cut = wrapped(drawing);
      // Marks the fourth sector of the chain as its last while the stream's length stays the same.
      // With sectors of 512 bytes the chain gives 2048 bytes and the directory promises more. The
      // stream has to be longer than four sectors for this to change anything.
      cut.put32(cut.fatEntryAt(cut.chains[1][3]), kEndOfChain);
      addBytes("compound-chain-ends-early", cut.bytes);
      Wpg2BitmapData rows;
      // Each pass gives two rows, a literal of 80 bytes and its repeat, so 60 passes fill the 120
      // rows. The literals alone come to 4800 bytes, enough to keep this stream out of the mini
      // stream.
      for (int i = 0; i < 60; ++i) rows.literal(Bytes(80, static_cast<uint8_t>(i))).repeatRaster(1);
      addBytes("compound-bitmap", wrapped(Wpg2Builder().prefix().bitmapPicture(80, 120, 4, 1, rows.data()).bytes()).bytes);
    }
  }

  // Opening.
  add("open-encrypted", WpgBuilder().prefix(16, 0x16, 1).start(10, 10).line(0, 0, 1, 1));
  add("open-file-type-48", WpgBuilder().prefix(16, 48).start(10, 10).line(0, 0, 1, 1));
  // Twelve bytes, while the prefix of an ordinary file takes 16: the file ends inside it.
  add("open-truncated-header", WpgBuilder().raw({0xFF, 0x57, 0x50, 0x43, 0, 0, 0, 0, 1, 0x16, 1, 0}));
  add("open-offset-past-end", WpgBuilder().prefix(100000).start(10, 10).line(0, 0, 1, 1));
  // No prefix at all, so the options byte of 1 opens it as id 5001, the id for bare records.
  add("open-bare", WpgBuilder().start(100, 50).line(1, 2, 3, 4).end(), 1);
  // Options 3 takes the id from the script. Read low byte first, the two bytes give 0x05E2 = 1506,
  // one below the known 1507. They are the whole script, so nothing is left for a break.
  add("open-unknown-id", WpgBuilder().prefix().start(10, 10).line(0, 0, 1, 1), 3, {0xE2, 0x05});

  // The section scan.
  add("section-start-end-only", WpgBuilder().prefix().start(100, 50).end());
  add("section-no-start", WpgBuilder().prefix().line(0, 0, 5, 5));
  // 0x8000 is 32768 as an unsigned word but -32768 as a signed one, the value whose sign cannot be
  // turned round in 16 bits.
  add("section-height-0x8000", WpgBuilder().prefix().start(100, 0x8000).line(0, 0, 5, 5));
  add("section-color-map", WpgBuilder().prefix().start(100, 50).colorMap(0, {0x112233, 0x445566}).line(1, 2, 3, 4));
  // The record length is right: 4 bytes of header and 10 colours of 3 bytes make 34. The indices
  // are what overruns, since 250 + 10 = 260 passes the end of a table of 256 colours.
  add("section-color-map-overrun", WpgBuilder().prefix().start(100, 50)
                                       .recordWithLength(14, 34, Body().u16(250).u16(10).fill(30, 0x7F))
                                       .line(1, 2, 3, 4));
  {
    WpgBuilder b;
    b.prefix().record(3, Body().fill(3, 1), LengthForm::kWord).record(200, Body().fill(5, 2), LengthForm::kLong);
    // The start record is spelled out by hand so that its 6 bytes can have a length in the long
    // form. It also comes after two other records, so the scan has to step over them correctly to
    // find the size.
    b.record(15, Body().u8(1).u8(0).u16(300).u16(200), LengthForm::kLong).record(10, Body());
    b.line(5, 6, 7, 8).end();
    add("section-length-forms", b);
  }

  // Bitmaps.
  add("bitmap-8bit-repeat", WpgBuilder().prefix().bitmap(4, 3, 8, {0x84, 0x11, 0x04, 1, 2, 3, 4, 0x00, 0x01}).end());
  add("bitmap-1bit-ff", WpgBuilder().prefix().bitmap(16, 2, 1, {0x80, 0x02, 0x82, 0x0F}).end());
  add("bitmap-2bit", WpgBuilder().prefix().bitmap(8, 3, 2, {0x82, 0x1B, 0x80, 0x02, 0x02, 0xFF, 0x00}).end());
  // Seven pixels of 4 bits are 28 bits, rounded up to a row of 4 bytes. The literal is row 1, the
  // repeat rows 2 and 3, and the run row 4.
  add("bitmap-4bit", WpgBuilder().prefix().colorMap(0, {0xFF0000, 0x00FF00})
                         .bitmap(7, 4, 4, {0x04, 1, 2, 3, 4, 0x00, 0x02, 0x84, 0x77}).end());
  // A row is 7 * 3 = 21 bytes. 0x95 fills the first, then 0x15 announces 21 literal bytes and only
  // two follow in the record.
  add("bitmap-24bit", WpgBuilder().prefix().bitmap(7, 2, 24, {0x95, 0x10, 0x15, 0x20, 0x21}).end());
  add("bitmap-type-20", WpgBuilder().prefix().bitmap2(5, 2, 8, {0x85, 0x01, 0x05, 1, 2, 3, 4, 5}).end());
  add("bitmap-ends-early", WpgBuilder().prefix().bitmap(4, 8, 8, {0x84, 1, 0x84, 2, 0x84, 3, 0x84, 4, 0x84, 5}).end());
  add("bitmap-height-0", WpgBuilder().prefix().bitmap(4, 0, 8, {0x84, 1, 0x84, 2}).end());
  // The repeat comes before any row has been decoded, so there is no row above to copy.
  add("bitmap-repeat-at-start", WpgBuilder().prefix().bitmap(4, 6, 8, {0x00, 0x03, 0x84, 9, 0x00, 0x01}).end());
  // Rows are 2 bytes wide, so the literal of 3 fills one row and spills a byte into the next.
  add("bitmap-literal-overrun", WpgBuilder().prefix().bitmap(2, 3, 8, {0x03, 0xAA, 0xBB, 0xCC, 0x82, 0xDD, 0x02, 1, 2}).end());
  // The run fills only half of a 4-byte row before the repeat arrives, so the decoder must deal
  // with a row still unfinished at that moment.
  add("bitmap-repeat-drops-row", WpgBuilder().prefix().bitmap(4, 4, 8, {0x82, 1, 0x00, 0x02, 0x84, 2, 0x84, 3}).end());
  add("bitmap-repeat-past-height", WpgBuilder().prefix().bitmap(4, 4, 8, {0x84, 1, 0x00, 0xC8}).end());
  add("bitmap-short-record", bitmapWithLength(4, 3, 8, {0x84, 1}, 4));
  add("bitmap-data-runs-off", bitmapWithLength(40, 5, 8, {0x84, 1}, 2000));
  add("bitmap-wide-rows", WpgBuilder().prefix().bitmap(60000, 3, 24, {0xFF, 0x10, 0x00, 0x02}).end());
  // 65535 * 65535 is 4294836225 bits: it just fits in an unsigned 32-bit number and overflows a
  // signed one. A row would take about 512 MB.
  add("bitmap-too-wide", WpgBuilder().prefix().bitmap(65535, 3, 65535, {0x84, 1}).end());
  // Bitmaps inside drawings, for a host that subscribes: stops inside their rows, saves and restores.
  const Bytes repeated = wpgtest::BitmapData().literal({1, 2}).repeat(3).run(2, 0x55).bytes();
  // The first bitmap has 2 bytes a row: one literal, three repeats and a run make its 5 rows. The
  // colour map between the two bitmaps changes entry 0, so a restore to an earlier point has to
  // bring the old colour back as well.
  add("door-bitmaps-in-drawing", drawing().line(1, 2, 3, 4).placedBitmap(10, 20, 400, 300, 0, 16, 5, 1, repeated)
                                     .colorMap(0, {0x102030}).bitmap(4, 2, 4, {0x02, 1, 2, 0x02, 3, 4})
                                     .rectangle(5, 5, 100, 100).end(), kOptionSubscribe);
  add("door-several-bitmaps", WpgBuilder().prefix().start(500, 400).placedBitmap(0, 0, 9, 9, 0, 8, 2, 1, {0x01, 7, 0x01, 8})
                                  .placedBitmap(5, 5, 90, 90, 0, 2, 2, 8, {0x82, 3, 0x00, 0x01}).end(), kOptionSubscribe);
  add("door-one-bitmap", WpgBuilder().prefix().bitmap2(5, 2, 8, {0x85, 0x01, 0x05, 1, 2, 3, 4, 5}).line(0, 0, 1, 1).end(),
      kOptionSubscribe);
  {
    WpgBuilder b = drawing();
    // The header takes 20 bytes and the data 2, and the length says 23. The literal wants two
    // bytes but finds only 0xAA in the body, and three of the four rows have no data.
    b.recordWithLength(20, 23, Body().i16(0).i16(0).i16(0).i16(9).i16(9).u16(16).u16(4).u16(1).u16(75).u16(75)
                                   .raw({0x02, 0xAA}));
    b.line(1, 1, 9, 9).end();
    add("door-bitmap-cut-short", b, kOptionSubscribe);
  }
  add("door-rows-too-long", drawing().placedBitmap(1, 2, 3, 4, 0, 60000, 2, 40, {0x84, 1}).line(1, 1, 9, 9).end(),
      kOptionSubscribe);
  add("bitmap-depth-3", WpgBuilder().prefix().bitmap(9, 2, 3, {0x84, 1, 0x04, 1, 2, 3, 4}).end());
  // One row and two repeats of 255 would make 511 rows, so the second repeat has to stop at 400.
  add("bitmap-many-rows", WpgBuilder().prefix().bitmap(3, 400, 8, {0x83, 5, 0x00, 0xFF, 0x00, 0xFF}).end());

  // Drawing attributes and shapes.
  {
    WpgBuilder b = drawing();
    for (unsigned style : {2u, 0u, 1u, 9u, 33u, 255u}) b.record(1, Body().u8(style).u8(9));
    b.line(0, 0, 10, 10).end();
    add("vector-fill-attributes", b);
  }
  {
    WpgBuilder b = drawing();
    for (unsigned style : {0u, 1u, 6u, 15u, 200u}) b.record(2, Body().u8(style).u8(3).u16(style + 1));
    b.line(0, 0, 10, 10).end();
    add("vector-line-attributes", b);
  }
  add("vector-polyline-129", WpgBuilder(drawing()).record(6, points(129, 129)).end());
  add("vector-polygon-256", WpgBuilder(drawing()).record(8, points(256, 256)).end());
  add("vector-polyline-count-0", WpgBuilder(drawing()).record(6, points(0, 0)).line(1, 1, 2, 2).end());
  add("vector-polyline-count-minus-1", WpgBuilder(drawing()).record(6, points(-1, 2)).line(1, 1, 2, 2).end());
  add("vector-polyline-runs-off", WpgBuilder(drawing()).record(6, points(32767, 3)));
  add("vector-curved-polyline", WpgBuilder(drawing()).record(19, Body().u32(0).raw(points(4, 4).bytes())).end());
  {
    WpgBuilder b = drawing();
    // The left edge is 32767 and the width 1, so the right edge is 32768, one more than a signed
    // 16-bit coordinate can hold.
    b.record(7, Body().i16(32767).i16(0).i16(1).i16(5));
    b.record(9, ellipse(100, 100, 50, 20, 0, 0, 360, 3));
    b.record(9, ellipse(100, 100, 50, 20, 45, 0, 360, 0));
    for (unsigned flags : {0u, 1u, 2u, 3u}) b.record(9, ellipse(10, 10, 5, 5, 0, 90, 180, flags));
    b.record(9, ellipse(10, 10, 5, 5, 30, 0, 720, 1));
    b.end();
    add("vector-shapes", b);
  }
  {
    WpgBuilder b = drawing();
    b.record(21, Body()).recordWithLength(21, 4, Body().fill(4, 5)).record(22, Body().fill(20, 6));
    b.line(1, 2, 3, 4).end();
    add("vector-figure-chart", b);
  }
  // The first end record has a body, and a line and a second end record follow it: a reader that
  // goes on past the first would draw the line.
  add("vector-end-with-body", WpgBuilder(drawing()).record(16, Body().fill(4, 0)).line(1, 2, 3, 4).end());
  {
    WpgBuilder b = drawing();
    b.line(1, 1, 2, 2);
    // Types the drawing should pass over, between two lines. The second line is read correctly
    // only if each of the five was skipped by its exact length.
    for (unsigned type : {0u, 3u, 10u, 48u, 200u}) b.record(static_cast<uint8_t>(type), Body().fill(3, 9));
    b.line(3, 3, 4, 4).end();
    add("vector-unknown-types", b);
  }
  add("vector-color-map-late", WpgBuilder(drawing()).line(1, 1, 2, 2).colorMap(9, {0xABCDEF})
                                   .record(1, Body().u8(1).u8(9)).record(2, Body().u8(1).u8(9).u16(1)).end());
  add("vector-palette-mode", WpgBuilder().prefix().start(500, 500).colorMap(0, {0x102030})
                                 .record(2, Body().u8(1).u8(0).u16(2)).record(1, Body().u8(2).u8(0))
                                 .line(1, 1, 2, 2).end());
  add("vector-records-short", WpgBuilder(drawing()).recordWithLength(9, 2, Body().i16(5)).recordWithLength(6, 1, Body().u8(3))
                                  .line(1, 1, 2, 2).end());

  // Text.
  {
    WpgBuilder b = drawing();
    b.record(13, textAttributes(20, 40, 6480, 1, 1, 9, 90));
    b.record(12, Body().i16(3).i16(100).i16(200).raw({'A', 'B', 'C'}));
    b.record(13, textAttributes(20, 40, 3408, 2, 4, 1, 0));
    b.record(12, Body().i16(0).i16(1).i16(2));
    b.record(12, Body().i16(-4).i16(1).i16(2));
    b.record(12, Body().i16(600).i16(1).i16(2).fill(600, 'x'));
    b.end();
    add("text-attributes-and-text", b);
  }
  {
    WpgBuilder b = drawing();
    b.record(24, text2(0, 45, 3, {'H', 'i', '!'}));
    b.record(24, text2(0, 0, 6, {0xC3, 0x0C, 0xC3, 'A', 'B', 'C'}));
    // The code takes up all 8 bytes of the stated length, so Z and Y lie inside the record but
    // outside the text.
    b.record(24, text2(0, 0, 8, {0xD0, 0x02, 0x04, 0x00, 0x00, 0x09, 0x00, 0x00, 'Z', 'Y'}));
    b.record(24, text2(0, 0, 6, {0xC8, 1, 2, 0xC8, 'A', 'B'}));
    b.record(24, text2(0, 0, 1, {'A'}));
    b.record(24, text2(1, 0, 3, {'N', 'o', '!'}));
    // The sum is exact: 21 fixed bytes, 2 characters and 17 zeros make 40, so there is room in the
    // record behind the text.
    b.recordWithLength(24, 40, text2(0, 0, 2, {'L', 'M'}).fill(17, 0));
    b.end();
    add("text2-codes", b);
  }
  {
    WpgBuilder b = drawing();
    b.record(24, text2(0, 0, 3, {0x01, 0x02, 0x03}));  // no character: the search runs into later records
    b.line(1, 2, 3, 4).end();
    add("text2-no-character", b);
  }
  // The length word 0xFFFC is -4 when read as signed, so a reader that adds it to its position
  // would go backwards.
  add("text2-negative-code-length", WpgBuilder(drawing()).record(24, text2(0, 0, 6, {0xD1, 0x05, 0xFC, 0xFF, 'A', 'B'})).end());
  add("text2-colour-short-length", WpgBuilder(drawing()).record(24, text2(0, 0, 6, {0xD0, 0x02, 0x01, 0x00, 'A', 'B'})).end());
  add("text2-long", WpgBuilder(drawing()).record(24, text2(0, 0, 700, Bytes(700, 'q'))).end());
  // The body has 23 bytes and the length says 10, so the record ends inside the fixed part and the
  // next header is looked for in the rest of it.
  add("text2-short-record", WpgBuilder(drawing()).recordWithLength(24, 10, text2(0, 0, 2, {'A', 'B'})).line(1, 2, 3, 4).end());
  add("text2-at-end-of-data", WpgBuilder(drawing()).record(24, text2(0, 0, 0, {})));

  // Extended attributes and grouped point lists.
  {
    WpgBuilder b = drawing();
    b.record(36, Body().u16(0x0800).raw({0x12, 0x34, 0x56, 0}));
    b.record(36, Body().u16(0x0008).raw({9, 9, 0x12, 0x34, 0x56, 0}));
    // The fields follow from the high bit to the low: four bytes for 0x0800, then six for 0x0008.
    // In the same way 0x8000 puts two bytes, and 0x1000 four, in front of the rest in the two
    // records below.
    b.record(36, Body().u16(0x0808).raw({1, 2, 3, 0, 9, 9, 4, 5, 6, 0}));
    b.record(36, Body().u16(0x8800).raw({7, 7, 1, 2, 3, 0}));
    b.record(36, Body().u16(0x1008).raw({7, 7, 7, 7, 9, 9, 1, 2, 3, 0}));
    b.record(36, Body().u16(0x0307).fill(4, 1));
    // Each flag is set and no field follows, so the first read of a field already passes the end
    // of the record.
    b.record(36, Body().u16(0xFFFF));
    b.line(1, 2, 3, 4).end();
    add("extended-attributes", b);
  }
  {
    WpgBuilder b = drawing();
    // The inner length of 10 is exact: a count of 2 and two points of 4 bytes. The later one with
    // 14 has four more bytes behind its points.
    b.record(47, Body().u8(31).u8(10).i16(2).i16(1).i16(2).i16(3).i16(4));
    b.line(5, 5, 6, 6).record(8, points(3, 3)).record(49, Body());
    b.record(47, Body().u8(30).fill(6, 1)).line(7, 7, 8, 8);
    b.record(47, Body().u8(31).u8(14).i16(2).i16(1).i16(2).i16(3).i16(4).fill(4, 0)).record(49, Body().fill(2, 0));
    b.end();
    add("grouped-points", b);
  }
  // 255 and a word with its top bit set give the long form of the inner length, 0x10002 = 65538,
  // while the 300 points and their count take only 1202 bytes.
  add("grouped-inner-long", WpgBuilder(drawing()).record(47, Body().u8(31).u8(255).u16(0x8001).u16(2).raw(points(300, 300).bytes()))
                                .record(49, Body()).end());
  add("grouped-no-end", WpgBuilder(drawing()).record(47, Body().u8(31).u8(6).raw(points(1, 1).bytes())).line(1, 2, 3, 4));

  // Sessions of other shapes over a few of the pictures.
  const Bytes bitmap = WpgBuilder().prefix().bitmap(4, 5, 8, {0x84, 0x11, 0x00, 0x02, 0x84, 0x22, 0x84, 0x33}).end().bytes();
  const Bytes vector = WpgBuilder(drawing()).record(2, Body().u8(1).u8(3).u16(2)).record(6, points(3, 3))
                           .record(9, ellipse(10, 10, 5, 5, 10, 0, 90, 0)).line(1, 2, 3, 4).end().bytes();
  // Runs one session shape over a bitmap and over a drawing, as the two go through different code;
  // the prefix keeps the names apart.
  auto addBoth = [&](const std::string& name, uint8_t options, const std::vector<uint8_t>& script) {
    s.push_back({"bitmap-" + name, bitmap, options, script});
    s.push_back({"vector-" + name, vector, options, script});
  };
  addBoth("second-open", kOptionSecondOpen, kScript);
  // The options leave the id bits clear, so the first opening is 1507 and the second 5001, with
  // the first stream still open.
  addBoth("second-open-no-close", kOptionSecondOpen | kOptionNoClose | kOptionOtherId, kScript);
  addBoth("no-break-routine", kOptionNoBreakRoutine, {});
  addBoth("high-count-bits", kOptionHighCountBits, kScript);
  // The one script byte is used up as the number of the allocation to fail, so the breaks that
  // follow find the script empty.
  for (uint8_t n = 0; n < 5; ++n) addBoth("failed-allocation-" + std::to_string(n), kOptionFailAllocation, {n});
  {
    std::vector<uint8_t> forged = {scriptByte(kAnswerStop, kActionForgedRestore)};
    // The 20 bytes that kActionForgedRestore takes from the script. The largest, 19 * 13 = 247,
    // still fits in a byte, so no value wraps round.
    for (int i = 0; i < 20; ++i) forged.push_back(static_cast<uint8_t>(i * 13));
    addBoth("forged-save-data", 0, forged);
  }
  // Slot 1 is saved in the first opening and restored after each reopening, so the saved position
  // must hold for a stream that was closed in between. kOptionNoClose is not set, so each
  // reopening does close first.
  addBoth("reopen-and-restore", kOptionOtherId,
          {scriptByte(kAnswerStop, kActionSave, 1), scriptByte(kAnswerStop, kActionReopen),
           scriptByte(kAnswerStop, kActionRestore, 1), scriptByte(kAnswerStop, kActionReopen),
           scriptByte(kAnswerStop, kActionRestore, 1), scriptByte(kAnswerStop, kActionUserWords), 5});
  return s;
}

}  // namespace

// Takes the output directory as its only argument, builds the seeds and writes one file for each.
// A wrong number of arguments ends with status 2 before anything is touched.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const fs::path dir(argv[1]);
  // Creates missing parent directories too and accepts one that exists already. Files in it are
  // not cleared, so a seed that has been renamed leaves its old file behind.
  fs::create_directories(dir);
  int n = 0;
  for (const Seed& seed : seeds()) {
    // With kScript the input is the file plus 15 bytes: 13 of script, its length and the options.
    const std::vector<uint8_t> input = makeInput(seed.file, seed.options, seed.script);
    // Binary mode keeps 0x0A bytes from being changed on platforms that translate line ends;
    // opening also empties an older seed of the same name.
    std::ofstream out(dir / seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    ++n;
  }
  std::printf("wrote %d seeds to %s\n", n, dir.c_str());
  return 0;
}
