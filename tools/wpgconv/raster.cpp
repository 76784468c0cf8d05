#include "wpgconv/raster.h"

#include <agg_basics.h>
#include <agg_bezier_arc.h>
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
#include <utility>

#include "wpgconv/png.h"

namespace wpgconv {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Curves are flattened to within 0.1 pixel: AGG's tolerance is half a pixel over this scale.
constexpr double kCurveScale = 5.0;
constexpr double kMiterLimit = 10.0;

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

}  // namespace

struct RasterCanvas::Shapes {
  Shapes(unsigned char* data, int width, int height, int stride)
      : buffer(data, static_cast<unsigned>(width), static_cast<unsigned>(height), stride),
        pixels(buffer),
        base(pixels),
        solid(base) {
    rasterizer.clip_box(0, 0, width, height);
  }

  // Draws what the rasteriser holds in one colour.
  void paint(Rgb c) {
    solid.color(color(c));
    agg::render_scanlines(rasterizer, scanline, solid);
  }

  template <class Source>
  void fillPath(Source& src, Rgb c) {
    rasterizer.reset();
    rasterizer.filling_rule(agg::fill_even_odd);
    rasterizer.add_path(src);
    paint(c);
  }

  template <class Source>
  void strokePath(Source& src, double width, Rgb c) {
    agg::conv_stroke<Source> stroke(src);
    stroke.width(width);
    stroke.line_cap(agg::butt_cap);
    stroke.line_join(agg::miter_join_revert);
    stroke.miter_limit(kMiterLimit);
    rasterizer.reset();
    rasterizer.filling_rule(agg::fill_non_zero);
    rasterizer.add_path(stroke);
    paint(c);
  }

  agg::rendering_buffer buffer;
  Pixels pixels;
  Base base;
  Solid solid;
  agg::rasterizer_scanline_aa<> rasterizer;
  agg::scanline_u8 scanline, scanline1, scanline2;
  agg::path_storage path;   // the shape's outline, in drawing units
  agg::path_storage lines;  // hatch lines, in drawing units
  agg::scanline_storage_aa8 clipCover, lineCover;
};

namespace {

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
    case ShapeKind::kBezier: {
      path.move_to(s.points[0].x, s.points[0].y);
      std::size_t i = 1;
      for (; i + 3 <= s.points.size(); i += 3) {
        path.curve4(s.points[i].x, s.points[i].y, s.points[i + 1].x, s.points[i + 1].y, s.points[i + 2].x,
                    s.points[i + 2].y);
      }
      for (; i < s.points.size(); ++i) path.line_to(s.points[i].x, s.points[i].y);
      break;
    }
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

}  // namespace

RasterCanvas::RasterCanvas(double dpi) : dpi_(dpi) {}

RasterCanvas::~RasterCanvas() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void RasterCanvas::begin(const Frame& frame) {
  frame_ = frame;
  pixel_ = 1200.0 / dpi_;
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
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    error_ = "no memory for a picture of this size";
    return;
  }
  cr_ = cairo_create(surface_);
  source(cr_, frame.background);
  cairo_paint(cr_);
  cairo_surface_flush(surface_);
  cairo_scale(cr_, dpi_ / 1200.0, dpi_ / 1200.0);
  shapes_ = std::make_unique<Shapes>(cairo_image_surface_get_data(surface_), cairo_image_surface_get_width(surface_),
                                     cairo_image_surface_get_height(surface_),
                                     cairo_image_surface_get_stride(surface_));
}

void RasterCanvas::shape(const Shape& s) {
  if (!shapes_) return;
  Shapes& g = *shapes_;
  const double scale = dpi_ / 1200.0;
  agg::trans_affine toDevice;
  if (s.rotation.active && s.rotation.degrees != 0) {
    toDevice *= agg::trans_affine_translation(-s.rotation.centre.x, -s.rotation.centre.y);
    toDevice *= agg::trans_affine_rotation(s.rotation.degrees * kPi / 180.0);
    toDevice *= agg::trans_affine_translation(s.rotation.centre.x, s.rotation.centre.y);
  }
  toDevice *= agg::trans_affine_scaling(scale);
  outline(s, g.path);
  Device device(g.path, toDevice);
  Flat flat(device);
  flat.approximation_scale(kCurveScale);

  switch (s.fill.kind) {
    case FillKind::kNone: break;
    case FillKind::kSolid: g.fillPath(flat, s.fill.color); break;
    case FillKind::kHatch: {
      // The shape's cover clips the hatch lines, as cairo's clip did.
      g.rasterizer.reset();
      g.rasterizer.filling_rule(agg::fill_even_odd);
      g.rasterizer.add_path(flat);
      g.clipCover.prepare();
      agg::render_scanlines(g.rasterizer, g.scanline, g.clipCover);
      if (!g.clipCover.rewind_scanlines()) break;
      if (s.fill.opaque) {
        g.solid.color(color(frame_.background));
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
      break;
    }
  }
  if (!s.stroke.visible) return;
  const double width = s.stroke.width > 0 ? s.stroke.width : pixel_;
  const std::vector<double> dashes = dashPattern(s.stroke.dash, std::max(width, pixel_));
  if (dashes.empty()) {
    g.strokePath(flat, width * scale, s.stroke.color);
    return;
  }
  if (s.stroke.opaqueGaps) g.strokePath(flat, width * scale, frame_.background);
  agg::conv_dash<Flat> dashed(flat);
  for (std::size_t i = 0; i + 1 < dashes.size(); i += 2) dashed.add_dash(dashes[i] * scale, dashes[i + 1] * scale);
  g.strokePath(dashed, width * scale, s.stroke.color);
}

void RasterCanvas::text(const TextRun& run) {
  if (cr_ == nullptr) return;
  cairo_surface_mark_dirty(surface_);  // the shapes drew into the pixels behind cairo's back
  cairo_save(cr_);
  rotate(cr_, run.rotation);
  cairo_translate(cr_, run.origin.x, run.origin.y);
  cairo_rotate(cr_, run.degrees * kPi / 180.0);
  const std::string& family = run.face.empty() ? run.family : run.face;
  cairo_select_font_face(cr_, family.c_str(), run.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         run.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, run.size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr_, run.text.c_str(), &ext);
  double x = 0;
  if (run.anchor == Anchor::kMiddle) x = -ext.x_advance / 2;
  if (run.anchor == Anchor::kEnd) x = -ext.x_advance;
  source(cr_, run.color);
  cairo_move_to(cr_, x, run.baselineShift);
  cairo_show_text(cr_, run.text.c_str());
  if (run.underline || run.strikeOut) {
    cairo_set_line_width(cr_, std::max(run.size / 15, pixel_));
    if (run.underline) {
      cairo_move_to(cr_, x, run.baselineShift + run.size / 10);
      cairo_rel_line_to(cr_, ext.x_advance, 0);
    }
    if (run.strikeOut) {
      cairo_move_to(cr_, x, run.baselineShift - run.size * 0.3);
      cairo_rel_line_to(cr_, ext.x_advance, 0);
    }
    cairo_stroke(cr_);
  }
  cairo_restore(cr_);
  cairo_surface_flush(surface_);
}

void RasterCanvas::end() {
  if (cr_ == nullptr) return;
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
