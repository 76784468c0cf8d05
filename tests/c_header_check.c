/* Compiled as C99 with -Wpedantic: the public header must stay C-compatible. */
#include "wpgfilter/wpgfilter.h"

int wpgfilter_c_header_check(void);
int wpgfilter_c_header_check(void) {
  VwTextRecord text;
  VwPenRecord pen;
  text.count = 0;
  pen.style = 0;
  return text.count + pen.style + (int)sizeof(VwFontRecord);
}
