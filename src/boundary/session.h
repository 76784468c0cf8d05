// What one entry-point call works with: the reader over the host's file, the stream state, the
// host's So routines and the allocator of the stream's buffers.
#pragma once

#include <cstdint>

#include "boundary/memory.h"
#include "boundary/so_calls.h"
#include "boundary/stream_state.h"
#include "input/reader.h"

namespace wpg {

struct Session {
  Reader reader;
  StreamState& state;
  SoCalls so;
  const memory::Allocator* allocator;
};

// Releases the scan-line buffer; a second close does nothing.
void closeStream(StreamState& state, const memory::Allocator* allocator);
// Replaces the scan-line buffer by a cleared one of `size` bytes. False when it cannot be had;
// the stream then holds no buffer.
bool resizeScanLine(Session& session, uint32_t size);

}  // namespace wpg
