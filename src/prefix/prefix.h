// Opening a stream, common to both record formats: the file-type table, FileInfo, the WPG prefix
// header and the major version that chooses the reader.
#pragma once

#include <cstdint>

#include "boundary/session.h"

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

// The major versions the filter reads; a bare record stream is version 1.
inline constexpr uint8_t kVersion1 = 1;
inline constexpr uint8_t kVersion2 = 2;

// Clears the stream state (releasing a scan-line buffer a previous open left), fills FileInfo,
// takes the scan-line buffer and checks the prefix header. On VW_OK the reader stands at the
// first record and the state's `version` names the record format.
int16_t openPrefix(Session& session, uint16_t fileId, void* fileInfo);

}  // namespace wpg
