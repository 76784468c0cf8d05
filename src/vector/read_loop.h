// The vector read loop: drawing records become drawing attributes and items.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "vector/vector_state.h"
#include "wpg/document.h"

namespace wpg {

// Walks the records from the reader position until the host stops at a break (0) or the data
// ends (-1).
int16_t vectorReadLoop(Session& session, Document& document, VectorState& vector);

}  // namespace wpg
