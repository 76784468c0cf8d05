#include "vector/record_case.h"

namespace wpg {

uint32_t pointList(Session& s, RecordCase& rc, uint16_t kind) {
  VectorState& v = s.state.vector;
  Reader& r = s.reader;
  v.poly.kind = kind;
  v.poly.count = static_cast<int16_t>(r.word());
  s.so.drawItem(VW_ITEM_POLY_BEGIN, sizeof(VwPolyHeader), &v.poly);
  const int32_t count = v.poly.count;
  int filled = 0;
  for (int32_t i = 0; i < count; ++i) {
    VwPoint& p = v.batch[filled];
    p.x = static_cast<int16_t>(r.word());
    p.y = static_cast<int16_t>(r.word());
    if (++filled == kPointBatchSize) {
      s.so.drawItem(VW_ITEM_POINTS, sizeof v.batch, v.batch);
      filled = 0;
    }
  }
  if (filled > 0) {
    s.so.drawItem(VW_ITEM_POINTS, static_cast<uint16_t>(static_cast<uint32_t>(filled) * sizeof(VwPoint)), v.batch);
  }
  s.so.drawItem(VW_ITEM_POLY_END, 0, nullptr);
  rc.item = true;
  return 2 + 4 * static_cast<uint32_t>(count > 0 ? count : 0);
}

}  // namespace wpg
