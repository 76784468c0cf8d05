// A PNG encoder that takes rows one at a time. A picture of up to kWholeLimit filtered bytes is
// deflated in one pass with libdeflate once its last row has come; a larger one is deflated with
// zlib as its rows come, so that it never has to be held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/session.h"

namespace wpgconv {

enum class PngColor : uint8_t { kGray = 0, kRgb = 2, kIndexed = 3 };

// How rows are filtered before deflate: kNone suits pictures of flat areas (drawings) and depths
// under 8 bits; kAdaptive picks, row by row, the filter whose bytes sum to the least magnitude.
enum class PngFiltering : uint8_t { kNone, kAdaptive };

// A vector whose new bytes are left as they come, not zeroed: for buffers written whole right
// after they grow.
template <class T>
struct Uninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialised<U>;
  };
  Uninitialised() = default;
  template <class U>
  Uninitialised(const Uninitialised<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using RawBytes = std::vector<uint8_t, Uninitialised<uint8_t>>;

class PngEncoder {
 public:
  // Starts a picture; for kIndexed `palette` holds its entries (at most 256).
  // `level` is libdeflate's, 1 (fastest) to 12; the zlib stream of a larger picture caps it at 9.
  PngEncoder(uint32_t width, uint32_t height, PngColor color, uint8_t bitDepth,
             const std::vector<wpghost::Rgb>& palette = {}, PngFiltering filtering = PngFiltering::kNone,
             int level = 6);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // Bytes in one row, as `row` takes them.
  std::size_t rowBytes() const { return rowBytes_; }
  // Adds the next row (rowBytes() bytes); rows past the height are ignored.
  void row(std::span<const uint8_t> bytes);
  uint32_t rowsWritten() const { return rows_; }
  // Ends the picture: the PNG file's bytes. Rows not written by then must have been written.
  std::vector<uint8_t> finish();

  // The most filtered bytes (rows and their filter bytes) deflated in one pass.
  static constexpr std::size_t kWholeLimit = std::size_t{256} << 20;
  // Filtered bytes of twice kPieceBytes and more are deflated in pieces of at least that many, at
  // most kMostThreads of them, on as many threads as there are cores for them.
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  static constexpr unsigned kMostThreads = 8;

 private:
  struct Stream;  // zlib's state, for pictures above kWholeLimit
  void chunk(const char type[4], std::span<const uint8_t> data);
  void idat(std::span<const uint8_t> data);
  void placeRow(std::span<const uint8_t> bytes, uint8_t* into) const;
  static void chooseFilter(uint8_t* row, const uint8_t* up, std::size_t n, std::size_t bpp, uint8_t* candidates);
  void filterHeld();

  uint32_t height_;
  std::size_t rowBytes_;
  std::size_t pixelBytes_;  // bytes between a byte and the one of the pixel before, at least 1
  uint32_t rows_ = 0;
  int level_;
  PngFiltering filtering_;
  std::vector<uint8_t> out_;
  // The whole picture's rows (filtered at the end), or one row when streaming.
  RawBytes filtered_;
  std::vector<uint8_t> previous_, candidates_;
  std::vector<uint8_t> pending_;  // deflated bytes not yet in an IDAT chunk, when streaming
  std::unique_ptr<Stream> stream_;
};

}  // namespace wpgconv
