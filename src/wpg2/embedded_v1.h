// Version-1 pictures inside version-2 object capsules: the version-1 record cases read them, and
// their calls are placed by the capsule and sent through the version-2 drawing's gate.
#pragma once

#include <cstdint>
#include <type_traits>

#include "boundary/session.h"
#include "wpg2/drawing_state.h"
#include "wpg2/text.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg::version2 {

// What a version-1 picture has set so far, as a version-1 read keeps it from record to record.
// It lives in the scan-line buffer, after the picture's palette, while the picture is read: the
// format state has no room for them, and nothing else uses the buffer then.
struct EmbeddedState {
  VwPenRecord pen;
  VwBrushRecord brush;
  VwFontRecord font;
  uint16_t textAlign;
  uint32_t textColor;
  uint8_t fontSet;   // a text record has set the font, and the text colour
  uint8_t colorSet;
  uint8_t firstTwoMapped;
};
static_assert(std::is_trivially_copyable_v<EmbeddedState>);

// The picture's frame from its Start record, which must be its first record (the prefix passed
// over before it): the reader then stands after it. False when there is none, or its frame is
// empty, or the record does not end before `end`.
bool readVersion1Start(Reader& r, int64_t end, uint16_t& width, uint16_t& height);

// Starts a picture from the version-1 defaults: the built-in palette, the zero pen and brush,
// no font. False when the stream holds no scan-line buffer for them.
bool startEmbedded(Session& s);

// What the items need beyond the text gate: the host's pen, brush, stroke and gradient as last
// sent (`drawing`), and the text font and colour (`text`); the extensions the host asked for.
struct EmbeddedTarget {
  DrawingState& drawing;
  TextState& text;
  bool strokes;
  bool gradients;
};

// Reads the picture's record at the reader, its items placed by `m` (the picture's frame to page
// units, then the owners'), each item through `items`. Returns false when the picture ends there:
// its End record, the end of the records, or a record that would run past `end` (the image's
// end), which is not drawn.
bool readEmbeddedRecord(Session& s, const EmbeddedTarget& target, TextItems& items, const Matrix& m, int64_t end);

}  // namespace wpg::version2
