// The exported entry points: each a short shim from the host's blocks to one internal call.
#include <cstring>

#include "bitmap/decoder.h"
#include "boundary/memory.h"
#include "boundary/proc_block.h"
#include "vector/read_loop.h"
#include "wpg/open.h"
#include "wpg/section.h"
#include "wpg/session.h"
#include "wpgfilter/wpgfilter.h"

extern "C" void wpg::wpgDoNothing(void) {}

namespace {

wpg::Session session(VwLocalBlock* local, VwProcBlock* proc) {
  return wpg::Session{wpg::Reader(local->file, proc->state.reader), proc->state, wpg::SoCalls(*proc)};
}

}  // namespace

extern "C" {

VwProcBlock* VwAllocProc(void) noexcept {
  return static_cast<VwProcBlock*>(wpg::memory::allocateZeroed(sizeof(VwProcBlock)));
}

void VwFreeProc(VwProcBlock* proc) noexcept { wpg::memory::release(proc); }

void VwLocalUp(VwHostFile* file, VwLocalBlock** localOut, VwProcBlock* proc) noexcept {
  auto* local = static_cast<VwLocalBlock*>(wpg::memory::allocateZeroed(sizeof(VwLocalBlock)));
  if (local != nullptr) local->file = file;
  *localOut = local;
  for (VwSoRoutine& entry : proc->so) entry = &wpg::wpgDoNothing;
}

void VwLocalDown(VwLocalBlock* local, VwHostFile** fileOut) noexcept {
  *fileOut = local != nullptr ? local->file : nullptr;
  wpg::memory::release(local);
}

void VwSetSoRtn(int16_t id, VwSoRoutine routine, VwProcBlock* proc) noexcept {
  if (id < VW_SO_ID_MIN || id > VW_SO_ID_MAX) return;
  proc->so[id - 1] = routine != nullptr ? routine : &wpg::wpgDoNothing;
}

void VwSetUser(VwUserWord user1, VwUserWord user2, VwProcBlock* proc) noexcept {
  proc->user1 = user1;
  proc->user2 = user2;
}

void VwGetData(void* dest, VwProcBlock* proc) noexcept {
  std::memcpy(dest, &proc->state.save, sizeof(VwSaveData));
}

void VwSetData(const void* source, VwProcBlock* proc) noexcept {
  std::memcpy(&proc->state.save, source, sizeof(VwSaveData));
}

int16_t VwStreamOpen(VwLocalBlock* local, uint16_t fileId, void* /*reserved*/, void* fileInfo,
                     VwProcBlock* proc) noexcept {
  wpg::Session s = session(local, proc);
  return wpg::openStream(s, fileId, fileInfo);
}

void VwStreamClose(VwLocalBlock* /*local*/, VwProcBlock* proc) noexcept { wpg::closeStream(proc->state); }

int16_t VwStreamSection(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  wpg::Session s = session(local, proc);
  return wpg::streamSection(s);
}

int16_t VwStreamRead(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  wpg::Session s = session(local, proc);
  return proc->state.bitmapFlag != 0 ? wpg::decodeBitmap(s) : wpg::vectorReadLoop(s);
}

int16_t VwStreamTell(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  proc->state.save.savedPosition = session(local, proc).reader.tell();
  return 0;
}

int16_t VwStreamSeek(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  session(local, proc).reader.seekTo(proc->state.save.savedPosition);
  return 0;
}

}  // extern "C"
