// The buffered reader over the host's file: blocks, the end of the data, tell and seek.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/compound_builder.h"
#include "input/reader.h"
#include "support/host.h"

namespace {

using wpgtest::Bytes;
using wpgtest::MemoryFile;

Bytes counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

struct ReaderFixture {
  explicit ReaderFixture(Bytes data) : file(std::move(data)), reader(&file.base, state) {
    wpg::Reader::reset(state);
  }
  MemoryFile file;
  wpg::ReaderState state{};
  wpg::Reader reader;
};

TEST(Reader, StartsAtZeroAndLoadsTheFirstBlockOnFirstRead) {
  ReaderFixture f(counting(10));
  EXPECT_EQ(f.reader.tell(), 0u);
  EXPECT_TRUE(f.file.log.empty());
  EXPECT_EQ(f.reader.byte(), f.file.bytes[0]);
  const std::vector<MemoryFile::Op> want = {{'s', 0}, {'r', 10}};
  EXPECT_EQ(f.file.log, want);
  EXPECT_EQ(f.reader.tell(), 1u);
}

TEST(Reader, WordsAndDwordsAreLittleEndian) {
  ReaderFixture f(Bytes{0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(f.reader.word(), 0x1234);
  EXPECT_EQ(f.reader.dword(), 0x12345678u);
  EXPECT_EQ(f.reader.word(), 0xFFFF);
  EXPECT_EQ(f.reader.dword(), 0xFFFFFFFFu);
}

TEST(Reader, EmptyFileReadsAs255AndCountsPositions) {
  ReaderFixture f(Bytes{});
  for (uint32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(f.reader.byte(), 255);
    EXPECT_EQ(f.reader.tell(), i);
  }
  // A seek still repositions: past the end, at the target.
  f.reader.seekTo(100);
  EXPECT_EQ(f.reader.tell(), 100u);
  EXPECT_EQ(f.reader.byte(), 255);
  EXPECT_EQ(f.reader.tell(), 101u);
}

TEST(Reader, ShortLastBlockEndsWithoutAskingTheHostAgain) {
  ReaderFixture f(counting(4095));
  for (int i = 0; i < 4095; ++i) ASSERT_EQ(f.reader.byte(), f.file.bytes[static_cast<std::size_t>(i)]);
  const std::size_t ops = f.file.log.size();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.reader.byte(), 255);
  EXPECT_EQ(f.file.log.size(), ops);
  EXPECT_EQ(f.reader.tell(), 4105u);
  f.reader.seekTo(0);
  EXPECT_EQ(f.reader.byte(), f.file.bytes[0]);
}

// Regression: a file whose size is a multiple of 4096, once read past its end, used to ignore
// every later seek, so a host restoring a saved position got bytes of 255.
TEST(Reader, SeekWorksAfterALoadThatDeliveredNothing) {
  ReaderFixture f(counting(4096));
  for (int i = 0; i < 4096; ++i) f.reader.skip();
  EXPECT_EQ(f.reader.byte(), 255);  // the extra load delivers nothing
  EXPECT_EQ(f.reader.tell(), 4097u);
  f.reader.seekTo(10);
  EXPECT_EQ(f.reader.tell(), 10u);
  EXPECT_EQ(f.reader.byte(), f.file.bytes[10]);
}

TEST(Reader, SeekInsideTheWindowReadsNothingAndPointsTheHostAtBlockEnd) {
  ReaderFixture f(counting(6000));
  f.reader.skip();
  const std::size_t ops = f.file.log.size();
  f.reader.seekTo(3000);
  ASSERT_EQ(f.file.log.size(), ops + 1);
  EXPECT_EQ(f.file.log.back(), (MemoryFile::Op{'s', 4096}));
  EXPECT_EQ(f.reader.byte(), f.file.bytes[3000]);
  f.reader.seek(static_cast<uint32_t>(-1), 1);
  EXPECT_EQ(f.reader.byte(), f.file.bytes[3000]);
}

TEST(Reader, SeekToAnotherBlockLoadsItsBlock) {
  ReaderFixture f(counting(9000));
  f.reader.skip();
  f.reader.seekTo(5000);
  const std::vector<MemoryFile::Op> tail(f.file.log.end() - 2, f.file.log.end());
  const std::vector<MemoryFile::Op> want = {{'s', 4096}, {'r', 4096}};
  EXPECT_EQ(tail, want);
  EXPECT_EQ(f.reader.byte(), f.file.bytes[5000]);
  // Reading on crosses into the next block.
  for (int i = 5001; i < 8192; ++i) f.reader.skip();
  EXPECT_EQ(f.reader.byte(), f.file.bytes[8192]);
}

TEST(Reader, SeekPastTheEndStandsAtTheTarget) {
  struct Case {
    const char* name;
    std::size_t size;
    int64_t target;
  };
  const Case cases[] = {
      {"within the last block", 5000, 6000},
      {"in a block wholly past the end", 5000, 20000},
      {"below zero", 5000, -5},
      {"beyond what a 32-bit offset reaches", 5000, 0x100000010ll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderFixture f(counting(c.size));
    f.reader.skip();
    f.reader.seekTo(c.target);
    EXPECT_EQ(f.reader.position(), c.target);
    EXPECT_EQ(f.reader.byte(), 255);
    EXPECT_EQ(f.reader.position(), c.target + 1);
    f.reader.seekTo(1);
    EXPECT_EQ(f.reader.byte(), f.file.bytes[1]);
  }
}

TEST(Reader, ManyReadsPastTheEndStillYield255) {
  ReaderFixture f(Bytes{1, 2});
  f.reader.skip();
  f.reader.skip();
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(f.reader.byte(), 255);
  EXPECT_EQ(f.reader.tell(), 70002u);
}

TEST(Reader, CountsAboveTheRequestAreNotBelieved) {
  MemoryFile file(Bytes(100, 7));
  file.base.read = [](VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) -> int32_t {
    std::memset(buffer, 7, wanted);
    *delivered = 0xFFFF;  // claims more than it was asked for
    (void)self;
    return 0;
  };
  wpg::ReaderState state{};
  wpg::Reader::reset(state);
  wpg::Reader reader(&file.base, state);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(reader.byte(), 7);
  EXPECT_EQ(state.validCount, 4096);
}

}  // namespace

namespace {

// `holds` tells whether the data reaches a place, from any place of the reader, without moving it.
TEST(ReaderHolds, TellsWhetherTheDataReachesAPlaceWithoutMovingTheReader) {
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 10000u, 70000u}) {
    for (const std::size_t readFirst : {0u, 1u, 5000u}) {
      SCOPED_TRACE("size " + std::to_string(size) + ", " + std::to_string(readFirst) + " bytes read first");
      ReaderFixture f(counting(size));
      for (std::size_t i = 0; i < readFirst; ++i) (void)f.reader.byte();
      const int64_t at = f.reader.position();
      for (const int64_t end : {int64_t{0}, int64_t{1}, int64_t{4096}, int64_t{4097}, int64_t{8193},
                                static_cast<int64_t>(size) - 1, static_cast<int64_t>(size),
                                static_cast<int64_t>(size) + 1, int64_t{1} << 20}) {
        EXPECT_EQ(f.reader.holds(end), end <= static_cast<int64_t>(size)) << end;
        EXPECT_EQ(f.reader.endsAt(end), end == static_cast<int64_t>(size)) << end;
      }
      EXPECT_EQ(f.reader.position(), at);
      if (static_cast<std::size_t>(at) < size) {
        EXPECT_EQ(f.reader.byte(), f.file.bytes[static_cast<std::size_t>(at)]);
      }
    }
  }
}

// Checked record by record from start to end, a file costs its blocks' loads and a few more reads,
// not a second read of every block.
TEST(ReaderHolds, ASequentialReadAsksTheHostALogarithmicNumberOfTimesMore) {
  constexpr std::size_t kSize = 1 << 20;
  ReaderFixture f(counting(kSize));
  for (std::size_t i = 0; i < kSize; ++i) {
    if (i % 10 == 0) {
      ASSERT_TRUE(f.reader.holds(static_cast<int64_t>(std::min(i + 30, kSize))));
    }
    (void)f.reader.byte();
  }
  EXPECT_FALSE(f.reader.holds(kSize + 1));
  std::size_t reads = 0;
  for (const MemoryFile::Op& op : f.file.log) reads += op.kind == 'r' ? 1 : 0;
  EXPECT_LE(reads, kSize / 4096 + 2 * 9 + 4);
}

}  // namespace

// ---- A compound file's stream ------------------------------------------------------------------

// Reading a stream wrapped in a compound file byte by byte, with seeks back and forth across
// blocks and past the end, and probes of its extent, gives the stream's own bytes and positions.
struct StreamCase {
  const char* name;
  std::size_t size;
  uint32_t shift;
};

class ContainerStream : public testing::TestWithParam<StreamCase> {};

TEST_P(ContainerStream, ReadsAsTheBareBytes) {
  const StreamCase& c = GetParam();
  Bytes stream = counting(c.size);
  stream[0] = 0xFF;  // not that it matters to the reader
  ReaderFixture wrapped(wpgbuild::wrapped(stream, c.shift).bytes);
  ReaderFixture bare(stream);
  ASSERT_TRUE(wrapped.reader.enterContainer());
  EXPECT_TRUE(wrapped.reader.inContainer());
  EXPECT_FALSE(bare.reader.inContainer());
  const int64_t size = static_cast<int64_t>(c.size);
  const int64_t targets[] = {0, 5000, 100, size - 1, size, size + 3, 4095, 4096, 8191, 1, size / 2, 70000, 63, 64};
  for (const int64_t t : targets) {
    for (ReaderFixture* f : {&wrapped, &bare}) f->reader.seekTo(t);
    for (int i = 0; i < 700; ++i) {
      ASSERT_EQ(wrapped.reader.tell(), bare.reader.tell());
      ASSERT_EQ(wrapped.reader.byte(), bare.reader.byte()) << "at " << bare.reader.tell() - 1 << " after a seek to " << t;
    }
    for (const int64_t end : {size - 1, size, size + 1, int64_t{4096}, t + 9000}) {
      EXPECT_EQ(wrapped.reader.holds(end), bare.reader.holds(end)) << "holds " << end;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Reader, ContainerStream,
                         testing::Values(StreamCase{"InTheFat", 20000, 9}, StreamCase{"OneBlockInTheFat", 4096, 9},
                                         StreamCase{"In4096ByteSectors", 13000, 12},
                                         StreamCase{"InTheMiniStream", 3000, 9},
                                         StreamCase{"InTheMiniStreamOf4096ByteSectors", 4095, 12}),
                         [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });
