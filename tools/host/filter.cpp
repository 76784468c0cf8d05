#include "host/filter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace wpghost {

namespace {

// Resolves one entry point by name in a loaded library.
template <class Fn>
void resolve(void* handle, const char* name, Fn& out) {
#if defined(_WIN32)
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
#else
  out = reinterpret_cast<Fn>(dlsym(handle, name));
#endif
}

}  // namespace

bool Filter::complete() const {
  return allocProc != nullptr && freeProc != nullptr && localUp != nullptr && localDown != nullptr &&
         setSoRtn != nullptr && setUser != nullptr && streamOpen != nullptr && streamClose != nullptr &&
         streamSection != nullptr && streamRead != nullptr && streamTell != nullptr &&
         streamSeek != nullptr && getData != nullptr && setData != nullptr;
}

const Filter& linkedFilter() {
  static const Filter filter = [] {
    Filter f;
    f.allocProc = &::VwAllocProc;
    f.freeProc = &::VwFreeProc;
    f.localUp = &::VwLocalUp;
    f.localDown = &::VwLocalDown;
    f.setSoRtn = &::VwSetSoRtn;
    f.setUser = &::VwSetUser;
    f.streamOpen = &::VwStreamOpen;
    f.streamClose = &::VwStreamClose;
    f.streamSection = &::VwStreamSection;
    f.streamRead = &::VwStreamRead;
    f.streamTell = &::VwStreamTell;
    f.streamSeek = &::VwStreamSeek;
    f.getData = &::VwGetData;
    f.setData = &::VwSetData;
    return f;
  }();
  return filter;
}

std::unique_ptr<LoadedFilter> LoadedFilter::load(const std::string& path, std::string& error) {
  std::unique_ptr<LoadedFilter> loaded(new LoadedFilter());
#if defined(_WIN32)
  loaded->handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (loaded->handle_ == nullptr) {
    error = "cannot load the filter library (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
#else
  loaded->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded->handle_ == nullptr) {
    const char* why = dlerror();
    error = std::string("cannot load the filter library: ") + (why != nullptr ? why : "unknown reason");
    return nullptr;
  }
#endif
  Filter& f = loaded->filter_;
  void* h = loaded->handle_;
  resolve(h, "VwAllocProc", f.allocProc);
  resolve(h, "VwFreeProc", f.freeProc);
  resolve(h, "VwLocalUp", f.localUp);
  resolve(h, "VwLocalDown", f.localDown);
  resolve(h, "VwSetSoRtn", f.setSoRtn);
  resolve(h, "VwSetUser", f.setUser);
  resolve(h, "VwStreamOpen", f.streamOpen);
  resolve(h, "VwStreamClose", f.streamClose);
  resolve(h, "VwStreamSection", f.streamSection);
  resolve(h, "VwStreamRead", f.streamRead);
  resolve(h, "VwStreamTell", f.streamTell);
  resolve(h, "VwStreamSeek", f.streamSeek);
  resolve(h, "VwGetData", f.getData);
  resolve(h, "VwSetData", f.setData);
  if (!f.complete()) {
    error = "the library " + path + " lacks the filter's entry points";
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
