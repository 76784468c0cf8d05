// Typed call sites for every So routine the filter sends, each ending with the two user words.
// They take the host's routine table and user words as they are, whoever keeps them.
#pragma once

#include <cstdint>

#include "wpgfilter/wpgfilter.h"

namespace wpg {

// The routine every unregistered entry holds. It is never called through the table: the typed
// call sites recognise it and skip the call, since calling it through another type would be
// undefined.
extern "C" void wpgDoNothing(void);

// What the host answered to a break: go on reading, or stop and return.
enum class Flow : bool { kGo, kStop };

class SoCalls {
 public:
  // `table` holds the routine of So routine id n at index n - 1, for ids 1 to VW_SO_ID_MAX.
  SoCalls(const VwSoRoutine* table, VwUserWord user1, VwUserWord user2)
      : table_(table), user1_(user1), user2_(user2) {}

  // Sends SoBreak with `code`; the low 16 bits of the answer decide. An unregistered SoBreak goes on.
  [[nodiscard]] Flow askBreak(int32_t code) const {
    const auto fn = routine<VwSoBreakFn>(VW_SO_BREAK);
    if (fn == nullptr) return Flow::kGo;
    const int32_t answer = fn(code, 0, user1_, user2_);
    return (answer & 0xFFFF) != 0 ? Flow::kStop : Flow::kGo;
  }
  // Sends SoBreak with BreakEnd where its answer does not matter.
  void endBreak() const { (void)askBreak(VW_BREAK_END); }

  void sectionKind(int32_t kind) const { send<VwSoSectionKindFn>(VW_SO_SECTION_KIND, kind); }
  void abort() const { send<VwSoAbortFn>(VW_SO_ABORT, 1); }
  void bitmapHeader(const VwBitmapHeader& header) const {
    send<VwSoBitmapHeaderFn>(VW_SO_BITMAP_HEADER, &header);
  }
  void vectorHeader(const VwVectorHeader& header) const {
    send<VwSoVectorHeaderFn>(VW_SO_VECTOR_HEADER, &header);
  }
  void paletteBegin() const { send<VwSoPaletteBeginFn>(VW_SO_PALETTE_BEGIN); }
  void paletteEntry(uint8_t red, uint8_t green, uint8_t blue) const {
    send<VwSoPaletteEntryFn>(VW_SO_PALETTE_ENTRY, int32_t{red}, int32_t{green}, int32_t{blue});
  }
  void paletteEnd() const { send<VwSoPaletteEndFn>(VW_SO_PALETTE_END); }
  void scanLine(const uint8_t* row) const { send<VwSoScanLineFn>(VW_SO_SCAN_LINE, row); }
  void drawItem(int32_t code, uint16_t size, const void* payload) const {
    send<VwSoDrawItemFn>(VW_SO_DRAW_ITEM, code, int32_t{size}, payload);
  }
  void drawAttr(int32_t code, uint16_t size, const void* payload) const {
    send<VwSoDrawAttrFn>(VW_SO_DRAW_ATTR, code, int32_t{size}, payload);
  }

 private:
  template <class Fn>
  Fn routine(int id) const {
    const VwSoRoutine r = table_[id - 1];
    if (r == nullptr || r == &wpgDoNothing) return nullptr;
    return reinterpret_cast<Fn>(r);
  }
  template <class Fn, class... Args>
  void send(int id, Args... args) const {
    if (const auto fn = routine<Fn>(id)) (void)fn(args..., user1_, user2_);
  }

  const VwSoRoutine* table_;
  VwUserWord user1_;
  VwUserWord user2_;
};

}  // namespace wpg
