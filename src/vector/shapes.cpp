// The record cases that set the pen and brush, draw shapes, and frame a drawing.
#include "vector/record_case.h"

namespace wpg {

namespace {

enum BrushStyle : uint16_t { kBrushSolid = 0, kBrushHollow = 1, kBrushHatched = 2 };
enum PenStyle : uint16_t { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4, kPenNone = 5 };

constexpr uint8_t kFillWhite = 255;
constexpr uint32_t kStartBodyRead = 6;
constexpr uint32_t kFigureBodyRead = 12;
constexpr int16_t kWholeEllipseEnd = 3600;

// Sets the brush style, and the hatch where the fill style names one; fill style 0 keeps the hatch.
void setFillStyle(VwBrushRecord& b, uint8_t fill) {
  struct Row {
    uint8_t last;  // the row covers the fill styles above the previous row's last, up to this
    uint16_t style;
    uint16_t hatch;
  };
  static constexpr Row kRows[] = {
      {1, kBrushSolid, 0},   {4, kBrushHatched, 3},  {7, kBrushHatched, 5},  {10, kBrushHatched, 1},
      {17, kBrushSolid, 0},  {20, kBrushHatched, 0}, {23, kBrushHatched, 4}, {26, kBrushHatched, 2},
      {30, kBrushSolid, 0},  {31, kBrushHatched, 3}, {32, kBrushSolid, 0},   {38, kBrushHatched, 3},
      {40, kBrushHatched, 0}, {42, kBrushHatched, 1}, {255, kBrushSolid, 0},
  };
  if (fill == 0) {
    b.style = kBrushHollow;
    return;
  }
  for (const Row& row : kRows) {
    if (fill <= row.last) {
      b.style = row.style;
      b.hatch = row.hatch;
      return;
    }
  }
}

uint16_t penStyle(uint8_t line) {
  switch (line) {
    case 0: return kPenNone;
    case 2: case 5: case 7: case 9: case 12: case 13: case 14: return kPenDash;
    case 3: case 10: case 11: return kPenDot;
    case 4: case 8: case 15: return kPenDashDot;
    case 6: return kPenDashDotDot;
    default: return kPenSolid;  // 1, and 16 to 255
  }
}

}  // namespace

void fillAttributes(Drawing& d, RecordCase& rc, const uint8_t* body) {
  VwBrushRecord& b = d.vector.brush;
  const uint8_t fill = body[0];  // fill style, colour index
  setFillStyle(b, fill);
  const uint8_t index = body[1];
  // Fill style 255 is white whatever the index and the palette mode.
  b.color = fill == kFillWhite ? kWhite : indexColor(d.doc.palette, d.doc.paletteMode, index);
  d.so.drawAttr(VW_ATTR_BRUSH, sizeof b, &b);
  sendDrawMode(d, kDrawModeOpaque);
  rc.consumed = kFillBody;
}

void lineAttributes(Drawing& d, RecordCase& rc, const uint8_t* body) {
  VwPenRecord& p = d.vector.pen;
  // line style, colour index, width
  p.style = penStyle(body[0]);
  p.color = indexColor(d.doc.palette, d.doc.paletteMode, body[1]);
  p.width = static_cast<uint16_t>(body[2] | body[3] << 8);
  p.width2 = p.width;
  d.so.drawAttr(VW_ATTR_PEN, sizeof p, &p);
  sendDrawMode(d, kDrawModeOpaque);
  rc.consumed = kPenBody;
}

void polyline(Drawing& d, RecordCase& rc, uint16_t kind) { rc.consumed = pointList(d, rc, kind); }

void curvedPolyline(Drawing& d, RecordCase& rc) {
  for (int i = 0; i < 4; ++i) d.reader.skip();
  rc.consumed = 4 + pointList(d, rc, VW_POLY_CURVED);
}

void ellipse(Drawing& d, RecordCase& rc) {
  Reader& r = d.reader;
  int16_t f[5];  // centre x, centre y, radius x, radius y, rotation
  r.read(f, sizeof f);
  const int16_t cx = f[0];
  const int16_t cy = f[1];
  const int16_t rx = f[2];
  const int16_t ry = f[3];
  VwArc arc;
  arc.box = VwBox{sub16(cx, rx), sub16(cy, ry), add16(cx, rx), add16(cy, ry)};

  // The rotation goes out before the angles are read; the loop ends it after the item.
  const int16_t rotation = tenths(static_cast<uint16_t>(f[4]));
  if (rotation != 0) {
    VwTransformRecord& t = d.vector.transform;
    t = VwTransformRecord{};
    t.one = 1;
    t.kind = VW_TRANSFORM_ROTATE;
    t.centreX = cx;
    t.centreY = cy;
    t.angle = rotation;
    d.so.drawAttr(VW_ATTR_TRANSFORM, sizeof t, &t);
    rc.rotation = true;
  }

  int16_t g[3];  // start angle, end angle, flags
  r.read(g, sizeof g);
  arc.startAngle = tenths(static_cast<uint16_t>(g[0]));
  arc.endAngle = tenths(static_cast<uint16_t>(g[1]));
  const auto flags = static_cast<uint16_t>(g[2]);
  if (arc.startAngle == 0 && arc.endAngle == kWholeEllipseEnd) {
    d.so.drawItem(VW_ITEM_ELLIPSE, sizeof arc.box, &arc.box);
  } else {
    const int32_t code = (flags & 1u) != 0 ? VW_ITEM_ARC_FLAG1 : (flags & 2u) != 0 ? VW_ITEM_ARC_FLAG2 : VW_ITEM_ARC;
    d.so.drawItem(code, sizeof arc, &arc);
  }
  rc.consumed = 16;
  rc.item = true;
}

// The section scan has announced the frame this record gives; nothing is sent again.
void startRecord(Drawing& d, RecordCase& rc) {
  for (uint32_t i = 0; i < kStartBodyRead; ++i) d.reader.skip();
  rc.consumed = kStartBodyRead;
}

void endRecord(Drawing& d, RecordCase& rc) {
  rc.stop = d.so.askBreak(VW_BREAK_END);
  rc.consumed = 0;
}

// Start figure and start chart draw nothing; any body moves the reader at least 12 bytes.
void startFigure(Drawing& d, RecordCase& rc) {
  if (rc.length == 0) return;
  d.reader.skipForward(kFigureBodyRead);
  rc.consumed = kFigureBodyRead;
}

}  // namespace wpg
