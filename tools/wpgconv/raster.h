// A drawing rasterised at a chosen resolution and written as PNG. Shapes go through AGG's
// scan-line rasteriser (and the fast paths of strokes.h), text through cairo into a mask per run,
// both into one pixel buffer in drawing order. The picture is cut into bands of rows, as many as
// its height gives whatever the threads, so that the pixels do not depend on them; each thread
// draws with tools of its own whichever band it takes. The items are held in chunks, and each
// band draws those of a chunk that reach it, in order, before the next chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wpgconv/drawing.h"
#include "wpgconv/raw_bytes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace wpgconv {

class RasterCanvas : public Canvas {
 public:
  // `threads` threads at most, 0 for one less than the cores this process may run on (up to
  // kMostThreads; one on two cores or one), and no more than the bands. `straightStrokes` draws
  // straight lines with drawStraight and hatches with HatchCover (strokes.h); false draws both
  // through AGG's general stroker, as a check of the first. `bands` 0 cuts the picture as
  // bandCount says; another count cuts it so, for tests that compare the two.
  explicit RasterCanvas(double dpi, unsigned threads = 0, bool straightStrokes = true, int bands = 0);
  ~RasterCanvas() override;
  RasterCanvas(const RasterCanvas&) = delete;
  RasterCanvas& operator=(const RasterCanvas&) = delete;

  void begin(const Frame& frame) override;
  void shape(const Shape& shape) override;
  void text(const TextRun& run) override;
  void image(const Image& image) override;
  void end() override;

  // Set when the picture cannot be rasterised (too large at this resolution).
  const std::string& error() const { return error_; }
  const RawBytes& png() const { return png_; }

  // The largest picture rasterised, in pixels.
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
  static constexpr int kMaxSide = 32767;  // pixels a side
  static constexpr unsigned kMostThreads = 14;
  static constexpr int kBandRows = 64;  // the fewest rows of a band
  static constexpr int kMostBands = 16;
  // The bands of a picture `rows` high: one per kBandRows rows, at least one, at most kMostBands.
  static int bandCount(int rows) { return rows / kBandRows < 1 ? 1 : rows / kBandRows > kMostBands ? kMostBands : rows / kBandRows; }

 private:
  struct Strip;  // a band of rows and its cairo context
  struct Tools;  // a drawing thread's rasteriser and buffers
  struct Band;   // a band as a thread draws it, with its tools
  // A shape or text held for the bands, with the rows (in pixels) it may reach.
  struct Item {
    bool text;
    uint32_t index;  // into the chunk's shapes or texts
    double top, bottom;
  };
  // A text run rasterised: its alpha over a box of the picture's pixels, and its colour.
  struct TextMask {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> alpha;  // width a row
    Rgb color;
  };
  // Items held together, drawn by every band in turn.
  struct Chunk {
    std::vector<Item> items;
    std::vector<Shape> shapes;
    std::vector<std::vector<float>> across;  // per shape, a line's covers across (acrossTable)
    std::vector<TextMask> texts;
    std::size_t points = 0;
    std::size_t maskBytes = 0;  // of the texts' masks
  };
  struct Pipeline;  // the bands' threads and the chunks between them
  static constexpr std::size_t kChunkItems = 4096;
  static constexpr std::size_t kChunkPoints = std::size_t{1} << 18;
  static constexpr std::size_t kChunkMaskBytes = std::size_t{1} << 22;

  void queue(const Item& item);
  void drawNow(const Item& item, const Shape* shape, const TextMask* run, const std::vector<float>* across = nullptr);
  TextMask textMask(const TextRun& run);
  void publish();
  void finishBands();

  double dpi_;
  unsigned threads_;
  bool straightStrokes_;
  int bandsAsked_;
  unsigned workers_ = 1;  // threads drawing the bands
  Frame frame_;
  std::string error_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_surface_t* measureSurface_ = nullptr;  // what texts are measured on
  cairo_t* measure_ = nullptr;
  std::vector<std::unique_ptr<Strip>> strips_;  // the bands, top to bottom
  std::vector<std::unique_ptr<Tools>> tools_;   // one per drawing thread
  std::vector<std::vector<std::unique_ptr<Band>>> views_;  // per thread, every band
  std::unique_ptr<Chunk> chunk_;  // being filled
  std::unique_ptr<Pipeline> pipeline_;
  RawBytes png_;
  RawBytes pixels_;  // the picture, under surface_
};

}  // namespace wpgconv
