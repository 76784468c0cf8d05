// The vector read loop: drawing records become drawing attributes and items.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "vector/vector_state.h"
#include "wpg/document.h"

namespace wpg {

// What the loop returns when it meets a bitmap record for a host that shows bitmaps inside
// drawings: the reader stands at the record's body, the record length holds the body length, and
// `VectorState::bitmapType` and `bitmapRecord` say which record it is.
inline constexpr int16_t kBitmapRecordMet = 1;

// Sends the AttrDrawMode 1 that opens every read of a drawing.
void startDrawingRead(Session& session, Document& document, VectorState& vector);

// Walks the records from the reader position until the host stops at a break (0), the records
// end (-1), the end of the data cuts a record short (VW_ERR_TRUNCATED; the record is not sent),
// or a bitmap record comes for a host that asked for them (kBitmapRecordMet).
int16_t vectorReadLoop(Session& session, Document& document, VectorState& vector);

}  // namespace wpg
