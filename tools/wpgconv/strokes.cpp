#include "wpgconv/strokes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace wpgconv {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How a unit pixel square spreads along a direction of components (a, b): the part of the square
// on the near side of a line across that direction at signed distance t from its centre. The
// square's shadow on the direction is a trapezoid, flat between -(a-b)/2 and (a-b)/2 and falling
// to 0 at +-(a+b)/2.
struct Footprint {
  explicit Footprint(double x, double y) {
    const double a = std::max(std::abs(x), std::abs(y)), b = std::min(std::abs(x), std::abs(y));
    half = (a + b) / 2;
    flat = (a - b) / 2;
    slope = 1 / a;
    corner = b > 0 ? 1 / (2 * a * b) : 0;
  }
  double below(double t) const {
    if (t <= -half) return 0;
    if (t >= half) return 1;
    if (t < -flat) {
      const double q = t + half;
      return q * q * corner;
    }
    if (t > flat) {
      const double q = half - t;
      return 1 - q * q * corner;
    }
    return 0.5 + t * slope;
  }
  // The part of the square between distances lo and hi (lo <= hi).
  double between(double lo, double hi) const { return below(hi) - below(lo); }

  double half, flat, slope, corner;
};

// The dashes along a segment of length `length`: which stretch of the pattern a position lies in,
// and how much of a pixel's footprint the dashes cover.
class Along {
 public:
  Along(std::span<const double> dashes, double length) : length_(length) {
    edges_[0] = 0;
    if (dashes.empty()) {
      edges_[1] = length + 1;  // one dash past the end, no gap
      edges_[2] = length + 2;
      count_ = 3;
    } else {
      for (const double d : dashes.first(std::min(dashes.size(), kMostDashes))) {
        edges_[count_] = edges_[count_ - 1] + std::max(d, 0.0);
        ++count_;
      }
      if (count_ % 2 == 0) {  // an odd number of lengths: a gap of none closes the period
        edges_[count_] = edges_[count_ - 1];
        ++count_;
      }
    }
    period_ = edges_[count_ - 1];
  }

  // The stretch around u, clipped to the segment: [from, to), on or off.
  struct Stretch {
    double from, to;
    bool on;
    bool beyond;  // before the segment's start or past its end
  };
  Stretch locate(double u) const {
    if (u < 0) return {-kInfinity, 0, false, true};
    if (u >= length_) return {length_, kInfinity, false, true};
    const double base = std::floor(u / period_) * period_;
    const double p = u - base;
    std::size_t j = 0;
    while (j + 2 < count_ && edges_[j + 1] <= p) ++j;
    return {std::max(base + edges_[j], 0.0), std::min(base + edges_[j + 1], length_), j % 2 == 0, false};
  }

  // The part of a pixel's footprint at u that the dashes cover.
  double cover(double u, const Footprint& f) const {
    double sum = 0;
    const double lo = std::max(u - f.half, 0.0), hi = std::min(u + f.half, length_);
    if (hi <= lo) return 0;
    for (double k = std::floor(lo / period_); k * period_ <= hi; k += 1) {
      const double base = k * period_;
      for (std::size_t j = 0; j + 1 < count_; j += 2) {
        const double s = std::max(base + edges_[j], lo), e = std::min(base + edges_[j + 1], hi);
        if (e > s) sum += f.between(s - u, e - u);
      }
    }
    return sum;
  }

 private:
  static constexpr std::size_t kMostDashes = 8;
  std::array<double, kMostDashes + 2> edges_{};  // 0, then the ends of each dash and gap of one period
  std::size_t count_ = 1;
  double period_;
  double length_;
};

// `over` on `under` by cover/255, the three colour bytes of a pixel at once, rounded.
inline uint32_t blend(uint32_t under, uint32_t over, unsigned cover) {
  const uint32_t w = cover + (cover >> 7), keep = 256 - w;  // 0 to 256
  const uint32_t rb = (((under & 0xFF00FF) * keep + (over & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
  const uint32_t g = (((under & 0xFF00) * keep + (over & 0xFF00) * w + 0x8000) >> 8) & 0xFF00;
  return (under & 0xFF000000) | rb | g;
}

inline uint32_t load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

namespace {

// The whole pixel at or below v, for v within the picture's reach (clamped to +-2^30 first).
inline int floorPixel(double v) {
  v = std::clamp(v, -1073741824.0, 1073741824.0);
  const int i = static_cast<int>(v);
  return i - (v < i ? 1 : 0);
}

inline int ceilPixel(double v) {
  v = std::clamp(v, -1073741824.0, 1073741824.0);
  const int i = static_cast<int>(v);
  return i + (v > i ? 1 : 0);
}

// The real x where k * (x + 0.5) + m0 + mk * cy lies between lo and hi, row after row: an
// interval whose ends move linearly with cy, or the whole row in or out when k is 0.
struct Range {
  Range(double k, double inverse, double base, double perRow, double low, double high)
      : flat(std::abs(k) < 1e-12), m0(base), mk(perRow), lo(low), hi(high) {
    if (flat) return;
    const double a = (lo - m0) * inverse - 0.5, b = (hi - m0) * inverse - 0.5;
    lower = std::min(a, b);
    upper = std::max(a, b);
    slope = -mk * inverse;
  }
  void at(double cy, double& a, double& b) const {
    if (flat) {
      const double m = m0 + mk * cy;
      const bool in = m > lo && m < hi;
      a = in ? -kInfinity : kInfinity;
      b = in ? kInfinity : -kInfinity;
      return;
    }
    a = lower + slope * cy;
    b = upper + slope * cy;
  }
  bool flat;
  double m0, mk, lo, hi;
  double lower = 0, upper = 0, slope = 0;
};

// The pixels of the row at cy strictly inside both ranges (at their bounds the cover is none) and
// within the row's width, x0 to x1; false when there are none.
inline bool pixelsBetween(const Range& across, const Range& along, double cy, int width, int& x0, int& x1) {
  double da, db, ua, ub;
  across.at(cy, da, db);
  along.at(cy, ua, ub);
  x0 = std::max(0, floorPixel(std::max(da, ua)) + 1);
  x1 = std::min(width - 1, ceilPixel(std::min(db, ub)) - 1);
  return x0 <= x1;
}

// A straight segment's geometry in pixels, shared by the stretches of it drawn, with its covers
// across: a pixel's part of the stroke's band as a function of its distance from the middle,
// 1 up to `inner`, 0 from `reach` on, and between them, on a segment long enough to repay it,
// sampled every 1/kSteps pixel (within 0.003 of the exact part, under a level of 255).
struct Segment {
  static constexpr double kSteps = 256;

  // Makes its table in `table` when it pays, or takes `made`'s when given (empty for none).
  Segment(Point from, Point to, double width, std::vector<float>& table, const std::vector<float>* made = nullptr)
      : f(1, 0) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    length = std::hypot(dx, dy);
    if (!(length > 0)) return;
    fx = from.x;
    fy = from.y;
    ux = dx / length;
    uy = dy / length;
    nx = -uy;
    ny = ux;
    f = Footprint(ux, uy);
    h = width / 2;
    reach = h + f.half;
    inner = h - f.half;
    inverseNx = nx != 0 ? 1 / nx : 0;
    inverseUx = ux != 0 ? 1 / ux : 0;
    edgeFrom = std::max(inner, 0.0);
    const auto entries = static_cast<std::size_t>((reach - edgeFrom) * kSteps) + 2;
    if (made != nullptr) {
      // Made from the same stroke elsewhere: its direction may differ in the last bits only.
      if (made->size() >= entries) covers = made->data();
      return;
    }
    // A table costs two steps of the footprint an entry; the pixels of the edges take as many.
    if (static_cast<double>(entries) * 4 < length * (reach - edgeFrom) * 2) {
      table.resize(entries);
      for (std::size_t i = 0; i < entries; ++i) {
        const double d = edgeFrom + (static_cast<double>(i) + 0.5) / kSteps;
        table[i] = static_cast<float>(exactAcross(d) * 255);
      }
      covers = table.data();
    }
  }
  double exactAcross(double d) const { return std::abs(d) <= inner ? 1.0 : f.between(-h - d, h - d); }
  // The part across, times 255, of a pixel at distance d (|d| < reach).
  double across255(double d) const {
    const double a = std::abs(d);
    if (a <= inner) return 255;
    if (covers != nullptr) return covers[static_cast<std::size_t>((a - edgeFrom) * kSteps)];
    return exactAcross(d) * 255;
  }

  double fx = 0, fy = 0, ux = 1, uy = 0, nx = 0, ny = 1, length = 0;
  Footprint f;
  double h = 0, reach = 0, inner = 0, inverseNx = 0, inverseUx = 0, edgeFrom = 0;
  const float* covers = nullptr;
};

// The stretch [s, e] along the segment (within 0 to its length), drawn in one colour with butt
// ends: each row's pixels wholly inside are stored, the others blended by their cover, the
// product of the part across (the stroke's band) and the part along (the stretch).
void fillStretch(const PixelRows& rows, const Segment& g, double s, double e, uint32_t colour) {
  if (!(e > s) || !(g.h > 0)) return;
  const Footprint& f = g.f;
  double top = kInfinity, bottom = -kInfinity;
  for (const double t : {s - f.half, e + f.half}) {
    for (const double side : {-g.reach, g.reach}) {
      const double y = g.fy + g.uy * t + g.ny * side;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const int y0 = std::max(0, floorPixel(top - 0.5));
  const int y1 = std::min(rows.rows - 1, ceilPixel(bottom));
  const bool core = g.inner > 0 && e - s > 2 * f.half;
  const double alongFrom = s + f.half, alongTo = e - f.half;
  // The pixels from x to x + count (not wholly inside) blended by their covers. The pixel stores
  // may alias anything to the compiler, the closure's members and the segment included: what the
  // loop reads is copied into locals of the call first, or it would be read again every pixel.
  auto edges = [&g, s, e, alongFrom, alongTo, colour](uint8_t* row, double cy, int x, int count) {
    const double nx_ = g.nx, ny = g.ny, ux_ = g.ux, uy = g.uy, fx = g.fx, reach_ = g.reach, inner_ = g.inner;
    const double tableFrom_ = g.edgeFrom, from_ = alongFrom, to_ = alongTo, s_ = s, e_ = e;
    const float* const table_ = g.covers;
    const Footprint foot_ = g.f;
    const uint32_t colour_ = colour;
    const double cx = x + 0.5 - fx;
    double d = nx_ * cx + ny * cy, u = ux_ * cx + uy * cy;
    uint8_t* p = row + 4 * static_cast<std::ptrdiff_t>(x);
    for (int i = 0; i < count; ++i, d += nx_, u += ux_, p += 4) {
      // The pixels lie strictly inside the stroke's reach (and a pixel at its bound takes none of
      // it): no branch but the ends', and a blend by 0 keeps the pixel as it is.
      const double a = std::min(std::abs(d), reach_);
      double cover = a <= inner_ ? 255.0
                     : table_ != nullptr ? double{table_[static_cast<std::size_t>((a - tableFrom_) * Segment::kSteps)]}
                                         : g.exactAcross(d) * 255;
      if (u < from_ || u > to_) cover *= foot_.between(s_ - u, e_ - u);
      const auto c = static_cast<unsigned>(cover + 0.5);
      store(p, blend(load(p), colour_, c));
    }
  };
  // Across the stroke's band and along the stretch; the same wholly inside.
  const Range across(g.nx, g.inverseNx, -g.nx * g.fx, g.ny, -g.reach, g.reach);
  const Range along(g.ux, g.inverseUx, -g.ux * g.fx, g.uy, s - f.half, e + f.half);
  const Range acrossInside(g.nx, g.inverseNx, -g.nx * g.fx, g.ny, -g.inner, g.inner);
  const Range alongInside(g.ux, g.inverseUx, -g.ux * g.fx, g.uy, alongFrom, alongTo);
  for (int y = y0; y <= y1; ++y) {
    const double cy = y + 0.5 - g.fy;
    int x0, x1;
    if (!pixelsBetween(across, along, cy, rows.width, x0, x1)) continue;
    uint8_t* row = rows.data + static_cast<std::ptrdiff_t>(y) * rows.stride;
    // The next row's pixels are in another cache line: ask for it while this row is drawn.
    if (y < y1) __builtin_prefetch(row + rows.stride + 4 * static_cast<std::ptrdiff_t>(x0), 1);
    // The pixels wholly inside, c0 to c1.
    int c0 = x1 + 1, c1 = x1;
    if (core) {
      double ia, ib, ja, jb;
      acrossInside.at(cy, ia, ib);
      alongInside.at(cy, ja, jb);
      const int i0 = std::max(x0, ceilPixel(std::max(ia, ja)));
      const int i1 = std::min(x1, floorPixel(std::min(ib, jb)));
      if (i0 <= i1) c0 = i0, c1 = i1;
    }
    edges(row, cy, x0, c0 - x0);
    for (int x = c0; x <= c1; ++x) {
      uint8_t* p = row + 4 * static_cast<std::ptrdiff_t>(x);
      store(p, (load(p) & 0xFF000000) | colour);
    }
    if (c1 >= c0) edges(row, cy, c1 + 1, x1 - c1);
  }
}

}  // namespace

void acrossTable(Point from, Point to, double width, std::vector<float>& table) {
  table.clear();
  if (!(width > 0)) return;
  const Segment g(from, to, width, table);
  if (g.covers == nullptr) table.clear();
}

// The gaps' colour under the whole segment first when they are opaque, then each dash of the
// pattern a stretch of its own: the pixel's cover along is then that of one stretch, whose work
// is per row of it, not a search of the pattern per pixel.
void drawStraight(const PixelRows& rows, const StraightStroke& s) {
  if (!(s.width > 0) || rows.width <= 0 || rows.rows <= 0) return;
  thread_local std::vector<float> table;
  const Segment g(s.from, s.to, s.width, table, s.across);
  if (!(g.length > 0)) return;
  const uint32_t fg = uint32_t{s.color.r} << 16 | uint32_t{s.color.g} << 8 | s.color.b;
  const uint32_t bg = uint32_t{s.gapColor.r} << 16 | uint32_t{s.gapColor.g} << 8 | s.gapColor.b;
  if (s.dashes.empty()) {
    fillStretch(rows, g, 0, g.length, fg);
    return;
  }
  if (s.opaqueGaps) fillStretch(rows, g, 0, g.length, bg);
  // The part of the segment that may reach the rows: the dashes outside it are passed over.
  double lo = 0, hi = g.length;
  const double margin = g.reach + 1;
  auto within = [&](double start, double along, double size) {
    if (std::abs(along) <= 1e-12) return;
    double t0 = (-margin - start) / along, t1 = (size + margin - start) / along;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
  };
  within(g.fy, g.uy, rows.rows);
  within(g.fx, g.ux, rows.width);
  if (hi <= lo) return;
  constexpr std::size_t kMostDashes = 8;
  const std::span<const double> pattern = s.dashes.first(std::min(s.dashes.size(), kMostDashes));
  double period = 0;
  for (const double d : pattern) period += std::max(d, 0.0);
  // An odd count of lengths: a gap of none closes the period, and the next begins with a dash.
  if (!(period > 0)) return;
  for (double base = std::floor(lo / period) * period; base < hi; base += period) {
    double at = base;
    for (std::size_t j = 0; j < pattern.size(); ++j) {
      const double next = at + std::max(pattern[j], 0.0);
      if (j % 2 == 0 && next > lo && at < hi) fillStretch(rows, g, std::max(at, 0.0), std::min(next, g.length), fg);
      at = next;
    }
  }
}

}  // namespace wpgconv

namespace wpgconv {

void addOutline(const PixelRows& rows, const PolyStroke& s, StrokeCovers& covers) {
  covers.wedges.clear();
  covers.gaps = s.opaqueGaps && !s.dashes.empty();
  if (!(s.width > 0) || rows.width <= 0 || rows.rows <= 0) return;
  // The points without repeats, which have no direction.
  thread_local std::vector<Point> p;
  p.clear();
  p.reserve(s.points.size() + 1);
  for (const Point& q : s.points) {
    if (p.empty() || q.x != p.back().x || q.y != p.back().y) p.push_back(q);
  }
  if (s.closed && p.size() > 1 && (p.front().x != p.back().x || p.front().y != p.back().y)) p.push_back(p.front());
  if (p.size() < 2) return;
  const std::size_t segments = p.size() - 1;
  const std::size_t pixels = static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.rows);
  // The covers of one thread serve each band it draws: as large as the largest, all clear
  // between outlines.
  covers.width = static_cast<std::size_t>(rows.width);
  if (covers.on.size() < pixels) {
    covers.on.resize(pixels, 0);
    covers.whole.resize(pixels, 0);
  }
  if (covers.first.size() < static_cast<std::size_t>(rows.rows)) {
    covers.first.resize(static_cast<std::size_t>(rows.rows), std::numeric_limits<int>::max());
    covers.last.resize(static_cast<std::size_t>(rows.rows), -1);
  }
  const double h = s.width / 2;
  const bool solid = s.dashes.empty();
  // The pattern along the whole line, ends left to each segment's own.
  thread_local std::vector<double> lengths;
  lengths.resize(segments);
  double total = 0;
  for (std::size_t i = 0; i < segments; ++i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
    lengths[i] = std::sqrt(dx * dx + dy * dy);
    total += lengths[i];
  }
  const Along line(s.dashes, total);

  // The joins' wedges: at every vertex between two segments, and at a closed solid outline's
  // start, where a dash may pass; a closed dashed outline starts and ends with butt ends.
  auto unit = [&](std::size_t i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y, l = lengths[i];
    return Point{dx / l, dy / l};
  };
  double at = 0;
  for (std::size_t v = 0; v <= segments; ++v) {
    if (v > 0) at += lengths[v - 1];
    const bool end = v == 0 || v == segments;
    if (end && (!s.closed || !solid || v == segments)) continue;
    const Point a = unit(v == 0 ? segments - 1 : v - 1), b = unit(v);
    const double cross = a.x * b.y - a.y * b.x;
    if (std::abs(cross) < 1e-9 && a.x * b.x + a.y * b.y > 0) continue;  // straight on
    const Along::Stretch here = line.locate(std::min(at, total - 1e-9));
    const bool on = solid || here.on;
    if (!on && !covers.gaps) continue;
    const double side = cross > 0 ? -1 : 1;  // towards the outside of the turn
    const Point n1{-a.y * side, a.x * side}, n2{-b.y * side, b.x * side};
    const Point v0 = p[v];
    StrokeCovers::Wedge w{};
    w.on = on;
    w.corner[0] = v0;
    w.corner[1] = Point{v0.x + n1.x * h, v0.y + n1.y * h};
    const double sx = n1.x + n2.x, sy = n1.y + n2.y, s2 = sx * sx + sy * sy;
    if (s2 > 0 && 2 / std::sqrt(s2) <= kMiterLimit) {  // the miter's tip is near enough
      w.corner[2] = Point{v0.x + sx * 2 * h / s2, v0.y + sy * 2 * h / s2};
      w.corner[3] = Point{v0.x + n2.x * h, v0.y + n2.y * h};
      w.corners = 4;
    } else {
      w.corner[2] = Point{v0.x + n2.x * h, v0.y + n2.y * h};
      w.corners = 3;
    }
    covers.wedges.push_back(w);
  }

  double phase = 0;  // along the line at the segment's start
  for (std::size_t i = 0; i < segments; ++i) {
    const Point a = p[i], b = p[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, length = lengths[i];
    const double ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
    const Footprint f(ux, uy);
    const double reach = h + f.half;
    double top = kInfinity, bottom = -kInfinity;
    for (const double t : {-f.half, length + f.half}) {
      for (const double sd : {-reach, reach}) {
        const double y = a.y + uy * t + ny * sd;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(top - 0.5)));
    const int y1 = std::min(rows.rows - 1, static_cast<int>(std::ceil(bottom)));
    const double inverseNx = nx != 0 ? 1 / nx : 0, inverseUx = ux != 0 ? 1 / ux : 0;
    const double inner = h - f.half;
    const int step = ux >= 0 ? 1 : -1;
    const Range acrossRange(nx, inverseNx, -nx * a.x, ny, -reach, reach);
    const Range alongRange(ux, inverseUx, -ux * a.x, uy, -f.half, length + f.half);
    for (int y = y0; y <= y1; ++y) {
      const double cy = y + 0.5 - a.y;
      int x0, x1;
      if (!pixelsBetween(acrossRange, alongRange, cy, rows.width, x0, x1)) continue;
      const int firstX = step > 0 ? x0 : x1;
      const int lastX = step > 0 ? x1 : x0;
      const std::size_t rowAt = static_cast<std::size_t>(y) * static_cast<std::size_t>(rows.width);
      double cx = firstX + 0.5 - a.x;
      double d = nx * cx + ny * cy, u = ux * cx + uy * cy;
      const double dd = nx * step, du = ux * step;
      Along::Stretch stretch = line.locate(u + phase);
      bool touched = false;
      for (int x = firstX;; x += step, d += dd, u += du) {
        const double across = std::abs(d) <= inner ? 1.0 : f.between(-h - d, h - d);
        if (across > 0) {
          // The segment's own butt ends, then the dashes of the whole line.
          const double ends = u - f.half >= 0 && u + f.half <= length ? 1.0 : f.between(-u, length - u);
          const double cover = across * ends;
          if (cover > 0) {
            double on = 1;
            if (!solid) {
              const double along = u + phase;
              if (along >= stretch.to) stretch = line.locate(along);
              on = along - f.half >= stretch.from && along + f.half <= stretch.to ? (stretch.on ? 1.0 : 0.0)
                                                                                 : line.cover(along, f);
            }
            const std::size_t k = rowAt + static_cast<std::size_t>(x);
            covers.on[k] += static_cast<float>(cover * on);
            if (covers.gaps) covers.whole[k] += static_cast<float>(cover);
            touched = true;
          }
        }
        if (x == lastX) break;
      }
      if (touched) {
        int& first = covers.first[static_cast<std::size_t>(y)];
        int& last = covers.last[static_cast<std::size_t>(y)];
        first = std::min(first, static_cast<int>(x0));
        last = std::max(last, static_cast<int>(x1));
      }
    }
    phase += length;
  }
}

// The line blended once: the gap colour by the whole cover, then the line's by the dashes'.
void blendOutline(const PixelRows& rows, const PolyStroke& s, StrokeCovers& covers) {
  if (covers.first.size() < static_cast<std::size_t>(rows.rows) || covers.width != static_cast<std::size_t>(rows.width)) return;
  const uint32_t fg = uint32_t{s.color.r} << 16 | uint32_t{s.color.g} << 8 | s.color.b;
  const uint32_t bg = uint32_t{s.gapColor.r} << 16 | uint32_t{s.gapColor.g} << 8 | s.gapColor.b;
  for (int y = 0; y < rows.rows; ++y) {
    int& first = covers.first[static_cast<std::size_t>(y)];
    int& last = covers.last[static_cast<std::size_t>(y)];
    if (first > last) continue;
    uint8_t* row = rows.data + static_cast<std::ptrdiff_t>(y) * rows.stride;
    const std::size_t rowAt = static_cast<std::size_t>(y) * static_cast<std::size_t>(rows.width);
    for (int x = first; x <= last; ++x) {
      const std::size_t k = rowAt + static_cast<std::size_t>(x);
      const float on = covers.on[k], whole = covers.whole[k];
      if (on <= 0 && whole <= 0) continue;
      covers.on[k] = 0;
      covers.whole[k] = 0;
      const auto onCover = static_cast<unsigned>(std::min(on, 1.0f) * 255 + 0.5f);
      const auto gapCover = static_cast<unsigned>(std::min(whole, 1.0f) * 255 + 0.5f);
      uint8_t* q = row + 4 * static_cast<std::ptrdiff_t>(x);
      if (onCover + gapCover > 0) store(q, blend(blend(load(q), bg, gapCover), fg, onCover));
    }
    first = std::numeric_limits<int>::max();
    last = -1;
  }
}

}  // namespace wpgconv

namespace wpgconv {

HatchCover::HatchCover(Hatch hatch, const Map& m) {
  const double half = kHatchSpacing / 2;
  if (hatch == Hatch::kHorizontal || hatch == Hatch::kCross) add(0, 1, half, m);   // y = k d + d/2
  if (hatch == Hatch::kVertical || hatch == Hatch::kCross) add(1, 0, half, m);     // x = k d + d/2
  if (hatch == Hatch::kForwardDiagonal || hatch == Hatch::kDiagonalCross) add(1, -1, 0, m);  // x - y = k d
  if (hatch == Hatch::kBackwardDiagonal || hatch == Hatch::kDiagonalCross) add(1, 1, 0, m);  // x + y = k d
}

// The lines m . p = k d + offset of drawing units: with p = A^-1 (q - t), m . p = g . q - g . t
// where g = A^-T m, so that their distance in pixels is (g . q - g . t - offset - k d) / |g|.
void HatchCover::add(double mx, double my, double offset, const Map& m) {
  if (count_ >= 2) return;
  const double det = m.sx * m.sy - m.shx * m.shy;
  if (det == 0) return;
  const double gx = (m.sy * mx - m.shy * my) / det, gy = (-m.shx * mx + m.sx * my) / det;
  const double length = std::hypot(gx, gy);
  Family& f = families_[count_++];
  f.nx = gx / length;
  f.ny = gy / length;
  f.base = (-(gx * m.tx + gy * m.ty) - offset) / length;
  f.spacing = kHatchSpacing / length;
}

void HatchCover::row(int y, int x, int count, uint8_t* out) {
  if (count <= 0) return;
  sum_.assign(static_cast<std::size_t>(count), 0.0);
  std::vector<double>& sum = sum_;
  for (int i = 0; i < count_; ++i) {
    const Family& f = families_[i];
    const Footprint footprint(f.nx, f.ny);
    const double reach = 0.5 + footprint.half, d = f.spacing;
    // Lines this many spacings either side of the nearest may reach a pixel.
    const int around = static_cast<int>(std::ceil(reach / d));
    double t = f.nx * (x + 0.5) + f.ny * (y + 0.5) + f.base;
    double r = t - d * std::floor(t / d + 0.5);  // from the nearest line, -d/2 to d/2
    for (int k = 0; k < count; ++k) {
      if (around == 1 && std::abs(r) >= reach && d - std::abs(r) >= reach) {
        // No line near: the usual case between lines.
      } else {
        double c = 0;
        for (int j = -around; j <= around; ++j) {
          const double q = r + j * d;
          if (std::abs(q) < reach) c += footprint.between(-0.5 - q, 0.5 - q);
        }
        sum[static_cast<std::size_t>(k)] += c;
      }
      r += f.nx;
      if (d >= 1) {
        if (r >= d / 2) r -= d;
        if (r < -d / 2) r += d;
      } else {
        t += f.nx;
        r = t - d * std::floor(t / d + 0.5);
      }
    }
  }
  for (int k = 0; k < count; ++k) {
    out[k] = static_cast<uint8_t>(std::min(1.0, sum[static_cast<std::size_t>(k)]) * 255 + 0.5);
  }
}

}  // namespace wpgconv

namespace wpgconv {

void blendMask(const PixelRows& rows, int x, int y, int width, int height, const uint8_t* alpha, Rgb color) {
  const uint32_t ink = uint32_t{color.r} << 16 | uint32_t{color.g} << 8 | color.b;
  const int r0 = std::max(0, -y), r1 = std::min(height, rows.rows - y);
  const int c0 = std::max(0, -x), c1 = std::min(width, rows.width - x);
  for (int r = r0; r < r1; ++r) {
    const uint8_t* a = alpha + static_cast<std::ptrdiff_t>(r) * width;
    uint8_t* p = rows.data + static_cast<std::ptrdiff_t>(y + r) * rows.stride + 4 * static_cast<std::ptrdiff_t>(x);
    for (int c = c0; c < c1; ++c) {
      if (a[c] != 0) store(p + 4 * c, blend(load(p + 4 * c), ink, a[c]));
    }
  }
}

}  // namespace wpgconv
