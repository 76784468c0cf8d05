// Straight strokes drawn straight into pixels: a segment with butt ends, solid or dashed, each
// pixel's cover computed from its distance to the segment instead of from the cells of an outline.
//
// A pixel's cover is the part of its square inside the stroke, taken as the product of two
// parts: across the stroke (the square against the band of the stroke's width) and along it (the
// square against the stretch drawn: the whole segment, or one dash). The product is exact away
// from a stretch's corners, and off there by antialiasing noise only. Each dash is a stretch of its
// own; opaque gaps are the gap colour over the whole segment first, then the dashes over it, as a
// stroke of the gap colour under the dashes would give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "wpgconv/drawing.h"

namespace wpgconv {

// Rows of 32-bit pixels, blue, green, red and an unused byte, as cairo's RGB24 holds them.
struct PixelRows {
  uint8_t* data = nullptr;
  int width = 0, rows = 0;
  std::ptrdiff_t stride = 0;
};

struct StraightStroke {
  Point from, to;         // in pixels of the rows, y downwards
  double width = 1;       // in pixels
  Rgb color;
  std::span<const double> dashes;  // on and off lengths in pixels from `from`; empty for solid
  bool opaqueGaps = false;
  Rgb gapColor;           // of the gaps, when they are opaque
  // The covers across made once for the stroke by acrossTable (empty: none pays), so that the
  // bands a line crosses do not each make them; null for drawStraight to make them itself.
  const std::vector<float>* across = nullptr;
};

// Draws the stroke into the rows, clipped to them.
void drawStraight(const PixelRows& rows, const StraightStroke& stroke);

// The covers across a straight stroke from `from` to `to` (pixels, any offset) `width` pixels wide,
// as drawStraight would make them, into `table`; empty when the stroke is too short to repay them.
void acrossTable(Point from, Point to, double width, std::vector<float>& table);

// Blends `color` into the rows by an alpha mask of `width` x `height` whose top left is at (x, y)
// of the rows, clipped to them.
void blendMask(const PixelRows& rows, int x, int y, int width, int height, const uint8_t* alpha, Rgb color);

// A polyline or polygon outline of straight segments, with miter joins (bevelled past
// kMiterLimit times half the width) and butt ends; dashes run on across its corners. Each segment
// covers its band with butt ends; the wedge a join adds outside a corner is left to the caller
// (an outline filler); the covers of all are added up, capped at the whole pixel, before the line
// is blended once, as one outline's would be.
struct PolyStroke {
  std::span<const Point> points;  // in pixels of the rows
  bool closed = false;            // a polygon: the last point joins the first
  double width = 1;
  Rgb color;
  std::span<const double> dashes;  // on and off lengths in pixels from the first point
  bool opaqueGaps = false;
  Rgb gapColor;
};
inline constexpr double kMiterLimit = 10.0;

// The covers a PolyStroke adds up, kept from one outline to the next.
struct StrokeCovers {
  // A join's wedge outside its corner: a miter's four corners or a bevel's three, and whether
  // the dashes are on there.
  struct Wedge {
    Point corner[4];
    int corners;
    bool on;
  };
  std::vector<float> on, whole;  // per pixel, `width` a row: by the dashes, by the whole line
  std::vector<int> first, last;  // per row: the pixels touched, first > last for none
  std::size_t width = 0;         // pixels a row of the rows drawn into
  std::vector<Wedge> wedges;     // of the outline being drawn
  bool gaps = false;             // the outline has opaque gaps

  // Adds a cover (0 to 1) at a pixel of the rows, by the dashes when `dashOn`.
  void add(int x, int y, float cover, bool dashOn) {
    const std::size_t k = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
    if (dashOn) on[k] += cover;
    if (gaps) whole[k] += cover;
    first[static_cast<std::size_t>(y)] = std::min(first[static_cast<std::size_t>(y)], x);
    last[static_cast<std::size_t>(y)] = std::max(last[static_cast<std::size_t>(y)], x);
  }
};

// Adds the segments' covers of the outline and lists its joins' wedges in `covers`; then, once
// the wedges' covers are added too, blendOutline draws the line and clears the covers.
void addOutline(const PixelRows& rows, const PolyStroke& stroke, StrokeCovers& covers);
void blendOutline(const PixelRows& rows, const PolyStroke& stroke, StrokeCovers& covers);

}  // namespace wpgconv

namespace wpgconv {

// Hatch lines one pixel wide, each pixel's cover computed from its distance to the nearest lines
// of each family (one family of parallel lines, or two for the crosses), the families' covers
// added and capped at the whole pixel. The lines are those of kHatchSpacing in drawing units,
// aligned as the hatch's kind says, seen through the map to pixels: pixel = A p + t, with
// A = (sx shx; shy sy) and t = (tx, ty).
class HatchCover {
 public:
  struct Map {
    double sx, shy, shx, sy, tx, ty;
  };
  HatchCover(Hatch hatch, const Map& toPixels);
  // The covers of `count` pixels of row y from x on, 0 to 255, into `out`.
  void row(int y, int x, int count, uint8_t* out);

 private:
  struct Family {
    double nx, ny;    // the lines' unit normal in pixels
    double base;      // the signed distance of pixel (0, 0)'s corner from a line, along the normal
    double spacing;   // between lines, in pixels
  };
  void add(double mx, double my, double offset, const Map& m);
  Family families_[2];
  int count_ = 0;
  std::vector<double> sum_;  // a row's covers, the families added
};

}  // namespace wpgconv
