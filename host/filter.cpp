/*
 * Turns the table of untyped entries that VwGetRtns fills into typed function pointers.
 * linkedFilter() does this once for the library in the program and hands out the same object from
 * then on.
 */
#include "host/filter.h"

namespace wpghost {

namespace {

template <class Fn>
bool take(const VwEntry entry, Fn& out) {
  out = reinterpret_cast<Fn>(entry);
  return out != nullptr;
}

}  // namespace

bool Filter::fromTable(const VwEntry (&t)[VW_RTN_COUNT]) {
  bool ok = take(t[VW_RTN_ALLOC_PROC], allocProc);
  // With `&& ok` on the right, take() runs for this entry even when an earlier one was missing: a
  // single gap leaves the other pointers set and still makes the result false.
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

}  // namespace wpghost
