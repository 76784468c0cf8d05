#include <cstring>

#include "vector/record_case.h"

namespace wpg {

uint32_t pointList(Drawing& d, RecordCase& rc, uint16_t kind) {
  VectorState& v = d.vector;
  Reader& r = d.reader;
  v.poly.kind = kind;
  v.poly.count = static_cast<int16_t>(r.word());
  d.so.drawItem(VW_ITEM_POLY_BEGIN, sizeof(VwPolyHeader), &v.poly);
  const int32_t count = v.poly.count;
  uint32_t left = count > 0 ? static_cast<uint32_t>(count) : 0;
  uint32_t filled = 0;
  // Every pass reads at least one point.
  while (left > 0) {
    const uint32_t room = kPointBatchSize - filled;
    const uint32_t wanted = left < room ? left : room;
    // Whole points straight from the window: x and y as little-endian words are the batch's
    // own layout. A point across the window's end, or past the end of the data, is read singly.
    const uint32_t direct = r.available(wanted * sizeof(VwPoint)) / sizeof(VwPoint);
    if (filled == 0 && direct == wanted && (wanted == kPointBatchSize || wanted == left)) {
      // A whole batch, or the last one, in the window: sent from there, as the batch would hold it.
      d.so.drawItem(VW_ITEM_POINTS, static_cast<uint16_t>(direct * sizeof(VwPoint)), r.take(direct * sizeof(VwPoint)));
      left -= direct;
      continue;
    }
    if (direct > 0) {
      std::memcpy(&v.batch[filled], r.take(direct * sizeof(VwPoint)), direct * sizeof(VwPoint));
      filled += direct;
      left -= direct;
    } else {
      r.read(&v.batch[filled], sizeof(VwPoint));
      ++filled;
      --left;
    }
    if (filled == kPointBatchSize) {
      d.so.drawItem(VW_ITEM_POINTS, sizeof v.batch, v.batch);
      filled = 0;
    }
  }
  if (filled > 0) {
    d.so.drawItem(VW_ITEM_POINTS, static_cast<uint16_t>(static_cast<uint32_t>(filled) * sizeof(VwPoint)), v.batch);
  }
  d.so.drawItem(VW_ITEM_POLY_END, 0, nullptr);
  rc.item = true;
  return 2 + 4 * static_cast<uint32_t>(count > 0 ? count : 0);
}

}  // namespace wpg
