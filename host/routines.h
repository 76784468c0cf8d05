// So routines that hand every call to an object of the host's, found through the user words.
//
// A target is any class with a member for each So routine it takes, named after the routine and
// taking the routine's arguments before the user words, as the filter passes them:
//
//   int32_t soBreak(int32_t code, int32_t zero);   // returns the answer
//   void sectionKind(int32_t kind);
//   void abort(int32_t one);
//   void bitmapHeader(const VwBitmapHeader* header);
//   void vectorHeader(const VwVectorHeader* header);
//   void paletteBegin();
//   void paletteEntry(int32_t red, int32_t green, int32_t blue);
//   void paletteEnd();
//   void scanLine(const uint8_t* row);
//   void drawItem(int32_t code, int32_t size, const void* payload);
//   void drawAttr(int32_t code, int32_t size, const void* payload);
//
// Only the routines the target has are registered; the others keep the filter's do-nothing
// routine. A call reaches its target through `T::route(user1, user2)` when T has one (null: the
// call is not the target's and is answered 0), else through user word 1, which holds its address.
// The calls are resolved at compile time: a target pays no more than a routine written by hand.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/filter.h"
#include "wpgfilter/wpgfilter.h"

namespace wpghost {

namespace routines {

template <class T>
constexpr bool kRouted = requires(VwUserWord user1, VwUserWord user2) { T::route(user1, user2); };

// The So routine that hands a call with the arguments Args to the member kMember of its target,
// and returns what that member returns (0 for a member that returns nothing).
template <class T, class... Args>
struct Forward {
  template <auto kMember>
  static int32_t WPGFILTER_CALLBACK routine(Args... args, VwUserWord user1, VwUserWord user2) {
    T* t = nullptr;
    if constexpr (kRouted<T>) {
      t = T::route(user1, user2);
      if (t == nullptr) return 0;
    } else {
      t = reinterpret_cast<T*>(user1);
    }
    if constexpr (std::is_void_v<decltype((t->*kMember)(args...))>) {
      (t->*kMember)(args...);
      return 0;
    } else {
      return (t->*kMember)(args...);
    }
  }
};

// Registers `routine` for `id`; taking it as the So routine's own type checks its signature.
template <class Fn>
void set(const Filter& filter, VwProcBlock* proc, int16_t id, Fn routine) {
  filter.setSoRtn(id, reinterpret_cast<VwSoRoutine>(routine), proc);
}

}  // namespace routines

// Registers in `proc` the So routines of every member the target class T has.
template <class T>
void registerRoutines(const Filter& filter, VwProcBlock* proc) {
  using routines::Forward;
  using routines::set;
  using Payload = const void*;
  if constexpr (requires(T& t) { t.soBreak(0, 0); }) {
    set<VwSoBreakFn>(filter, proc, VW_SO_BREAK, &Forward<T, int32_t, int32_t>::template routine<&T::soBreak>);
  }
  if constexpr (requires(T& t) { t.sectionKind(0); }) {
    set<VwSoSectionKindFn>(filter, proc, VW_SO_SECTION_KIND, &Forward<T, int32_t>::template routine<&T::sectionKind>);
  }
  if constexpr (requires(T& t) { t.abort(0); }) {
    set<VwSoAbortFn>(filter, proc, VW_SO_ABORT, &Forward<T, int32_t>::template routine<&T::abort>);
  }
  if constexpr (requires(T& t, const VwBitmapHeader* h) { t.bitmapHeader(h); }) {
    set<VwSoBitmapHeaderFn>(filter, proc, VW_SO_BITMAP_HEADER,
                            &Forward<T, const VwBitmapHeader*>::template routine<&T::bitmapHeader>);
  }
  if constexpr (requires(T& t) { t.paletteBegin(); }) {
    set<VwSoPaletteBeginFn>(filter, proc, VW_SO_PALETTE_BEGIN, &Forward<T>::template routine<&T::paletteBegin>);
  }
  if constexpr (requires(T& t) { t.paletteEntry(0, 0, 0); }) {
    set<VwSoPaletteEntryFn>(filter, proc, VW_SO_PALETTE_ENTRY,
                            &Forward<T, int32_t, int32_t, int32_t>::template routine<&T::paletteEntry>);
  }
  if constexpr (requires(T& t) { t.paletteEnd(); }) {
    set<VwSoPaletteEndFn>(filter, proc, VW_SO_PALETTE_END, &Forward<T>::template routine<&T::paletteEnd>);
  }
  if constexpr (requires(T& t, const uint8_t* row) { t.scanLine(row); }) {
    set<VwSoScanLineFn>(filter, proc, VW_SO_SCAN_LINE, &Forward<T, const uint8_t*>::template routine<&T::scanLine>);
  }
  if constexpr (requires(T& t, const VwVectorHeader* h) { t.vectorHeader(h); }) {
    set<VwSoVectorHeaderFn>(filter, proc, VW_SO_VECTOR_HEADER,
                            &Forward<T, const VwVectorHeader*>::template routine<&T::vectorHeader>);
  }
  if constexpr (requires(T& t, Payload p) { t.drawItem(0, 0, p); }) {
    set<VwSoDrawItemFn>(filter, proc, VW_SO_DRAW_ITEM,
                        &Forward<T, int32_t, int32_t, Payload>::template routine<&T::drawItem>);
  }
  if constexpr (requires(T& t, Payload p) { t.drawAttr(0, 0, p); }) {
    set<VwSoDrawAttrFn>(filter, proc, VW_SO_DRAW_ATTR,
                        &Forward<T, int32_t, int32_t, Payload>::template routine<&T::drawAttr>);
  }
}

}  // namespace wpghost
