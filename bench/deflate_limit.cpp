// The whole job's deflate limit: how long the fastest level of libdeflate takes to pack a PNG's
// rows as they are stored in it (filter bytes included), the least a PNG writer spends on them.
//
//   wpgconv_deflate_limit FILE.png   prints seconds, the best of three passes
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The inflated IDAT data of a PNG file, or nothing when it is not one.
std::vector<uint8_t> storedRows(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> packed;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t n = be32(&file[at]);
    if (n > file.size() - at - 12) return {};
    if (std::string(reinterpret_cast<const char*>(&file[at + 4]), 4) == "IDAT") {
      packed.insert(packed.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
    }
    at += 12 + std::size_t{n};
  }
  std::vector<uint8_t> rows;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  uint8_t buffer[1 << 16];
  int rc;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    rows.insert(rows.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? rows : std::vector<uint8_t>{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wpgconv_deflate_limit FILE.png\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t> rows = storedRows(file);
  if (rows.empty()) {
    std::fprintf(stderr, "wpgconv_deflate_limit: %s: no PNG rows\n", argv[1]);
    return 1;
  }
  libdeflate_compressor* c = libdeflate_alloc_compressor(1);
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, rows.size()));
  double best = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = libdeflate_zlib_compress(c, rows.data(), rows.size(), out.data(), out.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (n == 0) return 1;
    best = std::min(best, seconds);
  }
  libdeflate_free_compressor(c);
  std::printf("%.6f\n", best);
  return 0;
}
