// The run-length decoder that turns bitmap data into scan lines.
#pragma once

#include <cstdint>

#include "bitmap/bitmap_state.h"
#include "boundary/session.h"
#include "wpg/document.h"

namespace wpg {

// Decodes rows from the reader position until the host stops at a break or the picture ends.
int16_t decodeBitmap(Session& session, const Document& document, BitmapState& bitmap);

}  // namespace wpg
