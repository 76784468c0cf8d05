// The test host: a HostFile over bytes in memory that logs what the filter asks of it, and So
// routines that record every call with a copy of its payload and answer SoBreak from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/builder.h"
#include "wpgfilter/wpgfilter.h"

namespace wpgtest {

struct MemoryFile {
  VwHostFile base;  // first, so the filter's VwHostFile* is this object
  Bytes bytes;
  uint32_t offset = 0;
  struct Op {
    char kind;       // 'r' read, 's' seek
    uint32_t value;  // bytes delivered, or the offset sought
    bool operator==(const Op&) const = default;
  };
  std::vector<Op> log;

  explicit MemoryFile(Bytes data);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

// One So routine call as the host saw it.
struct Call {
  int id = 0;
  std::vector<int64_t> args;  // the arguments before the user words, pointers left out
  Bytes payload;              // what a pointer argument pointed to
  bool operator==(const Call&) const = default;
  std::string str() const;
};
std::string str(const std::vector<Call>& calls);

// Shorthands for expected calls.
Call breakCall(int code);
Call drawAttr(int code, Bytes payload);
Call drawItem(int code, Bytes payload);

// Records the So routines of one ProcBlock.
class Recorder {
 public:
  // Registers every So routine the filter sends, with `this` as user word 1.
  void attach(VwProcBlock* proc);

  std::vector<Call> calls;
  std::deque<int32_t> breakAnswers;  // answers to SoBreak in order; then `defaultAnswer`
  int32_t defaultAnswer = 0;
  bool userWordsOk = true;           // false once a call came with other user words
  uint32_t rowBytes = 0;             // bytes copied per scan line, from the last bitmap header

  // Calls of one So routine id, in order.
  std::vector<Call> only(int id) const;
  void clear() { calls.clear(); }

  static constexpr VwUserWord kUser2 = 0x5EED0002u;
};

// A host session over one file: blocks, recorder and the usual calls.
class Host {
 public:
  explicit Host(Bytes data);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  int16_t open(uint16_t fileId = VW_FILE_ID_WPG);
  int16_t section();
  int16_t read();
  void close();

  // Saves the position and SaveData as a host does: VwStreamTell, then VwGetData.
  VwSaveData save();
  // Restores them: VwSetData, then VwStreamSeek.
  void restore(const VwSaveData& data);
  uint32_t tell();

  // Reads with VwStreamRead until a call sends BreakEnd or `limit` calls have been made.
  int readToEnd(int limit = 100000);

  MemoryFile file;
  Recorder rec;
  VwProcBlock* proc = nullptr;
  VwLocalBlock* local = nullptr;
  VwFileInfo info{};
};

}  // namespace wpgtest
