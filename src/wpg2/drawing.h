// The version-2 drawing reader: object records through the designed items, with their matrices
// and their owners' applied to the points, so the host gets final coordinates.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "wpg2/state.h"

namespace wpg::version2 {

// Puts the drawing at its first record, with the default pen and brush.
void startDrawing(State& state, int64_t start, int64_t originX, int64_t originY, uint32_t unitsX, uint32_t unitsY,
                  uint8_t precision);
// Draws records until the host stops at a break or the records end (VW_ERR_END), or the end of
// the file cuts a record short (VW_ERR_TRUNCATED; the record is not drawn). After a restore to another
// place it reads again from the first record to there, without calls.
int16_t readDrawing(Session& session, State& state);

}  // namespace wpg::version2
