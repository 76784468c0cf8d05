#include "prefix/prefix.h"

#include <cstring>

namespace wpg {

namespace {

constexpr uint8_t kRefusedFileType = 48;
constexpr uint32_t kWpgSignature = 0x435057FFu;  // FF 57 50 43, little-endian
constexpr int64_t kVersionOffset = 10;

bool knownFileId(uint16_t fileId) {
  for (const FileType& type : kFileTypes) {
    if (type.id == fileId) return true;
  }
  return false;
}

int16_t refuse(Session& session, int16_t result) {
  closeStream(session.state, session.allocator);
  return result;
}

}  // namespace

int16_t openPrefix(Session& session, uint16_t fileId, void* fileInfo) {
  StreamState& state = session.state;
  // A stream left open in this block would otherwise leak its buffer when the state is cleared.
  closeStream(state, session.allocator);
  std::memset(&state, 0, sizeof state);
  if (!knownFileId(fileId)) return VW_ERR_FILE_ID;

  Reader::reset(state.reader);

  VwFileInfo info{};
  info.word0 = 4;
  info.word1 = 3;
  static_assert(sizeof kFileTypeName == sizeof info.name);
  std::memcpy(info.name, kFileTypeName, sizeof info.name);
  if (fileInfo != nullptr) std::memcpy(fileInfo, &info, sizeof info);

  if (!resizeScanLine(session, kScanLineMinimum)) return refuse(session, VW_ERR_NO_MEMORY);
  state.version = kVersion1;
  if (fileId == VW_FILE_ID_WPG_BARE) return VW_OK;

  Reader& reader = session.reader;
  uint32_t signature = reader.dword();  // not compared, but for a compound file's
  uint32_t dataOffset = reader.dword();
  if (signature == kCompoundSignature1 && dataOffset == kCompoundSignature2) {
    // The WPG stream inside is read as the file; it must be a WPG file, not another container.
    if (!reader.enterContainer()) return refuse(session, VW_ERR_WRAPPED);
    signature = reader.dword();
    dataOffset = reader.dword();
    if (signature != kWpgSignature) return refuse(session, VW_ERR_WRAPPED);
  }
  reader.skip();  // product type
  if (reader.byte() == kRefusedFileType) return refuse(session, VW_ERR_FILE_TYPE);
  reader.seekTo(12);
  if (reader.word() != 0) return refuse(session, VW_ERR_ENCRYPTED);
  reader.seekTo(kVersionOffset);
  const uint8_t major = reader.byte();
  if (major != kVersion1 && major != kVersion2) return refuse(session, VW_ERR_VERSION);
  state.version = major;
  reader.seekTo(dataOffset);
  return VW_OK;
}

}  // namespace wpg
