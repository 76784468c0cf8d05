// What every record case of the vector read loop works with, and what it reports back to the loop.
#pragma once

#include <cstdint>
#include <cstring>

#include "boundary/session.h"
#include "vector/vector_state.h"
#include "wpg/document.h"

namespace wpg {

// One VwStreamRead of a drawing: the reader, the host's routines, what the section scan decided
// (with the palette, which colour-map records change) and the drawing state. The reader and the
// routines are the session's, held by value as they keep their state elsewhere: a case reaches
// them without one more load.
struct Drawing {
  Reader reader;
  SoCalls so;
  Document& doc;
  VectorState& vector;
};

// A case runs with the reader at the first body byte. It starts with `length` the body length its
// header gave and leaves in it the body length the loop goes by afterwards: a case that walks past
// the end of its record (into the records of a group, or to the end of its own) gives the length of
// the record it stopped in, or 0 when it stands at a record boundary already.
struct RecordCase {
  uint32_t length = 0;    // the body length, in and out
  uint32_t consumed = 0;  // body bytes the case has read or passed over
  bool item = false;      // the case sent a drawing item: BreakItem follows the record
  bool rotation = false;  // the case sent a rotating AttrTransform: a reset follows the record
  Flow stop = Flow::kGo;  // the case asked the host a break (the end record) and it said stop
};

// Records of a fixed body that their case reads whole before it sends anything: the case is handed
// the body's bytes, read by the loop, or straight from the window when the record lies in it.
inline constexpr uint32_t kFillBody = 2;       // fill style, colour index
inline constexpr uint32_t kPenBody = 4;        // line style, colour index, width
inline constexpr uint32_t kLineBody = 8;       // x1, y1, x2, y2
inline constexpr uint32_t kRectangleBody = 8;  // x, y, width, height

// Shapes and attributes.
void fillAttributes(Drawing& d, RecordCase& rc, const uint8_t* body);
void lineAttributes(Drawing& d, RecordCase& rc, const uint8_t* body);
void polyline(Drawing& d, RecordCase& rc, uint16_t kind);
void curvedPolyline(Drawing& d, RecordCase& rc);
void ellipse(Drawing& d, RecordCase& rc);
void startRecord(Drawing& d, RecordCase& rc);
void endRecord(Drawing& d, RecordCase& rc);
void startFigure(Drawing& d, RecordCase& rc);

// Text.
void textAttributes(Drawing& d, RecordCase& rc);
void graphicsText(Drawing& d, RecordCase& rc);
void graphicsText2(Drawing& d, RecordCase& rc);

// Extended attributes and grouped point lists.
void extendedAttributes(Drawing& d, RecordCase& rc);
void groupedPoints(Drawing& d, RecordCase& rc);

// Helpers the record cases share.
// Coordinates and angles are 16-bit; sums and products wrap.
inline int16_t add16(int16_t a, int16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b));
}
inline int16_t sub16(int16_t a, int16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a) - static_cast<uint16_t>(b));
}
inline void skipBytes(Reader& r, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) r.skip();
}
// Degrees to tenths of a degree, truncated to 16 bits.
inline int16_t tenths(uint16_t degrees) { return static_cast<int16_t>(static_cast<uint16_t>(degrees * 10u)); }
inline constexpr uint16_t kDrawModeTransparent = 1;
inline constexpr uint16_t kDrawModeOpaque = 2;
inline void sendDrawMode(const Drawing& d, uint16_t mode) {
  d.so.drawAttr(VW_ATTR_DRAW_MODE, sizeof mode, &mode);
}

// The point-list protocol: reads the signed count into the poly header, sends ItemPolyBegin,
// the points in batches of 128 and ItemPolyEnd, and sets the item flag. Returns the bytes it
// read: 2 + 4 for each point.
uint32_t pointList(Drawing& d, RecordCase& rc, uint16_t kind);

// The line and rectangle cases, here so that the loop's run of fixed-body records has them inline.
inline void line(Drawing& d, RecordCase& rc, const uint8_t* body) {
  // x1, y1, x2, y2: the record's little-endian words are the payload as it stands.
  VwBox l;
  std::memcpy(&l, body, sizeof l);
  d.so.drawItem(VW_ITEM_LINE, sizeof l, &l);
  rc.consumed = kLineBody;
  rc.item = true;
}

inline void rectangle(Drawing& d, RecordCase& rc, const uint8_t* body) {
  int16_t f[4];  // x, y, width, height
  std::memcpy(f, body, sizeof f);
  const VwBox box{f[0], f[1], add16(f[0], f[2]), add16(f[1], f[3])};
  d.so.drawItem(VW_ITEM_RECTANGLE, sizeof box, &box);
  rc.consumed = kRectangleBody;
  rc.item = true;
}

}  // namespace wpg
