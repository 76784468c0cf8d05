// Builds OLE compound files in memory: a WPG stream wrapped as later word processors store it,
// beside other streams, for the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/wpg_builder.h"

namespace wpgbuild {

inline constexpr char kWpgStreamName[] = "PerfectOffice_MAIN";
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
inline constexpr uint32_t kFreeSector = 0xFFFFFFFFu;

// A built compound file and where its parts lie, so that a test can break one.
struct Compound {
  Bytes bytes;
  uint32_t shift = 9;
  // Per stream in the order given: its sectors in chain order (mini sectors for a stream below
  // 4096 bytes), and the offset of its directory entry.
  std::vector<std::vector<uint32_t>> chains;
  std::vector<int64_t> entries;
  std::vector<bool> mini;
  int64_t fatAt = 0;      // where the FAT's first sector lies (its sectors follow one another)
  int64_t miniFatAt = 0;  // likewise the mini-FAT's, when there is one
  int64_t directoryAt = 0;  // the directory's first sector, whose first entry is the root
  uint32_t fatSectors = 0;

  int64_t sectorAt(uint32_t sector) const { return (int64_t{sector} + 1) << shift; }
  int64_t fatEntryAt(uint32_t sector) const { return fatAt + 4 * int64_t{sector}; }
  int64_t miniFatEntryAt(uint32_t sector) const { return miniFatAt + 4 * int64_t{sector}; }
  void put32(int64_t at, uint32_t value);
  uint32_t get32(int64_t at) const;
};

class CompoundBuilder {
 public:
  // Sectors of 512 bytes (shift 9) or 4096 (shift 12).
  explicit CompoundBuilder(uint32_t shift = 9) : shift_(shift) {}
  // A stream in the root storage, in directory order. Streams of 4096 bytes or more take sectors
  // of the file, the others 64-byte sectors of the mini stream.
  CompoundBuilder& stream(std::string name, Bytes data);
  // The sectors of the regular streams taken in turns, one each, so that every chain jumps.
  CompoundBuilder& interleaved() { interleaved_ = true; return *this; }
  // Free sectors before the streams' own, so that their FAT entries lie in later FAT sectors (past
  // the 109 the header lists, for the DIFAT).
  CompoundBuilder& leadingSectors(uint32_t count) { leading_ = count; return *this; }
  // The FAT, the directory and the mini stream before the streams' sectors rather than after
  // them, so that a file cut short loses stream data only.
  CompoundBuilder& structuresFirst() { structuresFirst_ = true; return *this; }
  Compound build() const;

 private:
  struct Stream {
    std::string name;
    Bytes data;
  };
  uint32_t shift_;
  bool interleaved_ = false;
  bool structuresFirst_ = false;
  uint32_t leading_ = 0;
  std::vector<Stream> streams_;
};

// A compound file holding `wpg` as its WPG stream, after a stream of other bytes whose sectors
// interleave with it (for a stream of 4096 bytes or more).
Compound wrapped(const Bytes& wpg, uint32_t shift = 9);

}  // namespace wpgbuild
