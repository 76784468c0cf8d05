// The vector read loop: drawing records become drawing attributes and items.
#pragma once

#include <cstdint>

#include "wpg/session.h"

namespace wpg {

// Walks the records from the reader position until the host stops at a break (0) or the data
// ends (-1).
int16_t vectorReadLoop(Session& session);

}  // namespace wpg
