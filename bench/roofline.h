// Reference kernels: the least work each file needs, straight from memory, with no reader, no So
// table and no state kept across calls. The filter's throughput is reported as a ratio to theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sink.h"

namespace wpgbench {

// Decodes the run-length codes of the file's bitmap record with memset and memcpy into one row
// buffer and hands each row, copies included, to the sink with one call. False when the file
// holds no bitmap record.
bool bitmapRoofline(const uint8_t* file, std::size_t size, Sink& sink);

// Walks every record header and body of the drawing with one sink call per attribute and item
// and a copy per 128 points. Counts the drawn items.
bool drawingRoofline(const uint8_t* file, std::size_t size, Sink& sink);

}  // namespace wpgbench
