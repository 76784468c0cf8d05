/*
 * Formats callback arguments as name=value text and hands each finished string to line(), which
 * appends it to the string that text() returns. Attribute and item payloads both go through
 * fields(), which picks a record layout by code, copies the bytes into it and prints the members;
 * extension payloads are decoded apart from these, in extension(). The row and palette counters
 * live across calls and restart in bitmapHeader and paletteBegin, so the printed numbers are right
 * only when those calls come before their rows and entries.
 */
#include "wpgconv/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wpgconv {

namespace {

// Two lowercase digits a byte, high half first and no separators: the bytes 0x0A 0xF3 give "0af3".
// An empty span gives an empty string.
std::string hexBytes(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Padded to eight digits so that colours line up and compare as text: 0xFF prints as 0x000000FF.
// That is ten characters and the ending zero, within the 16 of the buffer.
std::string color(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// Widening to long long makes byte-sized fields print as numbers, not characters, and keeps large
// uint32_t values positive.
std::string n(long long v) { return std::to_string(v); }

// Characters as C escapes: printable ASCII as it is, everything else as \xHH.
std::string quoted(std::span<const uint8_t> chars) {
  std::string s = "\"";
  for (const uint8_t c : chars) {
    // The quote and the backslash are escaped too, as \x22 and \x5c, so a bare quote in the result
    // can only be one of the two that enclose it.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    }
  }
  return s + "\"";
}

// Copies the front of the payload into a record, or returns false and leaves out untouched when
// there are too few bytes. Callers must not read the record after false. The copy avoids a cast
// that would need the payload to be aligned for T. T must be trivially copyable.
template <class T>
bool load(std::span<const uint8_t> payload, T& out) {
  if (payload.size() < sizeof(T)) return false;
  std::memcpy(&out, payload.data(), sizeof(T));
  return true;
}

// Bytes after the fields a payload is known to have.
std::string extra(std::span<const uint8_t> payload, std::size_t known) {
  // Besides keeping the line short, this return guards subspan, whose offset must not exceed the
  // size.
  if (payload.size() <= known) return "";
  return " extra=" + hexBytes(payload.subspan(known));
}

// The face name as text, without the zero bytes that end it.
std::string faceName(const VwFontRecord& r) {
  // Trims from the back, so only trailing zeros go. A zero with other bytes after it stays
  // visible: A, 0, B, 0 prints as "A\x00B". This n is a length and hides the function n inside
  // this body.
  std::size_t n = sizeof r.faceName;
  while (n > 0 && r.faceName[n - 1] == 0) --n;
  return quoted({reinterpret_cast<const uint8_t*>(r.faceName), n});
}

std::string box(const VwBox& b) {
  return " x1=" + n(b.x1) + " y1=" + n(b.y1) + " x2=" + n(b.x2) + " y2=" + n(b.y2);
}

// Gives the text that follows size= on a line. Each field brings its own leading space, so the
// result can be appended directly and may be empty. A case that finds its payload too short breaks
// out to the raw dump at the end; one that succeeds returns, with surplus bytes added as extra=.
std::string fields(int32_t code, std::span<const uint8_t> p) {
  switch (code) {
    case VW_ATTR_PEN: {
      VwPenRecord r;
      if (!load(p, r)) break;
      return " style=" + n(r.style) + " width=" + n(r.width) + " width2=" + n(r.width2) + " zero=" + n(r.zero) +
             " color=" + color(r.color) + extra(p, sizeof r);
    }
    case VW_ATTR_BRUSH: {
      VwBrushRecord r;
      if (!load(p, r)) break;
      return " style=" + n(r.style) + " zero1=" + n(r.zero1) + " color=" + color(r.color) + " hatch=" + n(r.hatch) +
             " zero2=" + n(r.zero2) + extra(p, sizeof r);
    }
    case VW_ATTR_FONT: {
      VwFontRecord r;
      if (!load(p, r)) break;
      char pf[8];
      std::snprintf(pf, sizeof pf, "0x%02X", r.pitchAndFamily);
      return " height=" + n(r.height) + " width=" + n(r.width) + " escapement=" + n(r.escapement) +
             " orientation=" + n(r.orientation) + " weight=" + n(r.weight) + " italic=" + n(r.italic) +
             " underline=" + n(r.underline) + " strikeOut=" + n(r.strikeOut) + " charSet=" + n(r.charSet) +
             " outPrecision=" + n(r.outPrecision) + " clipPrecision=" + n(r.clipPrecision) +
             " quality=" + n(r.quality) + " pitchAndFamily=" + pf +
             " faceName=" + faceName(r) +
             extra(p, sizeof r);
    }
    case VW_ATTR_TEXT_COLOR: {
      uint32_t v;
      if (!load(p, v)) break;
      return " color=" + color(v) + extra(p, sizeof v);
    }
    case VW_ATTR_DRAW_MODE: {
      uint16_t v;
      if (!load(p, v)) break;
      return " mode=" + n(v) + extra(p, sizeof v);
    }
    case VW_ATTR_TRANSFORM: {
      VwTransformRecord r;
      if (!load(p, r)) break;
      return " one=" + n(r.one) + " kind=" + n(r.kind) + " centreX=" + n(r.centreX) + " centreY=" + n(r.centreY) +
             " zero1=" + hexBytes({r.zero1, sizeof r.zero1}) + " angle=" + n(r.angle) +
             " zero2=" + hexBytes({r.zero2, sizeof r.zero2}) + extra(p, sizeof r);
    }
    case VW_ITEM_LINE:
    case VW_ITEM_RECTANGLE:
    case VW_ITEM_ELLIPSE: {
      VwBox b;
      if (!load(p, b)) break;
      return box(b) + extra(p, sizeof b);
    }
    // The three arc codes share one layout; the code and name printed by the caller tell them
    // apart.
    case VW_ITEM_ARC:
    case VW_ITEM_ARC_FLAG1:
    case VW_ITEM_ARC_FLAG2: {
      VwArc a;
      if (!load(p, a)) break;
      return box(a.box) + " start=" + n(a.startAngle) + " end=" + n(a.endAngle) + extra(p, sizeof a);
    }
    case VW_ITEM_POLY_BEGIN: {
      VwPolyHeader h;
      if (!load(p, h)) break;
      return " kind=" + n(h.kind) + " count=" + n(h.count) + extra(p, sizeof h);
    }
    // No fields are expected here, so whatever bytes do come are printed as extra.
    case VW_ITEM_POLY_END: return p.empty() ? "" : extra(p, 0);
    case VW_ITEM_POINTS: {
      std::string s;
      std::size_t i = 0;
      // The payload holds no count, so points are read while a whole one still fits. Afterwards i
      // is the number of bytes used: two points and one stray byte print as two pairs, then extra=
      // with that byte.
      for (; i + sizeof(VwPoint) <= p.size(); i += sizeof(VwPoint)) {
        VwPoint pt;
        std::memcpy(&pt, p.data() + i, sizeof pt);
        s += " " + n(pt.x) + "," + n(pt.y);
      }
      return s + extra(p, i);
    }
    case VW_ITEM_TEXT: {
      // The characters run to the end of the payload, so only the part before them has a fixed
      // size to check and copy. r.chars is never filled; the text is taken from the payload
      // itself, whatever count says, which lets the two be compared in the output.
      constexpr std::size_t head = offsetof(VwTextRecord, chars);
      if (p.size() < head) break;
      VwTextRecord r;
      std::memcpy(&r, p.data(), head);
      return " x=" + n(r.x) + " y=" + n(r.y) + " align=" + n(r.align) + " count=" + n(r.count) +
             " chars=" + quoted(p.subspan(head));
    }
    default: break;
  }
  // Reached for codes without a case and for payloads shorter than their record, so their bytes
  // still show in the trace.
  return p.empty() ? "" : " raw=" + hexBytes(p);
}

const char* breakName(int32_t code) {
  switch (code) {
    case VW_BREAK_END: return "End";
    case VW_BREAK_SCAN_LINE: return "ScanLine";
    case VW_BREAK_ITEM: return "Item";
    default: return "?";
  }
}

}  // namespace

const char* codeName(int32_t code) {
  switch (code) {
    case VW_ATTR_FONT: return "Font";
    case VW_ATTR_PEN: return "Pen";
    case VW_ATTR_BRUSH: return "Brush";
    case VW_ATTR_TEXT_COLOR: return "TextColor";
    case VW_ATTR_DRAW_MODE: return "DrawMode";
    case VW_ATTR_TRANSFORM: return "Transform";
    case VW_ITEM_ELLIPSE: return "Ellipse";
    case VW_ITEM_LINE: return "Line";
    case VW_ITEM_POLY_BEGIN: return "PolyBegin";
    case VW_ITEM_POLY_END: return "PolyEnd";
    case VW_ITEM_RECTANGLE: return "Rectangle";
    case VW_ITEM_TEXT: return "Text";
    case VW_ITEM_POINTS: return "Points";
    case VW_ITEM_ARC: return "Arc";
    case VW_ITEM_ARC_FLAG2: return "ArcFlag2";
    case VW_ITEM_ARC_FLAG1: return "ArcFlag1";
    default: return "?";
  }
}

void TraceWriter::sectionKind(int32_t kind) {
  const char* name = kind == VW_SECTION_BITMAP ? "bitmap" : kind == VW_SECTION_VECTOR ? "vector" : "?";
  line("SoSectionKind kind=" + n(kind) + " " + name);
}

void TraceWriter::abort(int32_t value) { line("SoAbort value=" + n(value)); }

void TraceWriter::bitmapHeader(const VwBitmapHeader& h) {
  // Row numbers start again at 0 for each bitmap header.
  row_ = 0;
  line("SoBitmapHeader size=" + n(h.size) + " kindFlags=" + n(h.kindFlags) + " width=" + n(h.width) +
       " height=" + n(h.height) + " secondWidth=" + n(h.secondWidth) + " one1=" + n(h.one1) +
       " bitsPerPixel=" + n(h.bitsPerPixel) + " one2=" + n(h.one2) + " zero1=" + n(h.zero1) +
       " zero2=" + n(h.zero2));
}

void TraceWriter::vectorHeader(const VwVectorHeader& h) {
  line("SoVectorHeader size=" + n(h.size) + " frameLeft=" + n(h.frameLeft) + " frameTop=" + n(h.frameTop) +
       " frameRight=" + n(h.frameRight) + " frameBottom=" + n(h.frameBottom) + " unitsX=" + n(h.unitsX) +
       " unitsY=" + n(h.unitsY) + " flags=" + n(h.flags) + " background=" + color(h.background));
}

void TraceWriter::paletteBegin() {
  paletteIndex_ = 0;
  line("SoPaletteBegin");
}

void TraceWriter::paletteEntry(int32_t red, int32_t green, int32_t blue) {
  line("SoPaletteEntry #" + n(paletteIndex_++) + " red=" + n(red) + " green=" + n(green) + " blue=" + n(blue));
}

void TraceWriter::paletteEnd() { line("SoPaletteEnd"); }

void TraceWriter::scanLine(std::span<const uint8_t> row) {
  line("SoScanLine #" + n(row_++) + " " + hexBytes(row));
}

// The size printed is the payload's real length, not a field read from it. Attributes and items
// share codeName and fields, so a code has the same name and layout in both.
void TraceWriter::drawAttr(int32_t code, std::span<const uint8_t> payload) {
  line("SoDrawAttr " + n(code) + " " + codeName(code) + " size=" + n(static_cast<long long>(payload.size())) +
       fields(code, payload));
}

void TraceWriter::drawItem(int32_t code, std::span<const uint8_t> payload) {
  line("SoDrawItem " + n(code) + " " + codeName(code) + " size=" + n(static_cast<long long>(payload.size())) +
       fields(code, payload));
}

void TraceWriter::extension(int32_t code, std::span<const uint8_t> payload) {
  std::string s = "SoExtension " + n(code);
  if (code == VW_EXT_BITMAP_BEGIN || code == VW_EXT_BITMAP_REFUSED) {
    // Starts zeroed and takes at most the record's size, so a short payload prints its absent
    // fields as 0 rather than as raw hex, and bytes beyond the record are not printed. The size=
    // below is the record's own field.
    VwExtBitmap b{};
    std::memcpy(&b, payload.data(), std::min(payload.size(), sizeof b));
    s += std::string(code == VW_EXT_BITMAP_BEGIN ? " bitmap-begin" : " bitmap-refused") + " size=" + n(b.size) +
         " record=" + n(b.recordType) + " angle=" + n(b.angle) + " box=" + n(b.box.x1) + "," + n(b.box.y1) + "," +
         n(b.box.x2) + "," + n(b.box.y2) + " width=" + n(b.header.width) + " height=" + n(b.header.height) +
         " bitsPerPixel=" + n(b.header.bitsPerPixel) + " paletteCount=" + n(b.paletteCount);
  } else if (code == VW_EXT_BITMAP_ROW) {
    // These rows carry no number and leave row_ alone, so the numbering of scanLine is not
    // disturbed.
    s += " bitmap-row " + hexBytes(payload);
  } else if (code == VW_EXT_BITMAP_END) {
    s += " bitmap-end";
  } else if (code == VW_EXT_STROKE) {
    VwExtStroke t{};
    std::memcpy(&t, payload.data(), std::min(payload.size(), sizeof t));
    s += " stroke size=" + n(t.size) + " caps=" + n(t.capStart) + "," + n(t.capEnd) + " join=" + n(t.join) + " dashes=";
    // The count comes from the payload, so it is also held to the array's capacity. Dashes 4, 2
    // and 1 print as dashes=4,2,1, and a count of 0 leaves nothing after the equals sign.
    for (uint32_t i = 0; i < t.dashCount && i < VW_EXT_DASH_CAPACITY; ++i) {
      if (i != 0) s += ',';
      s += n(t.dashes[i]);
    }
  } else {
    // For other codes only the length is shown, not the bytes.
    s += " size=" + n(static_cast<long long>(payload.size()));
  }
  line(s);
}

void TraceWriter::breakCall(int32_t code, int32_t second, int32_t answer) {
  line("SoBreak code=" + n(code) + " " + breakName(code) + " arg=" + n(second) + " -> " + n(answer));
}

void TraceWriter::entryResult(wpghost::Entry entry, int16_t status) {
  line(std::string(wpghost::entryName(entry)) + " -> " + n(status));
}

}  // namespace wpgconv
