/*
 * Reads a document through a filter and writes it as SVG, PNG or a trace. A trace is gathered in
 * memory and written even when reading fails, as long as the input was recognised. A picture may
 * be read up to three times: a section scan for its kind, a first reading for hatch fills and
 * bounds, and the real one. The real reading passes through an assembler to the writer, which
 * opens the output when the picture begins; finish must follow a complete reading, since it writes
 * what was held back.
 */
#include "wpgconv/convert.h"

#include <memory>
#include <optional>

#include "wpgconv/bitmap.h"
#include "wpgconv/drawing.h"
#include "wpgconv/info.h"
#include "wpgconv/raster.h"
#include "wpgconv/svg.h"
#include "wpgconv/trace.h"

namespace wpgconv {

namespace {

// Learns the picture's kind from the section scan alone.
class KindOfPicture : public wpghost::Callbacks {
 public:
  void sectionKind(int32_t kind) override { kind_ = kind; }
  int32_t kind() const { return kind_; }

 private:
  // Stays 0 when the scan reports no section, which firstReading then treats as no drawing.
  int32_t kind_ = 0;
};

// Picks the writer once the picture's kind is known, and forwards the picture to it.
class Writer : public wpghost::Sink {
 public:
  Writer(const ConvertOptions& options, OutputTarget& target, const std::vector<Fill>& patterns,
         std::optional<Box> view)
      : options_(options), target_(target), patterns_(patterns), view_(view) {}

  // Opening waits until here because kAuto needs the picture: a bitmap becomes PNG and a drawing
  // SVG. The target is asked once, with the format already settled.
  void begin(const wpghost::Picture& picture) override {
    bitmap_ = picture.isBitmap();
    format_ = options_.format != Format::kAuto ? options_.format : bitmap_ ? Format::kPng : Format::kSvg;
    out_ = target_.open(format_, openError_);
    // With no output sink_ stays null, so the forwarding methods below drop the rest of the
    // picture and finish reports openError_.
    if (out_ == nullptr) return;
    if (bitmap_) {
      // Kept for finish, which needs the size if the bitmap is to be wrapped in an SVG.
      width_ = picture.bitmap.width;
      height_ = picture.bitmap.height;
      sink_ = &bitmapPng_;
    } else {
      if (format_ == Format::kPng) {
        raster_ = std::make_unique<RasterCanvas>(options_.dpi);
        // With --fit, view_ is the box from the first reading, so the canvas covers what is drawn;
        // without a value the frame is used.
        interpreter_ = std::make_unique<DrawingInterpreter>(*raster_, view_);
      } else {
        svg_ = std::make_unique<SvgCanvas>(*out_, patterns_);
        interpreter_ = std::make_unique<DrawingInterpreter>(*svg_, view_);
      }
      sink_ = interpreter_.get();
    }
    sink_->begin(picture);
  }
  void scanLine(std::span<const uint8_t> row) override {
    if (sink_ != nullptr) sink_->scanLine(row);
  }
  void attribute(int32_t code, std::span<const uint8_t> p) override {
    if (sink_ != nullptr) sink_->attribute(code, p);
  }
  void item(int32_t code, std::span<const uint8_t> p) override {
    if (sink_ != nullptr) sink_->item(code, p);
  }
  void placedBitmap(const wpghost::PlacedBitmap& bitmap, bool refused) override {
    if (sink_ != nullptr) sink_->placedBitmap(bitmap, refused);
  }
  void stroke(const VwExtStroke& s) override {
    if (sink_ != nullptr) sink_->stroke(s);
  }
  void pathBegin(const VwExtPath& p) override {
    if (sink_ != nullptr) sink_->pathBegin(p);
  }
  void pathEnd() override {
    if (sink_ != nullptr) sink_->pathEnd();
  }
  void gradient(const VwExtGradient& g) override {
    if (sink_ != nullptr) sink_->gradient(g);
  }
  void end() override {
    if (sink_ != nullptr) sink_->end();
  }

  // Writes what is left of the output, or gives the writer's reason for having none.
  bool finish(Converted& out) {
    out.format = format_;
    // Under --fit the canvas follows the drawing and not the frame, so lying outside the frame is
    // not reported.
    out.outsideFrame = interpreter_ != nullptr && !options_.fit && interpreter_->outsideFrame();
    if (out_ == nullptr) {
      out.error = openError_;
      return false;
    }
    if (bitmap_) {
      if (!bitmapPng_.error().empty()) {
        out.error = bitmapPng_.error();
        return false;
      }
      // Bitmaps are encoded as PNG in either case; for SVG output that PNG is placed in an image
      // of the stored width and height.
      if (format_ == Format::kSvg) {
        svgForImage(*out_, width_, height_, bitmapPng_.png());
      } else {
        out_->write(bitmapPng_.png());
      }
      return true;
    }
    // Only a raster drawing has been held back until now. An SVG canvas was given the output in
    // begin and has nothing left to write here.
    if (raster_) {
      if (!raster_->error().empty()) {
        out.error = raster_->error();
        return false;
      }
      out_->write(raster_->png());
    }
    return true;
  }

 private:
  // These three are borrowed, so the options, the target and the pattern list must outlive the
  // writer.
  const ConvertOptions& options_;
  OutputTarget& target_;
  const std::vector<Fill>& patterns_;
  std::optional<Box> view_;
  Output* out_ = nullptr;
  std::string openError_;
  Format format_ = Format::kAuto;
  bool bitmap_ = false;
  uint32_t width_ = 0, height_ = 0;
  wpghost::Sink* sink_ = nullptr;
  BitmapPng bitmapPng_;
  // The interpreter draws on one of these canvases. Declared after them, it is destroyed before
  // them.
  std::unique_ptr<SvgCanvas> svg_;
  std::unique_ptr<RasterCanvas> raster_;
  std::unique_ptr<DrawingInterpreter> interpreter_;
};

// What a first reading of a drawing tells the real one: the hatch fills that an SVG defines before
// its shapes, and for --fit the box of what is drawn. Bitmaps need no first reading.
struct FirstReading {
  std::vector<Fill> patterns;
  std::optional<Box> view;
};

FirstReading firstReading(const wpghost::Filter& filter, std::span<const uint8_t> input,
                          const ConvertOptions& options) {
  FirstReading first;
  const bool svg = options.format == Format::kAuto || options.format == Format::kSvg;
  // A PNG without --fit uses neither patterns nor a view, so the extra readings are skipped.
  if (!svg && !options.fit) return first;
  wpghost::ReadOptions scan;
  scan.bare = options.bare;
  scan.sectionOnly = true;
  KindOfPicture kind;
  // The cheap scan stops bitmaps and unreadable input here; the real reading will report any
  // failure.
  if (!wpghost::readDocument(filter, input, scan, kind).ok() || kind.kind() != VW_SECTION_VECTOR) return first;
  SvgPatterns patterns;  // draws nothing; collects the fills
  DrawingInterpreter reader(patterns);
  wpghost::PictureAssembler assembler(reader);
  // The same options now serve a full reading, which draws on the collecting canvas.
  scan.sectionOnly = false;
  const bool read = wpghost::readDocument(filter, input, scan, assembler).ok();
  if (svg) first.patterns = patterns.fills();
  // Bounds from a reading that broke off would cover only part of the drawing, so they are not
  // used.
  if (options.fit && read && !reader.drawn().empty()) {
    const Box& b = reader.drawn().box();
    // A box less than one unit wide or high, such as a drawing without extent, gives no usable
    // canvas; the view stays empty and the frame is used.
    if (b.width() >= 1 && b.height() >= 1) first.view = b;
  }
  return first;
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

namespace {

// Why reading failed, in one line; the records tell a bitmap header cut short from another cut.
std::string reasonOf(const wpghost::Result& result, std::span<const uint8_t> input, bool bare) {
  // The records are counted only for this one outcome, so other failures cost no second pass over
  // the input.
  if (result.outcome == wpghost::Outcome::kCutBeforePicture && countRecords(input, bare).bitmapHeaderCut) {
    return "truncated: the file ends inside the header of its bitmap";
  }
  return wpghost::describe(result);
}

}  // namespace

Converted convert(std::span<const uint8_t> input, const ConvertOptions& options, OutputTarget& target) {
  Converted out;
  const wpghost::Filter& filter = options.filter != nullptr ? *options.filter : wpghost::linkedFilter();
  wpghost::ReadOptions read;
  read.bare = options.bare;

  if (options.format == Format::kTrace) {
    TraceWriter trace;
    out.result = wpghost::readDocument(filter, input, read, trace);
    out.format = Format::kTrace;
    out.ok = out.result.ok();
    if (!out.ok) out.error = reasonOf(out.result, input, options.bare);
    // Input that is not WPG opens no output. Any other failure still leaves a trace of what was
    // read, with ok false and written true.
    if (out.result.outcome != wpghost::Outcome::kNotWpg) {
      std::string why;
      Output* o = target.open(Format::kTrace, why);
      if (o == nullptr) {
        out.ok = false;
        out.error = why;
        return out;
      }
      o->write(trace.text());
      out.written = true;
    }
    return out;
  }

  // Must stay alive until the writer is finished, because the writer refers to its patterns.
  const FirstReading first = firstReading(filter, input, options);
  Writer writer(options, target, first.patterns, first.view);
  wpghost::PictureAssembler assembler(writer);
  out.result = wpghost::readDocument(filter, input, read, assembler);
  if (!out.result.ok()) {
    out.error = reasonOf(out.result, input, options.bare);
    return out;
  }
  // Reading can succeed without the picture's end having arrived, and such a picture is not passed
  // to finish.
  if (!assembler.ended()) {
    out.error = "the filter broke off (the picture did not end)";
    return out;
  }
  out.ok = writer.finish(out);
  out.written = out.ok;
  return out;
}

}  // namespace wpgconv
