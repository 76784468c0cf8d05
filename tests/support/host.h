// The test host, on the host layer: a HostFile over bytes in memory that logs what the filter
// asks of it, and So routines that record every call with a copy of its payload and answer
// SoBreak from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/host_file.h"
#include "support/builder.h"
#include "wpgfilter/wpgfilter.h"

namespace wpgtest {

// Bytes the test owns, served by the host layer's MemoryHostFile, with a log of its reads and
// seeks.
class MemoryFile : public wpghost::MemoryHostFile, private wpghost::FileWatcher {
 public:
  struct Op {
    char kind;       // 'r' read, 's' seek
    uint32_t value;  // bytes delivered, or the offset sought
    bool operator==(const Op&) const = default;
  };

  explicit MemoryFile(Bytes contents);
  // Serves other bytes from now on.
  void replace(Bytes contents);

 private:
  Bytes storage_;

 public:
  const Bytes& bytes = storage_;  // what the file serves; replace() changes it
  std::vector<Op> log;

 private:
  void read(const void* buffer, uint32_t wanted, const uint32_t* count, uint32_t delivering) override;
  void seek(uint16_t mode, uint32_t to) override;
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

// Records the So routines of one ProcBlock: a target of the host layer's routines.
class Recorder {
 public:
  // Registers every So routine the filter sends, with this recorder as user word 1.
  void attach(wpghost::Document& doc) { doc.attach(*this, kUser2); }

  std::vector<Call> calls;
  std::deque<int32_t> breakAnswers;  // answers to SoBreak in order; then `defaultAnswer`
  int32_t defaultAnswer = 0;
  bool userWordsOk = true;           // false once a call came with other user words
  uint32_t rowBytes = 0;             // bytes copied per scan line, from the last bitmap header

  // Calls of one So routine id, in order.
  std::vector<Call> only(int id) const;
  void clear() { calls.clear(); }

  static constexpr VwUserWord kUser2 = 0x5EED0002u;

  // The So routines.
  static Recorder* route(VwUserWord user1, VwUserWord user2);
  int32_t soBreak(int32_t code, int32_t zero);
  void sectionKind(int32_t kind);
  void abort(int32_t one);
  void bitmapHeader(const VwBitmapHeader* header);
  void vectorHeader(const VwVectorHeader* header);
  void paletteBegin();
  void paletteEntry(int32_t red, int32_t green, int32_t blue);
  void paletteEnd();
  void scanLine(const uint8_t* row);
  void drawItem(int32_t code, int32_t size, const void* payload);
  void drawAttr(int32_t code, int32_t size, const void* payload);
};

// A host session over one file: blocks, recorder and the usual calls.
class Host {
 public:
  explicit Host(Bytes contents);
  // The same with a ProcBlock made elsewhere: the internal tests make theirs with an allocator of
  // their own.
  Host(Bytes contents, VwProcBlock* made);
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
  wpghost::Document doc;
  VwProcBlock* proc = nullptr;
  VwLocalBlock* local = nullptr;
  VwFileInfo info{};
};

}  // namespace wpgtest
