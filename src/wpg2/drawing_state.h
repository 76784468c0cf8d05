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

// Object flags the drawing acts on.
inline constexpr uint16_t kFlagFill = 0x2000;
inline constexpr uint16_t kFlagClosed = 0x4000;
inline constexpr uint16_t kFlagFrame = 0x8000;

// What an owner is: most own a count of records; an object capsule chooses one of its object
// images; an object image drawn holds records in its own data, up to where that data ends.
enum OwnerKind : uint8_t { kOwnerPlain = 0, kOwnerCapsule = 1, kOwnerImage = 2, kOwnerBitmap = 3 };

inline constexpr uint8_t kNoImage = 255;

// An owner still open: the records it still owns, its matrix concatenated with its owners', and
// for a compound polygon the flags its members are drawn with.
struct Owner {
  uint32_t left;
  uint16_t compoundFlags;  // 0 for any other owner
  uint8_t isCompound;
  uint8_t kind;       // OwnerKind
  uint8_t chosen;     // a capsule: the object image drawn, kNoImage for none
  uint8_t images;     // a capsule: its object images met so far
  uint8_t precision;  // an image: the precision outside it
  uint8_t hidden;     // an image: whether the layer outside it was hidden
  int64_t end;        // an image: where its data ends
  int32_t box[4];     // a capsule or a bitmap: its rectangle, 16.16: left, bottom, right, top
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
  uint8_t hidden;     // the layer in force is not visible: nothing is drawn
  int64_t bitmapRecord;  // while the host stopped inside a bitmap's rows: its Bitmap Data record; else 0
  int64_t bitmapEnd;     // that record's end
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
