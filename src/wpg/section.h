// The section scan: finds the first picture record and announces kind, header and palette.
#pragma once

#include <cstdint>

#include "wpg/session.h"

namespace wpg {

// Rows longer than this are refused; no width at 1, 2, 4, 8 or 24 bits per pixel reaches it.
inline constexpr uint32_t kMaxRowBytes = 262144;
// The most one code can write past the end of a row: 255 source bytes widened to 510.
inline constexpr uint32_t kMaxCodeOverrun = 510;

int16_t streamSection(Session& session);

}  // namespace wpg
