// The entry table, the information queries and the entry points that do nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/builder.h"
#include "support/host.h"
#include "wpgfilter/wpgfilter.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

using wpgtest::Bytes;

template <class Fn>
VwEntry entry(Fn fn) {
  return reinterpret_cast<VwEntry>(fn);
}

struct Slot {
  const char* name;  // null for the slots that hold no entry point
  VwEntry linked;    // the entry point this program calls by that name
};

const Slot kSlots[VW_RTN_COUNT] = {
    {"VwStreamOpen", entry(&VwStreamOpen)},
    {"VwStreamSection", entry(&VwStreamSection)},
    {"VwStreamRead", entry(&VwStreamRead)},
    {"VwStreamTell", entry(&VwStreamTell)},
    {"VwStreamSeek", entry(&VwStreamSeek)},
    {"VwGetInfo", entry(&VwGetInfo)},
    {"VwGetData", entry(&VwGetData)},
    {"VwSetData", entry(&VwSetData)},
    {"VwLocalUp", entry(&VwLocalUp)},
    {"VwLocalDown", entry(&VwLocalDown)},
    {"VwAllocProc", entry(&VwAllocProc)},
    {"VwFreeProc", entry(&VwFreeProc)},
    {"VwSetUser", entry(&VwSetUser)},
    {"VwSetSoRtn", entry(&VwSetSoRtn)},
    {"VwStreamClose", entry(&VwStreamClose)},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"VwStreamReadRecord", entry(&VwStreamReadRecord)},
    {"VwDoSpecial", entry(&VwDoSpecial)},
};

#if defined(_WIN32)
HMODULE filterDll() {
  static const HMODULE dll = LoadLibraryA("wpgfilter.dll");
  return dll;
}
#endif

// The address the filter itself has for an entry point. Built for Windows, this program calls the
// DLL through forwarders of its own, so the DLL's address comes from its export table.
VwEntry filterAddress(const Slot& slot) {
  if (slot.name == nullptr) return nullptr;
#if defined(_WIN32)
  return filterDll() != nullptr ? reinterpret_cast<VwEntry>(GetProcAddress(filterDll(), slot.name)) : nullptr;
#else
  return slot.linked;
#endif
}

void untouchedMarker(void) {}
const VwEntry kUntouched = &untouchedMarker;

std::string nameOf(VwEntry e) {
  if (e == nullptr) return "null";
  if (e == kUntouched) return "untouched";
  for (const Slot& s : kSlots) {
    if (s.name != nullptr && e == filterAddress(s)) return s.name;
  }
  return "an unknown address";
}

// ---- VwGetRtns ----------------------------------------------------------------------------------

struct RtnsCase {
  const char* name;
  uint16_t count;
  bool fillsDoSpecial;
};
void PrintTo(const RtnsCase& c, std::ostream* os) { *os << c.name; }

class GetRtns : public testing::TestWithParam<RtnsCase> {};

// Slots 0 to 17 are written whatever the count, slot 18 only for 19 or more, nothing after it.
TEST_P(GetRtns, FillsTheSlotsInOrder) {
  const RtnsCase& c = GetParam();
  VwEntry table[VW_RTN_COUNT + 2];
  for (VwEntry& e : table) e = kUntouched;

  EXPECT_EQ(VwGetRtns(table, c.count), 0u);

  for (int i = 0; i < VW_RTN_COUNT; ++i) {
    const VwEntry want = i == VW_RTN_DO_SPECIAL && !c.fillsDoSpecial ? kUntouched : filterAddress(kSlots[i]);
    EXPECT_EQ(table[i], want) << "slot " << i << ": have " << nameOf(table[i]) << ", want " << nameOf(want);
  }
  for (int i = VW_RTN_COUNT; i < VW_RTN_COUNT + 2; ++i) {
    EXPECT_EQ(table[i], kUntouched) << "slot " << i << ": have " << nameOf(table[i]) << ", want untouched";
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, GetRtns,
                         testing::Values(RtnsCase{"Count0", 0, false}, RtnsCase{"Count18", 18, false},
                                         RtnsCase{"Count19", 19, true}, RtnsCase{"Count20", 20, true},
                                         RtnsCase{"Count65535", 65535, true}),
                         [](const testing::TestParamInfo<RtnsCase>& p) { return std::string(p.param.name); });

// The table holds the very entry points a host finds by name, and only the two section data
// routines have no slot.
TEST(EntryTable, EveryExportedNameIsInTheTableOrIsASectionDataRoutine) {
  for (const Slot& s : kSlots) {
    if (s.name == nullptr) continue;
    EXPECT_NE(filterAddress(s), nullptr) << s.name << " is not exported";
  }
#if defined(_WIN32)
  ASSERT_NE(filterDll(), nullptr);
  for (const char* name : {"VwGetRtns", "VwGetSectionData", "VwSetSectionData"}) {
    EXPECT_NE(GetProcAddress(filterDll(), name), nullptr) << name << " is not exported";
  }
#endif
}

// ---- VwGetInfo ----------------------------------------------------------------------------------

struct InfoCase {
  const char* name;
  uint16_t id;
  uint32_t result;
  Bytes written;  // the bytes at the start of the buffer; the rest stays as it was
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

Bytes text(const char* s) {
  const auto* b = reinterpret_cast<const uint8_t*>(s);
  return Bytes(b, b + std::strlen(s) + 1);
}

std::string hex(const Bytes& b) {
  std::string s;
  char h[4];
  for (uint8_t v : b) {
    std::snprintf(h, sizeof h, "%02x ", v);
    s += h;
  }
  return s;
}

class GetInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(GetInfo, WritesExactlyTheAnswer) {
  const InfoCase& c = GetParam();
  constexpr uint8_t kFill = 0xA5;
  Bytes buffer(VW_INFO_MAX_SIZE + 4, kFill);
  Bytes want = c.written;
  want.resize(buffer.size(), kFill);

  EXPECT_EQ(VwGetInfo(buffer.data(), c.id), c.result);
  EXPECT_EQ(buffer, want) << "have " << hex(buffer) << "\nwant " << hex(want);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, GetInfo,
    testing::Values(InfoCase{"SaveDataSize", VW_INFO_SAVE_DATA_SIZE, 1, {20, 0}},
                    InfoCase{"StreamStateSize", VW_INFO_STREAM_STATE_SIZE, 1, {0xC0, 0x16}},  // 5824
                    InfoCase{"Value3", VW_INFO_VALUE_3, 1, {0x00, 0x03}},                     // 768
                    InfoCase{"Value4", VW_INFO_VALUE_4, 1, {0x90, 0x01}},                     // 400
                    InfoCase{"Value5", VW_INFO_VALUE_5, 1, {0xB8, 0x01}},                     // 440
                    InfoCase{"FileIdCount", VW_INFO_FILE_ID_COUNT, 1, {2, 0}},
                    InfoCase{"FileIds", VW_INFO_FILE_IDS, 1, {0xE3, 0x05, 0x89, 0x13}},       // 1507, 5001
                    InfoCase{"BuildDate", VW_INFO_BUILD_DATE, 1, text("Jan 30 1996")},
                    InfoCase{"BuildTime", VW_INFO_BUILD_TIME, 1, text("09:13:10")},
                    InfoCase{"Value10", VW_INFO_VALUE_10, 1, {0, 0}},
                    InfoCase{"Value11", VW_INFO_VALUE_11, 1, {0, 0}},
                    InfoCase{"Value12", VW_INFO_VALUE_12, 1, {0x78, 0x56, 0x34, 0x12}},
                    InfoCase{"Id0", 0, 0, {}},
                    InfoCase{"Id13", 13, 0, {}},
                    InfoCase{"Id257", 257, 0, {}},  // 1 in the low byte: the whole id counts
                    InfoCase{"Id65535", 65535, 0, {}}),
    [](const testing::TestParamInfo<InfoCase>& p) { return std::string(p.param.name); });

// ---- Entry points that do nothing ---------------------------------------------------------------

// A host may call them in the middle of a stream, with arguments: nothing it can see changes.
TEST(DoNothing, LeavesTheStreamAsItWas) {
  wpgtest::WpgBuilder b;
  b.prefix().start(100, 50).line(1, 2, 3, 4).end();
  wpgtest::Host host(b.bytes());
  ASSERT_EQ(host.open(), VW_OK);
  ASSERT_EQ(host.section(), VW_OK);
  const VwSaveData before = host.save();
  const std::size_t calls = host.rec.calls.size();
  const std::size_t fileOps = host.file.log.size();

  VwEntry table[VW_RTN_COUNT] = {};
  VwGetRtns(table, VW_RTN_COUNT);
#if defined(_WIN32)
  // As a host does: through the table and by name, with the stream's blocks as arguments.
  using WithArgs = void(__cdecl*)(VwLocalBlock*, VwProcBlock*, uint32_t);
  const VwEntry targets[] = {table[VW_RTN_STREAM_READ_RECORD], table[VW_RTN_DO_SPECIAL],
                             reinterpret_cast<VwEntry>(GetProcAddress(filterDll(), "VwGetSectionData")),
                             reinterpret_cast<VwEntry>(GetProcAddress(filterDll(), "VwSetSectionData"))};
  for (VwEntry target : targets) {
    ASSERT_NE(target, nullptr);
    reinterpret_cast<WithArgs>(target)(host.local, host.proc, 0x12345678u);
  }
#else
  // Here only with the parameters they declare: another call type would be undefined in C++.
  table[VW_RTN_STREAM_READ_RECORD]();
  table[VW_RTN_DO_SPECIAL]();
  VwGetSectionData();
  VwSetSectionData();
#endif

  const VwSaveData after = host.save();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "SaveData changed";
  EXPECT_EQ(host.rec.calls.size(), calls) << "have So calls " << wpgtest::str(host.rec.calls);
  EXPECT_EQ(host.file.log.size(), fileOps) << "the file was read or sought";
}

}  // namespace
