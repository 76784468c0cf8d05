#include "wpgconv/convert.h"

#include <memory>
#include <optional>

#include "wpgconv/bitmap.h"
#include "wpgconv/drawing.h"
#include "wpgconv/raster.h"
#include "wpgconv/svg.h"
#include "wpgconv/trace.h"

namespace wpgconv {

namespace {

// Picks the writer once the picture's kind is known, and forwards the picture to it.
class Writer : public wpghost::Sink {
 public:
  Writer(const ConvertOptions& options, std::optional<Box> view) : options_(options), view_(view) {}

  void begin(const wpghost::Picture& picture) override {
    bitmap_ = picture.isBitmap();
    format_ = options_.format != Format::kAuto ? options_.format : bitmap_ ? Format::kPng : Format::kSvg;
    if (bitmap_) {
      width_ = picture.bitmap.width;
      height_ = picture.bitmap.height;
      target_ = &bitmapPng_;
    } else {
      if (format_ == Format::kPng) {
        cairo_ = std::make_unique<CairoCanvas>(options_.dpi);
        interpreter_ = std::make_unique<DrawingInterpreter>(*cairo_, view_);
      } else {
        svg_ = std::make_unique<SvgCanvas>();
        interpreter_ = std::make_unique<DrawingInterpreter>(*svg_, view_);
      }
      target_ = interpreter_.get();
    }
    target_->begin(picture);
  }
  void scanLine(std::span<const uint8_t> row) override { target_->scanLine(row); }
  void attribute(int32_t code, std::span<const uint8_t> p) override { target_->attribute(code, p); }
  void item(int32_t code, std::span<const uint8_t> p) override { target_->item(code, p); }
  void end() override { target_->end(); }

  // The finished output, or the writer's reason for having none.
  bool finish(Converted& out) {
    out.format = format_;
    out.outsideFrame = interpreter_ != nullptr && !options_.fit && interpreter_->outsideFrame();
    if (bitmap_) {
      if (!bitmapPng_.error().empty()) {
        out.error = bitmapPng_.error();
        return false;
      }
      if (format_ == Format::kSvg) {
        const std::string svg = svgForImage(width_, height_, bitmapPng_.png());
        out.bytes.assign(svg.begin(), svg.end());
      } else {
        out.bytes = bitmapPng_.png();
      }
      return true;
    }
    if (cairo_) {
      if (!cairo_->error().empty()) {
        out.error = cairo_->error();
        return false;
      }
      out.bytes = cairo_->png();
      return true;
    }
    const std::string& svg = svg_->svg();
    out.bytes.assign(svg.begin(), svg.end());
    return true;
  }

 private:
  const ConvertOptions& options_;
  std::optional<Box> view_;
  Format format_ = Format::kAuto;
  bool bitmap_ = false;
  uint32_t width_ = 0, height_ = 0;
  wpghost::Sink* target_ = nullptr;
  BitmapPng bitmapPng_;
  std::unique_ptr<SvgCanvas> svg_;
  std::unique_ptr<CairoCanvas> cairo_;
  std::unique_ptr<DrawingInterpreter> interpreter_;
};

// A canvas that draws nothing, for reading what a drawing covers.
class NoCanvas : public Canvas {
 public:
  void begin(const Frame&) override {}
  void shape(const Shape&) override {}
  void text(const TextRun&) override {}
  void end() override {}
};

// What a drawing draws, from a reading of its own ahead of the real one; none for a bitmap, or for
// a drawing that draws nothing of any width and height.
std::optional<Box> drawnBox(const wpghost::Filter& filter, std::span<const uint8_t> input,
                            const wpghost::ReadOptions& read) {
  NoCanvas none;
  DrawingInterpreter interpreter(none);
  wpghost::PictureAssembler assembler(interpreter);
  const wpghost::Result r = wpghost::readDocument(filter, input, read, assembler);
  if (!r.ok() || assembler.picture().isBitmap() || interpreter.drawn().empty()) return std::nullopt;
  const Box& b = interpreter.drawn().box();
  if (b.width() < 1 || b.height() < 1) return std::nullopt;
  return b;
}

}  // namespace

const char* extension(Format f) {
  switch (f) {
    case Format::kSvg: return ".svg";
    case Format::kPng: return ".png";
    case Format::kTrace: return ".trace";
    case Format::kAuto: break;
  }
  return "";
}

Converted convert(std::span<const uint8_t> input, const ConvertOptions& options) {
  Converted out;
  const wpghost::Filter& filter = options.filter != nullptr ? *options.filter : wpghost::linkedFilter();
  wpghost::ReadOptions read;
  read.bare = options.bare;

  if (options.format == Format::kTrace) {
    TraceWriter trace;
    out.result = wpghost::readDocument(filter, input, read, trace);
    out.format = Format::kTrace;
    if (out.result.outcome != wpghost::Outcome::kNotWpg) out.bytes.assign(trace.text().begin(), trace.text().end());
    out.ok = out.result.ok();
    if (!out.ok) out.error = wpghost::describe(out.result);
    return out;
  }

  Writer writer(options, options.fit ? drawnBox(filter, input, read) : std::nullopt);
  wpghost::PictureAssembler assembler(writer);
  out.result = wpghost::readDocument(filter, input, read, assembler);
  if (!out.result.ok()) {
    out.error = wpghost::describe(out.result);
    return out;
  }
  if (!assembler.ended()) {
    out.error = "the filter broke off (the picture did not end)";
    return out;
  }
  out.ok = writer.finish(out);
  if (!out.ok) out.bytes.clear();
  return out;
}

}  // namespace wpgconv
