// Data cut short: every truncation of the example files and of builder-made files of both versions
// sends a prefix of what the whole file sends, ended before the record or row the cut falls in,
// and says so with VW_ERR_TRUNCATED; the fast and the plain paths agree on every cut, and a host
// that stops, saves, reads on and restores comes to the same end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boundary/proc_block.h"
#include "support/builder.h"
#include "support/draw_calls.h"
#include "support/host.h"
#include "builder/wpg2_builder.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::Host;

struct Read {
  int16_t section = 0;
  std::vector<Call> sectionCalls;
  int16_t result = 0;
  std::vector<Call> calls;  // of VwStreamRead, every break answered 0
};

// `asking`: the host asks for bitmaps inside drawings.
Read readAll(const Bytes& bytes, bool fast = true, bool asking = false) {
  Read r;
  Host host(bytes);
  host.proc->settings.plainPaths = !fast;
  if (asking) host.rec.subscribe(host.doc);
  EXPECT_EQ(host.open(), VW_OK);
  r.section = host.section();
  r.sectionCalls = host.rec.calls;
  host.rec.clear();
  if (r.section == VW_OK) {
    r.result = host.read();
    r.calls = host.rec.calls;
  }
  return r;
}

Bytes cut(const Bytes& whole, std::size_t size) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)); }

bool isEndBreak(const Call& c) { return c.id == VW_SO_BREAK && c.args[0] == VW_BREAK_END; }

// Where each record of the file begins, and where the last one ends: version 1 (type, then a
// length of 1, 3 or 5 bytes) or version 2 (class, type, then counts of 1, 3 or 5 bytes).
std::vector<std::size_t> recordStarts(const Bytes& b, bool version2) {
  std::vector<std::size_t> starts;
  // The prefix header gives where the first record begins.
  std::size_t p = static_cast<std::size_t>(b[4] | b[5] << 8 | b[6] << 16) | static_cast<std::size_t>(b[7]) << 24;
  auto count = [&b](std::size_t& at) {
    uint32_t v = b[at++];
    if (v != 255) return v;
    v = static_cast<uint32_t>(b[at] | b[at + 1] << 8);
    at += 2;
    if ((v & 0x8000u) == 0) return v;
    v = ((v & 0x7FFFu) << 16) | static_cast<uint32_t>(b[at] | b[at + 1] << 8);
    at += 2;
    return v;
  };
  while (p < b.size()) {
    starts.push_back(p);
    std::size_t at = p + 1;
    if (version2) {
      ++at;
      (void)count(at);
    }
    const uint32_t length = count(at);  // moves `at` past the length
    p = at + length;
  }
  starts.push_back(p);
  return starts;
}

struct CutCase {
  const char* name;
  Bytes file;
  bool bitmap;
  bool version2;
  bool asking = false;  // bitmaps inside the drawing come as the extension's events
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

Bytes example(const char* name) {
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" / name;
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<CutCase> cutCases() {
  using wpgbuild::Wpg2Builder;
  const std::vector<wpgbuild::Wpg2Point> triangle = {{0, 0}, {600, 0}, {300, 500}};
  return {
      {"ShapesExample", example("shapes.wpg"), false, false},
      {"MonoExample", example("mono.wpg"), true, false},
      {"PaletteExample", example("palette.wpg"), true, false},
      {"Version2Drawing",
       Wpg2Builder()
           .prefix()
           .start(2400, 1200)
           .penColor(0xFF0000)
           .polyline(wpgbuild::kWpg2Frame, triangle)
           .rectangle(wpgbuild::kWpg2Frame | wpgbuild::kWpg2Fill, {100, 100, 900, 700}, 50, 50)
           .arc(wpgbuild::kWpg2Frame, {1200, 600}, 300, 200, {1, 0}, {0, 1})
           .end()
           .bytes(),
       false, true},
      {"Version2Text",
       Wpg2Builder()
           .prefix()
           .start(2400, 1200)
           .text({5, 5}, wpgbuild::Wpg2Text().chars("Cut"))
           .polyline(wpgbuild::kWpg2Frame, triangle)
           .text({700, 5}, wpgbuild::Wpg2Text().chars("short"))
           .end()
           .bytes(),
       false, true},
      {"BitmapsInADrawing",
       wpgtest::WpgBuilder()
           .prefix()
           .start(3000, 2000)
           .line(1, 2, 3, 4)
           .placedBitmap(10, 20, 400, 300, 0, 16, 5, 1, wpgtest::BitmapData().literal({1, 2}).repeat(2).run(2, 0x55).literal({9, 8}).bytes())
           .bitmap(4, 3, 8, wpgtest::BitmapData().literal({1, 2, 3, 4}).run(4, 7).literal({5, 6, 7, 8}).bytes())
           .rectangle(5, 5, 100, 100)
           .end()
           .bytes(),
       false, false, true},
      {"Version2RawBitmap", Wpg2Builder().prefix().bitmapPicture(5, 4, 4, 0, Bytes(20, 7)).end().bytes(), true, true},
      {"Version2CodedBitmap",
       Wpg2Builder()
           .prefix()
           .bitmapPicture(4, 6, 4, 1,
                          wpgbuild::Wpg2BitmapData().literal({1, 2, 3, 4}).repeat(4, {9}).repeatRaster(2).white(8).data())
           .end()
           .bytes(),
       true, true},
  };
}

class Truncation : public testing::TestWithParam<CutCase> {};

TEST_P(Truncation, EveryCutSendsAPrefixOfTheWholeFileAndSaysItWasCut) {
  const CutCase& c = GetParam();
  ASSERT_GT(c.file.size(), 16u);
  const Read whole = readAll(c.file, true, c.asking);
  ASSERT_EQ(whole.section, VW_OK);
  ASSERT_FALSE(whole.calls.empty());
  const std::vector<std::size_t> starts = recordStarts(c.file, c.version2);
  ASSERT_EQ(starts.back(), c.file.size());
  std::size_t rowsBefore = 0;
  std::size_t cutInRows = 0;  // cuts inside a bitmap of the drawing
  for (std::size_t size = 16; size < c.file.size(); ++size) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    const Bytes part = cut(c.file, size);
    const Read r = readAll(part, true, c.asking);
    const Read plain = readAll(part, false, c.asking);
    ASSERT_EQ(plain.section, r.section);
    ASSERT_EQ(plain.result, r.result);
    ASSERT_TRUE(plain.calls == r.calls) << wpgtest::str(plain.calls) << "fast\n" << wpgtest::str(r.calls);
    const bool atRecord = std::find(starts.begin(), starts.end(), size) != starts.end();
    if (r.section != VW_OK) {
      // Cut before the picture could be announced: nothing was sent. (Between records the
      // picture may be missing or cut: a version-2 bitmap that owns records yet to come is.)
      if (atRecord) {
        EXPECT_TRUE(r.section == VW_ERR_END || r.section == VW_ERR_TRUNCATED) << r.section;
      } else {
        EXPECT_EQ(r.section, VW_ERR_TRUNCATED);
      }
      // (A host that asks for bitmaps in drawings is asked which it wants first.)
      for (const Call& call : r.sectionCalls) EXPECT_TRUE(call.id == VW_SO_EXTENSION && call.args[0] == VW_EXT_QUERY);
      continue;
    }
    if (atRecord && r.sectionCalls != whole.sectionCalls) {
      // Cut before the records that make it a bitmap: an empty drawing of version 2.
      EXPECT_EQ(r.result, VW_ERR_END);
      for (const Call& call : r.calls) EXPECT_TRUE(call.id != VW_SO_DRAW_ITEM && call.id != VW_SO_SCAN_LINE);
      continue;
    }
    ASSERT_TRUE(r.sectionCalls == whole.sectionCalls) << wpgtest::str(r.sectionCalls);
    ASSERT_FALSE(r.calls.empty());
    ASSERT_TRUE(isEndBreak(r.calls.back())) << wpgtest::str(r.calls);
    // Nothing but what the whole file sends, up to the end break; a bitmap inside the drawing
    // that the cut falls in ends with the rows it sent, and its end event.
    const bool bitmapEnded = r.calls.size() >= 2 && r.calls[r.calls.size() - 2].id == VW_SO_EXTENSION &&
                             r.calls[r.calls.size() - 2].args[0] == VW_EXT_BITMAP_END;
    const std::size_t sent = r.calls.size() - (bitmapEnded ? 2 : 1);
    ASSERT_LE(sent, whole.calls.size());
    ASSERT_TRUE(std::equal(r.calls.begin(), r.calls.begin() + static_cast<std::ptrdiff_t>(sent), whole.calls.begin()))
        << "have\n" << wpgtest::str(r.calls) << "whole\n" << wpgtest::str(whole.calls);
    if (c.bitmap) {
      // Rows come whole or not at all, more of them the more data there is; a cut after the
      // picture's data loses nothing and is not a cut of the picture.
      std::size_t rows = 0;
      for (const Call& call : r.calls) rows += call.id == VW_SO_SCAN_LINE ? 1 : 0;
      EXPECT_GE(rows, rowsBefore);
      rowsBefore = rows;
      if (r.result == VW_OK) {
        EXPECT_TRUE(r.calls == whole.calls) << wpgtest::str(r.calls);
      } else {
        EXPECT_EQ(r.result, VW_ERR_TRUNCATED);
        EXPECT_LT(r.calls.size(), whole.calls.size());
      }
      continue;
    }
    // A drawing cut inside a record sends what the records before it send; cut just before a
    // record, it ends there normally, unless (version 2) an owner still owns records to come.
    const std::size_t before = *(std::upper_bound(starts.begin(), starts.end(), size) - 1);
    if (atRecord && c.version2) {
      EXPECT_TRUE(r.result == VW_ERR_END || r.result == VW_ERR_TRUNCATED) << r.result;
    } else {
      EXPECT_EQ(r.result, atRecord ? VW_ERR_END : VW_ERR_TRUNCATED);
    }
    if (bitmapEnded && !atRecord) {
      // Cut in its rows: the rows it holds, each whole (a prefix of the whole file's).
      EXPECT_TRUE(c.asking);
      EXPECT_EQ(r.result, VW_ERR_TRUNCATED);
      ++cutInRows;
      continue;
    }
    if (!atRecord) {
      const Read atStart = readAll(cut(c.file, before), true, c.asking);
      if (atStart.section == VW_OK) {
        EXPECT_TRUE(atStart.calls == r.calls) << "cut at the record's start, " << before << "\n" << wpgtest::str(r.calls);
      } else {
        // The first drawing record, which makes the file a drawing, is the one cut: only the
        // attributes before it are sent.
        for (const Call& call : r.calls) EXPECT_NE(call.id, VW_SO_DRAW_ITEM) << wpgtest::str(r.calls);
      }
    }
  }
  if (c.asking) {
    EXPECT_GT(cutInRows, 0u);
  }
}

// A host that stops at every break, saves, reads on and restores sees the straight read's calls
// and its end, cut short or not.
TEST_P(Truncation, ResumedReadsOfEveryCutEndAsTheStraightRead) {
  const CutCase& c = GetParam();
  for (std::size_t size = 16; size < c.file.size(); size += c.bitmap ? 1 : 3) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    const Bytes part = cut(c.file, size);
    const Read straight = readAll(part, true, c.asking);
    if (straight.section != VW_OK) continue;
    Host h(part);
    if (c.asking) h.rec.subscribe(h.doc);
    ASSERT_EQ(h.open(), VW_OK);
    ASSERT_EQ(h.section(), VW_OK);
    std::vector<Call> seen;
    int16_t result = VW_OK;
    for (int reads = 0; reads < 10000 && result == VW_OK; ++reads) {
      h.rec.clear();
      h.rec.breakAnswers = {1};
      result = h.read();
      // Every read of a drawing begins with its draw mode again.
      const auto from = h.rec.calls.begin() + (!c.bitmap && !seen.empty() ? 1 : 0);
      seen.insert(seen.end(), from, h.rec.calls.end());
      if (result != VW_OK || isEndBreak(h.rec.calls.back())) break;
      const VwSaveData saved = h.save();
      h.rec.breakAnswers = {0, 0, 1};
      (void)h.read();
      h.restore(saved);
    }
    EXPECT_EQ(result, straight.result);
    EXPECT_TRUE(seen == straight.calls) << "have\n" << wpgtest::str(seen) << "straight\n" << wpgtest::str(straight.calls);
  }
}

INSTANTIATE_TEST_SUITE_P(DataCutShort, Truncation, testing::ValuesIn(cutCases()),
                         [](const testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

}  // namespace
