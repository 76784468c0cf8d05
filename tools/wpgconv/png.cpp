#include "wpgconv/png.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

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
    candidates_.resize(4 * rowBytes_);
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

// Writes the filter type and the filtered row at `into` (rowBytes_ + 1 bytes); returns past it.
FILTER_LOOPS uint8_t* PngEncoder::filterRow(std::span<const uint8_t> bytes, uint8_t* into) {
  const std::size_t n = rowBytes_, bpp = pixelBytes_;
  uint8_t* raw = into + 1;
  const std::size_t given = std::min(bytes.size(), n);
  std::memcpy(raw, bytes.data(), given);
  std::memset(raw + given, 0, n - given);
  into[0] = 0;
  if (filtering_ == PngFiltering::kNone) return into + 1 + n;

  // The four filters each into its own row, summing the magnitudes as they go, then the one of
  // least magnitude, "none" included. The first pixel has no left neighbour: 0 stands in.
  const uint8_t* up = previous_.data();
  uint8_t* sub = candidates_.data();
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
  std::memcpy(previous_.data(), raw, n);
  if (chosen != 0) std::memcpy(raw, rows[chosen], n);
  into[0] = static_cast<uint8_t>(chosen);
  return into + 1 + n;
}

void PngEncoder::row(std::span<const uint8_t> bytes) {
  if (rows_ >= height_) return;
  ++rows_;
  if (!stream_) {
    const std::size_t at = filtered_.size();
    filtered_.resize(at + rowBytes_ + 1);
    filterRow(bytes, filtered_.data() + at);
    return;
  }
  filterRow(bytes, filtered_.data());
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
  if (!stream_) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level_);
    if (c == nullptr) throw std::bad_alloc();
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(c, filtered_.size()));
    const std::size_t n = libdeflate_zlib_compress(c, filtered_.data(), filtered_.size(), packed.data(), packed.size());
    libdeflate_free_compressor(c);
    std::vector<uint8_t>().swap(filtered_);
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
