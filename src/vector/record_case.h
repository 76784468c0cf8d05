// What every record case of the vector read loop reports back to the loop.
#pragma once

#include <cstdint>

#include "wpg/session.h"

namespace wpg {

struct RecordCase {
  uint32_t consumed = 0;  // body bytes the case has read or passed over
  bool item = false;      // the case sent a drawing item: BreakItem follows the record
  bool rotation = false;  // the case sent a rotating AttrTransform: a reset follows the record
  Flow stop = Flow::kGo;  // the case asked the host a break (the end record) and it said stop
};

// Each case runs with the reader at the first body byte and the body length in
// session.state.save.recordLength; a case that positions the reader itself may overwrite that
// length (0 when it has passed the end of the record already).

// Shapes and attributes.
void fillAttributes(Session& s, RecordCase& rc);
void lineAttributes(Session& s, RecordCase& rc);
void line(Session& s, RecordCase& rc);
void polyline(Session& s, RecordCase& rc, uint16_t kind);
void curvedPolyline(Session& s, RecordCase& rc);
void rectangle(Session& s, RecordCase& rc);
void ellipse(Session& s, RecordCase& rc);
void startRecord(Session& s, RecordCase& rc);
void endRecord(Session& s, RecordCase& rc);
void startFigure(Session& s, RecordCase& rc);

// Text.
void textAttributes(Session& s, RecordCase& rc);
void graphicsText(Session& s, RecordCase& rc);
void graphicsText2(Session& s, RecordCase& rc);

// Extended attributes and grouped point lists.
void extendedAttributes(Session& s, RecordCase& rc);
void groupedPoints(Session& s, RecordCase& rc);

// Helpers the record cases share.
inline void skipBytes(Reader& r, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) r.skip();
}
// Degrees to tenths of a degree, truncated to 16 bits.
inline int16_t tenths(uint16_t degrees) { return static_cast<int16_t>(static_cast<uint16_t>(degrees * 10u)); }
inline constexpr uint16_t kDrawModeTransparent = 1;
inline constexpr uint16_t kDrawModeOpaque = 2;
inline void sendDrawMode(const Session& s, uint16_t mode) {
  s.so.drawAttr(VW_ATTR_DRAW_MODE, sizeof mode, &mode);
}

// The point-list protocol: reads the signed count into the poly header, sends ItemPolyBegin,
// the points in batches of 128 and ItemPolyEnd, and sets the item flag. Returns the bytes it
// read: 2 + 4 for each point.
uint32_t pointList(Session& s, RecordCase& rc, uint16_t kind);

}  // namespace wpg
