// Version-2 text: Font Settings, the Text Line, Text Block and Text Path containers and the text
// stream of their Text Data, sent as logical fonts, text colours and text items.
#pragma once

#include <cstdint>
#include <type_traits>

#include "boundary/so_calls.h"
#include "input/reader.h"
#include "wpg2/drawing_state.h"
#include "wpg2/record.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg::version2 {

enum TextRecordType : uint8_t {
  kTextData = 15,
  kTextLine = 28,
  kTextBlock = 29,
  kTextPath = 30,
  kFontSettings = 34,
};

constexpr bool isTextContainer(uint8_t type) { return type == kTextLine || type == kTextBlock || type == kTextPath; }

// What the text after a point of a text stream is drawn with.
struct TextStyle {
  Typeface face;
  uint8_t faceBold;    // the face's name says bold or italic
  uint8_t faceItalic;
  uint32_t attributes;  // bit n: attribute n on
  uint32_t fill;        // glyph interiors
  uint32_t pen;         // glyph outlines
  uint8_t fillOff;
  uint8_t outlineOff;
};
static_assert(std::is_trivially_copyable_v<TextStyle>);

// A line of text: its runs, its estimated width (1200ths of an inch), its largest size, and in a
// wrapped block the offset in the body of the space it breaks at (kNoBreak where it ends by
// itself).
inline constexpr uint32_t kNoBreak = 0xFFFFFFFF;
struct TextLine {
  uint32_t runs;
  double width;
  double em;
  uint32_t breakAt;
};

// Where the text of a record the host stopped inside goes on: reading on in the same block
// starts there instead of reading the record's runs again.
struct TextResume {
  uint8_t valid;
  uint8_t atLineStart;  // else at the start of a run inside a line
  int64_t header;       // the record's header
  uint32_t items;       // its items sent
  int64_t position;     // the next byte of its body, and its offset in the body
  uint32_t at;
  TextStyle style;
  double lineOffset;
  TextLine measured;    // inside a line: the line as measured, and as far as it was sent
  TextLine sent;
  double wrap;          // the width the record's lines wrap at (1200ths of an inch); 0 none
};
static_assert(std::is_trivially_copyable_v<TextResume>);

inline constexpr uint32_t kMaxPathPoints = 96;

// What the text readers keep between records.
struct TextState {
  Typeface defaultFace;  // from Font Settings; a 12-point face without a name otherwise
  uint8_t hasDefault;
  // The container whose Text Data comes next: its level, kind, matrix (with its owners' and, in
  // a text path, the path's), the reference point or the block's upper left corner in file
  // units, the alignment and the baseline angle.
  uint32_t containerDepth;  // the level its Text Data is read at; 0 none
  uint8_t containerType;
  uint8_t hAlign;           // 0 left, 1 centre, 2 right
  uint8_t vAlign;           // 0 top, 1 cap height, 2 x-height, 3 baseline, 4 bottom
  double refX, refY;
  double angle;             // degrees, counter-clockwise
  double width;             // a block: its rectangle's width, 1200ths of an inch; 0 for a line
  Matrix matrix;
  // An open Text Path: the level of the records it owns, whether its path is shown, and its own
  // matrix, which applies to its text only.
  uint32_t pathDepth;       // 0 none
  uint8_t pathShown;
  Matrix pathOwn;
  // The curve its text follows: its text flags and justification point, and its first path
  // record flattened, in frame units, the points past kMaxPathPoints dropped.
  uint16_t pathFlags;
  uint16_t pathAnchor;      // a fraction of the path's length, 65536ths
  uint8_t pathTaken;        // its first path record was read
  uint8_t pathClosed;
  uint16_t pathCount;
  VwPoint pathPoints[kMaxPathPoints];
  uint8_t onPath;           // the container's text follows that curve
  // What the host holds.
  uint8_t fontSent;
  uint8_t colorSent;
  VwFontRecord font;
  uint32_t color;
  TextResume resume;
};
static_assert(std::is_trivially_copyable_v<TextState>);

// What the text records need of the drawing: the gate every item passes, and the frame.
class TextItems {
 public:
  enum class Gate { kDrop, kQuiet, kSend };
  // Before an item: kDrop after the host stopped inside the record (the item is not made),
  // kQuiet when it is made without calls (passed over, or a rebuild), kSend otherwise.
  virtual Gate beginItem() = 0;
  // After the item's calls: counts it, and asks BreakItem unless it went quietly.
  virtual void endItem() = 0;
  // Whether the host stopped after the last item.
  virtual bool stopped() const = 0;
  // The record's items sent before, to pass over; and passing them over without making them.
  virtual uint32_t toPass() const = 0;
  virtual void passOver() = 0;
  // A point in file units through `m` to the frame.
  virtual VwPoint frame(const Matrix& m, double x, double y) const = 0;

 protected:
  ~TextItems() = default;
};

// The frame's units an inch across and up, the file's precision.
struct TextFrame {
  uint32_t unitsX;
  uint32_t unitsY;
  uint8_t precision;
};

// Before any record at `depth`: forgets the container and the text path whose records are all
// read. Returns whether a record of `type` at `depth` is a text path's path that is not shown.
bool enterTextRecord(TextState& t, uint32_t depth, uint8_t type);

// Whether a record of `type` at `depth` is the path an open Text Path's text follows: its first
// path record.
bool isTextCurve(const TextState& t, uint32_t depth, uint8_t type);

// A point of that curve, in frame units, as its record is read; the first point again closes it.
void addCurvePoint(TextState& t, VwPoint p);

// A text record's body after its characterization block (`used` bytes of it, `own` its matrix,
// `owner` its owners'), at `depth`, its header at `header`. Containers note what their Text Data
// needs; Text Data sends its runs through `items`.
void readTextRecord(TextState& t, TextItems& items, Reader& r, const SoCalls& so, const TextFrame& f,
                    const RecordHeader& h, int64_t header, uint32_t used, const Matrix& own, const Matrix& owner,
                    uint32_t depth);

}  // namespace wpg::version2
