#include "wpgconv/raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "wpgconv/png.h"

namespace wpgconv {

namespace {

constexpr double kPi = 3.14159265358979323846;

void source(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void rotate(cairo_t* cr, const Rotation& r) {
  if (!r.active || r.degrees == 0) return;
  cairo_translate(cr, r.centre.x, r.centre.y);
  cairo_rotate(cr, r.degrees * kPi / 180.0);
  cairo_translate(cr, -r.centre.x, -r.centre.y);
}

}  // namespace

CairoCanvas::~CairoCanvas() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void CairoCanvas::begin(const Frame& frame) {
  frame_ = frame;
  pixel_ = 1200.0 / dpi_;
  const double w = std::ceil(frame.width * dpi_ / 1200.0 - 1e-9);
  const double h = std::ceil(frame.height * dpi_ / 1200.0 - 1e-9);
  const double width = std::max(w, 1.0), height = std::max(h, 1.0);
  if (width > 32767 || height > 32767 || width * height > static_cast<double>(kMaxPixels)) {
    error_ = "picture of " + std::to_string(static_cast<uint64_t>(width)) + " x " +
             std::to_string(static_cast<uint64_t>(height)) + " pixels is too large at this resolution";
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
  cairo_scale(cr_, dpi_ / 1200.0, dpi_ / 1200.0);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

void CairoCanvas::path(const Shape& s) {
  cairo_new_path(cr_);
  switch (s.kind) {
    case ShapeKind::kLine:
    case ShapeKind::kPolyline:
    case ShapeKind::kPolygon:
      cairo_move_to(cr_, s.points[0].x, s.points[0].y);
      for (std::size_t i = 1; i < s.points.size(); ++i) cairo_line_to(cr_, s.points[i].x, s.points[i].y);
      if (s.kind == ShapeKind::kPolygon) cairo_close_path(cr_);
      break;
    case ShapeKind::kBezier: {
      cairo_move_to(cr_, s.points[0].x, s.points[0].y);
      std::size_t i = 1;
      for (; i + 3 <= s.points.size(); i += 3) {
        cairo_curve_to(cr_, s.points[i].x, s.points[i].y, s.points[i + 1].x, s.points[i + 1].y, s.points[i + 2].x,
                       s.points[i + 2].y);
      }
      for (; i < s.points.size(); ++i) cairo_line_to(cr_, s.points[i].x, s.points[i].y);
      break;
    }
    case ShapeKind::kRectangle:
      cairo_rectangle(cr_, s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0);
      break;
    case ShapeKind::kEllipse:
    case ShapeKind::kArc:
    case ShapeKind::kPie:
    case ShapeKind::kChord: {
      const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
      const double rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
      if (rx <= 0 || ry <= 0) {  // a flat box: the ellipse is a line along it
        cairo_move_to(cr_, s.x0, s.y0);
        cairo_line_to(cr_, s.x1, s.y1);
        break;
      }
      cairo_matrix_t saved;
      cairo_get_matrix(cr_, &saved);
      if (s.kind == ShapeKind::kPie) cairo_move_to(cr_, cx, cy);
      cairo_translate(cr_, cx, cy);
      cairo_scale(cr_, rx, ry);
      if (s.kind == ShapeKind::kEllipse) {
        cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
      } else {
        // Counter-clockwise on the page is towards smaller angles in cairo's y-down space.
        const double a0 = -s.startDegrees * kPi / 180.0;
        const double a1 = -(s.startDegrees + s.sweepDegrees) * kPi / 180.0;
        if (s.kind == ShapeKind::kArc) cairo_new_sub_path(cr_);
        cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
      }
      cairo_set_matrix(cr_, &saved);
      if (s.kind != ShapeKind::kArc) cairo_close_path(cr_);
      break;
    }
  }
}

void CairoCanvas::hatch(const Shape& s) {
  double x0, y0, x1, y1;
  cairo_save(cr_);
  cairo_clip_preserve(cr_);
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  if (s.fill.opaque) {
    source(cr_, frame_.background);
    cairo_paint(cr_);
  }
  cairo_new_path(cr_);
  const double d = kHatchSpacing;
  const Hatch h = s.fill.hatch;
  if (h == Hatch::kHorizontal || h == Hatch::kCross) {
    for (double y = std::floor(y0 / d) * d + d / 2; y <= y1 + d; y += d) {
      cairo_move_to(cr_, x0 - d, y);
      cairo_line_to(cr_, x1 + d, y);
    }
  }
  if (h == Hatch::kVertical || h == Hatch::kCross) {
    for (double x = std::floor(x0 / d) * d + d / 2; x <= x1 + d; x += d) {
      cairo_move_to(cr_, x, y0 - d);
      cairo_line_to(cr_, x, y1 + d);
    }
  }
  // Diagonals through the tile corners: x - y = k d (top left to bottom right) and x + y = k d.
  if (h == Hatch::kForwardDiagonal || h == Hatch::kDiagonalCross) {
    for (double k = std::floor((x0 - y1) / d) - 1; k * d <= x1 - y0 + d; k += 1) {
      cairo_move_to(cr_, y0 - d + k * d, y0 - d);
      cairo_line_to(cr_, y1 + d + k * d, y1 + d);
    }
  }
  if (h == Hatch::kBackwardDiagonal || h == Hatch::kDiagonalCross) {
    for (double k = std::floor((x0 + y0) / d) - 1; k * d <= x1 + y1 + d; k += 1) {
      cairo_move_to(cr_, k * d - (y0 - d), y0 - d);
      cairo_line_to(cr_, k * d - (y1 + d), y1 + d);
    }
  }
  source(cr_, s.fill.color);
  cairo_set_line_width(cr_, pixel_);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::stroke(const Shape& s) {
  const double width = s.stroke.width > 0 ? s.stroke.width : pixel_;
  cairo_set_line_width(cr_, width);
  const std::vector<double> dashes = dashPattern(s.stroke.dash, std::max(width, pixel_));
  if (!dashes.empty() && s.stroke.opaqueGaps) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    source(cr_, frame_.background);
    cairo_stroke_preserve(cr_);
  }
  cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  source(cr_, s.stroke.color);
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void CairoCanvas::shape(const Shape& s) {
  if (cr_ == nullptr) return;
  cairo_save(cr_);
  rotate(cr_, s.rotation);
  path(s);
  switch (s.fill.kind) {
    case FillKind::kNone: break;
    case FillKind::kSolid:
      source(cr_, s.fill.color);
      cairo_fill_preserve(cr_);
      break;
    case FillKind::kHatch:
      hatch(s);
      path(s);  // the hatch lines took the shape's path
      break;
  }
  if (s.stroke.visible) stroke(s);
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::text(const TextRun& run) {
  if (cr_ == nullptr) return;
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
}

void CairoCanvas::end() {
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
