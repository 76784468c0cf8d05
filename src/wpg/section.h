// The section scan: finds the first picture record and announces kind, header and palette.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "wpg/document.h"

namespace wpg {

// Walks the records from the reader position to the first picture record, and keeps in
// `document` what it decided.
int16_t streamSection(Session& session, Document& document);

}  // namespace wpg
