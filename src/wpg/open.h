// Opening a stream: the file-type table, FileInfo and the WPG prefix header.
#pragma once

#include <cstdint>

#include "boundary/session.h"
#include "wpg/document.h"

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

// Clears the stream state (releasing a scan-line buffer a previous open left), sets up `document`
// (which lives in that state) and opens the file.
int16_t openStream(Session& session, Document& document, uint16_t fileId, void* fileInfo);

}  // namespace wpg
