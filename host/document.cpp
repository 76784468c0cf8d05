/*
 * Forwards a host's steps to the filter's entry points and remembers what has to be undone. The
 * ProcBlock is made before the LocalBlock, and end() releases them in reverse; open_ tells it
 * whether a stream must be closed first.
 */
#include "host/document.h"

namespace wpghost {

Document::Document(const Filter& filter, VwHostFile* file)
    : Document(filter, file, MadeProcBlock{filter.allocProc()}) {}

Document::Document(const Filter& filter, VwHostFile* file, MadeProcBlock made) : filter_(filter), proc_(made.proc) {
  if (proc_ != nullptr) filter_.localUp(file, &local_, proc_);
}

int16_t Document::open(uint16_t fileId, VwFileInfo* info) {
  const int16_t status = filter_.streamOpen(local_, fileId, nullptr, info, proc_);
  // A stream that failed to open leaves open_ false, so end() skips VwStreamClose.
  open_ = status == VW_OK;
  return status;
}

void Document::close() {
  filter_.streamClose(local_, proc_);
  open_ = false;
}

VwSaveData Document::save() {
  (void)tell();
  VwSaveData data{};
  getData(data);
  return data;
}

void Document::restore(const VwSaveData& data) {
  setData(&data);
  (void)seek();
}

VwHostFile* Document::end() {
  if (open_) close();
  VwHostFile* file = nullptr;
  if (local_ != nullptr) filter_.localDown(local_, &file);
  if (proc_ != nullptr) filter_.freeProc(proc_);
  local_ = nullptr;
  proc_ = nullptr;
  return file;
}

}  // namespace wpghost
