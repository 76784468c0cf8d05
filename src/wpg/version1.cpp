#include "wpg/version1.h"

#include "bitmap/decoder.h"
#include "vector/read_loop.h"
#include "wpg/open.h"
#include "wpg/section.h"

namespace wpg::version1 {

int16_t open(Session& session, uint16_t fileId, void* fileInfo) {
  return openStream(session, state(session.state).document, fileId, fileInfo);
}

int16_t section(Session& session) { return streamSection(session, state(session.state).document); }

int16_t read(Session& session) {
  State& s = state(session.state);
  return s.document.bitmapFlag != 0 ? decodeBitmap(session, s.document, s.bitmap)
                                    : vectorReadLoop(session, s.document, s.vector);
}

}  // namespace wpg::version1
