// The version-1 reader as the boundary drives it: its state, kept in the stream's format storage,
// and its open, section scan and read.
#pragma once

#include <cstdint>
#include <type_traits>

#include "bitmap/bitmap_state.h"
#include "boundary/session.h"
#include "vector/vector_state.h"
#include "wpg/document.h"

namespace wpg::version1 {

// The bitmap inside a drawing whose fields the document holds, for a host that shows them.
struct EmbeddedBitmap {
  uint32_t record;  // where its record header starts; 0: none
  uint32_t end;     // where its record ends
};

struct State {
  Document document;   // what the section scan decided, and the palette; in a drawing, the
                       // bitmap fields describe the bitmap inside it being decoded
  VectorState vector;  // the drawing state of the vector read loop
  BitmapState bitmap;  // the decoder's state that SaveData does not hold
  EmbeddedBitmap embedded;
};
static_assert(std::is_trivially_copyable_v<State>);

inline State& state(StreamState& stream) { return formatState<State>(stream); }

// After the common part of the open: sets up the document.
void open(Session& session);
int16_t section(Session& session);
// Runs the bitmap decoder or the vector read loop, as the section scan decided; a stream that was
// never scanned reads as a drawing.
int16_t read(Session& session);

}  // namespace wpg::version1
