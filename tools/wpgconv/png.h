// A PNG encoder that takes rows one at a time. A picture of up to kWholeLimit filtered bytes is
// held whole and deflated with libdeflate: in one pass once its last row has come, or, from twice
// kPieceBytes on, in pieces of rows, each filtered and deflated on a thread as soon as its last row
// has come. A larger picture is deflated with zlib as its rows come, so that it never has to be
// held whole.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/session.h"
#include "wpgconv/raw_bytes.h"

struct libdeflate_compressor;

namespace wpgconv {

enum class PngColor : uint8_t { kGray = 0, kRgb = 2, kIndexed = 3 };

// How rows are filtered before deflate: kNone suits pictures of flat areas (drawings) and depths
// under 8 bits; kAdaptive picks, row by row, the filter whose bytes sum to the least magnitude.
enum class PngFiltering : uint8_t { kNone, kAdaptive };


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
  RawBytes finish();

  // The most filtered bytes (rows and their filter bytes) deflated in one pass.
  static constexpr std::size_t kWholeLimit = std::size_t{256} << 20;
  // Filtered bytes of twice kPieceBytes and more are deflated in pieces of whole rows, at least
  // kPieceBytes each and at most kMostPieces of them, whatever the cores (so that the output does
  // not depend on the machine), on up to kMostThreads threads.
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 18;
  static constexpr unsigned kMostPieces = 32;
  static constexpr unsigned kMostThreads = 14;

 private:
  struct Stream;  // zlib's state, for pictures above kWholeLimit
  void chunk(const char type[4], std::span<const uint8_t> data);
  void idat(std::span<const uint8_t> data);
  void idat(std::span<const std::span<const uint8_t>> parts, std::size_t total);
  void placeRow(std::span<const uint8_t> bytes, uint8_t* into) const;
  static void chooseFilter(uint8_t* row, const uint8_t* up, std::size_t n, std::size_t bpp, uint8_t* candidates);
  uint32_t pieceRow(unsigned piece) const {
    return static_cast<uint32_t>(uint64_t{height_} * piece / pieces_);
  }
  void filterPiece(unsigned piece, uint8_t* candidates);
  void packPiece(unsigned piece, libdeflate_compressor* c);
  void work();
  void stopWorkers();

  uint32_t height_;
  std::size_t rowBytes_;
  std::size_t pixelBytes_;  // bytes between a byte and the one of the pixel before, at least 1
  uint32_t rows_ = 0;
  int level_;
  PngFiltering filtering_;
  RawBytes out_;
  // The whole picture's rows (each piece filtered once it is whole), or one row when streaming.
  RawBytes filtered_;
  // Pieces of rows of a picture held whole: for each, the unfiltered row above its first (zeros
  // for the first piece), its raw deflate stream (all but the last made not final) and its
  // Adler-32; the threads that take the pieces in order as their rows come.
  unsigned pieces_ = 1;
  std::vector<uint8_t> above_;
  std::vector<RawBytes> packed_;
  std::vector<uint32_t> adler_;
  std::vector<uint8_t> failed_;
  std::mutex mutex_;
  std::condition_variable ready_;
  unsigned whole_ = 0;  // pieces whose rows have all come
  unsigned taken_ = 0;  // pieces a thread has taken
  bool closing_ = false;
  std::vector<std::thread> workers_;
  std::vector<uint8_t> previous_, candidates_;
  std::vector<uint8_t> pending_;  // deflated bytes not yet in an IDAT chunk, when streaming
  std::unique_ptr<Stream> stream_;
};

}  // namespace wpgconv
