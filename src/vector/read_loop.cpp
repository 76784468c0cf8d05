#include "vector/read_loop.h"

#include "vector/record_case.h"
#include "wpg/palette.h"
#include "wpg/record.h"

namespace wpg {

namespace {

// Runs the case for `type` with the reader at the first body byte. Types without a case are
// passed over whole.
void dispatch(Drawing& d, RecordCase& rc, uint8_t type) {
  switch (type) {
    case kFillAttributes: fillAttributes(d, rc); break;
    case kLineAttributes: lineAttributes(d, rc); break;
    case kLine: line(d, rc); break;
    case kPolyline: polyline(d, rc, VW_POLY_POLYLINE); break;
    case kRectangle: rectangle(d, rc); break;
    case kPolygon: polyline(d, rc, VW_POLY_POLYGON); break;
    case kEllipse: ellipse(d, rc); break;
    case kGraphicsText: graphicsText(d, rc); break;
    case kTextAttributes: textAttributes(d, rc); break;
    case kColorMap: rc.consumed = applyColorMap(d.reader, d.doc.palette, &d.doc.firstTwoMapped); break;
    case kStart: startRecord(d, rc); break;
    case kEnd: endRecord(d, rc); break;
    case kCurvedPolyline: curvedPolyline(d, rc); break;
    case kStartFigure:
    case kStartChart: startFigure(d, rc); break;
    case kGraphicsText2: graphicsText2(d, rc); break;
    case kExtendedAttributes: extendedAttributes(d, rc); break;
    case kGroupedPoints: groupedPoints(d, rc); break;
    default:
      rc.consumed = rc.length;
      if (rc.length != 0) d.reader.skipForward(rc.length);
      break;
  }
}

// Reads a record header as readRecordHeader does, from the window at once when it holds the type
// and a short length: one look at the window instead of a read per byte.
uint8_t recordHeader(Reader& r, uint32_t& length) {
  if (r.available(2) == 2) {
    const uint8_t* p = r.take(0);
    if (p[0] == kEndOfRecords) {
      (void)r.take(1);  // no length follows the end
      return kEndOfRecords;
    }
    if (p[1] != 255) {
      (void)r.take(2);
      length = p[1];
      return p[0];
    }
  }
  return readRecordHeader(r, length);
}

}  // namespace

// Every pass reads at least a type byte and moves the reader only forward afterwards, and a read
// past the end of the data ends the loop: it ends on any input.
void startDrawingRead(Session& s, Document& document, VectorState& vector) {
  sendDrawMode(Drawing{s.reader, s.so, document, vector}, kDrawModeTransparent);
}

int16_t vectorReadLoop(Session& s, Document& document, VectorState& vector) {
  Drawing d{s.reader, s.so, document, vector};
  Reader& r = d.reader;
  uint32_t& savedLength = s.state.save.recordLength;
  const bool bitmaps = (s.state.extensions & VW_EXT_KIND_BITMAPS) != 0;
  for (;;) {
    const int64_t at = r.position();
    const uint8_t type = recordHeader(r, savedLength);
    // A record is sent only when all of it lies in the data: data that ends inside a record, or
    // short of where the records before it have led, ends the drawing before it, cut short; data
    // that ends just where a record would begin ends it as a type 255 would.
    if (r.pastEnd()) {
      d.so.endBreak();
      return r.endsAt(at) ? VW_ERR_END : VW_ERR_TRUNCATED;
    }
    if (type == kEndOfRecords) {
      d.so.endBreak();
      return VW_ERR_END;
    }
    if (bitmaps && (type == kBitmap || type == kBitmap2)) {
      vector.bitmapType = type;
      vector.bitmapRecord = static_cast<uint32_t>(at);
      return kBitmapRecordMet;
    }
    // Checked whole before its case runs; a bitmap for a host that shows them (above) is checked
    // row by row instead.
    if (!r.holds(r.position() + savedLength)) {
      d.so.endBreak();
      return VW_ERR_TRUNCATED;
    }
    RecordCase rc;
    rc.length = savedLength;
    dispatch(d, rc, type);
    // SaveData holds the length the loop goes by, as a host that stops at the break below saves it.
    savedLength = rc.length;
    if (rc.consumed < rc.length) r.skipForward(rc.length - rc.consumed);
    if (rc.rotation) {
      VwTransformRecord& t = vector.transform;
      t.kind = VW_TRANSFORM_END;
      d.so.drawAttr(VW_ATTR_TRANSFORM, sizeof t, &t);
    }
    if (rc.item) rc.stop = d.so.askBreak(VW_BREAK_ITEM);
    if (rc.stop == Flow::kStop) return VW_OK;
  }
}

}  // namespace wpg
