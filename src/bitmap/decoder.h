// The run-length decoder that turns bitmap data into scan lines.
#pragma once

#include <cstdint>

#include "bitmap/bitmap_state.h"
#include "boundary/session.h"
#include "wpg/document.h"

namespace wpg {

// Decodes rows from the reader position until the host stops at a break or the picture ends.
int16_t decodeBitmap(Session& session, const Document& document, BitmapState& bitmap);

// The same for a bitmap inside a drawing whose record ends at `end`: rows go out as the
// extension's row events, the picture also ends at a row boundary at or past `end`, and its end
// sends nothing. True when the picture has ended, false when the host stopped.
bool decodeEmbeddedBitmap(Session& session, const Document& document, BitmapState& bitmap, uint32_t end);

}  // namespace wpg
