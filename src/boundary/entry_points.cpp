// The exported entry points: each a short shim from the host's blocks to one internal call.
#include <cstring>

#include "boundary/memory.h"
#include "boundary/proc_block.h"
#include "boundary/session.h"
#include "prefix/prefix.h"
#include "wpg/version1.h"
#include "wpg2/version2.h"
#include "wpgfilter/wpgfilter.h"

namespace {

// Built afresh for each call around a reference to `proc->state`, so whatever must outlast the
// call has to live in the ProcBlock. `plainPaths` is negated because the reader's argument turns
// the fast paths on.
wpg::Session session(VwLocalBlock* local, VwProcBlock* proc) {
  return wpg::Session{wpg::Reader(local->file, proc->state.reader, !proc->settings.plainPaths), proc->state,
                      wpg::SoCalls(proc->so, proc->user1, proc->user2), proc->settings.allocator};
}

}  // namespace

VwProcBlock* wpg::createProcBlock(const memory::Allocator* allocator) {
  auto* proc = static_cast<VwProcBlock*>(memory::allocateZeroed(allocator, sizeof(VwProcBlock)));
  // Kept in the block itself, so VwFreeProc can release it through the allocator it came from.
  if (proc != nullptr) proc->settings.allocator = allocator;
  return proc;
}

extern "C" {

VwProcBlock* VwAllocProc(void) noexcept { return wpg::createProcBlock(nullptr); }

// Releases only the block. The scan-line buffer hangs from its state, so VwStreamClose has to run
// first or the pointer to it is lost.
void VwFreeProc(VwProcBlock* proc) noexcept {
  if (proc != nullptr) wpg::memory::release(proc->settings.allocator, proc);
}

void VwLocalUp(VwHostFile* file, VwLocalBlock** localOut, VwProcBlock* proc) noexcept {
  const wpg::memory::Allocator* allocator = proc->settings.allocator;
  auto* local = static_cast<VwLocalBlock*>(wpg::memory::allocateZeroed(allocator, sizeof(VwLocalBlock)));
  if (local != nullptr) {
    local->file = file;
    // VwLocalDown gets no ProcBlock, so the block carries its own allocator.
    local->allocator = allocator;
  }
  *localOut = local;
  // Runs even when the allocation failed, so no slot stays null. It also wipes routines set
  // earlier: VwSetSoRtn must come after this call.
  for (VwSoRoutine& entry : proc->so) entry = &wpg::wpgDoNothing;
}

void VwLocalDown(VwLocalBlock* local, VwHostFile** fileOut) noexcept {
  *fileOut = local != nullptr ? local->file : nullptr;
  if (local != nullptr) wpg::memory::release(local->allocator, local);
}

void VwSetSoRtn(int16_t id, VwSoRoutine routine, VwProcBlock* proc) noexcept {
  if (id < VW_SO_ID_MIN || id > VW_SO_ID_MAX) return;
  // Ids start at 1: id 1 fills `so[0]`, id 65 fills `so[64]`.
  proc->so[id - 1] = routine != nullptr ? routine : &wpg::wpgDoNothing;
}

void VwSetUser(VwUserWord user1, VwUserWord user2, VwProcBlock* proc) noexcept {
  proc->user1 = user1;
  proc->user2 = user2;
}

void VwGetData(void* dest, VwProcBlock* proc) noexcept {
  std::memcpy(dest, &proc->state.save, sizeof(VwSaveData));
}

// Restores the saved fields but moves neither the reader nor the scan-line buffer. VwStreamSeek
// then applies `savedPosition`, and the decoder rebuilds a row when the restored `rowStart`
// differs from its `heldRow` and copies are owed.
void VwSetData(const void* source, VwProcBlock* proc) noexcept {
  std::memcpy(&proc->state.save, source, sizeof(VwSaveData));
}

int16_t VwStreamOpen(VwLocalBlock* local, uint16_t fileId, void* /*reserved*/, void* fileInfo,
                     VwProcBlock* proc) noexcept {
  wpg::Session s = session(local, proc);
  const int16_t result = wpg::openPrefix(s, fileId, fileInfo);
  if (result != VW_OK) return result;
  // Tested only once openPrefix has succeeded; any version other than `kVersion2` takes the
  // version 1 path.
  if (proc->state.version == wpg::kVersion2) {
    wpg::version2::open(s);
  } else {
    wpg::version1::open(s);
  }
  return VW_OK;
}

void VwStreamClose(VwLocalBlock* /*local*/, VwProcBlock* proc) noexcept {
  wpg::closeStream(proc->state, proc->settings.allocator);
}

int16_t VwStreamSection(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  wpg::Session s = session(local, proc);
  return proc->state.version == wpg::kVersion2 ? wpg::version2::section(s) : wpg::version1::section(s);
}

int16_t VwStreamRead(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  wpg::Session s = session(local, proc);
  return proc->state.version == wpg::kVersion2 ? wpg::version2::read(s) : wpg::version1::read(s);
}

// The position goes into SaveData, so VwGetData must follow this call to carry it.
int16_t VwStreamTell(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  proc->state.save.savedPosition = session(local, proc).reader.tell();
  return 0;
}

int16_t VwStreamSeek(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  session(local, proc).reader.seekTo(proc->state.save.savedPosition);
  return 0;
}

}  // extern "C"
