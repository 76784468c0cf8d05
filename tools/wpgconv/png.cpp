#include "wpgconv/png.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "wpgconv/cores.h"

namespace wpgconv {

namespace {

constexpr std::size_t kIdatChunk = 1u << 16;

void be32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

unsigned channels(PngColor c) { return c == PngColor::kRgb ? 3 : 1; }

// The filter loops are worth vectorising, which GCC does at -O3 only.
#if defined(__GNUC__) && !defined(__clang__)
#define FILTER_LOOPS __attribute__((optimize("O3")))
#else
#define FILTER_LOOPS
#endif

// How far a filtered byte is from 0, as the adaptive choice weighs it.
inline unsigned magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// The deflate blocks of `packed`, one whole raw deflate stream, made not the last: the final
// block's BFINAL bit cleared, then an empty stored block, which ends byte-aligned, so that another
// stream may follow. zlib's inflate, stopping at each block, tells where the final block begins.
bool unfinish(RawBytes& packed) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  uint8_t sink[1 << 15];
  std::size_t lastByte = 0, end = 0;
  unsigned lastBit = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    rc = inflate(&z, Z_BLOCK);
    if (rc != Z_OK || (z.data_type & 128) == 0) continue;
    // At a block boundary: what follows begins after the bits taken but not yet used (below 64,
    // so that the flags above them leave them readable).
    const std::size_t at = 8 * static_cast<std::size_t>(z.total_in) - static_cast<unsigned>(z.data_type & 63);
    if ((z.data_type & 64) == 0) {  // before a block: its header's first bit is BFINAL
      lastByte = at / 8;
      lastBit = static_cast<unsigned>(at % 8);
    } else {  // after the final block
      end = at;
    }
  }
  inflateEnd(&z);
  const std::size_t unused = 8 * packed.size() - end;
  if (rc != Z_STREAM_END || z.avail_in != 0 || end == 0 || unused >= 8 || lastByte >= packed.size()) return false;
  packed[lastByte] = static_cast<uint8_t>(packed[lastByte] & ~(1u << lastBit));
  // The stored block's three header bits go into the padding, or into a byte of their own.
  if (unused < 3) packed.push_back(0);
  packed.insert(packed.end(), {uint8_t{0x00}, uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xFF}});
  return true;
}

// Deflates `data` as one zlib stream cut into `pieces` deflated by libdeflate on threads of their
// own, each a raw stream of its own, all but the last made not final (unfinish) so that they
// join; the Adler-32 of the whole closes it.
std::vector<uint8_t> deflateInPieces(std::span<const uint8_t> data, int level, unsigned pieces) {
  std::vector<RawBytes> packed(pieces);
  std::vector<int> failed(pieces, 0);
  auto piece = [&](unsigned i) {
    const std::size_t from = data.size() * i / pieces, to = data.size() * (i + 1) / pieces;
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (c == nullptr) {
      failed[i] = 1;
      return;
    }
    RawBytes& out = packed[i];
    out.resize(libdeflate_deflate_compress_bound(c, to - from));
    const std::size_t n = libdeflate_deflate_compress(c, data.data() + from, to - from, out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    if (n == 0 || (i + 1 < pieces && !unfinish(out))) failed[i] = 1;
  };
  // The pieces do not depend on the cores, only how many are deflated at once.
  const unsigned threads = std::min(pieces, usableCores(PngEncoder::kMostThreads));
  auto worker = [&](unsigned w) {
    for (unsigned i = w; i < pieces; i += threads) piece(i);
  };
  std::vector<std::thread> workers;
  for (unsigned w = 1; w < threads; ++w) workers.emplace_back(worker, w);
  worker(0);
  for (std::thread& t : workers) t.join();
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();

  // The zlib header: deflate with a 32 KiB window, the level's class, a check making it a
  // multiple of 31.
  const unsigned flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78, flg0 = flevel << 6;
  std::vector<uint8_t> stream{static_cast<uint8_t>(cmf), static_cast<uint8_t>(flg0 + (31 - (cmf * 256 + flg0) % 31))};
  std::size_t total = stream.size() + 4;
  for (const auto& p : packed) total += p.size();
  stream.reserve(total);
  for (const auto& p : packed) stream.insert(stream.end(), p.begin(), p.end());
  be32(stream, libdeflate_adler32(1, data.data(), data.size()));
  return stream;
}

}  // namespace

struct PngEncoder::Stream {
  z_stream z{};
};

PngEncoder::PngEncoder(uint32_t width, uint32_t height, PngColor color, uint8_t bitDepth,
                       const std::vector<wpghost::Rgb>& palette, PngFiltering filtering, int level)
    : height_(height),
      rowBytes_((static_cast<std::size_t>(width) * channels(color) * bitDepth + 7) / 8),
      pixelBytes_(std::max<std::size_t>(1, channels(color) * bitDepth / 8)),
      level_(std::clamp(level, 1, 12)),
      filtering_(filtering) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out_.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr.push_back(bitDepth);
  ihdr.push_back(static_cast<uint8_t>(color));
  ihdr.push_back(0);  // deflate
  ihdr.push_back(0);  // adaptive filtering
  ihdr.push_back(0);  // not interlaced
  chunk("IHDR", ihdr);
  if (color == PngColor::kIndexed) {
    std::vector<uint8_t> plte;
    for (const wpghost::Rgb& c : palette) {
      plte.push_back(c.r);
      plte.push_back(c.g);
      plte.push_back(c.b);
    }
    if (plte.empty()) plte.assign(3, 0);
    chunk("PLTE", plte);
  }
  const std::size_t whole = static_cast<std::size_t>(height) * (rowBytes_ + 1);
  if (whole <= kWholeLimit) {
    filtered_.reserve(whole);
  } else {
    stream_ = std::make_unique<Stream>();
    deflateInit(&stream_->z, std::min(level_, 9));
    filtered_.resize(rowBytes_ + 1);
  }
  if (filtering_ == PngFiltering::kAdaptive) {
    previous_.assign(rowBytes_, 0);
    candidates_.resize(5 * rowBytes_);  // four candidates, and the row unfiltered
  }
}

PngEncoder::~PngEncoder() {
  if (stream_) deflateEnd(&stream_->z);
}

void PngEncoder::chunk(const char type[4], std::span<const uint8_t> data) {
  be32(out_, static_cast<uint32_t>(data.size()));
  const std::size_t typeAt = out_.size();
  out_.insert(out_.end(), type, type + 4);
  out_.insert(out_.end(), data.begin(), data.end());
  be32(out_, libdeflate_crc32(0, out_.data() + typeAt, 4 + data.size()));
}

void PngEncoder::idat(std::span<const uint8_t> data) {
  for (std::size_t at = 0; at < data.size(); at += kIdatChunk) {
    chunk("IDAT", data.subspan(at, std::min(kIdatChunk, data.size() - at)));
  }
}

// Writes filter type 0 and the row's bytes at `into` (rowBytes_ + 1 bytes), padded with zeros.
void PngEncoder::placeRow(std::span<const uint8_t> bytes, uint8_t* into) const {
  const std::size_t n = rowBytes_;
  const std::size_t given = std::min(bytes.size(), n);
  into[0] = 0;
  std::memcpy(into + 1, bytes.data(), given);
  std::memset(into + 1 + given, 0, n - given);
}

// Filters the placed row at `row` in place, given the unfiltered row above it (`up`, zeros for
// the first): the four filters each into its own row of `candidates` (4 n bytes), summing the
// magnitudes as they go, then the one of least magnitude, "none" included. The first pixel has no
// left neighbour: 0 stands in.
FILTER_LOOPS void PngEncoder::chooseFilter(uint8_t* row, const uint8_t* up, std::size_t n, std::size_t bpp,
                                           uint8_t* candidates) {
  uint8_t* raw = row + 1;
  uint8_t* sub = candidates;
  uint8_t* upRow = sub + n;
  uint8_t* average = upRow + n;
  uint8_t* pa = average + n;
  uint32_t sums[5] = {0, 0, 0, 0, 0};
  const std::size_t head = std::min(bpp, n);
  for (std::size_t i = 0; i < head; ++i) {
    sub[i] = raw[i];
    upRow[i] = static_cast<uint8_t>(raw[i] - up[i]);
    average[i] = static_cast<uint8_t>(raw[i] - (up[i] >> 1));
    pa[i] = upRow[i];  // the Paeth predictor of (0, up, 0) is up
  }
  for (std::size_t i = head; i < n; ++i) {
    const int a = raw[i - bpp], b = up[i], c = up[i - bpp];
    const int p = a + b - c;
    const int da = std::abs(p - a), db = std::abs(p - b), dc = std::abs(p - c);
    const int predicted = da <= db && da <= dc ? a : db <= dc ? b : c;
    sub[i] = static_cast<uint8_t>(raw[i] - a);
    upRow[i] = static_cast<uint8_t>(raw[i] - b);
    average[i] = static_cast<uint8_t>(raw[i] - ((a + b) >> 1));
    pa[i] = static_cast<uint8_t>(raw[i] - predicted);
  }
  const uint8_t* rows[5] = {raw, sub, upRow, average, pa};
  for (int f = 0; f < 5; ++f) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += magnitude(rows[f][i]);
    sums[f] = sum;
  }
  const int chosen = static_cast<int>(std::min_element(sums, sums + 5) - sums);
  if (chosen != 0) std::memcpy(raw, rows[chosen], n);
  row[0] = static_cast<uint8_t>(chosen);
}

// Filters every row held, in pieces of rows on threads of their own. Each piece goes from its
// last row up, so that the unfiltered row above is still there when a row is filtered; the row
// above a piece's first is copied aside first, since the piece before changes it.
void PngEncoder::filterHeld() {
  const std::size_t n = rowBytes_, line = n + 1;
  const std::size_t rows = filtered_.size() / line;
  if (rows == 0 || n == 0) return;
  const unsigned pieces =
      static_cast<unsigned>(std::clamp<std::size_t>(filtered_.size() / kPieceBytes, 1, usableCores(kMostThreads)));
  std::vector<uint8_t> above(static_cast<std::size_t>(pieces) * n, 0);
  for (unsigned i = 1; i < pieces; ++i) {
    const std::size_t first = rows * i / pieces;
    std::memcpy(above.data() + i * n, filtered_.data() + (first - 1) * line + 1, n);
  }
  auto piece = [&](unsigned i) {
    const std::size_t first = rows * i / pieces, last = rows * (i + 1) / pieces;
    std::vector<uint8_t> candidates(4 * n);
    for (std::size_t r = last; r-- > first;) {
      const uint8_t* up = r == first ? above.data() + i * n : filtered_.data() + (r - 1) * line + 1;
      chooseFilter(filtered_.data() + r * line, up, n, pixelBytes_, candidates.data());
    }
  };
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < pieces; ++i) workers.emplace_back(piece, i);
  piece(0);
  for (std::thread& t : workers) t.join();
}

void PngEncoder::row(std::span<const uint8_t> bytes) {
  if (rows_ >= height_) return;
  ++rows_;
  if (!stream_) {  // filtered when the picture is whole
    const std::size_t at = filtered_.size();
    filtered_.resize(at + rowBytes_ + 1);
    placeRow(bytes, filtered_.data() + at);
    return;
  }
  placeRow(bytes, filtered_.data());
  if (filtering_ == PngFiltering::kAdaptive) {
    uint8_t* raw = candidates_.data() + 4 * rowBytes_;
    std::memcpy(raw, filtered_.data() + 1, rowBytes_);
    chooseFilter(filtered_.data(), previous_.data(), rowBytes_, pixelBytes_, candidates_.data());
    std::memcpy(previous_.data(), raw, rowBytes_);
  }
  z_stream& z = stream_->z;
  z.next_in = filtered_.data();
  z.avail_in = static_cast<uInt>(filtered_.size());
  uint8_t buffer[kIdatChunk];
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    deflate(&z, Z_NO_FLUSH);
    pending_.insert(pending_.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (z.avail_out == 0);
  // Whole chunks only, so that the picture is not cut into many small ones.
  const std::size_t whole = pending_.size() / kIdatChunk * kIdatChunk;
  idat({pending_.data(), whole});
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
}

std::vector<uint8_t> PngEncoder::finish() {
  if (!stream_ && filtering_ == PngFiltering::kAdaptive) filterHeld();
  const auto pieces = static_cast<unsigned>(std::min<std::size_t>(kMostThreads, filtered_.size() / kPieceBytes));
  if (!stream_ && pieces > 1) {
    const std::vector<uint8_t> packed = deflateInPieces(filtered_, level_, pieces);
    RawBytes().swap(filtered_);
    out_.reserve(out_.size() + packed.size() + (packed.size() / kIdatChunk + 2) * 12);
    idat(packed);
  } else if (!stream_) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level_);
    if (c == nullptr) throw std::bad_alloc();
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(c, filtered_.size()));
    const std::size_t n = libdeflate_zlib_compress(c, filtered_.data(), filtered_.size(), packed.data(), packed.size());
    libdeflate_free_compressor(c);
    RawBytes().swap(filtered_);
    out_.reserve(out_.size() + n + (n / kIdatChunk + 2) * 12);
    idat({packed.data(), n});
  } else {
    z_stream& z = stream_->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    uint8_t buffer[kIdatChunk];
    int rc;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = deflate(&z, Z_FINISH);
      pending_.insert(pending_.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (rc == Z_OK);
    idat(pending_);
    pending_.clear();
  }
  chunk("IEND", {});
  return std::move(out_);
}

}  // namespace wpgconv
