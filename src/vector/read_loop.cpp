#include "vector/read_loop.h"

namespace wpg {

// Not built yet: ends the drawing at once.
int16_t vectorReadLoop(Session& session) {
  session.so.endBreak();
  return VW_ERR_END;
}

}  // namespace wpg
