// Bitmap decoding state that is not part of SaveData.
#pragma once

#include <cstdint>
#include <type_traits>

namespace wpg {

struct BitmapState {
  // The row start position of the row the scan-line buffer really holds. When it differs from
  // the saved row start, owed copies need that row rebuilt from its data first.
  uint32_t heldRow;
  // Set when a repeat code dropped a half-built row whose bytes overwrote the held row; the
  // buffer then holds no whole row until the next one completes.
  bool heldRowSpoilt;
};
static_assert(std::is_trivially_copyable_v<BitmapState>);

}  // namespace wpg
