#include "wpg/version1.h"

#include "bitmap/decoder.h"
#include "vector/read_loop.h"
#include "wpg/section.h"

namespace wpg::version1 {

void open(Session& session) { state(session.state).document.palette = kBuiltInPalette; }

int16_t section(Session& session) { return streamSection(session, state(session.state).document); }

int16_t read(Session& session) {
  State& s = state(session.state);
  return s.document.bitmapFlag != 0 ? decodeBitmap(session, s.document, s.bitmap)
                                    : vectorReadLoop(session, s.document, s.vector);
}

}  // namespace wpg::version1
