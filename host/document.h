// One document's blocks, from VwAllocProc to VwFreeProc, and the entry points that work on them:
// what every host does the same way, whatever it does with the calls it receives.
#pragma once

#include <cstdint>

#include "host/filter.h"
#include "host/routines.h"
#include "wpgfilter/wpgfilter.h"

namespace wpghost {

// A ProcBlock made by other means than VwAllocProc (tests make theirs with an allocator of their
// own); null when that failed.
struct MadeProcBlock {
  VwProcBlock* proc;
};

class Document {
 public:
  // Creates the ProcBlock with VwAllocProc, then the LocalBlock over `file` with VwLocalUp, which
  // resets the So routine table: register routines afterwards.
  Document(const Filter& filter, VwHostFile* file);
  // The same with a ProcBlock made elsewhere, which the document releases with VwFreeProc.
  Document(const Filter& filter, VwHostFile* file, MadeProcBlock made);
  ~Document() { end(); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const Filter& filter() const { return filter_; }
  VwProcBlock* proc() const { return proc_; }
  VwLocalBlock* local() const { return local_; }
  // Both blocks were had.
  bool ready() const { return proc_ != nullptr && local_ != nullptr; }

  // Registers the So routines of `target` (host/routines.h) and makes user word 1 its address.
  template <class T>
  void attach(T& target, VwUserWord user2) {
    registerRoutines<T>(filter_, proc_);
    setUser(reinterpret_cast<VwUserWord>(&target), user2);
  }
  void setUser(VwUserWord user1, VwUserWord user2) { filter_.setUser(user1, user2, proc_); }
  void setRoutine(int16_t id, VwSoRoutine routine) { filter_.setSoRtn(id, routine, proc_); }

  int16_t open(uint16_t fileId, VwFileInfo* info);
  int16_t section() { return filter_.streamSection(local_, proc_); }
  int16_t read() { return filter_.streamRead(local_, proc_); }
  // VwStreamClose, whether or not a stream is open.
  void close();
  bool isOpen() const { return open_; }

  int16_t tell() { return filter_.streamTell(local_, proc_); }
  int16_t seek() { return filter_.streamSeek(local_, proc_); }
  void getData(VwSaveData& out) { filter_.getData(&out, proc_); }
  void setData(const void* bytes) { filter_.setData(bytes, proc_); }
  // Saves the position as a host does: VwStreamTell, then VwGetData.
  VwSaveData save();
  // Restores it: VwSetData, then VwStreamSeek.
  void restore(const VwSaveData& data);

  // Closes an open stream, hands the LocalBlock back (VwLocalDown) and releases the ProcBlock.
  // Returns the HostFile VwLocalDown gave back; later calls do nothing and return null.
  VwHostFile* end();

 private:
  const Filter& filter_;
  VwProcBlock* proc_ = nullptr;
  VwLocalBlock* local_ = nullptr;
  bool open_ = false;
};

}  // namespace wpghost
