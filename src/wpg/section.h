// The section scan: finds the first picture record and announces kind, header and palette.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "wpg/document.h"

namespace wpg {

// Walks the records from the reader position to the first picture record, and keeps in
// `document` what it decided. VW_ERR_END when the records end before one, VW_ERR_TRUNCATED when
// the data ends inside a record first, or inside a bitmap's fields.
int16_t streamSection(Session& session, Document& document);

// Reads a bitmap record's width, height, depth and two unused words, fills the document's
// BitmapHeader, source depth and bytes per row, makes the scan-line buffer large enough and
// leaves the record length at the bytes of bitmap data. `headerBytes` is what the body held before
// the data: 10 for type 11, 20 for type 20. VW_ERR_NO_MEMORY when the rows are too long or the
// buffer cannot be had; only the header is filled then. VW_ERR_TRUNCATED when the data ends
// inside the fields: nothing is filled.
int16_t readBitmapFields(Session& session, Document& document, uint32_t headerBytes);

// Palette entries a bitmap of `bitsPerPixel` indexes: 2, 16 or 256; 0 for other depths.
uint32_t bitmapPaletteCount(uint16_t bitsPerPixel);

}  // namespace wpg
