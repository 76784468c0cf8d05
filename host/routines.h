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

#include "host/filter.h"
#include "wpgfilter/wpgfilter.h"

namespace wpghost {

namespace routines {

template <class T>
T* target(VwUserWord user1, VwUserWord user2) {
  if constexpr (requires { T::route(user1, user2); }) {
    return T::route(user1, user2);
  } else {
    (void)user2;
    return reinterpret_cast<T*>(user1);
  }
}

// One routine per So routine id, for a target class T.
template <class T>
int32_t WPGFILTER_CALLBACK breakRoutine(int32_t code, int32_t zero, VwUserWord u1, VwUserWord u2) {
  T* t = target<T>(u1, u2);
  return t != nullptr ? t->soBreak(code, zero) : 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK sectionKindRoutine(int32_t kind, VwUserWord u1, VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->sectionKind(kind);
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK abortRoutine(int32_t one, VwUserWord u1, VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->abort(one);
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK bitmapHeaderRoutine(const VwBitmapHeader* header, VwUserWord u1, VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->bitmapHeader(header);
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK vectorHeaderRoutine(const VwVectorHeader* header, VwUserWord u1, VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->vectorHeader(header);
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK paletteBeginRoutine(VwUserWord u1, VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->paletteBegin();
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK paletteEntryRoutine(int32_t red, int32_t green, int32_t blue, VwUserWord u1,
                                               VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->paletteEntry(red, green, blue);
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK paletteEndRoutine(VwUserWord u1, VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->paletteEnd();
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK scanLineRoutine(const uint8_t* row, VwUserWord u1, VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->scanLine(row);
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK drawItemRoutine(int32_t code, int32_t size, const void* payload, VwUserWord u1,
                                           VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->drawItem(code, size, payload);
  return 0;
}
template <class T>
int32_t WPGFILTER_CALLBACK drawAttrRoutine(int32_t code, int32_t size, const void* payload, VwUserWord u1,
                                           VwUserWord u2) {
  if (T* t = target<T>(u1, u2)) t->drawAttr(code, size, payload);
  return 0;
}

template <class Fn>
VwSoRoutine generic(Fn fn) {
  return reinterpret_cast<VwSoRoutine>(fn);
}

}  // namespace routines

// Registers in `proc` the So routines of every member the target class T has.
template <class T>
void registerRoutines(const Filter& filter, VwProcBlock* proc) {
  using namespace routines;
  const auto set = [&](int16_t id, VwSoRoutine routine) { filter.setSoRtn(id, routine, proc); };
  if constexpr (requires(T& t) { t.soBreak(0, 0); }) set(VW_SO_BREAK, generic(&breakRoutine<T>));
  if constexpr (requires(T& t) { t.sectionKind(0); }) set(VW_SO_SECTION_KIND, generic(&sectionKindRoutine<T>));
  if constexpr (requires(T& t) { t.abort(0); }) set(VW_SO_ABORT, generic(&abortRoutine<T>));
  if constexpr (requires(T& t, const VwBitmapHeader* h) { t.bitmapHeader(h); }) {
    set(VW_SO_BITMAP_HEADER, generic(&bitmapHeaderRoutine<T>));
  }
  if constexpr (requires(T& t) { t.paletteBegin(); }) set(VW_SO_PALETTE_BEGIN, generic(&paletteBeginRoutine<T>));
  if constexpr (requires(T& t) { t.paletteEntry(0, 0, 0); }) {
    set(VW_SO_PALETTE_ENTRY, generic(&paletteEntryRoutine<T>));
  }
  if constexpr (requires(T& t) { t.paletteEnd(); }) set(VW_SO_PALETTE_END, generic(&paletteEndRoutine<T>));
  if constexpr (requires(T& t, const uint8_t* row) { t.scanLine(row); }) {
    set(VW_SO_SCAN_LINE, generic(&scanLineRoutine<T>));
  }
  if constexpr (requires(T& t, const VwVectorHeader* h) { t.vectorHeader(h); }) {
    set(VW_SO_VECTOR_HEADER, generic(&vectorHeaderRoutine<T>));
  }
  if constexpr (requires(T& t, const void* p) { t.drawItem(0, 0, p); }) {
    set(VW_SO_DRAW_ITEM, generic(&drawItemRoutine<T>));
  }
  if constexpr (requires(T& t, const void* p) { t.drawAttr(0, 0, p); }) {
    set(VW_SO_DRAW_ATTR, generic(&drawAttrRoutine<T>));
  }
}

}  // namespace wpghost
