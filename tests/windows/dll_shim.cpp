// Built for Windows, the tests call the filter the way a host does: this file loads wpgfilter.dll
// with LoadLibrary, takes the entry table from VwGetRtns and defines every entry point of the
// public header as a forwarder through it. VwGetRtns itself and the two section data routines,
// which have no slot, are found by name.
#include <cstdio>
#include <cstdlib>

#include "wpgfilter/wpgfilter.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

struct Dll {
  VwEntry table[VW_RTN_COUNT];
  VwEntry getRtns;
  VwEntry getSectionData;
  VwEntry setSectionData;
};

[[noreturn]] void fail(const char* what, const char* name) {
  std::fprintf(stderr, "wpgfilter.dll: %s %s (error %lu)\n", what, name, GetLastError());
  std::fflush(stderr);
  std::abort();
}

VwEntry byName(HMODULE module, const char* name) {
  // FARPROC to the generic entry type, which any function pointer may be cast to.
  auto e = reinterpret_cast<VwEntry>(GetProcAddress(module, name));
  if (e == nullptr) fail("does not export", name);
  return e;
}

Dll load() {
  Dll dll{};
  HMODULE module = LoadLibraryA("wpgfilter.dll");
  if (module == nullptr) fail("cannot be loaded:", "LoadLibrary");
  dll.getRtns = byName(module, "VwGetRtns");
  dll.getSectionData = byName(module, "VwGetSectionData");
  dll.setSectionData = byName(module, "VwSetSectionData");
  reinterpret_cast<decltype(&VwGetRtns)>(dll.getRtns)(dll.table, VW_RTN_COUNT);
  for (int slot = 0; slot < VW_RTN_COUNT; ++slot) {
    const bool empty = slot == 15 || slot == 16;
    if ((dll.table[slot] == nullptr) != empty) {
      char number[8];
      std::snprintf(number, sizeof number, "%d", slot);
      fail("fills wrongly the entry table slot", number);
    }
  }
  return dll;
}

const Dll& dll() {
  static const Dll loaded = load();
  return loaded;
}

// The entry in `slot`, as the type of the header's declaration `Fn`.
template <class Fn>
Fn at(int slot) {
  return reinterpret_cast<Fn>(dll().table[slot]);
}

}  // namespace

extern "C" {

VwProcBlock* VwAllocProc(void) noexcept { return at<decltype(&VwAllocProc)>(VW_RTN_ALLOC_PROC)(); }

void VwFreeProc(VwProcBlock* proc) noexcept { at<decltype(&VwFreeProc)>(VW_RTN_FREE_PROC)(proc); }

void VwLocalUp(VwHostFile* file, VwLocalBlock** localOut, VwProcBlock* proc) noexcept {
  at<decltype(&VwLocalUp)>(VW_RTN_LOCAL_UP)(file, localOut, proc);
}

void VwLocalDown(VwLocalBlock* local, VwHostFile** fileOut) noexcept {
  at<decltype(&VwLocalDown)>(VW_RTN_LOCAL_DOWN)(local, fileOut);
}

void VwSetSoRtn(int16_t id, VwSoRoutine routine, VwProcBlock* proc) noexcept {
  at<decltype(&VwSetSoRtn)>(VW_RTN_SET_SO_RTN)(id, routine, proc);
}

void VwSetUser(VwUserWord user1, VwUserWord user2, VwProcBlock* proc) noexcept {
  at<decltype(&VwSetUser)>(VW_RTN_SET_USER)(user1, user2, proc);
}

void VwGetData(void* dest, VwProcBlock* proc) noexcept {
  at<decltype(&VwGetData)>(VW_RTN_GET_DATA)(dest, proc);
}

void VwSetData(const void* source, VwProcBlock* proc) noexcept {
  at<decltype(&VwSetData)>(VW_RTN_SET_DATA)(source, proc);
}

int16_t VwStreamOpen(VwLocalBlock* local, uint16_t fileId, void* reserved, void* fileInfo,
                     VwProcBlock* proc) noexcept {
  return at<decltype(&VwStreamOpen)>(VW_RTN_STREAM_OPEN)(local, fileId, reserved, fileInfo, proc);
}

void VwStreamClose(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  at<decltype(&VwStreamClose)>(VW_RTN_STREAM_CLOSE)(local, proc);
}

int16_t VwStreamSection(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  return at<decltype(&VwStreamSection)>(VW_RTN_STREAM_SECTION)(local, proc);
}

int16_t VwStreamRead(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  return at<decltype(&VwStreamRead)>(VW_RTN_STREAM_READ)(local, proc);
}

int16_t VwStreamTell(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  return at<decltype(&VwStreamTell)>(VW_RTN_STREAM_TELL)(local, proc);
}

int16_t VwStreamSeek(VwLocalBlock* local, VwProcBlock* proc) noexcept {
  return at<decltype(&VwStreamSeek)>(VW_RTN_STREAM_SEEK)(local, proc);
}

uint32_t VwGetRtns(VwEntry* table, uint16_t count) noexcept {
  return reinterpret_cast<decltype(&VwGetRtns)>(dll().getRtns)(table, count);
}

uint32_t VwGetInfo(void* out, uint16_t id) noexcept {
  return at<decltype(&VwGetInfo)>(VW_RTN_GET_INFO)(out, id);
}

void VwStreamReadRecord(void) noexcept { at<decltype(&VwStreamReadRecord)>(VW_RTN_STREAM_READ_RECORD)(); }

void VwDoSpecial(void) noexcept { at<decltype(&VwDoSpecial)>(VW_RTN_DO_SPECIAL)(); }

void VwGetSectionData(void) noexcept {
  reinterpret_cast<decltype(&VwGetSectionData)>(dll().getSectionData)();
}

void VwSetSectionData(void) noexcept {
  reinterpret_cast<decltype(&VwSetSectionData)>(dll().setSectionData)();
}

}  // extern "C"
