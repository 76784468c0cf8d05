// Vector drawing state that lives across VwStreamRead calls.
#pragma once

#include <cstdint>
#include <type_traits>

#include "wpgfilter/wpgfilter.h"

namespace wpg {

inline constexpr int kPointBatchSize = 128;

struct VectorState {
  VwPenRecord pen;        // the current pen, sent whole with every AttrPen
  VwBrushRecord brush;    // the current brush, sent whole with every AttrBrush
  VwTransformRecord transform;  // the rotation of the current record, reset after its item
  VwPolyHeader poly;      // payload of ItemPolyBegin
  VwPoint batch[kPointBatchSize];  // payload of ItemPoints
  VwFontRecord font;      // the current font, sent whole with every AttrFont
  uint16_t textAlign;     // horizontal + vertical alignment of every ItemText
  VwTextRecord text;      // payload of ItemText
  uint8_t bitmapType;     // the bitmap record the loop last returned at, for a host that shows them
  uint32_t bitmapRecord;  // where that record's header starts
};
static_assert(std::is_trivially_copyable_v<VectorState>);

}  // namespace wpg
