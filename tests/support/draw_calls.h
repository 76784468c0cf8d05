// Expected drawing calls, as the recording host logs them, with their payloads laid out.
#pragma once

#include <cstdint>
#include <vector>

#include "support/builder.h"
#include "support/host.h"
#include "wpgfilter/wpgfilter.h"

namespace wpgtest::expect {

// Calls compare equal only if the payload matches byte for byte, so the zero fields in these
// layouts count as much as the named ones.
inline Call drawMode(unsigned mode) { return drawAttr(VW_ATTR_DRAW_MODE, Body().u16(mode).bytes()); }
inline Call itemBreak() { return breakCall(VW_BREAK_ITEM); }
inline Call endBreak() { return breakCall(VW_BREAK_END); }

// The width fills two adjacent words, and a zero word follows before the colour, which therefore
// starts at byte 8.
inline Call pen(unsigned style, unsigned width, uint32_t color) {
  return drawAttr(VW_ATTR_PEN, Body().u16(style).u16(width).u16(width).u16(0).u32(color).bytes());
}
// The zero word after the style puts the colour at byte 4.
inline Call brush(unsigned style, uint32_t color, unsigned hatch) {
  return drawAttr(VW_ATTR_BRUSH, Body().u16(style).u16(0).u32(color).u16(hatch).u16(0).bytes());
}
inline Call transform(unsigned kind, int cx, int cy, int angle) {
  // The 22 zero bytes place the angle at byte 30, and two more close the payload.
  return drawAttr(VW_ATTR_TRANSFORM,
                  Body().u16(1).u16(kind).i16(cx).i16(cy).fill(22, 0).i16(angle).fill(2, 0).bytes());
}

// Also serves line, whose end points take the place of the two corners.
inline Call box(int code, int x1, int y1, int x2, int y2) {
  return drawItem(code, Body().i16(x1).i16(y1).i16(x2).i16(y2).bytes());
}
inline Call line(int x1, int y1, int x2, int y2) { return box(VW_ITEM_LINE, x1, y1, x2, y2); }
inline Call arc(int code, int x1, int y1, int x2, int y2, int start, int end) {
  return drawItem(code, Body().i16(x1).i16(y1).i16(x2).i16(y2).i16(start).i16(end).bytes());
}

// The count is sent here and not with the points, so a polygon is expected as polyBegin, points,
// polyEnd.
inline Call polyBegin(unsigned kind, int count) { return drawItem(VW_ITEM_POLY_BEGIN, Body().u16(kind).i16(count).bytes()); }
inline Call points(const std::vector<WpgPoint>& pts) {
  Body b;
  for (const WpgPoint& p : pts) b.i16(p.x).i16(p.y);
  return drawItem(VW_ITEM_POINTS, b.bytes());
}
inline Call polyEnd() { return drawItem(VW_ITEM_POLY_END, {}); }

inline Call textColor(uint32_t color) { return drawAttr(VW_ATTR_TEXT_COLOR, Body().u32(color).bytes()); }
// The font fields the filter sets; italic to quality and the face name are 0.
inline Call font(int height, int width, int tenths, int weight, unsigned pitchAndFamily) {
  // The angle in tenths is written twice; pitchAndFamily lands at byte 17, after five words and
  // seven zero bytes.
  return drawAttr(VW_ATTR_FONT, Body().i16(height).i16(width).i16(tenths).i16(tenths).i16(weight).fill(7, 0)
                                    .u8(pitchAndFamily).fill(32, 0).bytes());
}
// The count is passed separately and is not taken from the size of chars.
inline Call text(int x, int y, unsigned align, int count, const Bytes& chars) {
  return drawItem(VW_ITEM_TEXT, Body().i16(x).i16(y).u16(align).i16(count).raw(chars).bytes());
}

}  // namespace wpgtest::expect
