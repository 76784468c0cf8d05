// Opening and closing a stream: the file-type table, FileInfo and the WPG prefix header.
#pragma once

#include <cstdint>

#include "wpg/session.h"

namespace wpg {

inline constexpr uint32_t kScanLineMinimum = 8192;
inline constexpr char kFileTypeName[] = "WordPerfect Graphic (WPG)";

struct FileType {
  uint16_t id;
  const char* name;
};
inline constexpr FileType kFileTypes[] = {
    {VW_FILE_ID_WPG, kFileTypeName},
    {VW_FILE_ID_WPG_BARE, kFileTypeName},
};
inline constexpr uint16_t kFileTypeCount = sizeof(kFileTypes) / sizeof(kFileTypes[0]);

// Clears the stream state (releasing a scan-line buffer a previous open left) and opens the file.
int16_t openStream(Session& session, uint16_t fileId, void* fileInfo);
// Releases the scan-line buffer; a second close does nothing.
void closeStream(StreamState& state);
// Replaces the scan-line buffer by a cleared one of `size` bytes. False when it cannot be had;
// the stream then holds no buffer.
bool resizeScanLine(StreamState& state, uint32_t size);

}  // namespace wpg
