// What a whole session allocates: the ProcBlock, the LocalBlock and the scan-line buffer, through
// the allocator the ProcBlock was made with, and nothing else; nothing at all while reading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "boundary/memory.h"
#include "boundary/proc_block.h"
#include "host/document.h"
#include "host/host_file.h"
#include "support/cases.h"
#include "support/samples.h"

namespace {

// Counts every operator new of the process while `gCountNew` is set: the filter must not use it.
bool gCountNew = false;
int gNewCalls = 0;

}  // namespace

// The replacements pair malloc with free; gcc cannot see that through the replaced operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (gCountNew) ++gNewCalls;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using wpgtest::Bytes;
using wpgtest::SampleKind;

// The blocks taken through the allocation layer, by size.
struct CountingAllocator {
  struct Block {
    void* at;
    std::size_t size;
  };
  std::vector<Block> live;
  std::vector<std::size_t> taken;  // sizes of every allocation, in order
  int peakLive = 0;
  wpg::memory::Allocator allocator{
      [](std::size_t size, void* ctx) -> void* {
        auto* self = static_cast<CountingAllocator*>(ctx);
        void* p = std::malloc(size);
        self->taken.push_back(size);
        self->live.push_back({p, size});
        if (static_cast<int>(self->live.size()) > self->peakLive) self->peakLive = static_cast<int>(self->live.size());
        return p;
      },
      [](void* block, void* ctx) {
        auto* self = static_cast<CountingAllocator*>(ctx);
        for (std::size_t i = 0; i < self->live.size(); ++i) {
          if (self->live[i].at == block) {
            self->live.erase(self->live.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        }
        std::free(block);
      },
      this};
  CountingAllocator() {
    live.reserve(16);
    taken.reserve(16);
  }
};

// The So routines of a host that allocates nothing itself: every seventh break is answered with
// stop.
struct QuietRoutines {
  int breaks = 0;
  bool ended = false;
  int32_t soBreak(int32_t code, int32_t /*zero*/) {
    if (code == VW_BREAK_END) ended = true;
    return ++breaks % 7 == 0 ? 1 : 0;
  }
  void scanLine(const uint8_t* /*row*/) {}
  void drawItem(int32_t /*code*/, int32_t /*size*/, const void* /*payload*/) {}
  void drawAttr(int32_t /*code*/, int32_t /*size*/, const void* /*payload*/) {}
};

struct Session {
  std::vector<std::size_t> taken;
  int peakLive = 0;
  std::size_t liveAfter = 0;
  int takenWhileReading = 0;
  int newCalls = 0;
  bool ended = false;
};

// A whole session: blocks, open, section, reads to the end with a save and restore at every
// stop, close, and the blocks released.
Session runSession(const Bytes& bytes) {
  Session out;
  wpghost::MemoryHostFile file(bytes);
  QuietRoutines routines;
  CountingAllocator counting;
  const wpghost::Filter& filter = wpghost::linkedFilter();
  gNewCalls = 0;
  gCountNew = true;
  {
    wpghost::Document doc(filter, &file.base, wpghost::MadeProcBlock{wpg::createProcBlock(&counting.allocator)});
    doc.attach(routines, 0);
    VwFileInfo info;
    if (doc.open(VW_FILE_ID_WPG, &info) == VW_OK && doc.section() == VW_OK) {
      const std::size_t before = counting.taken.size();
      for (int calls = 0; !routines.ended && calls < 100000; ++calls) {
        doc.read();
        doc.restore(doc.save());
      }
      out.takenWhileReading = static_cast<int>(counting.taken.size() - before);
    }
    doc.close();
  }
  gCountNew = false;
  out.newCalls = gNewCalls;
  out.taken = counting.taken;
  out.peakLive = counting.peakLive;
  out.liveAfter = counting.live.size();
  out.ended = routines.ended;
  return out;
}

struct MemoryCase {
  std::string name;
  Bytes bytes;
  friend void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<MemoryCase> memoryCases() {
  std::vector<MemoryCase> cases;
  for (SampleKind kind : wpgtest::kAllSampleKinds) {
    const wpgtest::Sample s = wpgtest::makeSample(kind, 0.01, 3);
    cases.push_back({s.name, s.bytes});
    // Cut inside the first records, in the middle and just before the end.
    for (const std::size_t cut : {std::size_t{40}, s.bytes.size() / 2, s.bytes.size() - 3}) {
      cases.push_back({s.name + "_cut" + std::to_string(cut), Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut))});
    }
  }
  cases.push_back({"empty", {}});
  cases.push_back({"prefixOnly", wpgtest::WpgBuilder().prefix().bytes()});
  cases.push_back({"noPicture", wpgtest::WpgBuilder().prefix().start(10, 10).end().bytes()});
  return cases;
}

class WholeSession : public testing::TestWithParam<MemoryCase> {};

TEST_P(WholeSession, TakesTheThreeBlocksAndNothingMore) {
  const Session s = runSession(GetParam().bytes);
  ASSERT_EQ(s.taken.size(), 3u) << "have " << s.taken.size() << " allocations, want 3";
  EXPECT_EQ(s.taken[0], sizeof(VwProcBlock));
  EXPECT_EQ(s.taken[1], sizeof(VwLocalBlock));
  EXPECT_EQ(s.taken[2], 8192u) << "the scan-line buffer";
  EXPECT_EQ(s.peakLive, 3);
  EXPECT_EQ(s.liveAfter, 0u) << "have " << s.liveAfter << " blocks left, want 0";
  EXPECT_EQ(s.newCalls, 0) << "have " << s.newCalls << " calls of operator new, want 0";
}

INSTANTIATE_TEST_SUITE_P(Inputs, WholeSession, testing::ValuesIn(memoryCases()), wpgtest::CaseName());

// Rows longer than the 8192-byte buffer holds with a code's overrun: the section scan swaps the
// buffer for one of the row's size once, before any read, releasing the old one first, and
// reading takes nothing.
TEST(WholeSession, WideRowsSwapTheScanLineBufferOnceBeforeReading) {
  Bytes row(9000, 0x11);
  Bytes data;
  wpgtest::RowEncoder encoder(data);
  for (int y = 0; y < 4; ++y) encoder.row(row.data(), static_cast<uint32_t>(row.size()));
  encoder.finish();
  const Session s = runSession(wpgtest::WpgBuilder().prefix().bitmap(9000, 4, 8, data).end().bytes());
  ASSERT_EQ(s.taken.size(), 4u) << "have " << s.taken.size() << " allocations, want 4";
  EXPECT_EQ(s.taken[2], 8192u);
  EXPECT_GE(s.taken[3], 9000u);
  EXPECT_EQ(s.peakLive, 3);
  EXPECT_EQ(s.takenWhileReading, 0);
  EXPECT_EQ(s.liveAfter, 0u);
  EXPECT_EQ(s.newCalls, 0);
  EXPECT_TRUE(s.ended);
}

}  // namespace
