#include "bitmap/decoder.h"

namespace wpg {

// Not built yet: ends the picture at once.
int16_t decodeBitmap(Session& session) {
  session.so.endBreak();
  return 0;
}

}  // namespace wpg
