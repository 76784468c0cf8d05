// Reference kernels for version-2 files: the least work each needs, as the version-1 kernels do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sink.h"

namespace wpgbench {

// Decodes the version-2 run-length code of the file's Bitmap Data (one-byte samples: literals,
// repeats and raster repeats) into one row buffer and hands each row to the sink. False when the
// file holds no Bitmap Data record.
bool bitmapRoofline2(const uint8_t* file, std::size_t size, Sink& sink);

// Hands every record body of a version-2 drawing whole to the sink, as the version-1 kernel does.
bool drawingRoofline2(const uint8_t* file, std::size_t size, Sink& sink);

}  // namespace wpgbench
