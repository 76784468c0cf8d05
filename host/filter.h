// The filter's entry points as a host reaches them, through the entry table that VwGetRtns fills:
// from the library linked into the program, or from another build of it loaded at run time.
#pragma once

#include <memory>
#include <string>

#include "wpgfilter/wpgfilter.h"

namespace wpghost {

struct Filter {
  decltype(&::VwAllocProc) allocProc = nullptr;
  decltype(&::VwFreeProc) freeProc = nullptr;
  decltype(&::VwLocalUp) localUp = nullptr;
  decltype(&::VwLocalDown) localDown = nullptr;
  decltype(&::VwSetSoRtn) setSoRtn = nullptr;
  decltype(&::VwSetUser) setUser = nullptr;
  decltype(&::VwStreamOpen) streamOpen = nullptr;
  decltype(&::VwStreamClose) streamClose = nullptr;
  decltype(&::VwStreamSection) streamSection = nullptr;
  decltype(&::VwStreamRead) streamRead = nullptr;
  decltype(&::VwStreamTell) streamTell = nullptr;
  decltype(&::VwStreamSeek) streamSeek = nullptr;
  decltype(&::VwGetData) getData = nullptr;
  decltype(&::VwSetData) setData = nullptr;
  decltype(&::VwGetInfo) getInfo = nullptr;

  // Takes the entry points from a table that VwGetRtns filled; false when one is missing.
  bool fromTable(const VwEntry (&table)[VW_RTN_COUNT]);
};

// The library linked into this program.
const Filter& linkedFilter();

// A filter library loaded from a file (dlopen, or LoadLibrary on Windows). The library stays
// loaded while the object lives.
class LoadedFilter {
 public:
  // Loads `path`; on failure returns null and says why in `error`.
  static std::unique_ptr<LoadedFilter> load(const std::string& path, std::string& error);
  ~LoadedFilter();
  LoadedFilter(const LoadedFilter&) = delete;
  LoadedFilter& operator=(const LoadedFilter&) = delete;

  const Filter& filter() const { return filter_; }

 private:
  LoadedFilter() = default;
  void* handle_ = nullptr;
  Filter filter_;
};

}  // namespace wpghost
