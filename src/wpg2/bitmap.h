// The version-2 bitmap decoder: raw and run-length coded pixel data to scan lines.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "wpg2/state.h"

namespace wpg::version2 {

// Rows longer than this, in the file or as sent, are refused.
inline constexpr uint32_t kMaxRowBytes = 262144;

// Bits per pixel of colour format `format`, or 0 for a format the reader does not know.
uint8_t formatBits(uint8_t format);
// Bits per pixel of the rows sent for it: 4 for the packed indexed formats, 8 for 8-bit indexed
// and grey, 24 for every other.
uint8_t sentBits(uint8_t format);

// The scan-line buffer a bitmap needs: three file rows (the one being built, the one before it
// and a copy of it for a raster repeat) and the row sent.
constexpr uint64_t bufferBytes(uint32_t rowBytes, uint32_t outBytes) { return uint64_t{3} * rowBytes + outBytes; }

// Reads the head of a Bitmap Data record whose body of `length` bytes starts at the reader:
// width, height, colour format, compression; the pixel data follows. False when the body is too
// short for the head.
bool readBitmapDataHead(Reader& r, uint32_t length, BitmapInfo& b);
// Whether the decoder can read `b`: a known colour format and compression, a picture not empty.
bool decodable(const BitmapInfo& b);

// Completes `b` from its width, height, format and data (the bits of its rows and of the rows
// sent, their bytes; raw data with a sample-size packet first passes over it) and makes the
// scan-line buffer large enough. VW_ERR_NO_MEMORY when the rows are too long or no buffer can be
// had.
int16_t prepareBitmap(Session& session, BitmapInfo& b);
// The header a bitmap section of `b` announces.
VwBitmapHeader bitmapHeader(const BitmapInfo& b);

// Puts the decoder at the start of the pixel data.
void startBitmap(Session& session, State& state);
// Decodes the next row; with `convert` makes the row sent of it too and returns that.
const uint8_t* decodeRow(Session& session, State& state, bool convert);
// Sends rows from where the last call stopped until the host stops at a break or the picture
// ends: at its height, or before a raster its pixel data does not complete (VW_ERR_TRUNCATED
// when the end of the file cut it, else 0). After a restore that does not match the decoder's place it decodes again from the start
// of the data, without calls, to the restored row count.
int16_t readBitmap(Session& session, State& state);

}  // namespace wpg::version2
