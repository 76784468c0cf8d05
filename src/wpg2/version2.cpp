#include "wpg2/version2.h"

#include "wpg2/bitmap.h"
#include "wpg2/drawing.h"

namespace wpg::version2 {

void open(Session& session) { state(session.state).palette = kDefaultColorMap; }

int16_t read(Session& session) {
  State& st = state(session.state);
  // A refused stream stays refused: nothing is read and no So routine is called.
  if (st.refusal != 0) return st.refusal;
  return st.bitmapFlag != 0 ? readBitmap(session, st) : readDrawing(session, st);
}

}  // namespace wpg::version2
