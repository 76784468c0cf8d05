// What wpgconv --info tells about a file: what the section scan found, and the records by type
// as a walk over the record headers finds them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "host/filter.h"

namespace wpgconv {

struct RecordCounts {
  std::map<int, uint32_t> byType;
  uint32_t total = 0;
  bool cutShort = false;  // the last record runs past the end of the file
  bool endMarker = false; // a type byte of 255 ended the walk
  bool bitmapHeaderCut = false;  // the file ends inside the first bitmap record's header
};

// Walks the record headers from the data offset (0 for a bare stream) to the end of the file or a
// type byte of 255; every record counts, whatever its type.
RecordCounts countRecords(std::span<const uint8_t> bytes, bool bare);

// The WPG record type's name, or "" for a type the filter does not read.
const char* recordName(int type);

// The same for WPG version 2: the headers are class, type and two counts, and a class byte of
// 255 (what no record has) ends the walk.
RecordCounts countRecords2(std::span<const uint8_t> bytes);
// The version-2 record type's name, as the format calls it, or "" for a type it does not name.
const char* record2Name(int type);

// The --info text for one file; `ok` says whether the section scan found a picture.
std::string describeFile(const std::string& name, std::span<const uint8_t> bytes, bool bare,
                         const wpghost::Filter& filter, bool& ok, std::string& error);

}  // namespace wpgconv
