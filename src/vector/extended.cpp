#include "vector/record_case.h"

// Not built yet: these records are passed over whole by the loop.
namespace wpg {

void extendedAttributes(Session&, RecordCase&) {}
void groupedPoints(Session&, RecordCase&) {}

}  // namespace wpg
