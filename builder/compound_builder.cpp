/*
 * Lays out a compound file in memory from a list of named streams and records where its parts
 * ended up. Streams under the cutoff are packed into a shared mini stream; the others get sectors
 * of their own. The build first settles how many sectors each part needs, then hands out sector
 * numbers, then fills the sectors and the FAT, and writes the header last, since each step needs
 * the numbers fixed by the one before. The chains and offsets returned with the bytes let a caller
 * find and alter single fields.
 */
#include "builder/compound_builder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace wpgbuild {

namespace {

constexpr uint32_t kFatSectorMark = 0xFFFFFFFDu;
constexpr uint32_t kDifatSectorMark = 0xFFFFFFFCu;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr uint32_t kMiniSize = 64;
constexpr uint32_t kCutoff = 4096;
constexpr uint32_t kEntrySize = 128;
// The header itself lists the first 109 FAT sectors; the numbers of further ones go into DIFAT
// sectors.
constexpr uint32_t kHeaderFatSlots = 109;

void put32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Rounds up: 65 bytes in pieces of 64 take 2, and 0 bytes take none.
uint32_t pieces(std::size_t bytes, uint32_t size) { return static_cast<uint32_t>((bytes + size - 1) / size); }

// A directory entry: an ASCII name written as UTF-16LE.
void entry(Bytes& b, std::size_t at, const std::string& name, uint8_t type, uint32_t right, uint32_t child,
           uint32_t start, uint32_t size) {
  // At most 31 characters, so that the terminating zero still fits the 64-byte name field.
  for (std::size_t i = 0; i < name.size() && i < 31; ++i) put16(b, at + 2 * i, static_cast<uint8_t>(name[i]));
  // The length is in bytes and includes the terminator: "Root Entry" has 10 characters, so 22.
  put16(b, at + 64, static_cast<unsigned>(2 * (std::min<std::size_t>(name.size(), 31) + 1)));
  b[at + 66] = type;
  b[at + 67] = 1;  // black
  put32(b, at + 68, kNoEntry);
  put32(b, at + 72, right);
  put32(b, at + 76, child);
  put32(b, at + 116, start);
  put32(b, at + 120, size);
}

}  // namespace

// The offset counts from the start of the file and must leave four bytes before its end.
void Compound::put32(int64_t at, uint32_t value) { wpgbuild::put32(bytes, static_cast<std::size_t>(at), value); }

uint32_t Compound::get32(int64_t at) const {
  const auto i = static_cast<std::size_t>(at);
  return static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 1]) << 8) |
         (static_cast<uint32_t>(bytes[i + 2]) << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
}

CompoundBuilder& CompoundBuilder::stream(std::string name, Bytes data) {
  // The order of these calls fixes each stream's index in chains, mini and entries, and its place
  // in the directory.
  streams_.push_back({std::move(name), std::move(data)});
  return *this;
}

Compound CompoundBuilder::build() const {
  const uint32_t size = 1u << shift_;
  const uint32_t perFat = size / 4;
  const std::size_t n = streams_.size();
  Compound c;
  c.shift = shift_;
  c.chains.resize(n);
  c.mini.resize(n);
  c.entries.resize(n);

  // The mini stream: the small streams one after the other, each from a 64-byte boundary.
  Bytes miniStream;
  std::vector<uint32_t> miniFat;
  for (std::size_t i = 0; i < n; ++i) {
    const Bytes& d = streams_[i].data;
    // An empty stream also counts as mini; it gets no mini sectors, so its chain stays empty.
    if (d.size() >= kCutoff) continue;
    c.mini[i] = true;
    const uint32_t count = pieces(d.size(), kMiniSize);
    for (uint32_t k = 0; k < count; ++k) {
      const auto m = static_cast<uint32_t>(miniFat.size());
      // For a mini stream the chain holds mini sector numbers, which index the mini FAT and not
      // the FAT.
      c.chains[i].push_back(m);
      // A stream of 130 bytes takes three mini sectors: the first two each point to the next one,
      // the third ends the chain.
      miniFat.push_back(k + 1 < count ? m + 1 : kEndOfChain);
    }
    miniStream.insert(miniStream.end(), d.begin(), d.end());
    // Pads to the boundary where the next stream's first mini sector begins, 130 bytes to 192 for
    // a first stream.
    miniStream.resize(miniFat.size() * kMiniSize, 0);
  }

  // How many sectors each part takes; the FAT covers every sector, its own and the DIFAT's too.
  std::vector<uint32_t> left(n, 0);
  uint32_t dataCount = 0;
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = c.mini[i] ? 0 : pieces(streams_[i].data.size(), size);
    dataCount += left[i];
  }
  const uint32_t perDir = size / kEntrySize;
  const uint32_t rootCount = pieces(miniStream.size(), size);
  const uint32_t miniFatCount = pieces(miniFat.size() * 4, size);
  const uint32_t dirCount = pieces((n + 1) * kEntrySize, size);
  const uint32_t others = leading_ + dataCount + rootCount + miniFatCount + dirCount;
  uint32_t fatCount = 1;
  uint32_t difatCount = 0;
  // The FAT must also cover its own sectors, so its size depends on itself and is raised until it
  // holds. With 512-byte sectors (128 entries each) and 128 other sectors, one FAT sector would
  // have to cover 129, so need is 2; two cover 130, and the loop ends.
  for (;;) {
    const uint32_t need = pieces(std::size_t{others} + fatCount + difatCount, perFat);
    // The last slot of a DIFAT sector links to the next one, which leaves perFat - 1 for FAT
    // sector numbers.
    const uint32_t difatNeed = need > kHeaderFatSlots ? pieces(need - kHeaderFatSlots, perFat - 1) : 0;
    if (need == fatCount && difatNeed == difatCount) break;
    fatCount = std::max(fatCount, need);
    difatCount = std::max(difatCount, difatNeed);
  }

  // The next unassigned sector number; the order in which numbers are taken is the order of the
  // parts in the file.
  uint32_t next = 0;
  auto take = [&](uint32_t count) {
    std::vector<uint32_t> chain(count);
    for (uint32_t& s : chain) s = next++;
    return chain;
  };
  std::vector<uint32_t> fatChain, difatChain, dirChain, miniFatChain, rootChain;
  auto structures = [&] {
    fatChain = take(fatCount);
    difatChain = take(difatCount);
    dirChain = take(dirCount);
    miniFatChain = take(miniFatCount);
    rootChain = take(rootCount);
  };
  if (structuresFirst_) structures();
  // The leading sectors belong to no chain: they stay marked free in the FAT and filled with
  // zeros.
  next += leading_;
  for (bool more = dataCount > 0; more;) {
    more = false;
    for (std::size_t i = 0; i < n; ++i) {
      // Interleaving gives each stream one sector a round, so streams of 3 and 1 sectors are laid
      // out A B A A. Mini streams have none left to place and are passed over.
      const uint32_t turn = interleaved_ ? std::min<uint32_t>(left[i], 1) : left[i];
      for (uint32_t k = 0; k < turn; ++k) c.chains[i].push_back(next++);
      left[i] -= turn;
      more = more || left[i] > 0;
    }
  }
  if (!structuresFirst_) structures();

  std::vector<uint32_t> fat(next, kFreeSector);
  std::vector<Bytes> sectors(next, Bytes(size, 0));
  // Links `chain` in the FAT and copies `data` into its sectors.
  auto store = [&](const std::vector<uint32_t>& chain, const Bytes& data) {
    for (std::size_t k = 0; k < chain.size(); ++k) {
      fat[chain[k]] = k + 1 < chain.size() ? chain[k + 1] : kEndOfChain;
      const std::size_t from = k * size;
      // The inner min keeps the unsigned subtraction from wrapping when the chain reaches past the
      // data. With 600 bytes and 512-byte sectors the copies are 512 and 88 bytes, and the rest of
      // the second sector stays zero.
      const std::size_t len = std::min<std::size_t>(size, data.size() - std::min(data.size(), from));
      if (len > 0) std::memcpy(sectors[chain[k]].data(), data.data() + from, len);
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!c.mini[i]) store(c.chains[i], streams_[i].data);
  }
  store(rootChain, miniStream);
  // Slots beyond the last mini sector keep all bits set.
  Bytes miniFatBytes(std::size_t{miniFatCount} * size, 0xFF);
  for (std::size_t m = 0; m < miniFat.size(); ++m) put32(miniFatBytes, 4 * m, miniFat[m]);
  store(miniFatChain, miniFatBytes);

  Bytes dir(std::size_t{dirCount} * size, 0);
  // Unused slots in the last directory sector must show no siblings and no child as well, since 0
  // would name the root entry.
  for (std::size_t e = 0; e < std::size_t{dirCount} * perDir; ++e) {
    put32(dir, e * kEntrySize + 68, kNoEntry);
    put32(dir, e * kEntrySize + 72, kNoEntry);
    put32(dir, e * kEntrySize + 76, kNoEntry);
  }
  // The root entry's start and size are those of the mini stream, and its child is the first
  // stream, entry 1.
  entry(dir, 0, "Root Entry", 5, kNoEntry, n > 0 ? 1 : kNoEntry, rootChain.empty() ? kEndOfChain : rootChain[0],
        static_cast<uint32_t>(miniStream.size()));
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<uint32_t>& chain = c.chains[i];
    // Stream i is entry i + 1. The entries form a list through their right siblings, each naming
    // the next, with no left siblings.
    entry(dir, (i + 1) * kEntrySize, streams_[i].name, 2, i + 1 < n ? static_cast<uint32_t>(i + 2) : kNoEntry,
          kNoEntry, chain.empty() ? kEndOfChain : chain[0], static_cast<uint32_t>(streams_[i].data.size()));
  }
  store(dirChain, dir);

  // FAT and DIFAT sectors have marks in place of links. These must be set before the FAT is turned
  // into bytes below.
  for (const uint32_t s : fatChain) fat[s] = kFatSectorMark;
  for (const uint32_t s : difatChain) fat[s] = kDifatSectorMark;
  Bytes fatBytes(std::size_t{fatCount} * size, 0xFF);
  for (std::size_t s = 0; s < fat.size(); ++s) put32(fatBytes, 4 * s, fat[s]);
  for (std::size_t k = 0; k < fatChain.size(); ++k) {
    std::memcpy(sectors[fatChain[k]].data(), fatBytes.data() + k * size, size);
  }
  for (std::size_t d = 0; d < difatChain.size(); ++d) {
    Bytes& b = sectors[difatChain[d]];
    std::fill(b.begin(), b.end(), 0xFF);
    for (uint32_t j = 0; j + 1 < perFat; ++j) {
      // With 512-byte sectors the first DIFAT sector lists FAT sectors 109 to 235, and the second
      // starts at 236.
      const std::size_t k = kHeaderFatSlots + d * (perFat - 1) + j;
      if (k < fatChain.size()) put32(b, 4 * j, fatChain[k]);
    }
    put32(b, size - 4, d + 1 < difatChain.size() ? difatChain[d + 1] : kEndOfChain);
  }

  // The header fills one whole sector, so sector 0 starts at offset size.
  Bytes header(size, 0);
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), signature, sizeof signature);
  put16(header, 24, 0x3E);
  put16(header, 26, shift_ == 12 ? 4 : 3);
  put16(header, 28, 0xFFFE);
  put16(header, 30, shift_);
  put16(header, 32, 6);
  // The number of directory sectors is given only with 4096-byte sectors; otherwise the field is
  // 0.
  put32(header, 40, shift_ == 12 ? static_cast<uint32_t>(dirChain.size()) : 0);
  put32(header, 44, fatCount);
  // There is always a first directory sector, because the root entry is counted even without
  // streams.
  put32(header, 48, dirChain[0]);
  put32(header, 56, kCutoff);
  put32(header, 60, miniFatChain.empty() ? kEndOfChain : miniFatChain[0]);
  put32(header, 64, static_cast<uint32_t>(miniFatChain.size()));
  put32(header, 68, difatChain.empty() ? kEndOfChain : difatChain[0]);
  put32(header, 72, difatCount);
  for (uint32_t k = 0; k < kHeaderFatSlots; ++k) put32(header, 76 + 4 * k, k < fatCount ? fatChain[k] : kFreeSector);

  c.bytes = header;
  for (const Bytes& s : sectors) c.bytes.insert(c.bytes.end(), s.begin(), s.end());
  c.fatSectors = fatCount;
  c.fatAt = c.sectorAt(fatChain[0]);
  // 0 stands for no mini FAT; a real one lies behind the header, so its offset is never 0.
  c.miniFatAt = miniFatChain.empty() ? 0 : c.sectorAt(miniFatChain[0]);
  c.directoryAt = c.sectorAt(dirChain[0]);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t e = i + 1;
    // With 512-byte sectors four entries fit in each, so the fourth stream, entry 4, is the first
    // in the second directory sector.
    c.entries[i] = c.sectorAt(dirChain[e / perDir]) + static_cast<int64_t>((e % perDir) * kEntrySize);
  }
  return c;
}

Compound wrapped(const Bytes& wpg, uint32_t shift) {
  // The other stream is at least 4196 bytes long, so it always gets sectors of its own. They
  // alternate with those of the WPG stream once that reaches 4096 bytes; a shorter one goes to the
  // mini stream.
  Bytes other(std::max<std::size_t>(wpg.size(), kCutoff) + 100);
  for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i * 7 + 3);
  return CompoundBuilder(shift).stream("PerfectOffice_OBJECTS", other).stream(kWpgStreamName, wpg).interleaved().build();
}

}  // namespace wpgbuild
