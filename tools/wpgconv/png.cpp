#include "wpgconv/png.h"

#include <cstring>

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

}  // namespace

PngEncoder::PngEncoder(uint32_t width, uint32_t height, PngColor color, uint8_t bitDepth,
                       const std::vector<wpghost::Rgb>& palette)
    : height_(height),
      rowBytes_((static_cast<std::size_t>(width) * channels(color) * bitDepth + 7) / 8) {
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
  deflateInit(&z_, 6);
  filtered_.resize(rowBytes_ + 1);
}

PngEncoder::~PngEncoder() { deflateEnd(&z_); }

void PngEncoder::chunk(const char type[4], std::span<const uint8_t> data) {
  be32(out_, static_cast<uint32_t>(data.size()));
  const std::size_t typeAt = out_.size();
  out_.insert(out_.end(), type, type + 4);
  out_.insert(out_.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out_.data() + typeAt, static_cast<uInt>(4 + data.size()));
  be32(out_, static_cast<uint32_t>(crc));
}

void PngEncoder::deflateSome(int flush) {
  uint8_t buffer[16384];
  do {
    z_.next_out = buffer;
    z_.avail_out = sizeof buffer;
    deflate(&z_, flush);
    pending_.insert(pending_.end(), buffer, buffer + (sizeof buffer - z_.avail_out));
  } while (z_.avail_out == 0 || (flush == Z_FINISH && z_.avail_in != 0));
  while (pending_.size() >= kIdatChunk) {
    chunk("IDAT", {pending_.data(), kIdatChunk});
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(kIdatChunk));
  }
}

void PngEncoder::row(std::span<const uint8_t> bytes) {
  if (rows_ >= height_) return;
  ++rows_;
  filtered_[0] = 0;  // no filter: the rows are mostly runs, which deflate takes well as they are
  const std::size_t n = bytes.size() < rowBytes_ ? bytes.size() : rowBytes_;
  std::memcpy(filtered_.data() + 1, bytes.data(), n);
  std::memset(filtered_.data() + 1 + n, 0, rowBytes_ - n);
  z_.next_in = filtered_.data();
  z_.avail_in = static_cast<uInt>(filtered_.size());
  deflateSome(Z_NO_FLUSH);
}

std::vector<uint8_t> PngEncoder::finish() {
  z_.next_in = nullptr;
  z_.avail_in = 0;
  uint8_t buffer[16384];
  int rc;
  do {
    z_.next_out = buffer;
    z_.avail_out = sizeof buffer;
    rc = deflate(&z_, Z_FINISH);
    pending_.insert(pending_.end(), buffer, buffer + (sizeof buffer - z_.avail_out));
  } while (rc == Z_OK);
  for (std::size_t at = 0; at < pending_.size(); at += kIdatChunk) {
    const std::size_t n = pending_.size() - at < kIdatChunk ? pending_.size() - at : kIdatChunk;
    chunk("IDAT", {pending_.data() + at, n});
  }
  pending_.clear();
  chunk("IEND", {});
  return std::move(out_);
}

}  // namespace wpgconv
