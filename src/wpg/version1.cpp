#include "wpg/version1.h"

#include "bitmap/decoder.h"
#include "vector/read_loop.h"
#include "wpg/section.h"

namespace wpg::version1 {

void open(Session& session) { state(session.state).document.palette = kBuiltInPalette; }

int16_t section(Session& session) {
  Document& d = state(session.state).document;
  const int16_t result = streamSection(session, d);
  if (result != VW_OK) d.refusal = result;
  return result;
}

int16_t read(Session& session) {
  State& s = state(session.state);
  // A refused stream stays refused: nothing is read and no So routine is called.
  if (s.document.refusal != 0) return s.document.refusal;
  return s.document.bitmapFlag != 0 ? decodeBitmap(session, s.document, s.bitmap)
                                    : vectorReadLoop(session, s.document, s.vector);
}

}  // namespace wpg::version1
