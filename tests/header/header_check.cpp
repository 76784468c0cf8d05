// The same checks as C++ (the header_cxx* tests).
#include "header_check.c"
