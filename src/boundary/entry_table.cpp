// The filter's outer surface: the entry table, the information queries, the entry points that do
// nothing and, on Windows, the library entry routine. Everything here is constant.
#include <cstdint>

#include "boundary/stream_state.h"
#include "prefix/prefix.h"
#include "wpgfilter/wpgfilter.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

template <class Fn>
VwEntry entry(Fn fn) {
  return reinterpret_cast<VwEntry>(fn);
}

// The table in slot order; slots 15 and 16 have no entry point.
const VwEntry kEntryTable[VW_RTN_COUNT] = {
    entry(&VwStreamOpen),       entry(&VwStreamSection), entry(&VwStreamRead), entry(&VwStreamTell),
    entry(&VwStreamSeek),       entry(&VwGetInfo),       entry(&VwGetData),    entry(&VwSetData),
    entry(&VwLocalUp),          entry(&VwLocalDown),     entry(&VwAllocProc),  entry(&VwFreeProc),
    entry(&VwSetUser),          entry(&VwSetSoRtn),      entry(&VwStreamClose), nullptr,
    nullptr,                    entry(&VwStreamReadRecord), entry(&VwDoSpecial),
};

constexpr char kBuildDate[] = "Jan 30 1996";
constexpr char kBuildTime[] = "09:13:10";
static_assert(sizeof(kBuildDate) == 12 && sizeof(kBuildTime) == 9, "the stamps keep their zero byte");
static_assert(sizeof(kBuildDate) <= VW_INFO_MAX_SIZE);
static_assert(sizeof(VwSaveData) == 20);
static_assert(wpg::kFileTypeCount * 2 <= VW_INFO_MAX_SIZE);

// Writes the little-endian bytes of `value` at `out` and returns the byte after them.
uint8_t* put16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  return out + 2;
}

void put32(uint8_t* out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value));
  put16(out + 2, static_cast<uint16_t>(value >> 16));
}

void putText(uint8_t* out, const char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

extern "C" {

uint32_t VwGetRtns(VwEntry* table, uint16_t count) noexcept {
  for (int slot = 0; slot < VW_RTN_MIN_COUNT; ++slot) table[slot] = kEntryTable[slot];
  if (count >= VW_RTN_COUNT) table[VW_RTN_DO_SPECIAL] = kEntryTable[VW_RTN_DO_SPECIAL];
  return 0;
}

uint32_t VwGetInfo(void* out, uint16_t id) noexcept {
  auto* bytes = static_cast<uint8_t*>(out);
  switch (id) {
    case VW_INFO_SAVE_DATA_SIZE: put16(bytes, sizeof(VwSaveData)); break;
    case VW_INFO_STREAM_STATE_SIZE: put16(bytes, wpg::kReportedStreamStateSize); break;
    case VW_INFO_VALUE_3: put16(bytes, 768); break;
    case VW_INFO_VALUE_4: put16(bytes, 400); break;
    case VW_INFO_VALUE_5: put16(bytes, 440); break;
    case VW_INFO_FILE_ID_COUNT: put16(bytes, wpg::kFileTypeCount); break;
    case VW_INFO_FILE_IDS:
      // From the file-type table itself, so the list always matches the count above.
      for (const wpg::FileType& type : wpg::kFileTypes) bytes = put16(bytes, type.id);
      break;
    case VW_INFO_BUILD_DATE: putText(bytes, kBuildDate, sizeof(kBuildDate)); break;
    case VW_INFO_BUILD_TIME: putText(bytes, kBuildTime, sizeof(kBuildTime)); break;
    case VW_INFO_VALUE_10: put16(bytes, 0); break;
    case VW_INFO_VALUE_11: put16(bytes, 0); break;
    case VW_INFO_VALUE_12: put32(bytes, 0x12345678u); break;
    default: return 0;
  }
  return 1;
}

// Declared without parameters: the caller removes whatever arguments it pushed.
void VwStreamReadRecord(void) noexcept {}
void VwDoSpecial(void) noexcept {}
void VwGetSectionData(void) noexcept {}
void VwSetSectionData(void) noexcept {}

}  // extern "C"

#if defined(_WIN32)
// Called by Windows on load, unload and thread start and end. The filter has no process-wide
// state that needs setting up, so every notification succeeds.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
#endif
