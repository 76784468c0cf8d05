// A filter library loaded at run time: dlopen, or LoadLibrary on Windows. Builds without either
// leave this file out.
#include <string>

#include "host/filter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace wpghost {

namespace {

// VwGetRtns's own type, to call it through an address found by name.
using GetRtns = decltype(&::VwGetRtns);

}  // namespace

std::unique_ptr<LoadedFilter> LoadedFilter::load(const std::string& path, std::string& error) {
  std::unique_ptr<LoadedFilter> loaded(new LoadedFilter());
  GetRtns getRtns = nullptr;
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  loaded->handle_ = reinterpret_cast<void*>(module);
  if (module == nullptr) {
    error = "cannot load the filter library (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  getRtns = reinterpret_cast<GetRtns>(reinterpret_cast<void*>(GetProcAddress(module, "VwGetRtns")));
#else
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
