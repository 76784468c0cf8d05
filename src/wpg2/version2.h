// The version-2 reader as the boundary drives it: its state, kept in the stream's format storage,
// and its open, section scan and read.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "wpg2/state.h"

namespace wpg::version2 {

inline State& state(StreamState& stream) { return formatState<State>(stream); }

// After the common part of the open: sets up the palette.
void open(Session& session);
// Reads Start WPG and walks the records: a picture whose only object is one bitmap is a bitmap
// section, any other a drawing framed by the start's image extent.
int16_t section(Session& session);
// Sends the bitmap's rows, or the drawing.
int16_t read(Session& session);

}  // namespace wpg::version2
