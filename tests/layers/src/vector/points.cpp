// A sideways edge: a drawing record case includes the bitmap decoder.
#include "bitmap/decoder.h"
