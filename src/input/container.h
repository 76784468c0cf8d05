// The OLE compound file that may wrap a WPG file: finding its WPG stream at open, and reading the
// stream's bytes from the file's sectors, so that the reader sees the stream as the file.
#pragma once

#include <cstdint>
#include <type_traits>

#include "wpgfilter/wpgfilter.h"

namespace wpg {

// What the reader keeps of a compound file whose stream it reads: all zero for a plain file.
struct ContainerMap {
  uint8_t kind;             // kPlainFile, kFatStream or kMiniStream
  uint8_t shift;            // the sector shift: sectors of 512 (9) or 4096 (12) bytes
  uint8_t whole;            // the file holds every byte of the stream's sectors (seen at open)
  uint32_t size;            // the stream's length: where the data the reader sees ends
  uint32_t first;           // the stream's first sector, in the mini stream for kMiniStream
  uint32_t sectors;         // sector numbers below this are sectors of the file (the FAT's length)
  uint32_t fatSectors;      // how many sectors the FAT has
  uint32_t difatFirst;      // the DIFAT chain, which lists the FAT's sectors from the 110th on
  uint32_t difatCount;
  uint32_t placeIndex;      // where the last load left the stream's chain: an index into it
  uint32_t placeSector;     // and the sector there
  uint32_t fatIndex;        // the FAT sector the last lookup used: its index in the FAT
  uint32_t fatSector;       // and its sector number; a marker when none is known
  uint32_t rootFirst;       // the mini stream: the root entry's chain and length
  uint32_t rootSize;
  uint32_t miniFatFirst;    // the mini-FAT's chain and its length in sectors
  uint32_t miniFatCount;
  // Unused: the map is two cache lines long, so that the stream state after the reader keeps
  // its alignment to them.
  uint8_t padding[68];
};
static_assert(std::is_trivially_copyable_v<ContainerMap>);
static_assert(sizeof(ContainerMap) == 128);

inline constexpr uint8_t kPlainFile = 0;
inline constexpr uint8_t kFatStream = 1;   // the stream's sectors are chained in the FAT
inline constexpr uint8_t kMiniStream = 2;  // below 4096 bytes: 64-byte sectors inside the mini stream

// The first eight bytes of a compound file, as two little-endian words.
inline constexpr uint32_t kCompoundSignature1 = 0xE011CFD0u;
inline constexpr uint32_t kCompoundSignature2 = 0xE11AB1A1u;

// Looks into the compound file `file` for the stream named PerfectOffice_MAIN. True when it is
// there and every chain that leads to its bytes is sound: `map` then describes it. False when the
// stream is missing or the file's structures are broken.
bool openContainer(VwHostFile* file, ContainerMap& map);

// Reads the stream's bytes from `blockStart` (a multiple of 4096, not below 0) into `into`, at most
// 4096 of them: as many as the stream and the file hold there, and fewer where either ends.
int32_t readContainerBlock(VwHostFile* file, ContainerMap& map, int64_t blockStart, uint8_t* into);

}  // namespace wpg
