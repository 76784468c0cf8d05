// A filter library for the tests of a batch's crash path, loaded with --filter: the real filter,
// loaded from its file, except that opening a file whose bytes hold "crash: abort" aborts the
// process, one that holds "crash: kill" kills it with SIGKILL, and one that holds "crash: late"
// aborts once the picture has been read, when its output is being written.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "wpgfilter/wpgfilter.h"

namespace {

VwEntry real[VW_RTN_COUNT];
thread_local VwHostFile* openedFile = nullptr;
thread_local bool crashLate = false;

void WPGFILTER_CALL localUp(VwHostFile* file, VwLocalBlock** localOut, VwProcBlock* proc) {
  openedFile = file;
  reinterpret_cast<VwLocalUpFn>(real[VW_RTN_LOCAL_UP])(file, localOut, proc);
}

int16_t WPGFILTER_CALL streamOpen(VwLocalBlock* local, uint16_t fileId, void* reserved, void* fileInfo,
                                  VwProcBlock* proc) {
  if (openedFile != nullptr) {
    char bytes[4096];
    uint32_t got = 0;
    openedFile->seek(openedFile, 0, 0);
    openedFile->read(openedFile, bytes, sizeof bytes, &got);
    openedFile->seek(openedFile, 0, 0);
    const std::string_view text(bytes, got);
    if (text.find("crash: abort") != std::string_view::npos) std::abort();
    if (text.find("crash: kill") != std::string_view::npos) ::kill(::getpid(), SIGKILL);
    crashLate = text.find("crash: late") != std::string_view::npos;
  }
  return reinterpret_cast<VwStreamOpenFn>(real[VW_RTN_STREAM_OPEN])(local, fileId, reserved, fileInfo, proc);
}

int16_t WPGFILTER_CALL streamRead(VwLocalBlock* local, VwProcBlock* proc) {
  const int16_t result = reinterpret_cast<VwStreamReadFn>(real[VW_RTN_STREAM_READ])(local, proc);
  if (crashLate) std::abort();
  return result;
}

}  // namespace

uint32_t WPGFILTER_CALL VwGetRtns(VwEntry* table, uint16_t count) WPGFILTER_NOEXCEPT {
  static void* const library = ::dlopen(WPGCONV_FILTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 0;  // the table stays empty, which the host refuses
  const auto getRtns = reinterpret_cast<VwGetRtnsFn>(::dlsym(library, "VwGetRtns"));
  if (getRtns == nullptr) return 0;
  getRtns(real, VW_RTN_COUNT);
  const uint32_t result = getRtns(table, count);
  table[VW_RTN_LOCAL_UP] = reinterpret_cast<VwEntry>(localUp);
  table[VW_RTN_STREAM_OPEN] = reinterpret_cast<VwEntry>(streamOpen);
  table[VW_RTN_STREAM_READ] = reinterpret_cast<VwEntry>(streamRead);
  return result;
}
