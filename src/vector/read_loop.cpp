#include "vector/read_loop.h"

#include "vector/record_case.h"
#include "wpg/record.h"

namespace wpg {

namespace {

// Runs the case for `type` with the reader at the first body byte. Types without a case are
// passed over whole.
void dispatch(Session& s, RecordCase& rc, uint8_t type) {
  switch (type) {
    case kFillAttributes: fillAttributes(s, rc); break;
    case kLineAttributes: lineAttributes(s, rc); break;
    case kLine: line(s, rc); break;
    case kPolyline: polyline(s, rc, VW_POLY_POLYLINE); break;
    case kRectangle: rectangle(s, rc); break;
    case kPolygon: polyline(s, rc, VW_POLY_POLYGON); break;
    case kEllipse: ellipse(s, rc); break;
    case kGraphicsText: graphicsText(s, rc); break;
    case kTextAttributes: textAttributes(s, rc); break;
    case kColorMap: rc.consumed = applyColorMap(s.reader, s.state.palette); break;
    case kStart: startRecord(s, rc); break;
    case kEnd: endRecord(s, rc); break;
    case kCurvedPolyline: curvedPolyline(s, rc); break;
    case kStartFigure:
    case kStartChart: startFigure(s, rc); break;
    case kGraphicsText2: graphicsText2(s, rc); break;
    case kExtendedAttributes: extendedAttributes(s, rc); break;
    case kGroupedPoints: groupedPoints(s, rc); break;
    default: {
      const uint32_t length = s.state.save.recordLength;
      rc.consumed = length;
      if (length != 0) s.reader.skipForward(length);
      break;
    }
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

// Every pass reads at least a type byte and moves the reader only forward afterwards, and past
// the end of the data the type byte reads as 255: the loop ends on any input.
int16_t vectorReadLoop(Session& s) {
  sendDrawMode(s, kDrawModeTransparent);
  Reader& r = s.reader;
  for (;;) {
    RecordCase rc;
    const uint8_t type = recordHeader(r, s.state.save.recordLength);
    if (type == kEndOfRecords) {
      s.so.endBreak();
      return VW_ERR_END;
    }
    dispatch(s, rc, type);
    // The length as the case left it: a case that moved the reader itself may have changed it.
    const uint32_t length = s.state.save.recordLength;
    if (rc.consumed < length) r.skipForward(length - rc.consumed);
    if (rc.rotation) {
      VwTransformRecord& t = s.state.vector.transform;
      t.kind = VW_TRANSFORM_END;
      s.so.drawAttr(VW_ATTR_TRANSFORM, sizeof t, &t);
    }
    if (rc.item) rc.stop = s.so.askBreak(VW_BREAK_ITEM);
    if (rc.stop == Flow::kStop) return VW_OK;
  }
}

}  // namespace wpg
