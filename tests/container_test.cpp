// WPG files wrapped in an OLE compound file: the stream inside read as the file, with its chains
// in the FAT (jumping between sectors), in the mini stream, with 4096-byte sectors and past the
// 109 FAT sectors the header lists; broken containers refused or cut short.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder/compound_builder.h"
#include "builder/wpg2_builder.h"
#include "support/cases.h"
#include "support/host.h"
#include "support/resume.h"
#include "support/samples.h"

namespace {

using wpgbuild::Compound;
using wpgbuild::CompoundBuilder;
using wpgbuild::kEndOfChain;
using wpgbuild::kFreeSector;
using wpgbuild::kWpgStreamName;
using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::Host;
using wpgtest::SampleKind;

// What a host sees of a whole read, with the entry points' results.
struct Reading {
  int16_t open = 0;
  int16_t section = 0;
  int16_t read = 0;
  std::vector<Call> calls;  // from the section scan on
  bool operator==(const Reading&) const = default;
};

Reading run(const Bytes& file) {
  Host h(file);
  Reading r;
  r.open = h.open();
  if (r.open != VW_OK) return r;
  r.section = h.section();
  if (r.section == VW_OK) r.read = h.read();
  r.calls = h.rec.calls;
  return r;
}

std::string describe(const Reading& r) {
  return "open " + std::to_string(r.open) + ", section " + std::to_string(r.section) + ", read " +
         std::to_string(r.read) + ", " + std::to_string(r.calls.size()) + " calls";
}

testing::AssertionResult sameRun(const Reading& have, const Reading& want) {
  if (have == want) return testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < have.calls.size() && i < want.calls.size() && have.calls[i] == want.calls[i]) ++i;
  return testing::AssertionFailure() << "have " << describe(have) << "; want " << describe(want)
                                     << "; first difference at call " << i;
}

// A version-2 drawing of `items` shapes of every outline kind, about 30 bytes each.
Bytes drawing(int items) {
  using namespace wpgbuild;
  Wpg2Builder b;
  b.prefix().start(2400, 1200);
  for (int i = 0; i < items; ++i) {
    const int x = (i * 37) % 2000;
    const int y = (i * 53) % 1000;
    switch (i % 3) {
      case 0: b.polyline(kWpg2Frame, {{x, y}, {x + 90, y + 10}, {x + 40, y + 70}}); break;
      case 1: b.rectangle(kWpg2Frame | kWpg2Fill, {x, y, x + 60, y + 40}, i % 2 == 0 ? 0 : 8, 8); break;
      default: b.arc(kWpg2Frame, {x + 50, y + 50}, 40, 30, {x + 90, y + 50}, {x + 50, y + 80}); break;
    }
  }
  return b.end().bytes();
}

// The files the cases wrap: a drawing of `items` shapes, or for 0 the version-2 photograph
// sample at `scale`.
Bytes sample(SampleKind kind, double scale) {
  if (kind == SampleKind::kV2Polys) return drawing(static_cast<int>(scale));
  return wpgtest::makeSample(kind, scale, 3).bytes;
}

// The sectors of a chain do not follow one another in the file.
bool jumps(const std::vector<uint32_t>& chain) {
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (chain[i] != chain[i - 1] + 1) return true;
  }
  return false;
}

// ---- Read as the file --------------------------------------------------------------------------

// Drawings of so many shapes: in the FAT (about 12 KB), in the mini stream (about 1.5 KB).
constexpr double kLarge = 400;
constexpr double kSmall = 50;

struct WrapCase {
  const char* name;
  SampleKind kind;
  double scale;
  uint32_t shift = 9;
  uint32_t leading = 0;  // free sectors before the streams'
  bool mini = false;     // the fixture's stream lies in the mini stream
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class Wrapped : public testing::TestWithParam<WrapCase> {};

// Where wrap() puts the WPG stream among its streams: its directory entry is the sixth, in the
// directory's second sector when sectors are of 512 bytes.
constexpr std::size_t kWpg = 4;

Compound wrap(const WrapCase& c) {
  const Bytes wpg = sample(c.kind, c.scale);
  Bytes other(wpg.size() + 700);
  for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i * 13 + 5);
  return CompoundBuilder(c.shift)
      .leadingSectors(c.leading)
      .stream("SummaryInformation", Bytes(200, 7))
      .stream("CompObj", Bytes(90, 1))
      .stream("Ole", Bytes(20, 2))
      .stream("PerfectOffice_OBJECTS", other)
      .stream(kWpgStreamName, wpg)
      .interleaved()
      .build();
}

TEST_P(Wrapped, ReadsAsTheStreamReadBare) {
  const WrapCase& c = GetParam();
  const Bytes bare = sample(c.kind, c.scale);
  const Compound file = wrap(c);
  ASSERT_EQ(file.mini[kWpg], c.mini) << "the stream is " << bare.size() << " bytes";
  if (!c.mini) {
    EXPECT_TRUE(jumps(file.chains[kWpg])) << "the fixture's chain runs straight";
  }
  if (c.leading > 0) {
    EXPECT_GT(file.fatSectors, 109u) << "the fixture needs no DIFAT";
  }
  const Reading want = run(bare);
  ASSERT_EQ(want.open, VW_OK);
  ASSERT_EQ(want.section, VW_OK);
  EXPECT_TRUE(sameRun(run(file.bytes), want));
}

// Every read the filter asks of the host is still one aligned block of 4096 bytes.
TEST_P(Wrapped, AsksTheHostForAlignedBlocksOnly) {
  Host h(wrap(GetParam()).bytes);
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.readToEnd();
  int64_t sought = -1;
  int reads = 0;
  for (const wpgtest::MemoryFile::Op& op : h.file.log) {
    if (op.kind == 's') {
      sought = op.value;
      continue;
    }
    ++reads;
    ASSERT_GE(sought, 0) << "a read without a seek before it";
    EXPECT_EQ(sought % 4096, 0) << "a read at " << sought;
  }
  EXPECT_GT(reads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Container, Wrapped,
    testing::Values(WrapCase{"Version2DrawingInTheFat", SampleKind::kV2Polys, kLarge},
                    WrapCase{"Version2BitmapInTheFat", SampleKind::kV2Photo, 0.02},
                    WrapCase{"Version1DrawingInTheFat", SampleKind::kMix, 0.001},
                    WrapCase{"Version2DrawingIn4096ByteSectors", SampleKind::kV2Polys, kLarge, 12},
                    WrapCase{"Version2BitmapIn4096ByteSectors", SampleKind::kV2Photo, 0.02, 12},
                    WrapCase{"Version2DrawingInTheMiniStream", SampleKind::kV2Polys, kSmall, 9, 0, true},
                    WrapCase{"Version2BitmapInTheMiniStream", SampleKind::kV2Photo, 0.002, 9, 0, true},
                    WrapCase{"MiniStreamIn4096ByteSectors", SampleKind::kV2Polys, kSmall, 12, 0, true},
                    WrapCase{"FatSectorsPastTheHeadersList", SampleKind::kV2Polys, kLarge, 9, 14000}),
    wpgtest::CaseName());

// Stops, saves and restores at every break of a wrapped drawing give the straight read's calls.
TEST(Container, DrawingsResumeAtEveryBreak) {
  for (const double scale : {kSmall, kLarge}) {
    const Compound file = wrap({"", SampleKind::kV2Polys, scale});
    EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file.bytes)) << "scale " << scale;
    EXPECT_TRUE(wpgtest::resumesAtEveryBreak(file.bytes, {.asking = false, .freshBlock = true})) << "scale " << scale;
  }
}

// Positions are the stream's: a save holds the bare file's position, in either form.
TEST(Container, SavedPositionsAreTheStreams) {
  const Bytes bare = drawing(400);
  Host wrapped(wrap({"", SampleKind::kV2Polys, kLarge}).bytes);
  Host plain(bare);
  for (Host* h : {&wrapped, &plain}) {
    h->rec.breakAnswers.assign(300, 0);
    h->rec.breakAnswers.push_back(1);
    ASSERT_EQ(h->open(), VW_OK);
    ASSERT_EQ(h->section(), VW_OK);
    ASSERT_EQ(h->read(), VW_OK);
  }
  EXPECT_EQ(wrapped.save().savedPosition, plain.save().savedPosition);
  EXPECT_GT(plain.save().savedPosition, 4096u) << "the stop is in the first block";
}

// ---- Broken containers -------------------------------------------------------------------------

struct BrokenCase {
  const char* name;
  bool mini;                                // the stream in the mini stream, else in the FAT
  std::function<void(Compound&)> breakIt;
  int16_t open;                             // what the open answers
  uint32_t cut = 0;                         // when it opens: the bare stream cut to this length
};

class Broken : public testing::TestWithParam<BrokenCase> {};

Bytes innerFor(bool mini) { return drawing(mini ? 50 : 400); }

TEST_P(Broken, IsRefusedOrCutShortCleanly) {
  const BrokenCase& c = GetParam();
  Compound file = wrap({"", SampleKind::kV2Polys, c.mini ? kSmall : kLarge});
  ASSERT_EQ(file.mini[kWpg], c.mini);
  c.breakIt(file);
  const Reading have = run(file.bytes);
  EXPECT_EQ(have.open, c.open);
  if (c.open != VW_OK) {
    EXPECT_TRUE(have.calls.empty());
    return;
  }
  Bytes cut = innerFor(c.mini);
  ASSERT_LT(c.cut, cut.size());
  cut.resize(c.cut);
  const Reading want = run(cut);
  EXPECT_EQ(want.read, VW_ERR_TRUNCATED) << "the fixture is not cut inside a record";
  EXPECT_TRUE(sameRun(have, want));
}

// The WPG stream's chain and entry; the chains and entries are in the builder's stream order.
const std::vector<uint32_t>& chain(const Compound& c) { return c.chains[kWpg]; }
int64_t wpgEntry(const Compound& c) { return c.entries[kWpg]; }
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
void fat(Compound& c, uint32_t sector, uint32_t value) { c.put32(c.fatEntryAt(sector), value); }
void miniFat(Compound& c, uint32_t mini, uint32_t value) { c.put32(c.miniFatEntryAt(mini), value); }

INSTANTIATE_TEST_SUITE_P(
    Container, Broken,
    testing::Values(
        BrokenCase{"FatChainLoopsBackToItsStart", false,
                   [](Compound& c) { fat(c, chain(c).back(), chain(c).front()); }, VW_ERR_WRAPPED},
        BrokenCase{"FatChainLoopsInsideItsLength", false, [](Compound& c) { fat(c, chain(c)[3], chain(c)[1]); },
                   VW_ERR_WRAPPED},
        BrokenCase{"FatChainLongerThanTheSize", false,
                   [](Compound& c) { fat(c, chain(c).back(), c.chains[3].front()); }, VW_ERR_WRAPPED},
        BrokenCase{"FatChainLoopsUnderAHugeSize", false,
                   [](Compound& c) {
                     c.put32(wpgEntry(c) + 120, 0xFFFFF000u);
                     fat(c, chain(c)[3], chain(c)[1]);
                   },
                   VW_ERR_WRAPPED},
        BrokenCase{"SectorNumberOutOfRange", false, [](Compound& c) { fat(c, chain(c)[1], 0x00FFFFFFu); },
                   VW_ERR_WRAPPED},
        BrokenCase{"FreeSectorInTheChain", false, [](Compound& c) { fat(c, chain(c)[1], kFreeSector); },
                   VW_ERR_WRAPPED},
        BrokenCase{"FirstSectorOutOfRange", false, [](Compound& c) { c.put32(wpgEntry(c) + 116, 0x7FFFFFF0u); },
                   VW_ERR_WRAPPED},
        BrokenCase{"SizePastTheChain", false, [](Compound& c) { fat(c, chain(c)[2], kEndOfChain); }, VW_OK,
                   3 * 512},
        BrokenCase{"DirectoryWithoutTheStream", false, [](Compound& c) { c.bytes[static_cast<std::size_t>(wpgEntry(c) + 2)] = 'Q'; },
                   VW_ERR_WRAPPED},
        BrokenCase{"StreamNamedByAStorage", false, [](Compound& c) { c.bytes[static_cast<std::size_t>(wpgEntry(c) + 66)] = 1; },
                   VW_ERR_WRAPPED},
        BrokenCase{"FirstEntryNotTheRoot", false, [](Compound& c) { c.bytes[static_cast<std::size_t>(c.directoryAt + 66)] = 1; },
                   VW_ERR_WRAPPED},
        BrokenCase{"DirectoryChainLoopsBeforeTheStream", false,
                   [](Compound& c) {
                     const auto first = static_cast<uint32_t>((c.directoryAt >> c.shift) - 1);
                     fat(c, first, first);
                   },
                   VW_ERR_WRAPPED},
        BrokenCase{"SectorShiftOf10", false, [](Compound& c) { c.bytes[30] = 10; }, VW_ERR_WRAPPED},
        BrokenCase{"MiniCutoffOf512", false, [](Compound& c) { c.put32(56, 512); }, VW_ERR_WRAPPED},
        BrokenCase{"MiniFatChainLoops", true, [](Compound& c) { miniFat(c, chain(c)[2], chain(c)[0]); },
                   VW_ERR_WRAPPED},
        BrokenCase{"MiniSectorPastTheMiniStream", true, [](Compound& c) { miniFat(c, chain(c)[0], 5000); },
                   VW_ERR_WRAPPED},
        BrokenCase{"MiniSizePastTheChain", true, [](Compound& c) { miniFat(c, chain(c)[1], kEndOfChain); }, VW_OK,
                   2 * 64},
        BrokenCase{"RootChainBroken", true,
                   [](Compound& c) { fat(c, c.get32(c.directoryAt + 116), kFreeSector); },
                   VW_ERR_WRAPPED}),
    wpgtest::CaseName());

// The stream inside must be a WPG file itself: other bytes, and another compound file, are refused.
TEST(Container, AStreamThatIsNoWpgFileIsRefused) {
  const Bytes wpg = drawing(400);
  const Bytes notWpg(5000, 'x');
  EXPECT_EQ(run(wpgbuild::wrapped(notWpg).bytes).open, VW_ERR_WRAPPED);
  EXPECT_EQ(run(wpgbuild::wrapped(wpgbuild::wrapped(wpg).bytes).bytes).open, VW_ERR_WRAPPED);
  // The name compares without regard to case, as the format's names do.
  const Compound lower = CompoundBuilder().stream("perfectoffice_main", wpg).build();
  EXPECT_TRUE(sameRun(run(lower.bytes), run(wpg)));
}

// A container whose file ends inside the stream's sectors: the picture is cut short where the
// stream's bytes that the file holds end, as for the bare stream cut there.
TEST(Container, AFileCutInsideTheStreamEndsItThere) {
  const Bytes wpg = drawing(400);
  for (const uint32_t shift : {9u, 12u}) {
    Compound file = CompoundBuilder(shift).structuresFirst().stream(kWpgStreamName, wpg).build();
    ASSERT_FALSE(file.mini[0]);
    const uint32_t size = 1u << shift;
    const std::vector<uint32_t>& sectors = file.chains[0];
    ASSERT_GT(sectors.size(), 2u);
    // Cut in the middle of the second sector of the stream.
    file.bytes.resize(static_cast<std::size_t>(file.sectorAt(sectors[1]) + size / 2));
    Bytes cut = wpg;
    cut.resize(size + size / 2);
    const Reading want = run(cut);
    EXPECT_EQ(want.read, VW_ERR_TRUNCATED);
    EXPECT_TRUE(sameRun(run(file.bytes), want)) << "sectors of " << size;
  }
}

}  // namespace
