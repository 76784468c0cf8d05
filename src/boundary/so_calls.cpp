/*
 * Gives the placeholder routine its single definition, so table entries compare against one
 * address.
 */
#include "boundary/so_calls.h"

extern "C" void wpg::wpgDoNothing(void) {}
