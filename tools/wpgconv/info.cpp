/*
 * Builds the text report on one file from two sources: the filter's reading of the picture and an
 * independent walk over the raw record headers. describeFile drives it. A first read limited to
 * the section fills a SectionRecorder, and only if that succeeds does a second, whole read list
 * the bitmaps inside a drawing and show whether the data ends early. The record walk then runs on
 * the bytes themselves, even when the first read failed, unless the file is a compound one or was
 * not recognised at all. The version byte picks which of the two walks and name tables is used.
 */
#include "wpgconv/info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "host/session.h"

namespace wpgconv {

namespace {

// The byte at this offset is compared with 2 to tell the version-2 record layout; it counts only
// when the file has the WPG signature.
constexpr std::size_t kVersionOffset = 10;

// Little-endian. The caller must have checked that `at + 1` is inside the span, as nothing is
// checked here. The result is 32 bits wide so that callers can shift it left by 16 without losing
// bits or touching a sign.
uint32_t le16(std::span<const uint8_t> b, std::size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// The names serve the report only: describeFile prints "not read" for an empty one, and counting
// does not depend on them.
const char* recordName(int type) {
  switch (type) {
    case 1: return "fill attributes";
    case 2: return "line attributes";
    case 5: return "line";
    case 6: return "polyline";
    case 7: return "rectangle";
    case 8: return "polygon";
    case 9: return "ellipse";
    case 11: return "bitmap";
    case 12: return "graphics text";
    case 13: return "text attributes";
    case 14: return "colour map";
    case 15: return "start";
    case 16: return "end";
    case 19: return "curved polyline";
    case 20: return "bitmap type 2";
    case 21: return "start figure";
    case 22: return "start chart";
    case 24: return "graphics text type 2";
    case 36: return "extended attributes";
    case 47: return "grouped point list";
    case 49: return "group end";
    default: return "";
  }
}

// A record cut inside its header sets `cutShort` without being counted, while one whose header is
// whole but whose data runs out is both counted and flagged.
RecordCounts countRecords(std::span<const uint8_t> bytes, bool bare) {
  RecordCounts c;
  std::size_t pos = 0;
  if (!bare) {
    if (bytes.size() < 8) return c;
    // The data offset is the 32-bit value in bytes 4 to 7, low word first: 10 00 00 00 gives 16.
    // An offset at or past the end skips the loop, leaving zero counts and no flags.
    pos = le16(bytes, 4) | (le16(bytes, 6) << 16);
  }
  bool bitmapSeen = false;
  // Every step moves at least two bytes on, so the walk ends at the end of the file.
  while (pos < bytes.size()) {
    const int type = bytes[pos];
    // Tested before any length is read, so a marker that is the file's last byte is not taken for
    // a cut record. The marker itself is not counted.
    if (type == 255) {
      c.endMarker = true;
      break;
    }
    // The header of a bitmap: its record header, then 10 bytes for type 11 and 20 for type 20.
    const std::size_t bitmapHeader = type == 11 ? 10 : type == 20 ? 20 : 0;
    // Only the first bitmap record raises the flag. It is raised before the length is read, so
    // that the early exits below leave it set when the file ends within the record header.
    if (bitmapHeader != 0 && !bitmapSeen) {
      bitmapSeen = true;
      c.bitmapHeaderCut = true;  // until the header is seen whole
    }
    std::size_t at = pos + 1;
    if (at >= bytes.size()) {
      c.cutShort = true;
      break;
    }
    // A length takes one, three or five bytes: a byte below 255 is the length itself, and 255
    // announces a 16-bit word.
    uint64_t length = bytes[at++];
    if (length == 255) {
      if (at + 2 > bytes.size()) {
        c.cutShort = true;
        break;
      }
      length = le16(bytes, at);
      at += 2;
      if ((length & 0x8000) != 0) {
        if (at + 2 > bytes.size()) {
          c.cutShort = true;
          break;
        }
        // With its top bit set, the first word holds the high 15 bits and a second word the low
        // 16. FF 01 80 34 12 gives (1 << 16) | 0x1234, or 70196.
        length = ((length & 0x7FFF) << 16) | le16(bytes, at);
        at += 2;
      }
    }
    if (bitmapHeader != 0 && c.bitmapHeaderCut && at + bitmapHeader <= bytes.size()) c.bitmapHeaderCut = false;
    ++c.byType[type];
    ++c.total;
    // `at` never exceeds the size here, so the subtraction cannot wrap; adding a huge length to
    // `at` instead could overflow where size_t is 32 bits.
    if (length > bytes.size() - at) {
      c.cutShort = true;
      break;
    }
    pos = at + static_cast<std::size_t>(length);
  }
  return c;
}

// The table is indexed by the type itself, so the order of its entries is the mapping. The empty
// strings at 0, 19 and 20 hold places: without the last two, "polyline" would slip from 21 to 19.
const char* record2Name(int type) {
  static constexpr const char* kNames[] = {
      "",
      "start WPG",
      "end WPG",
      "form settings",
      "ruler settings",
      "grid settings",
      "layer",
      "object link",
      "pen style definition",
      "pattern definition",
      "comment",
      "color transfer",
      "color palette",
      "DP color palette",
      "bitmap data",
      "text data",
      "chart style",
      "chart data",
      "object image",
      "",
      "",
      "polyline",
      "polyspline",
      "polycurve",
      "rectangle",
      "arc",
      "compound polygon",
      "bitmap",
      "text line",
      "text block",
      "text path",
      "chart",
      "group",
      "object capsule",
      "font settings",
      "line cap definition",
      "line join definition",
      "pen fore color",
      "DP pen fore color",
      "pen back color",
      "DP pen back color",
      "pen style",
      "pen pattern",
      "pen size",
      "DP pen size",
      "line cap",
      "line join",
      "brush gradient",
      "DP brush gradient",
      "brush fore color",
      "DP brush fore color",
      "brush back color",
      "DP brush back color",
      "brush pattern",
      "horizontal line",
      "vertical line",
      "poster settings",
      "image state",
      "envelope definition",
      "envelope",
      "texture definition",
      "brush texture",
      "texture alignment",
      "pen texture"};
  return type >= 0 && type < static_cast<int>(std::size(kNames)) ? kNames[type] : "";
}

namespace {

// A version-2 count at `at`, moving `at` past it; false when the file ends inside it.
bool count2(std::span<const uint8_t> b, std::size_t& at, uint64_t& value) {
  if (at >= b.size()) return false;
  value = b[at++];
  if (value != 255) return true;
  if (at + 2 > b.size()) return false;
  value = le16(b, at);
  at += 2;
  if ((value & 0x8000) == 0) return true;
  if (at + 2 > b.size()) return false;
  value = ((value & 0x7FFF) << 16) | le16(b, at);
  at += 2;
  return true;
}

}  // namespace

RecordCounts countRecords2(std::span<const uint8_t> bytes) {
  RecordCounts c;
  if (bytes.size() < 8) return c;
  std::size_t pos = le16(bytes, 4) | (le16(bytes, 6) << 16);
  // Every step moves at least four bytes on, so the walk ends at the end of the file.
  while (pos < bytes.size()) {
    if (bytes[pos] == 255) {
      c.endMarker = true;
      break;
    }
    std::size_t at = pos + 1;
    uint64_t extension = 0;
    uint64_t length = 0;
    // The order matters: the bounds test proves that the type byte exists, `++at` steps over it,
    // and the two counts follow. The extension count is read only to get past it to the length.
    if (at >= bytes.size() || (++at, !count2(bytes, at, extension)) || !count2(bytes, at, length)) {
      c.cutShort = true;
      break;
    }
    // Counts go by the type in the second byte; the class byte plays no part beyond the end test.
    ++c.byType[bytes[pos + 1]];
    ++c.total;
    if (length > bytes.size() - at) {
      c.cutShort = true;
      break;
    }
    pos = at + static_cast<std::size_t>(length);
  }
  return c;
}

namespace {

// Keeps what the section scan reports, for describeFile to read from `picture` afterwards.
class SectionRecorder : public wpghost::Callbacks {
 public:
  void sectionKind(int32_t kind) override { picture.kind = kind; }
  void bitmapHeader(const VwBitmapHeader& h) override { picture.bitmap = h; }
  void vectorHeader(const VwVectorHeader& h) override { picture.vector = h; }
  // Clearing here means that a later palette replaces an earlier one instead of being appended to
  // it.
  void paletteBegin() override { picture.palette.clear(); }
  void paletteEntry(int32_t r, int32_t g, int32_t b) override {
    picture.palette.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
  }
  wpghost::Picture picture;
};

// The bitmaps inside a drawing, as the filter announces them.
class BitmapLister : public wpghost::Callbacks {
 public:
  void extension(int32_t code, std::span<const uint8_t> payload) override {
    if (code != VW_EXT_BITMAP_BEGIN && code != VW_EXT_BITMAP_REFUSED) return;
    VwExtBitmap b{};
    // Copies no more than the struct holds and no more than arrived: a shorter payload leaves the
    // remaining fields zero, and extra bytes are ignored.
    std::memcpy(&b, payload.data(), std::min(payload.size(), sizeof b));
    const VwBitmapHeader& h = b.header;
    text += "    type " + std::to_string(b.recordType) + ": " + std::to_string(h.width) + " x " +
            std::to_string(h.height) + " x " + std::to_string(h.bitsPerPixel) + " at (" + std::to_string(b.box.x1) +
            ", " + std::to_string(b.box.y1) + ")-(" + std::to_string(b.box.x2) + ", " + std::to_string(b.box.y2) +
            ")" + (code == VW_EXT_BITMAP_REFUSED ? ", refused: its rows are too long" : "") + "\n";
    ++count;
  }
  std::string text;
  int count = 0;
};

}  // namespace

// `error` is written only when something goes wrong and is never cleared here, so the caller
// should judge by `ok`.
std::string describeFile(const std::string& name, std::span<const uint8_t> bytes, bool bare,
                         const wpghost::Filter& filter, bool& ok, std::string& error) {
  SectionRecorder rec;
  wpghost::ReadOptions options;
  options.bare = bare;
  options.sectionOnly = true;
  const wpghost::Result r = wpghost::readDocument(filter, bytes, options, rec);
  ok = r.ok();
  if (!ok) {
    error = wpghost::describe(r);
    // Only an unrecognised file gives an empty report. Other failures go on, so the report still
    // shows the stream, the reason and the record counts.
    if (r.outcome == wpghost::Outcome::kNotWpg) return "";
  }
  const bool wpg = wpghost::hasWpgSignature(bytes);
  std::string s = name + ":\n";
  if (r.compound) {
    s += "  stream: OLE compound file, its PerfectOffice_MAIN stream read as a WPG file (file id 1507)\n";
  } else {
    s += std::string("  stream: ") + (wpg ? "WPG file (file id 1507)" : "bare record stream (file id 5001)") + "\n";
  }
  // The size test comes first in the chain so that a file of 10 bytes or fewer is not read past
  // its end.
  const bool version2 = wpg && bytes.size() > kVersionOffset && bytes[kVersionOffset] == 2;
  if (version2) s += "  format: WPG version 2\n";
  if (ok) {
    const wpghost::Picture& p = rec.picture;
    if (p.isBitmap()) {
      s += "  kind: bitmap\n";
      s += "  size: " + std::to_string(p.bitmap.width) + " x " + std::to_string(p.bitmap.height) + " x " +
           std::to_string(p.bitmap.bitsPerPixel) + " bits per pixel\n";
    } else {
      const VwVectorHeader& v = p.vector;
      // Widened to double before subtracting, so extreme coordinates cannot overflow. Height is
      // top minus bottom because the file's y grows upwards. At 1200 units to the inch, 9600 x
      // 7200 units print as 8.00 x 6.00 in.
      const double w = static_cast<double>(v.frameRight) - v.frameLeft;
      const double h = static_cast<double>(v.frameTop) - v.frameBottom;
      s += "  kind: drawing\n";
      s += "  frame: " + fixed(w, 0) + " x " + fixed(h, 0) + " units (" + fixed(w / 1200, 2) + " x " +
           fixed(h / 1200, 2) + " in)\n";
      s += std::string("  colours: ") + ((v.flags & 2) != 0 ? "palette indices" : "RGB values") + "\n";
    }
    s += "  palette: " + std::to_string(p.palette.size()) + " entries\n";
    // A whole read: it finds the bitmaps inside a drawing, and whether the end of the file cuts
    // the picture short.
    BitmapLister bitmaps;
    options.sectionOnly = false;
    const wpghost::Result whole = wpghost::readDocument(filter, bytes, options, bitmaps);
    if (bitmaps.count != 0) s += "  bitmaps: " + std::to_string(bitmaps.count) + "\n" + bitmaps.text;
    if (whole.cut) {
      s += std::string("  cut short: ") +
           (whole.compound ? "its WPG stream's data ends early"
                           : "its data ends at byte " + std::to_string(whole.dataEnd)) +
           (whole.bitmap ? ", in row " + std::to_string(whole.rowsRead + 1) : std::string()) + "\n";
      // A cut picture also turns `ok` false, although the section scan succeeded; the "warning: "
      // prefix sets it apart, and the report is still completed.
      ok = false;
      error = "warning: " + wpghost::describeCut(whole);
    }
  } else {
    s += "  picture: none, " + error + "\n";
  }
  // The records of a compound file lie in its stream's sectors, which only the filter maps.
  if (r.compound) return s + "  records: not counted inside a compound file\n";
  // Without the signature the walk starts at offset 0, whatever `bare` says.
  const RecordCounts c = version2 ? countRecords2(bytes) : countRecords(bytes, !wpg);
  s += "  records: " + std::to_string(c.total) + (c.cutShort ? " (the last one is cut short)" : "") + "\n";
  // The map keeps its keys sorted, so types print in ascending order. They come from single bytes,
  // so the longest label, "255 (0xFF)", fits the buffer; type 7 prints as "  7 (0x07)".
  for (const auto& [type, count] : c.byType) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d (0x%02X)", type, type);
    const std::string recName = version2 ? record2Name(type) : recordName(type);
    s += "    " + std::string(buf) + " " + (recName.empty() ? "not read" : recName) + ": " + std::to_string(count) + "\n";
  }
  return s;
}

}  // namespace wpgconv
