// Reference kernels: the least work each file needs, straight from memory, with no reader, no So
// table and no state kept across calls. The filter's throughput is reported as a ratio to theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sink.h"

namespace wpgbench {

// Decodes the run-length codes of the file's bitmap record into one row buffer, every run and
// literal written in whole 128-byte pieces, and hands each row, copies included, to the sink with
// one call. False when the file holds no bitmap record.
bool bitmapRoofline(const uint8_t* file, std::size_t size, Sink& sink);

// Walks the chain of record headers and hands every record body, whole, to the sink with one
// call: what any reader of the drawing must at least do. Counts the records, the end included.
bool drawingRoofline(const uint8_t* file, std::size_t size, Sink& sink);

}  // namespace wpgbench
