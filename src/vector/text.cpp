#include "vector/record_case.h"

// Not built yet: the text records are passed over whole by the loop.
namespace wpg {

void textAttributes(Session&, RecordCase&) {}
void graphicsText(Session&, RecordCase&) {}
void graphicsText2(Session&, RecordCase&) {}

}  // namespace wpg
