#include "wpg2/version2.h"

#include "wpg2/bitmap.h"

namespace wpg::version2 {

void open(Session& session) { state(session.state).palette = kDefaultColorMap; }

int16_t read(Session& session) {
  State& st = state(session.state);
  if (st.bitmapFlag != 0) return readBitmap(session, st);
  // Every read of a drawing begins with the transparent draw mode. The drawing records are not
  // read yet: the drawing ends at once, with nothing drawn.
  const uint16_t transparent = 1;
  session.so.drawAttr(VW_ATTR_DRAW_MODE, sizeof transparent, &transparent);
  session.so.endBreak();
  return VW_ERR_END;
}

}  // namespace wpg::version2
