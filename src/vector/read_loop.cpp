#include "vector/read_loop.h"

#include "vector/record_case.h"
#include "wpg/palette.h"
#include "wpg/record.h"

namespace wpg {

namespace {

using BodyCase = void (*)(Drawing&, RecordCase&, const uint8_t*);

// Reads the fixed body of `kSize` bytes, then runs its case on it.
template <uint32_t kSize, BodyCase kCase>
void readBody(Drawing& d, RecordCase& rc) {
  uint8_t body[kSize];
  d.reader.read(body, kSize);
  kCase(d, rc, body);
}

// The body size of the records whose case takes a fixed body; 0 for every other type.
struct FixedBodies {
  uint8_t size[256] = {};
  constexpr FixedBodies() {
    size[kFillAttributes] = kFillBody;
    size[kLineAttributes] = kPenBody;
    size[kLine] = kLineBody;
    size[kRectangle] = kRectangleBody;
  }
};
constexpr FixedBodies kFixedBodies;

// Runs the case of a fixed-body record on `body`; `type` has a fixed body.
void dispatchFixed(Drawing& d, RecordCase& rc, uint8_t type, const uint8_t* body) {
  switch (type) {
    case kFillAttributes: fillAttributes(d, rc, body); break;
    case kLineAttributes: lineAttributes(d, rc, body); break;
    case kLine: line(d, rc, body); break;
    default: rectangle(d, rc, body); break;
  }
}

// Runs the fixed-body records that lie wholly in the window with a short header, each body as long
// as its case reads or longer, one after the other with a pointer into the window: the reader moves
// past a whole record before its case runs, so nothing is left to skip and no load falls inside a
// record. Returns at the first other record, the reader standing at it, or when the host says stop
// at a break.
Flow fixedRecords(Drawing& d, uint32_t& savedLength) {
  Reader& r = d.reader;
  const uint8_t* p = r.take(0);
  const uint8_t* const end = p + r.available(kWindowSize);
  while (end - p >= 2) {
    const uint8_t type = p[0];
    const uint32_t length = p[1];
    const uint32_t fixed = kFixedBodies.size[type];
    if (fixed == 0 || length == 255 || length < fixed || static_cast<uint32_t>(end - p) - 2 < length) break;
    const uint8_t* body = p + 2;
    p = body + length;
    r.standIn(p, end);
    savedLength = length;
    RecordCase rc;
    rc.length = length;
    dispatchFixed(d, rc, type, body);
    if (rc.item && d.so.askBreak(VW_BREAK_ITEM) == Flow::kStop) return Flow::kStop;
  }
  return Flow::kGo;
}

// Runs the case for `type` with the reader at the first body byte. Types without a case are
// passed over whole.
void dispatch(Drawing& d, RecordCase& rc, uint8_t type) {
  switch (type) {
    case kFillAttributes: readBody<kFillBody, fillAttributes>(d, rc); break;
    case kLineAttributes: readBody<kPenBody, lineAttributes>(d, rc); break;
    case kLine: readBody<kLineBody, line>(d, rc); break;
    case kPolyline: polyline(d, rc, VW_POLY_POLYLINE); break;
    case kRectangle: readBody<kRectangleBody, rectangle>(d, rc); break;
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
    if (fixedRecords(d, savedLength) == Flow::kStop) return VW_OK;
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
