#include "wpg/open.h"

#include <cstring>

#include "boundary/memory.h"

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

void closeStream(StreamState& state) {
  memory::release(state.scanLine);
  state.scanLine = nullptr;
  state.scanLineSize = 0;
}

bool resizeScanLine(StreamState& state, uint32_t size) {
  // The old buffer goes first, so a stream never holds more than one.
  closeStream(state);
  auto* buffer = static_cast<uint8_t*>(memory::allocateZeroed(size));
  if (buffer == nullptr) return false;
  state.scanLine = buffer;
  state.scanLineSize = size;
  return true;
}

int16_t openStream(Session& session, uint16_t fileId, void* fileInfo) {
  StreamState& state = session.state;
  // A stream left open in this block would otherwise leak its buffer when the state is cleared.
  closeStream(state);
  std::memset(&state, 0, sizeof state);
  if (!knownFileId(fileId)) return VW_ERR_FILE_ID;

  Reader::reset(state.reader);
  state.palette = kBuiltInPalette;

  VwFileInfo info{};
  info.word0 = 4;
  info.word1 = 3;
  static_assert(sizeof kFileTypeName == sizeof info.name);
  std::memcpy(info.name, kFileTypeName, sizeof info.name);
  if (fileInfo != nullptr) std::memcpy(fileInfo, &info, sizeof info);

  if (!resizeScanLine(state, kScanLineMinimum)) {
    closeStream(state);
    return VW_ERR_NO_MEMORY;
  }
  if (fileId == VW_FILE_ID_WPG_BARE) return VW_OK;

  Reader& reader = session.reader;
  (void)reader.dword();  // signature, not compared
  const uint32_t dataOffset = reader.dword();
  reader.skip();  // product type
  if (reader.byte() == kRefusedFileType) {
    closeStream(state);
    return VW_ERR_FILE_TYPE;
  }
  reader.seekTo(12);
  if (reader.word() != 0) {
    closeStream(state);
    return VW_ERR_ENCRYPTED;
  }
  reader.seekTo(dataOffset);
  return VW_OK;
}

}  // namespace wpg
