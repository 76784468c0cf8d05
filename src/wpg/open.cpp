/*
 * Opens a stream by clearing its state, reporting the file type to the host and taking the
 * scan-line buffer, then, unless the id is the bare one, checking the prefix header and moving the
 * reader to the data offset it gives.
 */
#include "wpg/open.h"

#include <cstring>

namespace wpg {

namespace {

constexpr uint8_t kRefusedFileType = 48;

bool knownFileId(uint16_t fileId) {
  for (const FileType& type : kFileTypes) {
    if (type.id == fileId) return true;
  }
  return false;
}

}  // namespace

int16_t openStream(Session& session, Document& document, uint16_t fileId, void* fileInfo) {
  StreamState& state = session.state;
  // A stream left open in this block would otherwise leak its buffer when the state is cleared.
  closeStream(state, session.allocator);
  // Wipes `document` too, so its palette can only be set after this.
  std::memset(&state, 0, sizeof state);
  if (!knownFileId(fileId)) return VW_ERR_FILE_ID;

  Reader::reset(state.reader);
  document.palette = kBuiltInPalette;

  VwFileInfo info{};
  info.word0 = 4;
  info.word1 = 3;
  static_assert(sizeof kFileTypeName == sizeof info.name);
  std::memcpy(info.name, kFileTypeName, sizeof info.name);
  // Filled before the buffer and header checks, so the host has it even when those fail.
  if (fileInfo != nullptr) std::memcpy(fileInfo, &info, sizeof info);

  if (!resizeScanLine(session, kScanLineMinimum)) {
    closeStream(state, session.allocator);
    return VW_ERR_NO_MEMORY;
  }
  if (fileId == VW_FILE_ID_WPG_BARE) return VW_OK;

  Reader& reader = session.reader;
  (void)reader.dword();  // signature, not compared
  const uint32_t dataOffset = reader.dword();
  reader.skip();  // product type
  if (reader.byte() == kRefusedFileType) {
    closeStream(state, session.allocator);
    return VW_ERR_FILE_TYPE;
  }
  // The reads so far took 4 + 4 + 1 + 1 = 10 bytes; this passes over bytes 10 and 11.
  reader.seekTo(12);
  if (reader.word() != 0) {
    closeStream(state, session.allocator);
    return VW_ERR_ENCRYPTED;
  }
  reader.seekTo(dataOffset);
  return VW_OK;
}

}  // namespace wpg
