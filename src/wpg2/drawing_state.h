// The version-2 drawing reader's state between calls: where it stands, the owners open around it
// with their matrices, the pen and brush in force and what the host was last sent.
#pragma once

#include <cstdint>
#include <type_traits>

#include "wpgfilter/wpgfilter.h"

namespace wpg::version2 {

// A transformation for row vectors, [x y 1] M: x' = x m11 + y m21 + m31, y' = x m12 + y m22 + m32,
// w = x m13 + y m23 + 1.
struct Matrix {
  double m11, m12, m13;
  double m21, m22, m23;
  double m31, m32;
};
static_assert(std::is_trivially_copyable_v<Matrix>);

constexpr Matrix identity() { return Matrix{1, 0, 0, 0, 1, 0, 0, 0}; }

inline Matrix multiply(const Matrix& a, const Matrix& b) {
  // Row vectors: a first, then b; the third column of both with 1 at the corner.
  Matrix m = identity();
  m.m11 = a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31;
  m.m12 = a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32;
  m.m13 = a.m11 * b.m13 + a.m12 * b.m23 + a.m13;
  m.m21 = a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31;
  m.m22 = a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32;
  m.m23 = a.m21 * b.m13 + a.m22 * b.m23 + a.m23;
  m.m31 = a.m31 * b.m11 + a.m32 * b.m21 + b.m31;
  m.m32 = a.m31 * b.m12 + a.m32 * b.m22 + b.m32;
  return m;
}

// Object flags the drawing acts on.
inline constexpr uint16_t kFlagFill = 0x2000;
inline constexpr uint16_t kFlagClosed = 0x4000;
inline constexpr uint16_t kFlagFrame = 0x8000;

// An owner still open: the records it still owns, its matrix concatenated with its owners', and
// for a compound polygon the flags its members are drawn with.
struct Owner {
  uint32_t left;
  uint16_t compoundFlags;  // 0 for any other owner
  uint8_t isCompound;
  Matrix matrix;
};
static_assert(std::is_trivially_copyable_v<Owner>);

inline constexpr uint32_t kMaxOwners = 16;

struct DrawingState {
  int64_t start;     // the first record after Start WPG
  int64_t position;  // where the last read stopped, after a record or at one it stopped inside
  uint32_t pendingItems;  // at such a record, its items sent
  // The image extent's lower left corner (16.16) and the units an inch: page to frame.
  int64_t originX;
  int64_t originY;
  uint32_t unitsX;
  uint32_t unitsY;
  uint8_t precision;
  uint8_t penSent;    // the host holds `pen` and `brush`; cleared when it may not
  uint8_t brushSent;
  uint32_t depth;
  Owner owners[kMaxOwners];
  uint32_t penColor;    // ColorValue
  uint32_t brushColor;  // ColorValue
  uint16_t penWidth;    // file units
  VwPenRecord pen;      // as last sent
  VwBrushRecord brush;
};
static_assert(std::is_trivially_copyable_v<DrawingState>);

}  // namespace wpg::version2
