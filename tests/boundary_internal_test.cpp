// Instance blocks, So routine registration, user words and the allocation layer.
#include <gtest/gtest.h>

#include <cstring>

#include "boundary/memory.h"
#include "boundary/proc_block.h"
#include "support/host.h"
#include "wpg/version1.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Host;

// Counts every allocation and, once told to, makes the next one fail.
struct FailingAllocator {
  int count = 0;
  int failAt = 0;  // the number of the allocation that fails; 0: none
  void failNext() { failAt = count + 1; }
  wpg::memory::Allocator allocator{
      [](std::size_t size, void* ctx) -> void* {
        auto* self = static_cast<FailingAllocator*>(ctx);
        if (++self->count == self->failAt) return nullptr;
        return std::malloc(size);
      },
      [](void* block, void*) { std::free(block); }, this};
};

void WPGFILTER_CALLBACK routineA(void) {}
void WPGFILTER_CALLBACK routineB(void) {}
void WPGFILTER_CALLBACK routineC(void) {}

TEST(ProcBlock, IsZeroWhenCreated) {
  VwProcBlock* proc = VwAllocProc();
  ASSERT_NE(proc, nullptr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(proc);
  std::size_t nonZero = 0;
  for (std::size_t i = 0; i < sizeof *proc; ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  VwFreeProc(proc);
  VwFreeProc(nullptr);
}

TEST(ProcBlock, LocalUpPutsTheDoNothingRoutineInEveryEntry) {
  VwProcBlock* proc = VwAllocProc();
  VwHostFile file{};
  VwLocalBlock* local = nullptr;
  VwSetSoRtn(5, &routineA, proc);  // forgotten: registered before VwLocalUp
  VwLocalUp(&file, &local, proc);
  ASSERT_NE(local, nullptr);
  for (int id = 1; id <= 65; ++id) EXPECT_EQ(proc->so[id - 1], &wpg::wpgDoNothing) << "id " << id;
  VwHostFile* back = nullptr;
  VwLocalDown(local, &back);
  EXPECT_EQ(back, &file);
  VwFreeProc(proc);
}

TEST(ProcBlock, SetSoRtnStoresByIdAndIgnoresOtherIds) {
  VwProcBlock* proc = VwAllocProc();
  VwHostFile file{};
  VwLocalBlock* local = nullptr;
  VwLocalUp(&file, &local, proc);
  VwSoRoutine before[65];
  std::memcpy(before, proc->so, sizeof before);
  for (int16_t id : {int16_t{0}, int16_t{66}, int16_t{-1}}) VwSetSoRtn(id, &routineA, proc);
  EXPECT_EQ(std::memcmp(before, proc->so, sizeof before), 0);

  VwSetSoRtn(14, &routineA, proc);
  VwSetSoRtn(15, &routineB, proc);
  VwSetSoRtn(16, &routineC, proc);
  VwSetSoRtn(13, &routineA, proc);
  VwSetSoRtn(13, nullptr, proc);
  EXPECT_EQ(proc->so[13 - 1], &wpg::wpgDoNothing);
  EXPECT_EQ(proc->so[14 - 1], &routineA);
  EXPECT_EQ(proc->so[15 - 1], &routineB);
  EXPECT_EQ(proc->so[16 - 1], &routineC);
  VwSetUser(11, 22, proc);
  EXPECT_EQ(proc->user1, 11u);
  EXPECT_EQ(proc->user2, 22u);
  VwHostFile* back = nullptr;
  VwLocalDown(local, &back);
  VwFreeProc(proc);
}

TEST(ProcBlock, UnregisteredRoutinesAreNotCalledAndSoBreakGoesOn) {
  // Only the start, a line and the end: with no routine registered the scan and the read run
  // through without calling anything.
  wpgtest::WpgBuilder b;
  b.prefix().start(100, 50).line(1, 2, 3, 4).end();
  wpgtest::MemoryFile file(b.bytes());
  VwProcBlock* proc = VwAllocProc();
  VwLocalBlock* local = nullptr;
  VwLocalUp(&file.base, &local, proc);
  VwFileInfo info{};
  ASSERT_EQ(VwStreamOpen(local, VW_FILE_ID_WPG, nullptr, &info, proc), 0);
  EXPECT_EQ(VwStreamSection(local, proc), 0);
  EXPECT_EQ(VwStreamRead(local, proc), VW_ERR_END);
  VwStreamClose(local, proc);
  VwHostFile* back = nullptr;
  VwLocalDown(local, &back);
  VwFreeProc(proc);
}

// VwAllocProc is createProcBlock with the system heap.
TEST(Memory, FailuresReachTheHostAsNullOrErrNoMemory) {
  FailingAllocator fail;
  fail.failNext();
  EXPECT_EQ(wpg::createProcBlock(&fail.allocator), nullptr);
  VwProcBlock* proc = wpg::createProcBlock(&fail.allocator);
  ASSERT_NE(proc, nullptr);
  VwHostFile file{};
  VwLocalBlock* local = reinterpret_cast<VwLocalBlock*>(&file);
  fail.failNext();
  VwLocalUp(&file, &local, proc);
  EXPECT_EQ(local, nullptr);
  EXPECT_EQ(proc->so[0], &wpg::wpgDoNothing);  // the table is reset all the same
  VwFreeProc(proc);

  Host host(wpgtest::WpgBuilder().prefix().end().bytes(), wpg::createProcBlock(&fail.allocator));
  fail.failNext();
  EXPECT_EQ(host.open(), VW_ERR_NO_MEMORY);
  EXPECT_EQ(host.proc->state.scanLine, nullptr);
  EXPECT_STREQ(host.info.name, "WordPerfect Graphic (WPG)");  // filled before the buffer was taken
  EXPECT_EQ(host.open(), VW_OK);
}

// Regression: opening a ProcBlock that still held a scan-line buffer used to forget it.
TEST(Memory, ReopeningReleasesTheEarlierBuffer) {
  struct Counting {
    int live = 0;
    wpg::memory::Allocator allocator{
        [](std::size_t size, void* ctx) -> void* {
          ++static_cast<Counting*>(ctx)->live;
          return std::malloc(size);
        },
        [](void* block, void* ctx) {
          --static_cast<Counting*>(ctx)->live;
          std::free(block);
        },
        this};
  } counting;
  {
    Host host(wpgtest::WpgBuilder().prefix().end().bytes(), wpg::createProcBlock(&counting.allocator));
    EXPECT_EQ(counting.live, 2);  // ProcBlock and LocalBlock
    EXPECT_EQ(host.open(), VW_OK);
    EXPECT_EQ(host.open(), VW_OK);
    EXPECT_EQ(counting.live, 3);
    host.close();
    host.close();
    EXPECT_EQ(counting.live, 2);
  }
  EXPECT_EQ(counting.live, 0);
}

// A bitmap whose rows need a larger buffer than the one taken at open, when that cannot be had:
// refused before any call, and reading afterwards writes nothing and gives the refusal again.
TEST(Memory, WideBitmapWithoutMemoryIsRefusedBeforeAnyCall) {
  FailingAllocator fail;
  Host host(wpgtest::WpgBuilder().prefix().bitmap(9000, 2, 8, Bytes{0x81, 0x11}).end().bytes(),
            wpg::createProcBlock(&fail.allocator));
  ASSERT_EQ(host.open(), VW_OK);
  fail.failNext();
  EXPECT_EQ(host.section(), VW_ERR_NO_MEMORY);
  EXPECT_TRUE(host.rec.calls.empty()) << wpgtest::str(host.rec.calls);
  EXPECT_EQ(host.proc->state.scanLine, nullptr);
  wpg::version1::state(host.proc->state).document.bitmapFlag = 1;  // a host that reads on regardless
  EXPECT_EQ(host.read(), VW_ERR_NO_MEMORY);
  EXPECT_TRUE(host.rec.calls.empty());
}

}  // namespace
