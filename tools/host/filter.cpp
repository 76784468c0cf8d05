/*
 * Turns the filter's table of untyped entries into typed function pointers, for the linked filter
 * or for a library loaded at run time. Both ways let VwGetRtns fill a zeroed table and pass it to
 * Filter::fromTable. Pointers from a loaded library are valid only while its LoadedFilter lives,
 * since the destructor unloads it.
 */
#include "host/filter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace wpghost {

namespace {

// Stores the entry even when it is null. The cast is unchecked, so the type of out must match the
// real function behind that slot.
template <class Fn>
bool take(const VwEntry entry, Fn& out) {
  out = reinterpret_cast<Fn>(entry);
  return out != nullptr;
}

// VwGetRtns's own type, to call it through an address found by name.
using GetRtns = decltype(&::VwGetRtns);

}  // namespace

// take stands left of && so that it still runs after an earlier slot was empty, and each member
// gets assigned.
bool Filter::fromTable(const VwEntry (&t)[VW_RTN_COUNT]) {
  bool ok = take(t[VW_RTN_ALLOC_PROC], allocProc);
  ok = take(t[VW_RTN_FREE_PROC], freeProc) && ok;
  ok = take(t[VW_RTN_LOCAL_UP], localUp) && ok;
  ok = take(t[VW_RTN_LOCAL_DOWN], localDown) && ok;
  ok = take(t[VW_RTN_SET_SO_RTN], setSoRtn) && ok;
  ok = take(t[VW_RTN_SET_USER], setUser) && ok;
  ok = take(t[VW_RTN_STREAM_OPEN], streamOpen) && ok;
  ok = take(t[VW_RTN_STREAM_CLOSE], streamClose) && ok;
  ok = take(t[VW_RTN_STREAM_SECTION], streamSection) && ok;
  ok = take(t[VW_RTN_STREAM_READ], streamRead) && ok;
  ok = take(t[VW_RTN_STREAM_TELL], streamTell) && ok;
  ok = take(t[VW_RTN_STREAM_SEEK], streamSeek) && ok;
  ok = take(t[VW_RTN_GET_DATA], getData) && ok;
  ok = take(t[VW_RTN_SET_DATA], setData) && ok;
  ok = take(t[VW_RTN_GET_INFO], getInfo) && ok;
  return ok;
}

// The table is read once, on the first call; later calls return the same object.
const Filter& linkedFilter() {
  static const Filter filter = [] {
    VwEntry table[VW_RTN_COUNT] = {};
    ::VwGetRtns(table, VW_RTN_COUNT);
    Filter f;
    f.fromTable(table);
    return f;
  }();
  return filter;
}

std::unique_ptr<LoadedFilter> LoadedFilter::load(const std::string& path, std::string& error) {
  std::unique_ptr<LoadedFilter> loaded(new LoadedFilter());
  GetRtns getRtns = nullptr;
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  // Stored before any check, so that the early returns below unload the library through the
  // destructor.
  loaded->handle_ = reinterpret_cast<void*>(module);
  if (module == nullptr) {
    error = "cannot load the filter library (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  getRtns = reinterpret_cast<GetRtns>(reinterpret_cast<void*>(GetProcAddress(module, "VwGetRtns")));
#else
  // RTLD_NOW makes unresolved functions fail here instead of at a later call.
  loaded->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded->handle_ == nullptr) {
    const char* why = dlerror();
    error = std::string("cannot load the filter library: ") + (why != nullptr ? why : "unknown reason");
    return nullptr;
  }
  getRtns = reinterpret_cast<GetRtns>(dlsym(loaded->handle_, "VwGetRtns"));
#endif
  if (getRtns == nullptr) {
    error = "the library has no VwGetRtns";
    return nullptr;
  }
  // Zeroed so that a slot the library leaves alone is found as null.
  VwEntry table[VW_RTN_COUNT] = {};
  getRtns(table, VW_RTN_COUNT);
  if (!loaded->filter_.fromTable(table)) {
    error = "the library's entry table lacks entry points";
    return nullptr;
  }
  return loaded;
}

LoadedFilter::~LoadedFilter() {
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

}  // namespace wpghost
