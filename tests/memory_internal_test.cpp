// What a whole session allocates: the ProcBlock, the LocalBlock and the scan-line buffer, through
// the allocation layer, and nothing else; nothing at all while reading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "boundary/memory.h"
#include "boundary/proc_block.h"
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
  wpg::memory::Hooks hooks{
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
    wpg::memory::setHooks(&hooks);
  }
  ~CountingAllocator() { wpg::memory::setHooks(nullptr); }
};

// A host that allocates nothing itself: a file over fixed bytes and So routines that answer
// every seventh break with stop.
struct QuietHost {
  VwHostFile base;
  const uint8_t* data;
  std::size_t size;
  std::size_t offset;
  int breaks;
  bool ended;
};

int32_t WPGFILTER_CALLBACK quietRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* h = reinterpret_cast<QuietHost*>(self);
  std::size_t n = 0;
  if (h->offset < h->size) n = std::min<std::size_t>(h->size - h->offset, wanted);
  if (n > 0) std::memcpy(buffer, h->data + h->offset, n);
  h->offset += n;
  *delivered = static_cast<uint32_t>(n);
  return 0;
}
int32_t WPGFILTER_CALLBACK quietSeek(VwHostFile* self, uint16_t, uint32_t offset) {
  reinterpret_cast<QuietHost*>(self)->offset = offset;
  return 0;
}
int32_t WPGFILTER_CALLBACK quietBreak(int32_t code, int32_t, VwUserWord u1, VwUserWord) {
  auto* h = reinterpret_cast<QuietHost*>(u1);
  if (code == VW_BREAK_END) h->ended = true;
  return ++h->breaks % 7 == 0 ? 1 : 0;
}
int32_t WPGFILTER_CALLBACK quietPayload(int32_t, int32_t, const void*, VwUserWord, VwUserWord) { return 0; }
int32_t WPGFILTER_CALLBACK quietRow(const uint8_t*, VwUserWord, VwUserWord) { return 0; }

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
  QuietHost host{{}, bytes.data(), bytes.size(), 0, 0, false};
  host.base.read = &quietRead;
  host.base.seek = &quietSeek;
  CountingAllocator counting;
  gNewCalls = 0;
  gCountNew = true;
  VwProcBlock* proc = VwAllocProc();
  VwLocalBlock* local = nullptr;
  VwLocalUp(&host.base, &local, proc);
  VwSetUser(reinterpret_cast<VwUserWord>(&host), 0, proc);
  VwSetSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRoutine>(&quietBreak), proc);
  VwSetSoRtn(VW_SO_DRAW_ITEM, reinterpret_cast<VwSoRoutine>(&quietPayload), proc);
  VwSetSoRtn(VW_SO_DRAW_ATTR, reinterpret_cast<VwSoRoutine>(&quietPayload), proc);
  VwSetSoRtn(VW_SO_SCAN_LINE, reinterpret_cast<VwSoRoutine>(&quietRow), proc);
  VwFileInfo info;
  if (VwStreamOpen(local, VW_FILE_ID_WPG, nullptr, &info, proc) == VW_OK && VwStreamSection(local, proc) == VW_OK) {
    const std::size_t before = counting.taken.size();
    for (int calls = 0; !host.ended && calls < 100000; ++calls) {
      VwStreamRead(local, proc);
      VwSaveData saved;
      VwStreamTell(local, proc);
      VwGetData(&saved, proc);
      VwSetData(&saved, proc);
      VwStreamSeek(local, proc);
    }
    out.takenWhileReading = static_cast<int>(counting.taken.size() - before);
  }
  VwStreamClose(local, proc);
  VwHostFile* back = nullptr;
  VwLocalDown(local, &back);
  VwFreeProc(proc);
  gCountNew = false;
  out.newCalls = gNewCalls;
  out.taken = counting.taken;
  out.peakLive = counting.peakLive;
  out.liveAfter = counting.live.size();
  out.ended = host.ended;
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
