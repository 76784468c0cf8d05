#include "boundary/session.h"

namespace wpg {

void closeStream(StreamState& state, const memory::Allocator* allocator) {
  memory::release(allocator, state.scanLine);
  state.scanLine = nullptr;
  state.scanLineSize = 0;
}

bool resizeScanLine(Session& session, uint32_t size) {
  StreamState& state = session.state;
  // The old buffer goes first, so a stream never holds more than one.
  closeStream(state, session.allocator);
  auto* buffer = static_cast<uint8_t*>(memory::allocateZeroed(session.allocator, size));
  if (buffer == nullptr) return false;
  state.scanLine = buffer;
  state.scanLineSize = size;
  return true;
}

}  // namespace wpg
