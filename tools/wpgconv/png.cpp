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

template <class Bytes>
void be32(Bytes& out, uint32_t v) {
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
inline unsigned magnitude(uint8_t v) { return std::min(v, static_cast<uint8_t>(-v)); }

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

// The zlib header: deflate with a 32 KiB window, the level's class, a check making it a multiple
// of 31.
std::vector<uint8_t> zlibHeader(int level) {
  const unsigned flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78, flg0 = flevel << 6;
  return {static_cast<uint8_t>(cmf), static_cast<uint8_t>(flg0 + (31 - (cmf * 256 + flg0) % 31))};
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
    filtered_.resize(whole);
    if (whole >= 2 * kPieceBytes) {
      pieces_ = static_cast<unsigned>(std::min<std::size_t>(kMostPieces, whole / kPieceBytes));
      pieces_ = std::min(pieces_, height);
    }
    above_.assign(static_cast<std::size_t>(pieces_) * rowBytes_, 0);
    packed_.resize(pieces_);
    adler_.assign(pieces_, 1);
    failed_.assign(pieces_, 0);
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
  stopWorkers();
  if (stream_) deflateEnd(&stream_->z);
}

void PngEncoder::stopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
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

// The parts' bytes (`total` of them) one after another, in IDAT chunks as if they were one span.
void PngEncoder::idat(std::span<const std::span<const uint8_t>> parts, std::size_t total) {
  std::size_t part = 0, at = 0;
  for (std::size_t left = total; left > 0;) {
    const std::size_t size = std::min(kIdatChunk, left);
    left -= size;
    be32(out_, static_cast<uint32_t>(size));
    const std::size_t typeAt = out_.size();
    out_.insert(out_.end(), {uint8_t{'I'}, uint8_t{'D'}, uint8_t{'A'}, uint8_t{'T'}});
    for (std::size_t need = size; need > 0;) {
      while (at == parts[part].size()) {
        ++part;
        at = 0;
      }
      const std::size_t take = std::min(need, parts[part].size() - at);
      out_.insert(out_.end(), parts[part].begin() + static_cast<std::ptrdiff_t>(at),
                  parts[part].begin() + static_cast<std::ptrdiff_t>(at + take));
      at += take;
      need -= take;
    }
    be32(out_, libdeflate_crc32(0, out_.data() + typeAt, 4 + size));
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

namespace {

// The four filters of a row's bytes from `from` on, each into its own row (distinct rows, which
// lets the compiler vectorise the loop).
FILTER_LOOPS void filterRest(const uint8_t* __restrict raw, const uint8_t* __restrict up, std::size_t from,
                             std::size_t n, std::size_t bpp, uint8_t* __restrict sub, uint8_t* __restrict upRow,
                             uint8_t* __restrict average, uint8_t* __restrict pa) {
  for (std::size_t i = from; i < n; ++i) {
    const int a = raw[i - bpp], b = up[i], c = up[i - bpp];
    const int p = a + b - c;
    const int da = std::abs(p - a), db = std::abs(p - b), dc = std::abs(p - c);
    const int predicted = da <= db && da <= dc ? a : db <= dc ? b : c;
    sub[i] = static_cast<uint8_t>(raw[i] - a);
    upRow[i] = static_cast<uint8_t>(raw[i] - b);
    average[i] = static_cast<uint8_t>(raw[i] - ((a + b) >> 1));
    pa[i] = static_cast<uint8_t>(raw[i] - predicted);
  }
}

FILTER_LOOPS uint32_t magnitudes(const uint8_t* __restrict bytes, std::size_t n) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += magnitude(bytes[i]);
  return sum;
}

}  // namespace

// Filters the placed row at `row` in place, given the unfiltered row above it (`up`, zeros for
// the first): the four filters each into its own row of `candidates` (4 n bytes), summing the
// magnitudes as they go, then the one of least magnitude, "none" included. The first pixel has no
// left neighbour: 0 stands in.
FILTER_LOOPS void PngEncoder::chooseFilter(uint8_t* row, const uint8_t* up, std::size_t n, std::size_t bpp,
                                           uint8_t* candidates) {
  const uint8_t* raw = row + 1;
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
  filterRest(raw, up, head, n, bpp, sub, upRow, average, pa);
  for (int f = 0; f < 5; ++f) sums[f] = magnitudes(f == 0 ? raw : candidates + (f - 1) * n, n);
  const uint8_t* rows[5] = {raw, sub, upRow, average, pa};
  const int chosen = static_cast<int>(std::min_element(sums, sums + 5) - sums);
  if (chosen != 0) std::memcpy(row + 1, rows[chosen], n);
  row[0] = static_cast<uint8_t>(chosen);
}

// Filters a piece's rows in place from its last row up, so that the unfiltered row above is still
// there when a row is filtered; the row above the piece's first was copied aside when it came.
void PngEncoder::filterPiece(unsigned piece, uint8_t* candidates) {
  const std::size_t n = rowBytes_, line = n + 1;
  if (n == 0) return;
  const std::size_t first = pieceRow(piece), last = pieceRow(piece + 1);
  for (std::size_t r = last; r-- > first;) {
    const uint8_t* up = r == first ? above_.data() + piece * n : filtered_.data() + (r - 1) * line + 1;
    chooseFilter(filtered_.data() + r * line, up, n, pixelBytes_, candidates);
  }
}

// Filters a piece of several and deflates it as a raw stream of its own, made not final unless it
// is the last, so that the pieces join into one stream.
void PngEncoder::packPiece(unsigned piece, libdeflate_compressor* c) {
  try {
    const std::size_t line = rowBytes_ + 1;
    if (filtering_ == PngFiltering::kAdaptive) {
      std::vector<uint8_t> candidates(4 * rowBytes_);
      filterPiece(piece, candidates.data());
    }
    const uint8_t* from = filtered_.data() + pieceRow(piece) * line;
    const std::size_t size = (pieceRow(piece + 1) - pieceRow(piece)) * line;
    adler_[piece] = libdeflate_adler32(1, from, size);
    if (c == nullptr) throw std::bad_alloc();
    RawBytes& out = packed_[piece];
    out.resize(libdeflate_deflate_compress_bound(c, size));
    const std::size_t n = libdeflate_deflate_compress(c, from, size, out.data(), out.size());
    out.resize(n);
    if (n == 0 || (piece + 1 < pieces_ && !unfinish(out))) failed_[piece] = 1;
  } catch (const std::bad_alloc&) {
    failed_[piece] = 1;
  }
}

// A thread's loop: the next piece whose rows have all come, until none is left. The thread's
// compressor serves all its pieces: its tables are hundreds of KiB, fresh memory for each.
void PngEncoder::work() {
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(level_),
                                                                                   &libdeflate_free_compressor);
  for (;;) {
    unsigned piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return taken_ < whole_ || closing_ || taken_ >= pieces_; });
      if (closing_ || taken_ >= pieces_) return;
      piece = taken_++;
    }
    if (piece + 1 == pieces_) ready_.notify_all();  // the others have none left to wait for
    packPiece(piece, c.get());
  }
}

void PngEncoder::row(std::span<const uint8_t> bytes) {
  if (rows_ >= height_) return;
  ++rows_;
  if (!stream_) {  // filtered when its piece is whole
    const uint32_t y = rows_ - 1;
    uint8_t* at = filtered_.data() + static_cast<std::size_t>(y) * (rowBytes_ + 1);
    placeRow(bytes, at);
    if (pieces_ == 1) return;
    const auto piece = static_cast<unsigned>(whole_);
    if (rows_ != pieceRow(piece + 1)) return;
    // The piece's last row: the next piece's row above, kept before this piece is filtered.
    if (piece + 1 < pieces_) std::memcpy(above_.data() + (piece + 1) * rowBytes_, at + 1, rowBytes_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++whole_;
    }
    ready_.notify_one();
    if (workers_.empty()) {
      const unsigned threads = std::min(pieces_, usableCores(kMostThreads));
      for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
    }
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

RawBytes PngEncoder::finish() {
  if (!stream_) {
    while (rows_ < height_) row({});
  }
  if (!stream_ && pieces_ > 1) {
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    if (std::find(failed_.begin(), failed_.end(), 1) != failed_.end()) throw std::bad_alloc();
    // The zlib header, the pieces and the Adler-32 of the whole, in IDAT chunks straight from
    // the pieces.
    const std::vector<uint8_t> header = zlibHeader(level_);
    uLong adler = adler_[0];
    for (unsigned i = 1; i < pieces_; ++i) {
      const auto size = static_cast<z_off_t>((pieceRow(i + 1) - pieceRow(i)) * (rowBytes_ + 1));
      adler = adler32_combine(adler, adler_[i], size);
    }
    std::vector<uint8_t> trailer;
    be32(trailer, static_cast<uint32_t>(adler));
    std::vector<std::span<const uint8_t>> parts{header};
    std::size_t total = header.size() + trailer.size();
    for (const auto& p : packed_) {
      parts.emplace_back(p);
      total += p.size();
    }
    parts.emplace_back(trailer);
    RawBytes().swap(filtered_);
    out_.reserve(out_.size() + total + (total / kIdatChunk + 2) * 12);
    idat(parts, total);
    std::vector<RawBytes>().swap(packed_);
  } else if (!stream_) {
    if (filtering_ == PngFiltering::kAdaptive) {
      std::vector<uint8_t> candidates(4 * rowBytes_);
      filterPiece(0, candidates.data());
    }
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
