// How the command-line host reads one document: every So call handed to its callbacks in the order
// the filter makes them, the answers it gives to SoBreak, and the outcome in words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/filter.h"
#include "host/picture.h"
#include "wpgfilter/wpgfilter.h"

namespace wpghost {

// The entry points whose results a session reports.
enum class Entry { kStreamOpen, kStreamSection, kStreamRead };
const char* entryName(Entry e);

// Every So routine call as it comes, one method per routine. Payload spans cover the size the
// filter gave (low 16 bits), and are empty when the pointer is null. A scan line spans the row
// length the bitmap header implies.
class Callbacks {
 public:
  virtual ~Callbacks() = default;
  virtual void sectionKind(int32_t /*kind*/) {}
  virtual void abort(int32_t /*value*/) {}
  virtual void bitmapHeader(const VwBitmapHeader& /*header*/) {}
  virtual void vectorHeader(const VwVectorHeader& /*header*/) {}
  virtual void paletteBegin() {}
  virtual void paletteEntry(int32_t /*red*/, int32_t /*green*/, int32_t /*blue*/) {}
  virtual void paletteEnd() {}
  virtual void scanLine(std::span<const uint8_t> /*row*/) {}
  virtual void drawAttr(int32_t /*code*/, std::span<const uint8_t> /*payload*/) {}
  virtual void drawItem(int32_t /*code*/, std::span<const uint8_t> /*payload*/) {}
  // An event of the filter's extension routine (VW_EXT_*), its payload of the whole size given.
  // The query that opens each section scan is answered by the session and not handed on.
  virtual void extension(int32_t /*code*/, std::span<const uint8_t> /*payload*/) {}
  // SoBreak with its two arguments and the answer the session gives.
  virtual void breakCall(int32_t /*code*/, int32_t /*second*/, int32_t /*answer*/) {}
  // An entry point has returned.
  virtual void entryResult(Entry /*entry*/, int16_t /*status*/) {}
};

// How reading a document ended.
enum class Outcome {
  kOk,
  kNotWpg,         // no WPG signature and no bare stream asked for
  kNoMemory,       // the filter could not have its blocks
  kFileId,         // the filter refused the file id
  kEncrypted,      // the prefix header names an encryption key
  kTruncated,      // the file ends inside its prefix header
  kFileType,       // the prefix header's file type is 48
  kVersion,        // the prefix header's major version is neither 1 nor 2
  kWrapped,        // an OLE compound file without a WPG stream the filter can reach
  kNoPicture,      // the records end before any picture record
  kCutBeforePicture,  // the file ends inside a record before any picture
  kEmptyFrame,     // a drawing whose frame is empty
  kRefusedBitmap,  // a bitmap whose rows the filter cannot hold
  kFilterFault,    // the filter broke its protocol (no header, no end of the picture)
};

struct Result {
  Outcome outcome = Outcome::kOk;
  int16_t status = 0;      // the entry point's result behind the outcome
  uint32_t readCalls = 0;  // VwStreamRead calls made
  std::string detail;      // more words, where there are any
  unsigned version = 0;    // the prefix header's major version, for kVersion
  bool compound = false;   // an OLE compound file, whose WPG stream the filter reads as the file
  // The end of the file cut the picture short (VW_ERR_TRUNCATED): what came before was read, and
  // the picture ended there. `dataEnd` is the file's size (in a compound file, the stream inside
  // ends sooner); for a bitmap section `rowsRead` of its
  // `height` rows were sent.
  bool cut = false;
  std::size_t dataEnd = 0;
  bool bitmap = false;
  uint32_t rowsRead = 0;
  uint32_t height = 0;
  bool ok() const { return outcome == Outcome::kOk; }
};
// One line for a person: "encrypted", "no picture in the file", ...
std::string describe(const Result& r);
// For a picture cut short, where: "the file is cut short: its data ends at byte 150, in row 36
// of 70; the picture ends before it".
std::string describeCut(const Result& r);

// What a host does with a file's bytes: a file that begins FF 57 50 43 is a WPG file (file id
// 1507); anything else is refused unless a bare record stream (file id 5001) is asked for.
inline constexpr std::array<uint8_t, 4> kWpgSignature{0xFF, 0x57, 0x50, 0x43};
bool hasWpgSignature(std::span<const uint8_t> bytes);

struct ReadOptions {
  bool bare = false;        // read files without the signature as bare record streams
  bool sectionOnly = false; // stop after VwStreamSection (what the section scan found)
  // Ask the filter for bitmaps inside drawings (the extension routine, VW_EXT_KIND_BITMAPS).
  bool bitmapsInDrawings = true;
  // Ask for line caps, joins and dash patterns (VW_EXT_KIND_STROKES).
  bool strokes = true;
  // Ask for compound shapes with their fill rule (VW_EXT_KIND_PATHS).
  bool paths = true;
  // Ask for gradient brushes (VW_EXT_KIND_GRADIENTS).
  bool gradients = true;
};

// Reads one document through `filter`, sending every So call to `callbacks`. SoBreak is answered
// 0 (go on) for rows and items and 1 at the end of the picture, after which no more reading is
// asked for.
Result readDocument(const Filter& filter, std::span<const uint8_t> bytes, const ReadOptions& options,
                    Callbacks& callbacks);

// Turns the So calls into Sink calls: begin once the section is announced, end at the end of the
// picture.
class PictureAssembler : public Callbacks {
 public:
  explicit PictureAssembler(Sink& sink) : sink_(sink) {}

  void sectionKind(int32_t kind) override;
  void abort(int32_t value) override;
  void bitmapHeader(const VwBitmapHeader& header) override;
  void vectorHeader(const VwVectorHeader& header) override;
  void paletteBegin() override;
  void paletteEntry(int32_t red, int32_t green, int32_t blue) override;
  void scanLine(std::span<const uint8_t> row) override;
  void drawAttr(int32_t code, std::span<const uint8_t> payload) override;
  void drawItem(int32_t code, std::span<const uint8_t> payload) override;
  void extension(int32_t code, std::span<const uint8_t> payload) override;
  void breakCall(int32_t code, int32_t second, int32_t answer) override;
  void entryResult(Entry entry, int16_t status) override;

  const Picture& picture() const { return picture_; }
  bool begun() const { return begun_; }
  bool ended() const { return ended_; }

 private:
  void beginOnce();
  Sink& sink_;
  Picture picture_;
  bool headerSeen_ = false;
  bool aborted_ = false;
  bool begun_ = false;
  bool ended_ = false;
  PlacedBitmap placed_;
  bool inBitmap_ = false;
};

}  // namespace wpghost
