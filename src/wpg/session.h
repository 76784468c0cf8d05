// What one entry-point call works with: the reader over the host's file, the stream state and
// the host's So routines.
#pragma once

#include "boundary/so_calls.h"
#include "input/reader.h"
#include "wpg/stream_state.h"

namespace wpg {

struct Session {
  Reader reader;
  StreamState& state;
  SoCalls so;
};

}  // namespace wpg
