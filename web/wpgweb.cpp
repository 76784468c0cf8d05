// The page's host: one file's bytes read through the filter on the host layer, as wpgconv reads
// them, giving a drawing as wpgconv's SVG or a bitmap as opaque RGBA pixels for the page to show
// and to encode as PNG. Called from JavaScript through the functions at the end.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/filter.h"
#include "host/session.h"
#include "wpgconv/drawing.h"
#include "wpgconv/svg.h"

// Tells the page how many of a bitmap's rows have come (Module.onProgress, when it is set).
EM_JS(void, wpgweb_progress, (uint32_t rows, uint32_t height), {
  if (Module['onProgress']) Module['onProgress'](rows, height);
});

namespace {

using wpghost::Rgb;

// A bitmap's rows as RGBA, by wpgconv's rules for its PNG: 1 bit per pixel black for 0 and
// white for 1; 4 and 8 bits through the announced palette, indices beyond it black; 24 bits red,
// green, blue; rows the filter did not send white.
class BitmapPixels : public wpghost::Sink {
 public:
  void begin(const wpghost::Picture& picture) override {
    const VwBitmapHeader& h = picture.bitmap;
    width_ = h.width;
    height_ = h.height;
    depth_ = h.bitsPerPixel;
    if (width_ == 0 || height_ == 0) {
      error_ = "bitmap of " + std::to_string(width_) + " x " + std::to_string(height_) + " pixels has nothing to show";
      return;
    }
    if (depth_ != 1 && depth_ != 4 && depth_ != 8 && depth_ != 24) {
      error_ = "bitmap of " + std::to_string(depth_) + " bits per pixel cannot be shown";
      return;
    }
    palette_ = picture.palette;
    const std::size_t entries = depth_ == 4 ? 16 : depth_ == 8 ? 256 : 0;
    if (entries != 0) palette_.resize(entries, Rgb{0, 0, 0});
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0xFF);
  }
  void scanLine(std::span<const uint8_t> row) override {
    if (!error_.empty() || rows_ >= height_) return;
    uint8_t* at = pixels_.data() + static_cast<std::size_t>(rows_++) * width_ * 4;
    for (uint32_t x = 0; x < width_; ++x, at += 4) {
      Rgb c;
      switch (depth_) {
        case 1: c = (byte(row, x / 8) >> (7 - x % 8) & 1) != 0 ? Rgb{255, 255, 255} : Rgb{}; break;
        case 4: c = palette_[x % 2 == 0 ? byte(row, x / 2) >> 4 : byte(row, x / 2) & 0x0F]; break;
        case 8: c = palette_[byte(row, x)]; break;
        default: c = Rgb{byte(row, 3 * x), byte(row, 3 * x + 1), byte(row, 3 * x + 2)}; break;
      }
      at[0] = c.r;
      at[1] = c.g;
      at[2] = c.b;
    }
    // About 32 reports a picture, and one for its last row.
    if (rows_ % std::max<uint32_t>(1, height_ / 32) == 0 || rows_ == height_) wpgweb_progress(rows_, height_);
  }
  void end() override {}

  const std::string& error() const { return error_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t depth() const { return depth_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  static uint8_t byte(std::span<const uint8_t> row, std::size_t i) { return i < row.size() ? row[i] : 0; }
  std::string error_;
  uint32_t width_ = 0, height_ = 0, depth_ = 0, rows_ = 0;
  std::vector<Rgb> palette_;
  std::vector<uint8_t> pixels_;
};

// Picks the drawing's SVG writer or the bitmap's pixels once the kind is known.
class PageWriter : public wpghost::Sink {
 public:
  void begin(const wpghost::Picture& picture) override {
    picture_ = picture;
    if (picture.isBitmap()) {
      sink_ = &bitmap_;
    } else {
      interpreter_.emplace(svg_);
      sink_ = &*interpreter_;
    }
    sink_->begin(picture);
  }
  void scanLine(std::span<const uint8_t> row) override { sink_->scanLine(row); }
  void attribute(int32_t code, std::span<const uint8_t> p) override { sink_->attribute(code, p); }
  void item(int32_t code, std::span<const uint8_t> p) override { sink_->item(code, p); }
  void placedBitmap(const wpghost::PlacedBitmap& b, bool refused) override { sink_->placedBitmap(b, refused); }
  void stroke(const VwExtStroke& s) override { sink_->stroke(s); }
  void pathBegin(const VwExtPath& p) override { sink_->pathBegin(p); }
  void pathEnd() override { sink_->pathEnd(); }
  void gradient(const VwExtGradient& g) override { sink_->gradient(g); }
  void end() override { sink_->end(); }

  const wpghost::Picture& picture() const { return picture_; }
  const BitmapPixels& bitmap() const { return bitmap_; }
  const std::string& svg() { return svg_.svg(); }

 private:
  wpghost::Picture picture_;
  wpghost::Sink* sink_ = nullptr;
  BitmapPixels bitmap_;
  wpgconv::SvgCanvas svg_;  // in memory: hatch fills found late go into its definitions
  std::optional<wpgconv::DrawingInterpreter> interpreter_;
};

// What the last call of wpgweb_read left for the page to take.
struct Last {
  bool ok = false;
  bool bitmap = false;
  std::string text;  // the SVG, or the reason there is no picture
  std::string caption;
  uint32_t width = 0, height = 0, depth = 0;
  std::vector<uint8_t> pixels;
};
Last last;

std::string fixed(double v, int decimals) {
  char s[64];
  std::snprintf(s, sizeof s, "%.*f", decimals, v);
  return s;
}

// What the file is, in wpgconv --info's words.
std::string captionOf(const wpghost::Picture& p) {
  if (p.isBitmap()) {
    return "bitmap, " + std::to_string(p.bitmap.width) + " x " + std::to_string(p.bitmap.height) + " x " +
           std::to_string(p.bitmap.bitsPerPixel) + " bits per pixel";
  }
  const double w = static_cast<double>(p.vector.frameRight) - p.vector.frameLeft;
  const double h = static_cast<double>(p.vector.frameTop) - p.vector.frameBottom;
  return "drawing, frame " + fixed(w, 0) + " x " + fixed(h, 0) + " units (" + fixed(w / 1200, 2) + " x " +
         fixed(h / 1200, 2) + " in)";
}

bool read(std::span<const uint8_t> bytes) {
  PageWriter writer;
  wpghost::PictureAssembler assembler(writer);
  const wpghost::Result r = wpghost::readDocument(wpghost::linkedFilter(), bytes, {}, assembler);
  if (!r.ok()) {
    last.text = wpghost::describe(r);
    return false;
  }
  if (!assembler.ended()) {
    last.text = "the filter broke off (the picture did not end)";
    return false;
  }
  const wpghost::Picture& p = writer.picture();
  last.caption = captionOf(p);
  // Shown as far as it was read, and said so.
  if (r.cut) last.caption += "; " + wpghost::describeCut(r);
  last.bitmap = p.isBitmap();
  if (last.bitmap) {
    const BitmapPixels& b = writer.bitmap();
    if (!b.error().empty()) {
      last.text = b.error();
      return false;
    }
    last.width = b.width();
    last.height = b.height();
    last.depth = b.depth();
    last.pixels = b.pixels();
  } else {
    last.text = writer.svg();
  }
  return true;
}

}  // namespace

extern "C" {

// Reads `size` bytes at `data`; 1 when there is a picture, 0 with the reason in wpgweb_text().
EMSCRIPTEN_KEEPALIVE int wpgweb_read(const uint8_t* data, uint32_t size) {
  last = Last{};
  last.ok = read(std::span<const uint8_t>(data, size));
  return last.ok ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int wpgweb_is_bitmap() { return last.bitmap ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* wpgweb_text() { return last.text.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* wpgweb_caption() { return last.caption.c_str(); }
EMSCRIPTEN_KEEPALIVE uint32_t wpgweb_width() { return last.width; }
EMSCRIPTEN_KEEPALIVE uint32_t wpgweb_height() { return last.height; }
EMSCRIPTEN_KEEPALIVE uint32_t wpgweb_depth() { return last.depth; }
EMSCRIPTEN_KEEPALIVE const uint8_t* wpgweb_pixels() { return last.pixels.data(); }

}
