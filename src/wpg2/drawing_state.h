// The version-2 drawing reader's state between calls: where it stands, the owners open around it
// with their matrices, the pen and brush in force and what the host was last sent.
#pragma once

#include <cmath>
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

// A frame coordinate: rounded, held to 16 bits.
inline int16_t clamp16(double v) {
  if (!(v > -32768.0)) return -32768;  // NaN too
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(std::lround(v));
}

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
  uint8_t isPath;     // a compound polygon sent as one path through the extension
  uint8_t format;     // a capsule: its chosen image's format; an image: its own (1 or 2 as the
                      // capsule describes them: version-1 or version-2 WPG)
  uint8_t local;      // LOC: the attributes at its level in `localSets` come back at its end
  uint16_t pathFlags; // its outline, fill and winding flags
  int64_t end;        // an image: where its data ends
  int32_t box[4];     // a capsule or a bitmap: its rectangle, 16.16: left, bottom, right, top
  Matrix matrix;
};
static_assert(std::is_trivially_copyable_v<Owner>);

inline constexpr uint32_t kMaxOwners = 16;

// Dash patterns: on and off lengths in frame units (1/1200 inch).
inline constexpr uint32_t kMaxDashes = 16;
struct Dashes {
  uint8_t count;  // lengths in use, an even number; 0 solid
  uint16_t length[kMaxDashes];
};
static_assert(std::is_trivially_copyable_v<Dashes>);

// The pen styles Pen Style Definition records defined: the last few kept.
inline constexpr uint32_t kMaxPenDefinitions = 8;
struct PenDefinition {
  uint16_t number;
  Dashes dashes;
};

// What a stroke has beyond the designed pen: its caps, join and dashes, as the extension sends
// them.
struct Stroke {
  uint8_t capStart;  // 0 flat, 1 round, 2 square
  uint8_t capEnd;
  uint8_t join;      // 0 bevel, 1 miter, 2 round
  Dashes dashes;
};
static_assert(std::is_trivially_copyable_v<Stroke>);

// A face and size as the text stream names them.
struct Typeface {
  uint16_t sizeH;  // desired point sizes, 3600ths of an inch
  uint16_t sizeV;
  char name[32];   // the face name, in the character set hosts read, zero-terminated
};
static_assert(std::is_trivially_copyable_v<Typeface>);

// The attributes the records set: the pen, the brush and the stroke as the file has them.
struct Attributes {
  uint32_t penColor;    // ColorValue
  uint32_t penBack;     // ColorValue, under a patterned pen's clear bits
  uint32_t brushColor;  // ColorValue: the plain colour, or a gradient's first
  uint32_t brushBack;   // ColorValue, under a patterned brush's clear bits
  uint32_t gradientMid; // ColorValue: a gradient's middle colour
  uint16_t penStyle;    // the designed style of the pen's dashes, 0 to 4
  uint16_t penPattern;  // 0 solid, 1 to 31 the predefined patterns, others defined
  uint16_t brushPattern;
  uint16_t penWidth;    // file units
  uint8_t gradient;     // the brush is a gradient of this type (0 none)
  Stroke stroke;        // caps, join and dashes as the file has them
  // The gradient: its colours and positions from the brush colour record, its geometry from the
  // last Brush Gradient (angle, reference point, granularity, anchor extent in 16.16 page units).
  uint8_t gradientCount;
  uint8_t gradientColors[VW_EXT_GRADIENT_CAPACITY][3];
  uint16_t gradientPositions[VW_EXT_GRADIENT_CAPACITY];
  uint8_t gradientSmooth;
  uint8_t gradientAnchored;
  int32_t gradientAngle;
  uint16_t gradientCenter[2];
  int32_t gradientExtent[4];
};
static_assert(std::is_trivially_copyable_v<Attributes>);

// What an owner with the LOC flag gives back at its end: the attributes, the default face of
// the text, and the count of gradient changes, as they were where it opened.
struct LocalSet {
  Attributes attr;
  Typeface face;
  uint8_t hasFace;
  uint32_t gradientChanges;
};
static_assert(std::is_trivially_copyable_v<LocalSet>);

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
  uint8_t startPrecision;  // the drawing's own precision, which an image's may replace for a time
  int64_t bitmapRecord;  // while the host stopped inside a bitmap's rows: its Bitmap Data record; else 0
  int64_t bitmapEnd;     // that record's end
  uint32_t depth;
  Owner owners[kMaxOwners];
  Attributes attr;
  Stroke strokeSent;    // as the host was last sent them
  uint8_t strokeSentValid;  // the host was told of them in this read of the section
  uint32_t gradientChanges;  // counts the records that changed the gradient
  uint32_t gradientToldAt;   // the count when the host was last told of it
  uint8_t gradientToldType;  // the type it was told then, 0 plain
  uint32_t penDefinitionCount;  // definitions made so far
  PenDefinition penDefinitions[kMaxPenDefinitions];
  VwPenRecord pen;      // as last sent
  VwBrushRecord brush;
  // The attributes in force where each owner with the LOC flag opened, by the owner's level.
  LocalSet localSets[kMaxOwners];
};
static_assert(std::is_trivially_copyable_v<DrawingState>);

}  // namespace wpg::version2
