// The run-length decoder that turns bitmap data into scan lines.
#pragma once

#include <cstdint>

#include "bitmap/bitmap_state.h"
#include "boundary/session.h"
#include "wpg/document.h"

namespace wpg {

// How a call of the decoder ended.
enum class PictureEnd {
  kStopped,  // the host stopped at a break
  kEnded,    // the picture ended: its height reached or its data used up at a row boundary
  kCut,      // the end of the file cut a row short: the picture ends before it
};

// Decodes rows from the reader position until the host stops at a break or the picture ends.
// A row the end of the file cuts short is not sent: the picture ends before it, and the result
// is VW_ERR_TRUNCATED; otherwise 0.
int16_t decodeBitmap(Session& session, const Document& document, BitmapState& bitmap);

// The same for a bitmap inside a drawing whose record ends at `end`: rows go out as the
// extension's row events, the picture also ends at a row boundary at or past `end`, and its end
// sends nothing.
PictureEnd decodeEmbeddedBitmap(Session& session, const Document& document, BitmapState& bitmap, uint32_t end);

}  // namespace wpg
