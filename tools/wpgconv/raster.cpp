#include "wpgconv/raster.h"

#include <agg_basics.h>
#include <agg_bezier_arc.h>
#include <agg_bounding_rect.h>
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_storage_aa.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <span>
#include <mutex>
#include <thread>
#include <utility>

#include "wpgconv/cores.h"
#include "wpgconv/png.h"
#include "wpgconv/strokes.h"

namespace wpgconv {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Curves are flattened to within 0.1 pixel: AGG's tolerance is half a pixel over this scale.
constexpr double kCurveScale = 5.0;

void source(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void rotate(cairo_t* cr, const Rotation& r) {
  if (!r.active || r.degrees == 0) return;
  cairo_translate(cr, r.centre.x, r.centre.y);
  cairo_rotate(cr, r.degrees * kPi / 180.0);
  cairo_translate(cr, -r.centre.x, -r.centre.y);
}

agg::rgba8 color(Rgb c) { return agg::rgba8(c.r, c.g, c.b, 255); }

// Cairo's RGB24 is blue, green, red and an unused byte, which the blender's alpha writes into.
using Pixels = agg::pixfmt_bgra32;
using Base = agg::renderer_base<Pixels>;
using Solid = agg::renderer_scanline_aa_solid<Base>;
using Device = agg::conv_transform<agg::path_storage>;
using Flat = agg::conv_curve<Device>;

// Caps, join and miter limit of a stroke through AGG: by default the designed ones.
struct StrokeEnds {
  agg::line_cap_e cap = agg::butt_cap;
  agg::line_join_e join = agg::miter_join_revert;
  double miterLimit = kMiterLimit;
};

}  // namespace

// The most pixels of a band whose outlines are drawn by addOutline (32 MiB of covers).
constexpr uint64_t kMostCoverPixels = uint64_t{1} << 22;

// What a thread draws with, whichever of its bands it draws: the rasteriser and its scan lines,
// the paths, and the outlines' covers. It holds nothing from one item to the next, so that the
// bands' pixels do not depend on which thread drew them, and a conversion holds one per thread,
// not one per band.
struct RasterCanvas::Tools {
  agg::rasterizer_scanline_aa<> rasterizer;
  agg::scanline_u8 scanline, scanline1, scanline2;
  agg::path_storage path;   // the shape's outline, in drawing units
  agg::path_storage lines;  // hatch lines, in drawing units
  agg::scanline_storage_aa8 clipCover, lineCover;
  std::vector<uint8_t> hatchRow;       // a span's hatch covers
  std::vector<agg::rgba8> spanColors;  // a span's gradient colours
  std::vector<Point> corners;          // an outline's points in pixels
  StrokeCovers strokeCovers;
};

// A band's rows: the first and how many.
struct RasterCanvas::Strip {
  int top, rows;
};

// A band as one thread draws it: the band's rows through AGG, with the thread's tools. Each
// thread has one of every band it may draw.
struct RasterCanvas::Band {
  Band(unsigned char* data, int width, int stride, double resolution, Rgb paper, bool straightStrokes,
       const Strip& strip, Tools& tools)
      : top(strip.top),
        rows(strip.rows),
        dpi(resolution),
        background(paper),
        straight(straightStrokes),
        buffer(data + static_cast<std::ptrdiff_t>(top) * stride, static_cast<unsigned>(width),
               static_cast<unsigned>(rows), stride),
        pixels(buffer),
        base(pixels),
        solid(base),
        rasterizer(tools.rasterizer),
        scanline(tools.scanline),
        scanline1(tools.scanline1),
        scanline2(tools.scanline2),
        path(tools.path),
        lines(tools.lines),
        clipCover(tools.clipCover),
        lineCover(tools.lineCover),
        hatchRow(tools.hatchRow),
        spanColors(tools.spanColors),
        corners(tools.corners),
        strokeCovers(tools.strokeCovers) {}
  Band(const Band&) = delete;
  Band& operator=(const Band&) = delete;

  // `across`: the line's covers across made by the reading (RasterCanvas::shape), or null.
  void shape(const Shape& s, const std::vector<float>* across = nullptr);
  void text(const TextMask& mask);
  void clipHatch(const Shape& s, agg::trans_affine& toDevice);
  bool fillGradient(const Shape& s, Flat& flat, const agg::trans_affine& toDevice, agg::filling_rule_e rule);
  void strokeDashed(Flat& flat, const std::vector<double>& dashes, double width, const Stroke& st, const StrokeEnds& ends);

  // Draws what the rasteriser holds in one colour.
  void paint(Rgb c) {
    solid.color(color(c));
    agg::render_scanlines(rasterizer, scanline, solid);
  }

  template <class Source>
  void fillPath(Source& src, Rgb c, agg::filling_rule_e rule = agg::fill_even_odd) {
    rasterizer.reset();
    rasterizer.filling_rule(rule);
    rasterizer.add_path(src);
    paint(c);
  }

  template <class Source>
  void strokePath(Source& src, double width, Rgb c, const StrokeEnds& ends = {}) {
    agg::conv_stroke<Source> stroke(src);
    stroke.width(width);
    stroke.line_cap(ends.cap);
    stroke.line_join(ends.join);
    stroke.miter_limit(ends.miterLimit);
    rasterizer.reset();
    rasterizer.filling_rule(agg::fill_non_zero);
    rasterizer.add_path(stroke);
    paint(c);
  }

  int top, rows;  // the band's first row in the picture, and its height
  double dpi;
  Rgb background;
  bool straight;  // lines go to drawStraight and hatches to HatchCover, not through AGG
  agg::rendering_buffer buffer;
  Pixels pixels;
  Base base;
  Solid solid;
  // The drawing thread's tools.
  agg::rasterizer_scanline_aa<>& rasterizer;
  agg::scanline_u8 &scanline, &scanline1, &scanline2;
  agg::path_storage& path;
  agg::path_storage& lines;
  agg::scanline_storage_aa8 &clipCover, &lineCover;
  std::vector<uint8_t>& hatchRow;
  std::vector<agg::rgba8>& spanColors;
  std::vector<Point>& corners;
  StrokeCovers& strokeCovers;
};

namespace {

// A start point, then control, control and end point for each segment; points left over after the
// last whole segment are joined by lines.
void bezier(std::span<const Point> points, agg::path_storage& path) {
  path.move_to(points[0].x, points[0].y);
  std::size_t i = 1;
  for (; i + 3 <= points.size(); i += 3) {
    path.curve4(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x, points[i + 2].y);
  }
  for (; i < points.size(); ++i) path.line_to(points[i].x, points[i].y);
}

// The outline of a shape in drawing units, as the shape's own geometry gives it.
void outline(const Shape& s, agg::path_storage& path) {
  path.remove_all();
  switch (s.kind) {
    case ShapeKind::kLine:
    case ShapeKind::kPolyline:
    case ShapeKind::kPolygon:
      path.move_to(s.points[0].x, s.points[0].y);
      for (std::size_t i = 1; i < s.points.size(); ++i) path.line_to(s.points[i].x, s.points[i].y);
      if (s.kind == ShapeKind::kPolygon) path.close_polygon();
      break;
    case ShapeKind::kBezier:
      if (s.subpaths.empty()) {
        bezier(s.points, path);
        break;
      }
      // One path of every sub-path, so that the fill rule makes the holes.
      for (const Shape::SubPath& sub : s.subpaths) {
        if (sub.count == 0 || sub.first + sub.count > s.points.size()) continue;
        const std::span<const Point> run(s.points.data() + sub.first, sub.count);
        if (sub.curved) {
          bezier(run, path);
        } else {
          path.move_to(run[0].x, run[0].y);
          for (std::size_t i = 1; i < run.size(); ++i) path.line_to(run[i].x, run[i].y);
        }
        if (sub.closed) path.close_polygon();
      }
      break;
    case ShapeKind::kRectangle:
      path.move_to(s.x0, s.y0);
      path.line_to(s.x1, s.y0);
      path.line_to(s.x1, s.y1);
      path.line_to(s.x0, s.y1);
      path.close_polygon();
      break;
    case ShapeKind::kEllipse:
    case ShapeKind::kArc:
    case ShapeKind::kPie:
    case ShapeKind::kChord: {
      const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
      const double rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
      if (rx <= 0 || ry <= 0) {  // a flat box: the ellipse is a line along it
        path.move_to(s.x0, s.y0);
        path.line_to(s.x1, s.y1);
        break;
      }
      if (s.kind == ShapeKind::kEllipse) {
        agg::bezier_arc whole(cx, cy, rx, ry, 0, 2 * kPi);
        path.concat_path(whole);
        path.close_polygon();
        break;
      }
      // Counter-clockwise on the page is towards smaller angles in this y-down space.
      agg::bezier_arc arc(cx, cy, rx, ry, -s.startDegrees * kPi / 180.0, -s.sweepDegrees * kPi / 180.0);
      if (s.kind == ShapeKind::kPie) {
        path.move_to(cx, cy);
        path.join_path(arc);
      } else {
        path.concat_path(arc);
      }
      if (s.kind != ShapeKind::kArc) path.close_polygon();
      break;
    }
  }
}

// A shape's drawing units to the pixels of rows whose first is the picture's row `top`.
agg::trans_affine deviceMatrix(const Shape& s, double scale, int top) {
  agg::trans_affine toDevice;
  if (s.rotation.active && s.rotation.degrees != 0) {
    toDevice *= agg::trans_affine_translation(-s.rotation.centre.x, -s.rotation.centre.y);
    toDevice *= agg::trans_affine_rotation(s.rotation.degrees * kPi / 180.0);
    toDevice *= agg::trans_affine_translation(s.rotation.centre.x, s.rotation.centre.y);
  }
  toDevice *= agg::trans_affine_scaling(scale);
  toDevice *= agg::trans_affine_translation(0, -top);
  return toDevice;
}

// Whether a shape is drawn by drawStraight when the fast paths are on.
bool drawnStraight(const Shape& s) {
  return s.stroke.visible && !s.stroke.told && s.kind == ShapeKind::kLine && s.points.size() == 2;
}

// The stroke's width in pixels: the thinnest a pixel.
double strokePixels(const Shape& s, double dpi) {
  return (s.stroke.width > 0 ? s.stroke.width : 1200.0 / dpi) * (dpi / 1200.0);
}

// Hatch lines over the box x0..x1, y0..y1 of drawing units, aligned to the frame's top left.
void hatchLines(Hatch h, double x0, double y0, double x1, double y1, agg::path_storage& path) {
  path.remove_all();
  const double d = kHatchSpacing;
  if (h == Hatch::kHorizontal || h == Hatch::kCross) {
    for (double y = std::floor(y0 / d) * d + d / 2; y <= y1 + d; y += d) {
      path.move_to(x0 - d, y);
      path.line_to(x1 + d, y);
    }
  }
  if (h == Hatch::kVertical || h == Hatch::kCross) {
    for (double x = std::floor(x0 / d) * d + d / 2; x <= x1 + d; x += d) {
      path.move_to(x, y0 - d);
      path.line_to(x, y1 + d);
    }
  }
  // Diagonals through the tile corners: x - y = k d (top left to bottom right) and x + y = k d.
  if (h == Hatch::kForwardDiagonal || h == Hatch::kDiagonalCross) {
    for (double k = std::floor((x0 - y1) / d) - 1; k * d <= x1 - y0 + d; k += 1) {
      path.move_to(y0 - d + k * d, y0 - d);
      path.line_to(y1 + d + k * d, y1 + d);
    }
  }
  if (h == Hatch::kBackwardDiagonal || h == Hatch::kDiagonalCross) {
    for (double k = std::floor((x0 + y0) / d) - 1; k * d <= x1 + y1 + d; k += 1) {
      path.move_to(k * d - (y0 - d), y0 - d);
      path.line_to(k * d - (y1 + d), y1 + d);
    }
  }
}

}  // namespace

namespace {

// The picture's size in whole pixels at `dpi`, at least one each way.
std::pair<double, double> pixelSize(const Frame& frame, double dpi) {
  const double w = std::ceil(frame.width * dpi / 1200.0 - 1e-9);
  const double h = std::ceil(frame.height * dpi / 1200.0 - 1e-9);
  return {std::max(w, 1.0), std::max(h, 1.0)};
}

bool fits(double width, double height) {
  return width <= RasterCanvas::kMaxSide && height <= RasterCanvas::kMaxSide &&
         width * height <= static_cast<double>(RasterCanvas::kMaxPixels);
}

// Whether an item may reach a band's rows.
bool reaches(double top, double bottom, int bandTop, int bandRows) {
  return !(bottom < bandTop || top > bandTop + bandRows);
}

}  // namespace

// The threads draw the chunks into the bands as they come, each band taking them in order: a
// thread takes the band furthest behind that no other thread is drawing and that has a chunk to
// draw, draws that chunk into it with its own tools, and takes the next. So the bands of much
// work get the threads as they need them, whatever band each is. A chunk is let go once every
// band has drawn it; the reading waits while kInFlight chunks are not drawn by every band.
struct RasterCanvas::Pipeline {
  static constexpr std::size_t kInFlight = 8;

  // views[t][b]: band b as thread t draws it.
  explicit Pipeline(std::vector<std::vector<std::unique_ptr<Band>>>& bandViews)
      : views(bandViews), next(bandViews.front().size(), 0), busy(bandViews.front().size(), false) {}

  // Threads are started as the chunks need them, one per band with something to draw, up to one
  // per view: a small drawing that reaches a band or two does not start a thread per core.
  void startFor(const Chunk& chunk) {
    if (workers.size() >= views.size()) return;
    const std::vector<std::unique_ptr<Band>>& bands = views.front();
    std::size_t reached = 0;
    for (const std::unique_ptr<Band>& band : bands) {
      for (const Item& item : chunk.items) {
        if (reaches(item.top, item.bottom, band->top, band->rows)) {
          ++reached;
          break;
        }
      }
    }
    // At least one, so that chunks drawn nowhere are still let go and the queue keeps moving.
    while (workers.size() < std::min(std::max<std::size_t>(reached, 1), views.size())) {
      auto& own = views[workers.size()];
      workers.emplace_back([this, &own] { run(own); });
    }
  }

  void run(std::vector<std::unique_ptr<Band>>& bands) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      std::size_t band = 0;
      bool found = false;
      more.wait(lock, [&] { return (found = pick(band)) || (closed && done()); });
      if (!found) return;  // all drawn
      busy[band] = true;
      const std::size_t at = next[band];
      std::shared_ptr<const Chunk> chunk = chunks[at];
      lock.unlock();
      Band& into = *bands[band];
      for (const Item& item : chunk->items) {
        if (!reaches(item.top, item.bottom, into.top, into.rows)) continue;
        if (item.text) {
          into.text(chunk->texts[item.index]);
        } else {
          into.shape(chunk->shapes[item.index], &chunk->across[item.index]);
        }
      }
      chunk.reset();
      lock.lock();
      busy[band] = false;
      ++next[band];
      if (*std::min_element(next.begin(), next.end()) > at) chunk = std::move(chunks[at]);  // every band is past it
      room.notify_all();
      more.notify_all();
      if (chunk) {  // let go of it outside the lock
        lock.unlock();
        chunk.reset();
        lock.lock();
      }
    }
  }

  // The band furthest behind that is free and has a chunk to draw.
  bool pick(std::size_t& band) const {
    bool found = false;
    for (std::size_t b = 0; b < next.size(); ++b) {
      if (busy[b] || next[b] >= chunks.size()) continue;
      if (!found || next[b] < next[band]) band = b;
      found = true;
    }
    return found;
  }

  bool done() const {
    for (std::size_t b = 0; b < next.size(); ++b) {
      if (busy[b] || next[b] < chunks.size()) return false;
    }
    return true;
  }

  void publish(std::unique_ptr<Chunk> chunk) {
    startFor(*chunk);
    {
      std::unique_lock<std::mutex> lock(mutex);
      room.wait(lock, [&] { return chunks.size() - *std::min_element(next.begin(), next.end()) < kInFlight; });
      chunks.push_back(std::move(chunk));
    }
    more.notify_all();
  }

  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      closed = true;
    }
    more.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
  }

  std::vector<std::vector<std::unique_ptr<Band>>>& views;
  std::mutex mutex;
  std::condition_variable more, room;
  std::vector<std::shared_ptr<const Chunk>> chunks;  // published; drawn ones let go
  std::vector<std::size_t> next;                     // per band, the chunk it draws next
  std::vector<bool> busy;                            // per band, whether a thread draws it
  bool closed = false;
  std::vector<std::thread> workers;
};

RasterCanvas::RasterCanvas(double dpi, unsigned threads, bool straightStrokes, int bands)
    : dpi_(dpi), threads_(threads), straightStrokes_(straightStrokes), bandsAsked_(bands) {}

RasterCanvas::~RasterCanvas() {
  if (pipeline_) pipeline_->finish();
  pipeline_.reset();
  views_.clear();
  tools_.clear();
  strips_.clear();
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  if (measure_ != nullptr) cairo_destroy(measure_);
  if (measureSurface_ != nullptr) cairo_surface_destroy(measureSurface_);
}

void RasterCanvas::begin(const Frame& frame) {
  frame_ = frame;
  const auto [width, height] = pixelSize(frame, dpi_);
  if (!fits(width, height)) {
    // Say the limits and the highest whole resolution that keeps within them.
    int best = static_cast<int>(dpi_);
    while (best > 1 && !fits(pixelSize(frame, best).first, pixelSize(frame, best).second)) --best;
    error_ = "picture of " + std::to_string(static_cast<uint64_t>(width)) + " x " +
             std::to_string(static_cast<uint64_t>(height)) + " pixels is too large: at most " +
             std::to_string(kMaxSide) + " pixels a side and " + std::to_string(kMaxPixels) +
             " in all; --dpi " + std::to_string(best) + " fits";
    return;
  }
  const int rowBytes = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, static_cast<int>(width));
  try {
    pixels_.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    error_ = "no memory for a picture of this size";
    return;
  }
  surface_ = cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                                 static_cast<int>(height), rowBytes);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    error_ = "no memory for a picture of this size";
    return;
  }
  cr_ = cairo_create(surface_);
  source(cr_, frame.background);
  cairo_paint(cr_);
  cairo_surface_flush(surface_);
  const int pixelsWide = cairo_image_surface_get_width(surface_);
  const int rows = cairo_image_surface_get_height(surface_);
  // The bands follow from the picture's height alone, and the threads take them in turn.
  // The reading goes on while the bands draw: it keeps a core of its own.
  const int count = bandsAsked_ > 0 ? std::min(bandsAsked_, rows) : bandCount(rows);
  const unsigned cores = usableCores(kMostThreads + 1);
  const unsigned threads = threads_ != 0 ? threads_ : cores > 2 ? cores - 1 : 1;
  workers_ = std::min(threads, static_cast<unsigned>(count));
  unsigned char* const data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int i = 0; i < count; ++i) {
    const int top = static_cast<int>(static_cast<int64_t>(rows) * i / count);
    const int bottom = static_cast<int>(static_cast<int64_t>(rows) * (i + 1) / count);
    strips_.push_back(std::make_unique<Strip>(Strip{top, bottom - top}));
  }
  // Every thread has its tools and a view of every band through them.
  for (unsigned t = 0; t < workers_; ++t) {
    tools_.push_back(std::make_unique<Tools>());
    views_.emplace_back();
    for (const std::unique_ptr<Strip>& strip : strips_) {
      views_.back().push_back(std::make_unique<Band>(data, pixelsWide, stride, dpi_, frame.background,
                                                     straightStrokes_, *strip, *tools_.back()));
    }
  }
}

void RasterCanvas::shape(const Shape& s) {
  if (views_.empty()) return;
  if (strips_.size() == 1) {
    views_[0][0]->shape(s);
    return;
  }
  // A line's covers across are made once here, not by each band it crosses.
  std::vector<float> across;
  if (straightStrokes_ && drawnStraight(s)) {
    const agg::trans_affine toPixels = deviceMatrix(s, dpi_ / 1200.0, 0);
    Point from = s.points[0], to = s.points[1];
    toPixels.transform(&from.x, &from.y);
    toPixels.transform(&to.x, &to.y);
    acrossTable(from, to, strokePixels(s, dpi_), across);
  }
  // The rows the shape may reach: its bounds, widened by the longest miter a join may have.
  const double scale = dpi_ / 1200.0;
  const Bounds b = shapeBounds(s);
  const double pad = (s.stroke.visible ? kMiterLimit * std::max(s.stroke.width, 1200.0 / dpi_) * scale : 0) + 2;
  const Box& box = b.box();
  const double top = b.empty() ? -1e9 : box.y0 * scale - pad, bottom = b.empty() ? 1e9 : box.y1 * scale + pad;
  if (workers_ == 1) {
    drawNow(Item{false, 0, top, bottom}, &s, nullptr, &across);
    return;
  }
  if (!chunk_) chunk_ = std::make_unique<Chunk>();
  queue(Item{false, static_cast<uint32_t>(chunk_->shapes.size()), top, bottom});
  chunk_->shapes.push_back(s);
  chunk_->points += s.points.size() + across.size() / 4;  // four covers take a point's room
  chunk_->across.push_back(std::move(across));
  if (chunk_->shapes.size() >= kChunkItems || chunk_->points >= kChunkPoints) publish();
}

void RasterCanvas::text(const TextRun& run) {
  if (views_.empty()) return;
  TextMask mask = textMask(run);
  if (mask.alpha.empty()) return;
  if (strips_.size() == 1) {
    views_[0][0]->text(mask);
    return;
  }
  const double top = mask.y, bottom = mask.y + mask.height;
  // A mask larger than a chunk's share is not held for the threads: what came before is drawn
  // first, then the mask at once, so that the masks waiting take a bounded room whatever the runs.
  const bool large = mask.alpha.size() > kChunkMaskBytes;
  if (workers_ == 1 || large) {
    if (large) finishBands();
    drawNow(Item{true, 0, top, bottom}, nullptr, &mask);
    return;
  }
  if (!chunk_) chunk_ = std::make_unique<Chunk>();
  queue(Item{true, static_cast<uint32_t>(chunk_->texts.size()), top, bottom});
  chunk_->maskBytes += mask.alpha.size();
  chunk_->texts.push_back(std::move(mask));
  if (chunk_->texts.size() >= kChunkItems || chunk_->maskBytes >= kChunkMaskBytes) publish();
}

void RasterCanvas::queue(const Item& item) { chunk_->items.push_back(item); }

// One thread: the item drawn at once into each band it reaches, as the threads would draw it.
void RasterCanvas::drawNow(const Item& item, const Shape* shape, const TextMask* run, const std::vector<float>* across) {
  for (const std::unique_ptr<Band>& band : views_[0]) {
    if (!reaches(item.top, item.bottom, band->top, band->rows)) continue;
    if (item.text) {
      band->text(*run);
    } else {
      band->shape(*shape, across);
    }
  }
}

void RasterCanvas::publish() {
  if (!chunk_ || chunk_->items.empty()) return;
  if (!pipeline_) pipeline_ = std::make_unique<Pipeline>(views_);
  pipeline_->publish(std::move(chunk_));
}

// Draws what is held and waits for every band.
void RasterCanvas::finishBands() {
  publish();
  if (pipeline_) pipeline_->finish();
  pipeline_.reset();
}

// A hatch through AGG alone: the shape's cover and the hatch lines' stroked cover intersected.
// The rasteriser holds the shape.
void RasterCanvas::Band::clipHatch(const Shape& s, agg::trans_affine& toDevice) {
  Band& g = *this;
  g.clipCover.prepare();
  agg::render_scanlines(g.rasterizer, g.scanline, g.clipCover);
  if (!g.clipCover.rewind_scanlines()) return;
  if (s.fill.opaque) {
    g.solid.color(color(background));
    agg::render_scanlines(g.clipCover, g.scanline, g.solid);
  }
  // The clip's extent in drawing units: the lines need cover no more.
  agg::trans_affine back = toDevice;
  back.invert();
  double cx[4] = {double(g.clipCover.min_x()), double(g.clipCover.max_x() + 1), double(g.clipCover.min_x()),
                  double(g.clipCover.max_x() + 1)};
  double cy[4] = {double(g.clipCover.min_y()), double(g.clipCover.min_y()), double(g.clipCover.max_y() + 1),
                  double(g.clipCover.max_y() + 1)};
  for (int i = 0; i < 4; ++i) back.transform(&cx[i], &cy[i]);
  hatchLines(s.fill.hatch, *std::min_element(cx, cx + 4), *std::min_element(cy, cy + 4),
             *std::max_element(cx, cx + 4), *std::max_element(cy, cy + 4), g.lines);
  Device lineDevice(g.lines, toDevice);
  agg::conv_stroke<Device> stroke(lineDevice);
  stroke.width(1.0);
  stroke.line_cap(agg::butt_cap);
  g.rasterizer.reset();
  g.rasterizer.filling_rule(agg::fill_non_zero);
  g.rasterizer.add_path(stroke);
  g.lineCover.prepare();
  agg::render_scanlines(g.rasterizer, g.scanline, g.lineCover);
  g.solid.color(color(s.fill.color));
  agg::sbool_intersect_shapes_aa(g.clipCover, g.lineCover, g.scanline1, g.scanline2, g.scanline, g.solid);
}

namespace {

// The colour of a gradient fill at a point given as fractions of the shape's box from its top
// left, with the SVG output's geometry: type 1 linear, the first colour on the line through the
// reference point and the last half the box away along the angle's direction, mirrored beyond;
// the others radial about the reference point, the last colour reaching the box's corners
// (0.7071 of the box) and held beyond. The colours are evenly spaced.
class GradientColors {
 public:
  explicit GradientColors(const Fill& f) : f_(f) {
    const double a = f.angle * kPi / 180.0;
    const double dx = -0.5 * std::sin(a), dy = 0.5 * std::cos(a);
    ax_ = dx / (dx * dx + dy * dy);
    ay_ = dy / (dx * dx + dy * dy);
  }

  agg::rgba8 at(double fx, double fy) const {
    const double px = fx - f_.centerX, py = fy - f_.centerY;
    double t;
    if (f_.gradient == 1) {
      t = std::fmod(std::abs(px * ax_ + py * ay_), 2.0);
      if (t > 1) t = 2 - t;
    } else {
      t = std::min(1.0, std::sqrt(px * px + py * py) / 0.7071);
    }
    const std::size_t last = f_.stops.size() - 1;
    const double along = t * static_cast<double>(last);
    const std::size_t i = std::min(last, static_cast<std::size_t>(along));
    const std::size_t j = std::min(last, i + 1);
    const double k = along - static_cast<double>(i);
    auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * k)); };
    const Rgb& a = f_.stops[i];
    const Rgb& b = f_.stops[j];
    return agg::rgba8(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255);
  }

 private:
  const Fill& f_;
  double ax_ = 0, ay_ = 0;  // the linear direction, over its length squared
};

// A told join mitres as far as the SVG output's default limit.
constexpr double kSvgMiterLimit = 4.0;

// The told dash lengths (drawing units) as AGG's dasher takes them: an odd list twice, as SVG
// repeats it; each length at least a hundredth of a pixel, so that a dot of no length still
// gets its caps; none at all (a solid line) when a whole pattern is under a pixel, too fine to
// show, which also bounds the dashes a long outline makes.
std::vector<double> ownDashes(const Stroke& st, double scale) {
  std::vector<double> d = st.dashes;
  if (d.size() % 2 != 0) d.insert(d.end(), st.dashes.begin(), st.dashes.end());
  double total = 0;
  for (double& v : d) {
    v = std::max(v, 0.01 / scale);
    total += v;
  }
  if (total * scale < 1.0) d.clear();
  return d;
}

}  // namespace

// Fills the shape with its gradient, each pixel taking the colour at its centre by its cover.
// False, with nothing drawn, when the shape's box is flat and a gradient over it has no size.
bool RasterCanvas::Band::fillGradient(const Shape& s, Flat& flat, const agg::trans_affine& toDevice,
                                      agg::filling_rule_e rule) {
  // The box of the outline itself (the curves', not their control points'), in drawing units.
  agg::conv_curve<agg::path_storage> curve(path);
  curve.approximation_scale(kCurveScale);
  double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  if (!agg::bounding_rect_single(curve, 0, &bx0, &by0, &bx1, &by1) || bx1 - bx0 <= 0 || by1 - by0 <= 0) return false;
  agg::trans_affine back = toDevice;
  back.invert();
  const GradientColors colors(s.fill);
  rasterizer.reset();
  rasterizer.filling_rule(rule);
  rasterizer.add_path(flat);
  if (!rasterizer.rewind_scanlines()) return true;
  scanline.reset(rasterizer.min_x(), rasterizer.max_x());
  while (rasterizer.sweep_scanline(scanline)) {
    const int y = scanline.y();
    unsigned spans = scanline.num_spans();
    for (auto span = scanline.begin(); spans > 0; --spans, ++span) {
      spanColors.resize(static_cast<std::size_t>(span->len));
      for (int i = 0; i < span->len; ++i) {
        double ux = span->x + i + 0.5, uy = y + 0.5;
        back.transform(&ux, &uy);
        spanColors[static_cast<std::size_t>(i)] =
            colors.at((ux - bx0) / (bx1 - bx0), (uy - by0) / (by1 - by0));
      }
      base.blend_color_hspan(span->x, y, span->len, spanColors.data(), span->covers);
    }
  }
  return true;
}

void RasterCanvas::Band::shape(const Shape& s, const std::vector<float>* across) {
  Band& g = *this;
  // The rasteriser is the thread's: clipped to this band's rows.
  g.rasterizer.clip_box(0, 0, static_cast<double>(buffer.width()), static_cast<double>(rows));
  const double scale = dpi / 1200.0;
  const double pixel = 1200.0 / dpi;
  agg::trans_affine toDevice = deviceMatrix(s, scale, top);
  outline(s, g.path);
  Device device(g.path, toDevice);
  Flat flat(device);
  flat.approximation_scale(kCurveScale);

  const agg::filling_rule_e rule = s.nonzero ? agg::fill_non_zero : agg::fill_even_odd;
  switch (s.fill.kind) {
    case FillKind::kNone: break;
    case FillKind::kSolid:
      if (s.fill.gradient != 0 && !s.fill.stops.empty() && g.fillGradient(s, flat, toDevice, rule)) break;
      g.fillPath(flat, s.fill.color, rule);
      break;
    case FillKind::kHatch: {
      // The shape's cover clips the hatch lines, as cairo's clip did: each pixel of the shape
      // takes the background (an opaque hatch), then the hatch colour by its cover of the lines
      // times the shape's.
      g.rasterizer.reset();
      g.rasterizer.filling_rule(rule);
      g.rasterizer.add_path(flat);
      if (!g.rasterizer.rewind_scanlines()) break;
      if (!straight) {
        g.clipHatch(s, toDevice);
        break;
      }
      HatchCover hatch(s.fill.hatch, HatchCover::Map{toDevice.sx, toDevice.shy, toDevice.shx, toDevice.sy,
                                                     toDevice.tx, toDevice.ty});
      const agg::rgba8 paper = color(background), ink = color(s.fill.color);
      g.scanline.reset(g.rasterizer.min_x(), g.rasterizer.max_x());
      while (g.rasterizer.sweep_scanline(g.scanline)) {
        const int y = g.scanline.y();
        unsigned spans = g.scanline.num_spans();
        for (auto span = g.scanline.begin(); spans > 0; --spans, ++span) {
          const int len = span->len;
          if (s.fill.opaque) g.base.blend_solid_hspan(span->x, y, len, paper, span->covers);
          g.hatchRow.resize(static_cast<std::size_t>(len));
          hatch.row(y, span->x, len, g.hatchRow.data());
          for (int i = 0; i < len; ++i) {
            // As AGG intersects two covers.
            g.hatchRow[static_cast<std::size_t>(i)] = static_cast<uint8_t>(
                (unsigned{g.hatchRow[static_cast<std::size_t>(i)]} * span->covers[i] + agg::cover_mask) >> agg::cover_shift);
          }
          g.base.blend_solid_hspan(span->x, y, len, ink, g.hatchRow.data());
        }
      }
      break;
    }
  }
  if (!s.stroke.visible) return;
  const double width = s.stroke.width > 0 ? s.stroke.width : pixel;
  std::vector<double> dashes = dashPattern(s.stroke.dash, std::max(width, pixel));
  // A told stroke at most a pixel wide, solid and with flat caps, looks as a designed one does (its
  // joins cover less than a pixel), so it keeps the designed pens' fast paths.
  const bool toldShows = s.stroke.told && (width * scale > 1 || s.stroke.cap != VW_EXT_CAP_FLAT || !s.stroke.dashes.empty());
  if (toldShows) {
    // Caps, join and dashes the extension told: AGG's stroker, as the SVG output strokes them.
    if (!s.stroke.dashes.empty()) dashes = ownDashes(s.stroke, scale);
    StrokeEnds ends;
    ends.cap = s.stroke.cap == VW_EXT_CAP_ROUND ? agg::round_cap : s.stroke.cap == VW_EXT_CAP_SQUARE ? agg::square_cap
                                                                                                     : agg::butt_cap;
    ends.join = s.stroke.join == VW_EXT_JOIN_MITER  ? agg::miter_join_revert
                : s.stroke.join == VW_EXT_JOIN_ROUND ? agg::round_join
                                                     : agg::bevel_join;
    ends.miterLimit = kSvgMiterLimit;
    g.strokeDashed(flat, dashes, width * scale, s.stroke, ends);
    return;
  }
  if (straight && drawnStraight(s)) {
    StraightStroke line;
    line.across = across;
    line.from = s.points[0];
    line.to = s.points[1];
    toDevice.transform(&line.from.x, &line.from.y);
    toDevice.transform(&line.to.x, &line.to.y);
    line.width = strokePixels(s, dpi);
    line.color = s.stroke.color;
    for (double& d : dashes) d *= scale;
    line.dashes = dashes;
    line.opaqueGaps = s.stroke.opaqueGaps;
    line.gapColor = background;
    drawStraight(PixelRows{buffer.row_ptr(0), static_cast<int>(buffer.width()), rows, buffer.stride()}, line);
    return;
  }
  const bool outline = s.kind == ShapeKind::kPolyline || s.kind == ShapeKind::kPolygon || s.kind == ShapeKind::kRectangle;
  // The outline's covers take 8 bytes a pixel of the band: a band too large for them goes to AGG.
  const bool coverable = static_cast<uint64_t>(buffer.width()) * static_cast<uint64_t>(rows) <= kMostCoverPixels;
  if (straight && outline && coverable) {
    corners.clear();
    if (s.kind == ShapeKind::kRectangle) {
      corners = {Point{s.x0, s.y0}, Point{s.x1, s.y0}, Point{s.x1, s.y1}, Point{s.x0, s.y1}};
    } else {
      corners.assign(s.points.begin(), s.points.end());
    }
    for (Point& q : corners) toDevice.transform(&q.x, &q.y);
    PolyStroke poly;
    poly.points = corners;
    poly.closed = s.kind != ShapeKind::kPolyline;
    poly.width = width * scale;
    poly.color = s.stroke.color;
    for (double& d : dashes) d *= scale;
    poly.dashes = dashes;
    poly.opaqueGaps = s.stroke.opaqueGaps;
    poly.gapColor = background;
    const PixelRows pixelRows{buffer.row_ptr(0), static_cast<int>(buffer.width()), rows, buffer.stride()};
    addOutline(pixelRows, poly, strokeCovers);
    // The joins' wedges through AGG, their covers added to the segments'.
    for (const bool on : {true, false}) {
      rasterizer.reset();
      rasterizer.filling_rule(agg::fill_non_zero);
      bool any = false;
      for (const StrokeCovers::Wedge& w : strokeCovers.wedges) {
        if (w.on != on) continue;
        rasterizer.move_to_d(w.corner[0].x, w.corner[0].y);
        for (int k = 1; k < w.corners; ++k) rasterizer.line_to_d(w.corner[k].x, w.corner[k].y);
        rasterizer.close_polygon();
        any = true;
      }
      if (!any || !rasterizer.rewind_scanlines()) continue;
      scanline.reset(rasterizer.min_x(), rasterizer.max_x());
      while (rasterizer.sweep_scanline(scanline)) {
        const int y = scanline.y();
        unsigned spans = scanline.num_spans();
        for (auto span = scanline.begin(); spans > 0; --spans, ++span) {
          for (int i = 0; i < span->len; ++i) {
            strokeCovers.add(span->x + i, y, static_cast<float>(span->covers[i]) / 255.0f, on);
          }
        }
      }
    }
    blendOutline(pixelRows, poly, strokeCovers);
    return;
  }
  g.strokeDashed(flat, dashes, width * scale, s.stroke, StrokeEnds{});
}

// Strokes the outline `width` pixels wide, dashed when `dashes` (drawing units, on then off)
// has any, over the background in the gaps when the stroke asks.
void RasterCanvas::Band::strokeDashed(Flat& flat, const std::vector<double>& dashes, double width, const Stroke& st,
                                      const StrokeEnds& ends) {
  if (dashes.empty()) {
    strokePath(flat, width, st.color, ends);
    return;
  }
  const double scale = dpi / 1200.0;
  if (st.opaqueGaps) strokePath(flat, width, background, ends);
  agg::conv_dash<Flat> dashed(flat);
  for (std::size_t i = 0; i + 1 < dashes.size(); i += 2) dashed.add_dash(dashes[i] * scale, dashes[i + 1] * scale);
  strokePath(dashed, width, st.color, ends);
}

void RasterCanvas::Band::text(const TextMask& m) {
  blendMask(PixelRows{buffer.row_ptr(0), static_cast<int>(buffer.width()), rows, buffer.stride()}, m.x, m.y - top,
            m.width, m.height, m.alpha.data(), m.color);
}

// The run as cairo draws it, into a mask of alpha over the device box its glyphs and lines may
// cover (clipped to the picture); nothing when it covers none of it. The bands blend the mask
// in the run's colour, so that the glyphs are rasterised once, here, and no band takes cairo's
// locks on its fonts and glyph caches, which serialised the threads.
RasterCanvas::TextMask RasterCanvas::textMask(const TextRun& run) {
  TextMask m;
  m.color = run.color;
  const double scale = dpi_ / 1200.0;
  const std::string& family = run.face.empty() ? run.family : run.face;
  const cairo_font_slant_t slant = run.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL;
  const cairo_font_weight_t weight = run.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL;
  const double line = std::max(run.size / 15, (1200.0 / dpi_));
  // Places the run in `cr`, whose matrix maps drawing units to the picture's pixels less (x, y),
  // and measures it into `ext` when `measure` (the extents do not depend on (x, y)).
  auto place = [&](cairo_t* cr, double x, double y, cairo_text_extents_t& ext, bool measure) {
    cairo_identity_matrix(cr);
    cairo_translate(cr, -x, -y);
    cairo_scale(cr, scale, scale);
    rotate(cr, run.rotation);
    cairo_translate(cr, run.origin.x, run.origin.y);
    cairo_rotate(cr, run.degrees * kPi / 180.0);
    cairo_select_font_face(cr, family.c_str(), slant, weight);
    cairo_set_font_size(cr, run.size);
    if (measure) cairo_text_extents(cr, run.text.c_str(), &ext);
  };
  if (measure_ == nullptr) {
    measureSurface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    measure_ = cairo_create(measureSurface_);
  }
  cairo_text_extents_t ext;
  place(measure_, 0, 0, ext, true);
  // Where the run starts along its baseline.
  const double start = run.anchor == Anchor::kMiddle ? -ext.x_advance / 2
                       : run.anchor == Anchor::kEnd  ? -ext.x_advance
                                                     : 0.0;
  // The ink's box and the lines', along and across the baseline, with a margin for either.
  const double b = run.baselineShift;
  const double u0 = start + std::min(ext.x_bearing, 0.0) - line, u1 = start + std::max(ext.x_bearing + ext.width, ext.x_advance) + line;
  const double v0 = b + std::min(ext.y_bearing, -run.size * 0.3) - line, v1 = b + std::max(ext.y_bearing + ext.height, run.size / 10) + line;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const double u : {u0, u1}) {
    for (const double v : {v0, v1}) {
      double px = u, py = v;
      cairo_user_to_device(measure_, &px, &py);
      x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
  }
  const int width = cairo_image_surface_get_width(surface_), height = cairo_image_surface_get_height(surface_);
  const double left = std::max(0.0, std::floor(x0) - 2), top = std::max(0.0, std::floor(y0) - 2);
  const double right = std::min(static_cast<double>(width), std::ceil(x1) + 2);
  const double bottom = std::min(static_cast<double>(height), std::ceil(y1) + 2);
  if (!(right > left) || !(bottom > top)) return m;
  m.x = static_cast<int>(left);
  m.y = static_cast<int>(top);
  m.width = static_cast<int>(right - left);
  m.height = static_cast<int>(bottom - top);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, m.width, m.height);
  cairo_t* cr = cairo_create(surface);
  place(cr, left, top, ext, false);
  const double x = start;
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_move_to(cr, x, b);
  cairo_show_text(cr, run.text.c_str());
  if (run.underline || run.strikeOut) {
    cairo_set_line_width(cr, line);
    if (run.underline) {
      cairo_move_to(cr, x, b + run.size / 10);
      cairo_rel_line_to(cr, ext.x_advance, 0);
    }
    if (run.strikeOut) {
      cairo_move_to(cr, x, b - run.size * 0.3);
      cairo_rel_line_to(cr, ext.x_advance, 0);
    }
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  m.alpha.resize(static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height));
  for (int r = 0; r < m.height; ++r) {
    std::memcpy(m.alpha.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(m.width),
                data + static_cast<std::ptrdiff_t>(r) * stride, static_cast<std::size_t>(m.width));
  }
  cairo_surface_destroy(surface);
  return m;
}

void RasterCanvas::image(const Image& image) {
  if (cr_ == nullptr || image.width == 0 || image.height == 0 || image.x1 <= image.x0 || image.y1 <= image.y0) return;
  cairo_surface_t* pixels =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(image.width), static_cast<int>(image.height));
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pixels);
    return;
  }
  cairo_surface_flush(pixels);
  unsigned char* data = cairo_image_surface_get_data(pixels);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(pixels));
  for (uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    const uint8_t* from = image.rgb.data() + std::size_t{y} * image.width * 3;
    for (uint32_t x = 0; x < image.width; ++x) {
      row[x] = (uint32_t{from[3 * x]} << 16) | (uint32_t{from[3 * x + 1]} << 8) | from[3 * x + 2];
    }
  }
  cairo_surface_mark_dirty(pixels);
  // What came before is drawn first, by the bands, so the bitmap lies over it and under what follows.
  finishBands();
  cairo_surface_mark_dirty(surface_);  // the shapes drew into the pixels behind cairo's back
  cairo_save(cr_);
  cairo_scale(cr_, dpi_ / 1200.0, dpi_ / 1200.0);
  cairo_rectangle(cr_, image.x0, image.y0, image.x1 - image.x0, image.y1 - image.y0);
  cairo_clip(cr_);
  cairo_translate(cr_, image.x0, image.y0);
  cairo_scale(cr_, (image.x1 - image.x0) / image.width, (image.y1 - image.y0) / image.height);
  cairo_set_source_surface(cr_, pixels, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_flush(surface_);
  cairo_surface_destroy(pixels);
}

void RasterCanvas::end() {
  if (cr_ == nullptr) return;
  finishBands();
  views_.clear();
  tools_.clear();
  strips_.clear();
  cairo_surface_mark_dirty(surface_);
  cairo_surface_flush(surface_);
  const int width = cairo_image_surface_get_width(surface_);
  const int height = cairo_image_surface_get_height(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  PngEncoder png(static_cast<uint32_t>(width), static_cast<uint32_t>(height), PngColor::kRgb, 8);
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const unsigned char* line = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, line + 4 * static_cast<std::ptrdiff_t>(x), sizeof v);
      row[3 * static_cast<std::size_t>(x)] = static_cast<uint8_t>(v >> 16);
      row[3 * static_cast<std::size_t>(x) + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * static_cast<std::size_t>(x) + 2] = static_cast<uint8_t>(v);
    }
    png.row(row);
  }
  png_ = png.finish();
}

}  // namespace wpgconv
