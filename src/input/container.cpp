#include "input/container.h"

#include <algorithm>
#include <cstring>

namespace wpg {

namespace {

// FAT entries from 0xFFFFFFFA up are markers, not sector numbers (the FAT's and DIFAT's own
// sectors among them); an entry the file does not hold reads as kFreeSector.
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kHeaderFatSlots = 109;  // FAT sector numbers in the header, from offset 76
constexpr uint32_t kHeaderFatAt = 76;
constexpr uint32_t kMiniShift = 6;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kEntryShift = 7;  // directory entries of 128 bytes
constexpr uint32_t kEntrySize = 1u << kEntryShift;
constexpr uint8_t kStreamEntry = 2;
constexpr uint8_t kRootEntry = 5;
constexpr int64_t kFileLimit = 0x100000000ll;  // the host addresses its file with 32-bit offsets
constexpr int32_t kBlockSize = 4096;
// The stream's name as a directory entry holds it, UTF-16LE with its zero; names compare without
// regard to the case of ASCII letters, as the format's do.
constexpr char kStreamName[] = "PerfectOffice_MAIN";
constexpr uint32_t kStreamNameBytes = sizeof kStreamName * 2;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A place in a chain: the sector at `index`.
struct Place {
  uint32_t index;
  uint32_t sector;
};

// The file's sectors and FATs as `map` describes them. The host's file is read as the plain
// reader reads it, in 4096-byte blocks at multiples of 4096, each of which holds whole sectors:
// one block of the file's structures and one of the stream's data are kept for the length of a
// call. A lookup the file cannot answer reads as a free sector, so every chain ends where the file
// does.
class Sectors {
 public:
  enum Slot { kStructure, kData };

  Sectors(VwHostFile* file, ContainerMap& map) : file_(file), m_(map) {}

  uint32_t sectorSize() const { return 1u << m_.shift; }
  int64_t offset(uint32_t sector) const { return (static_cast<int64_t>(sector) + 1) << m_.shift; }
  bool valid(uint32_t sector) const { return sector < m_.sectors; }

  // Copies the bytes from `at` into `into`, at most `count` and never past the block that holds
  // `at`; returns how many the file holds there.
  uint32_t read(int64_t at, uint8_t* into, uint32_t count, Slot slot) {
    if (at < 0 || at >= kFileLimit) return 0;
    Block& b = blocks_[slot];
    const int64_t start = at / kBlockSize * kBlockSize;
    if (start != b.start) {
      file_->seek(file_, 0, static_cast<uint32_t>(start));
      uint32_t delivered = 0;
      file_->read(file_, b.bytes, kBlockSize, &delivered);
      // As for the reader's loads: only the low 16 bits count, and never more than was asked for.
      b.count = std::min<uint32_t>(delivered & 0xFFFFu, kBlockSize);
      b.start = start;
    }
    const auto within = static_cast<uint32_t>(at - start);
    if (within >= b.count) return 0;
    const uint32_t n = std::min(count, b.count - within);
    std::memcpy(into, b.bytes + within, n);
    return n;
  }
  uint32_t u32(int64_t at) {
    uint8_t b[4];
    return read(at, b, 4, kStructure) == 4 ? le32(b) : kFreeSector;
  }

  // The FAT entry of `sector`: the next sector of its chain, or a marker.
  uint32_t next(uint32_t sector) {
    if (!valid(sector)) return kFreeSector;
    const uint32_t perSector = m_.shift - 2;
    const uint32_t index = sector >> perSector;
    const uint32_t slot = sector & ((1u << perSector) - 1);
    const uint32_t fat = fatSector(index);
    return valid(fat) ? u32(offset(fat) + 4 * slot) : kFreeSector;
  }

  // Moves `place` along the chain that begins at `first` to `index`: forward from where it is, or
  // from the chain's start when `index` lies behind it. False when the chain breaks before it.
  bool walk(Place& place, uint32_t first, uint32_t index) {
    if (index < place.index || !valid(place.sector)) place = {0, first};
    while (place.index < index && valid(place.sector)) place = {place.index + 1, next(place.sector)};
    return valid(place.sector);
  }

  // The entry of mini sector `mini` in the mini-FAT, whose chain `at` walks.
  uint32_t miniNext(uint32_t mini, Place& at) {
    const uint32_t perSector = m_.shift - 2;
    if (!walk(at, m_.miniFatFirst, mini >> perSector)) return kFreeSector;
    return u32(offset(at.sector) + 4 * (mini & ((1u << perSector) - 1)));
  }
  // Whether mini sector `mini` lies inside the mini-FAT and the mini stream.
  bool validMini(uint32_t mini) const {
    const uint64_t entries = static_cast<uint64_t>(m_.miniFatCount) << (m_.shift - 2);
    return mini < entries && (static_cast<uint64_t>(mini) + 1) << kMiniShift <= m_.rootSize;
  }
  // Where mini sector `mini` lies in the file, through the root's chain, which `at` walks; -1 when
  // the chain breaks before it.
  int64_t miniOffset(uint32_t mini, Place& at) {
    const uint32_t byte = mini << kMiniShift;
    if (!walk(at, m_.rootFirst, byte >> m_.shift)) return -1;
    return offset(at.sector) + (byte & (sectorSize() - 1));
  }

 private:
  // The sector number of the FAT's sector `index`: among the header's 109, or in the DIFAT chain,
  // each of whose sectors lists sectorSize / 4 - 1 of them and then the next DIFAT sector.
  uint32_t fatSector(uint32_t index) {
    if (index == m_.fatIndex && valid(m_.fatSector)) return m_.fatSector;
    uint32_t found = kFreeSector;
    if (index >= m_.fatSectors) {
      found = kFreeSector;
    } else if (index < kHeaderFatSlots) {
      found = u32(kHeaderFatAt + 4 * index);
    } else {
      const uint32_t perDifat = (sectorSize() >> 2) - 1;
      const uint32_t hops = (index - kHeaderFatSlots) / perDifat;
      uint32_t difat = m_.difatFirst;
      for (uint32_t i = 0; i < hops && i < m_.difatCount && valid(difat); ++i) {
        difat = u32(offset(difat) + 4 * perDifat);
      }
      if (hops < m_.difatCount && valid(difat)) found = u32(offset(difat) + 4 * ((index - kHeaderFatSlots) % perDifat));
    }
    m_.fatIndex = index;
    m_.fatSector = found;
    return found;
  }

  struct Block {
    int64_t start = -1;
    uint32_t count = 0;
    uint8_t bytes[kBlockSize];
  };

  VwHostFile* file_;
  ContainerMap& m_;
  Block blocks_[2];
};

// Finds a loop in a chain walked a sector at a time: each sector is compared with one saved at
// every power of two steps, so a loop shows within about twice the chain's length.
class LoopCheck {
 public:
  explicit LoopCheck(uint32_t first) : saved_(first) {}
  // Whether `next`, the sector after the last one walked, was walked before.
  bool loops(uint32_t next) {
    if (next == saved_) return true;
    if (++length_ == power_) {
      saved_ = next;
      power_ *= 2;
      length_ = 0;
    }
    return false;
  }

 private:
  uint32_t saved_;
  uint32_t power_ = 1;
  uint32_t length_ = 0;
};

bool namedStream(const uint8_t* entry) {
  if (entry[66] != kStreamEntry || le16(entry + 64) != kStreamNameBytes) return false;
  for (uint32_t i = 0; i < sizeof kStreamName; ++i) {
    uint16_t c = le16(entry + 2 * i);
    uint16_t want = static_cast<uint8_t>(kStreamName[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<uint16_t>(c - 'a' + 'A');
    if (want >= 'a' && want <= 'z') want = static_cast<uint16_t>(want - 'a' + 'A');
    if (c != want) return false;
  }
  return true;
}

// A stream's length from its directory entry: 64 bits, of which files of 512-byte sectors may
// leave the high half unset. A length the host's offsets cannot reach is refused (false).
bool streamSize(const uint8_t* entry, uint8_t shift, uint32_t& size) {
  size = le32(entry + 120);
  return shift == 9 || le32(entry + 124) == 0;
}

// Walks the directory's chain for the root entry (the first) and the stream; a loop ends the walk,
// which never goes beyond as many steps as the file has sectors.
bool findStream(Sectors& sectors, ContainerMap& map, uint32_t directory) {
  const uint32_t perSector = sectors.sectorSize() >> kEntryShift;
  bool root = false;
  uint32_t sector = directory;
  LoopCheck loop(directory);
  for (uint32_t steps = 0; steps < map.sectors; ++steps) {
    if (!sectors.valid(sector)) return false;
    for (uint32_t e = 0; e < perSector; ++e) {
      uint8_t entry[kEntrySize];
      const int64_t at = sectors.offset(sector) + e * kEntrySize;
      if (sectors.read(at, entry, kEntrySize, Sectors::kData) != kEntrySize) return false;
      if (!root) {
        if (entry[66] != kRootEntry || !streamSize(entry, map.shift, map.rootSize)) return false;
        map.rootFirst = le32(entry + 116);
        root = true;
      } else if (namedStream(entry)) {
        map.first = le32(entry + 116);
        return streamSize(entry, map.shift, map.size);
      }
    }
    const uint32_t next = sectors.next(sector);
    if (next == kEndOfChain || loop.loops(next)) return false;
    sector = next;
  }
  return false;
}

// Checks the chain of `count` sectors from `first`: each sector of the file, the chain ending
// right after the last one. One that ends earlier cuts `count` to its length; any other break (a
// marker or a number out of range, a loop, or no end after the last) is refused (false). A chain
// that ends where it should visits no sector twice; the loop check only ends the walk of one that
// loops sooner than its length would.
template <class Next, class Valid>
bool checkChain(uint32_t first, uint32_t& count, Next next, Valid valid) {
  uint32_t sector = first;
  LoopCheck loop(first);
  for (uint32_t i = 0; i < count; ++i) {
    if (sector == kEndOfChain) {
      count = i;
      return true;
    }
    if (!valid(sector)) return false;
    sector = next(sector);
    if (loop.loops(sector)) return false;
  }
  return sector == kEndOfChain;
}

uint32_t sectorsFor(uint64_t bytes, uint32_t shift) {
  return static_cast<uint32_t>((bytes + (1ull << shift) - 1) >> shift);
}

}  // namespace

bool openContainer(VwHostFile* file, ContainerMap& map) {
  map = ContainerMap{};
  uint8_t buffer[kHeaderSize];
  map.shift = 9;
  Sectors sectors(file, map);
  if (sectors.read(0, buffer, kHeaderSize, Sectors::kStructure) != kHeaderSize) return false;
  const uint16_t shift = le16(buffer + 30);
  if ((shift != 9 && shift != 12) || le16(buffer + 32) != kMiniShift || le32(buffer + 56) != kMiniCutoff) {
    return false;
  }
  map.shift = static_cast<uint8_t>(shift);
  map.fatSectors = le32(buffer + 44);
  // Sector numbers reach as far as the FAT and the host's offsets do.
  const uint64_t entries = static_cast<uint64_t>(map.fatSectors) << (shift - 2);
  map.sectors = static_cast<uint32_t>(std::min<uint64_t>(entries, static_cast<uint64_t>(kFileLimit >> shift) - 1));
  map.difatFirst = le32(buffer + 68);
  map.difatCount = le32(buffer + 72);
  map.miniFatFirst = le32(buffer + 60);
  map.miniFatCount = le32(buffer + 64);
  map.fatSector = kFreeSector;
  const uint32_t directory = le32(buffer + 48);
  if (map.sectors == 0 || !findStream(sectors, map, directory)) return false;

  const auto next = [&](uint32_t s) { return sectors.next(s); };
  const auto valid = [&](uint32_t s) { return sectors.valid(s); };
  int64_t end = 0;  // how far into the file the stream's bytes reach
  if (map.size >= kMiniCutoff) {
    map.kind = kFatStream;
    uint32_t count = sectorsFor(map.size, shift);
    if (!checkChain(map.first, count, next, valid)) return false;
    map.size = std::min<uint32_t>(map.size, count << shift);
    // The sectors need not come in the file's order: the stream reaches as far as the furthest.
    Place place{0, map.first};
    for (uint32_t i = 0; i < count; ++i) {
      if (!sectors.walk(place, map.first, i)) return false;
      const uint32_t piece = std::min(map.size - (i << shift), 1u << shift);
      end = std::max(end, sectors.offset(place.sector) + piece);
    }
  } else {
    map.kind = kMiniStream;
    uint32_t rootCount = sectorsFor(map.rootSize, shift);
    if (!checkChain(map.rootFirst, rootCount, next, valid)) return false;
    map.rootSize = std::min<uint32_t>(map.rootSize, rootCount << shift);
    uint32_t miniFatCount = map.miniFatCount;
    if (!checkChain(map.miniFatFirst, miniFatCount, next, valid)) return false;
    map.miniFatCount = miniFatCount;
    Place miniFat{0, map.miniFatFirst};
    Place root{0, map.rootFirst};
    uint32_t count = sectorsFor(map.size, kMiniShift);
    const auto miniNext = [&](uint32_t s) { return sectors.miniNext(s, miniFat); };
    const auto validMini = [&](uint32_t s) { return sectors.validMini(s); };
    if (!checkChain(map.first, count, miniNext, validMini)) return false;
    map.size = std::min<uint32_t>(map.size, count << kMiniShift);
    uint32_t mini = map.first;
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0) mini = sectors.miniNext(mini, miniFat);
      const int64_t at = sectors.miniOffset(mini, root);
      if (at < 0) return false;
      end = std::max(end, at + std::min<int64_t>(map.size - (i << kMiniShift), 1 << kMiniShift));
    }
  }
  map.placeIndex = 0;
  map.placeSector = map.first;
  uint8_t probe = 0;
  map.whole = end == 0 || sectors.read(end - 1, &probe, 1, Sectors::kData) == 1;
  return true;
}

int32_t readContainerBlock(VwHostFile* file, ContainerMap& map, int64_t blockStart, uint8_t* into) {
  if (blockStart < 0 || blockStart >= map.size) return 0;
  Sectors sectors(file, map);
  const auto want = static_cast<uint32_t>(std::min<int64_t>(kBlockSize, map.size - blockStart));
  uint32_t total = 0;
  if (map.kind == kFatStream) {
    const uint32_t size = sectors.sectorSize();
    Place place{map.placeIndex, map.placeSector};
    while (total < want) {
      const int64_t at = blockStart + total;
      if (!sectors.walk(place, map.first, static_cast<uint32_t>(at >> map.shift))) break;
      const uint32_t within = static_cast<uint32_t>(at) & (size - 1);
      const uint32_t piece = std::min(size - within, want - total);
      const uint32_t got = sectors.read(sectors.offset(place.sector) + within, into + total, piece, Sectors::kData);
      total += got;
      if (got < piece) break;
    }
    map.placeIndex = place.index;
    map.placeSector = place.sector;
  } else {
    // The whole stream is below 4096 bytes, so it is the block at 0 and is read whole.
    Place miniFat{0, map.miniFatFirst};
    Place root{0, map.rootFirst};
    uint32_t mini = map.first;
    while (total < want) {
      if (total > 0) mini = sectors.miniNext(mini, miniFat);
      if (!sectors.validMini(mini)) break;
      const int64_t at = sectors.miniOffset(mini, root);
      if (at < 0) break;
      const uint32_t piece = std::min(1u << kMiniShift, want - total);
      const uint32_t got = sectors.read(at, into + total, piece, Sectors::kData);
      total += got;
      if (got < piece) break;
    }
  }
  return static_cast<int32_t>(total);
}

}  // namespace wpg
