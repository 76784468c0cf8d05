// The extended attribute record (type 36), which carries explicit RGB pen and brush colours, and
// the grouped point-list record (type 47), whose group is passed over up to its end record.
#include "vector/record_case.h"
#include "wpg/palette.h"
#include "wpg/record.h"

namespace wpg {

namespace {

constexpr uint8_t kPointListSubType = 31;

// The optional fields of an extended attribute record, in the order they follow the flags word.
enum class Field : uint8_t { kUnused, kPenColor, kBrushColor };
struct OptionalField {
  uint16_t bit;
  uint8_t size;
  Field field;
};
constexpr OptionalField kFields[] = {
    {0x8000, 2, Field::kUnused},   {0x4000, 2, Field::kUnused}, {0x2000, 2, Field::kUnused},
    {0x1000, 4, Field::kUnused},   {0x0800, 4, Field::kPenColor}, {0x0400, 4, Field::kUnused},
    {0x0080, 2, Field::kUnused},   {0x0040, 2, Field::kUnused}, {0x0020, 4, Field::kUnused},
    {0x0010, 4, Field::kUnused},   {0x0008, 6, Field::kBrushColor},
};

uint32_t readRgb(Reader& r, uint32_t paletteMode) {
  const uint8_t red = r.byte();
  const uint8_t green = r.byte();
  const uint8_t blue = r.byte();
  return rgbColor(paletteMode, red, green, blue);
}

}  // namespace

void extendedAttributes(Drawing& d, RecordCase& rc) {
  Reader& r = d.reader;
  VectorState& v = d.vector;
  const uint16_t flags = r.word();
  rc.consumed = 2;
  bool pen = false;
  bool brush = false;
  for (const OptionalField& f : kFields) {
    if ((flags & f.bit) == 0) continue;
    switch (f.field) {
      case Field::kUnused:
        skipBytes(r, f.size);
        break;
      case Field::kPenColor:
        v.pen.color = readRgb(r, d.doc.paletteMode);
        r.skip();
        pen = true;
        break;
      case Field::kBrushColor:
        skipBytes(r, 2);
        v.brush.color = readRgb(r, d.doc.paletteMode);
        r.skip();
        brush = true;
        break;
    }
    rc.consumed += f.size;
  }
  if (pen) d.so.drawAttr(VW_ATTR_PEN, sizeof v.pen, &v.pen);
  if (brush) d.so.drawAttr(VW_ATTR_BRUSH, sizeof v.brush, &v.brush);
}

void groupedPoints(Drawing& d, RecordCase& rc) {
  Reader& r = d.reader;
  if (r.byte() != kPointListSubType) {
    rc.consumed = 1;  // not a point list: the loop passes over the rest
    return;
  }
  const int64_t lengthAt = r.position();
  const uint32_t inner = readLength(r);
  const uint32_t head = 1 + static_cast<uint32_t>(r.position() - lengthAt);

  const uint32_t listBytes = pointList(d, rc, VW_POLY_GROUPED);
  if (listBytes < inner) r.skipForward(inner - listBytes);
  // Measured from the inner length, even when the point list ran past it.
  const uint32_t consumed = head + inner;
  if (consumed < rc.length) r.skipForward(rc.length - consumed);

  // The records of the group are passed over whole, up to and including the group end record.
  // Each header read moves the reader forward, and past the end of the data the type reads as
  // 255, so the search ends. The case ends in the group end record: its length goes back to the
  // loop, which passes over that body.
  rc.consumed = 0;
  for (;;) {
    const uint8_t type = readRecordHeader(r, rc.length);
    if (type == kEndOfRecords) {
      // Left for the loop to read, which ends the records there.
      r.seekTo(r.position() - 1);
      rc.length = 0;
      return;
    }
    if (type == kGroupEnd) return;
    if (rc.length != 0) r.skipForward(rc.length);
  }
}

}  // namespace wpg
