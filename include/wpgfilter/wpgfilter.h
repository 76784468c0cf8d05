/*
 * wpgfilter: a reader of WordPerfect Graphics (WPG, version-1 records) for viewer hosts.
 *
 * The host creates a ProcBlock (VwAllocProc) and a LocalBlock around its file object (VwLocalUp),
 * registers its callbacks (the So routines, VwSetSoRtn) and two user words (VwSetUser), opens the
 * stream (VwStreamOpen), lets the filter find the picture (VwStreamSection) and then calls
 * VwStreamRead until the filter reports the end through SoBreak. Everything the filter reads reaches
 * the host through the So routines; the host may stop after any row or item, save the reading
 * position (VwStreamTell, VwGetData) and restore it later (VwSetData, VwStreamSeek).
 *
 * This header is C99 and C++ compatible and is the only one a host includes.
 */
#ifndef WPGFILTER_WPGFILTER_H
#define WPGFILTER_WPGFILTER_H

#include <stddef.h>
#include <stdint.h>

#include "wpgfilter/version.h"

#if defined(_WIN32)
#define WPGFILTER_CALLBACK __cdecl
#else
#define WPGFILTER_CALLBACK
#endif

/* The one export macro. The Windows DLL exports by a module-definition file; on ELF the entry
 * points are the only symbols with default visibility. */
#if defined(_WIN32)
#define WPGFILTER_API
#elif defined(__GNUC__)
#define WPGFILTER_API __attribute__((visibility("default")))
#else
#define WPGFILTER_API
#endif

/* Entry points never throw; C++ hosts see that in their type. */
#if defined(__cplusplus)
#define WPGFILTER_NOEXCEPT noexcept
#else
#define WPGFILTER_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles and callbacks ------------------------------------------------------------------ */

typedef struct VwProcBlock VwProcBlock;   /* one document's state, callbacks and user words */
typedef struct VwLocalBlock VwLocalBlock; /* holds the host's file object */
typedef struct VwHostFile VwHostFile;

/* A word the host chooses; passed back as the last two arguments of every So routine. */
typedef uintptr_t VwUserWord;

/* A generic function pointer: the type in which So routines are registered and entry points are
 * handed out. Cast to the typed signature before calling. */
typedef void(WPGFILTER_CALLBACK* VwSoRoutine)(void);
typedef void(WPGFILTER_CALLBACK* VwEntry)(void);

/* The host's file object. A host embeds it as the first member of its own struct. The filter
 * calls only `read` and `seek` and ignores their results. */
typedef int32_t(WPGFILTER_CALLBACK* VwHostFileRead)(VwHostFile* self, void* buffer, uint32_t wanted,
                                                    uint32_t* delivered);
typedef int32_t(WPGFILTER_CALLBACK* VwHostFileSeek)(VwHostFile* self, uint16_t mode, uint32_t offset);
struct VwHostFile {
  VwEntry reserved1;   /* not called */
  VwHostFileRead read; /* reads up to `wanted` bytes at the current offset; stores the count */
  VwEntry reserved3;   /* not called */
  VwHostFileSeek seek; /* mode 0: the next read starts at `offset` from the start of the file */
};

/* ---- So routines ------------------------------------------------------------------------------ */

enum {
  VW_SO_BREAK = 13,
  VW_SO_SECTION_KIND = 26,
  VW_SO_ABORT = 29,
  VW_SO_BITMAP_HEADER = 36,
  VW_SO_PALETTE_BEGIN = 37,
  VW_SO_PALETTE_ENTRY = 38,
  VW_SO_PALETTE_END = 39,
  VW_SO_SCAN_LINE = 40,
  VW_SO_VECTOR_HEADER = 51,
  VW_SO_DRAW_ITEM = 52,
  VW_SO_DRAW_ATTR = 53,
  VW_SO_ID_MIN = 1,
  VW_SO_ID_MAX = 65
};

enum {
  VW_BREAK_END = 2,        /* the picture has ended */
  VW_BREAK_SCAN_LINE = 8,  /* a row has been sent */
  VW_BREAK_ITEM = 10       /* a drawing record has been sent */
};

enum {
  VW_SECTION_BITMAP = 4,
  VW_SECTION_VECTOR = 6
};

typedef struct VwBitmapHeader VwBitmapHeader;
typedef struct VwVectorHeader VwVectorHeader;

/* Typed So routine signatures. Only SoBreak's result is read, and only its low 16 bits: 0 goes
 * on, anything else stops. Pointer arguments are valid only during the call. Of a payload size
 * only the low 16 bits and of a colour component only the low 8 bits are significant. */
typedef int32_t(WPGFILTER_CALLBACK* VwSoBreakFn)(int32_t breakCode, int32_t zero, VwUserWord user1,
                                                 VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoSectionKindFn)(int32_t kind, VwUserWord user1, VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoAbortFn)(int32_t one, VwUserWord user1, VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoBitmapHeaderFn)(const VwBitmapHeader* header, VwUserWord user1,
                                                        VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoPaletteBeginFn)(VwUserWord user1, VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoPaletteEntryFn)(int32_t red, int32_t green, int32_t blue,
                                                        VwUserWord user1, VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoPaletteEndFn)(VwUserWord user1, VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoScanLineFn)(const uint8_t* row, VwUserWord user1, VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoVectorHeaderFn)(const VwVectorHeader* header, VwUserWord user1,
                                                        VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoDrawItemFn)(int32_t code, int32_t size, const void* payload,
                                                    VwUserWord user1, VwUserWord user2);
typedef int32_t(WPGFILTER_CALLBACK* VwSoDrawAttrFn)(int32_t code, int32_t size, const void* payload,
                                                    VwUserWord user1, VwUserWord user2);

/* ---- File ids and results --------------------------------------------------------------------- */

enum {
  VW_FILE_ID_WPG = 1507,      /* begins with the 16-byte WPG prefix header */
  VW_FILE_ID_WPG_BARE = 5001  /* a bare record stream; reading starts at offset 0 */
};

enum {
  VW_OK = 0,
  VW_ERR_FILE_ID = -1,    /* VwStreamOpen: unknown file id */
  VW_ERR_END = -1,        /* VwStreamSection: no picture; VwStreamRead: the drawing's data ended */
  VW_ERR_ENCRYPTED = -4,  /* the prefix header has a non-zero encryption key */
  VW_ERR_NO_MEMORY = -6,  /* a block could not be had, or a bitmap's rows are too long */
  VW_ERR_FILE_TYPE = -7   /* the prefix header's file type is 48 */
};

/* ---- Drawing output codes --------------------------------------------------------------------- */

enum {
  VW_ATTR_FONT = 256,       /* VwFontRecord, 50 bytes */
  VW_ATTR_PEN = 257,        /* VwPenRecord, 12 bytes */
  VW_ATTR_BRUSH = 258,      /* VwBrushRecord, 12 bytes */
  VW_ATTR_TEXT_COLOR = 262, /* one ColorValue, 4 bytes */
  VW_ATTR_DRAW_MODE = 263,  /* uint16_t 1 (transparent) or 2 (opaque), 2 bytes */
  VW_ATTR_TRANSFORM = 265,  /* VwTransformRecord, 34 bytes */

  VW_ITEM_ELLIPSE = 771,    /* VwBox, 8 bytes */
  VW_ITEM_LINE = 773,       /* VwBox (x1, y1, x2, y2), 8 bytes */
  VW_ITEM_POLY_BEGIN = 775, /* VwPolyHeader, 4 bytes */
  VW_ITEM_POLY_END = 776,   /* no payload: size 0, null pointer */
  VW_ITEM_RECTANGLE = 777,  /* VwBox, 8 bytes */
  VW_ITEM_TEXT = 786,       /* VwTextRecord, 8 + number of characters */
  VW_ITEM_POINTS = 787,     /* 1 to 128 VwPoint, 4 bytes each */
  VW_ITEM_ARC = 788,        /* VwArc, 12 bytes: an open arc */
  VW_ITEM_ARC_FLAG2 = 789,  /* VwArc, 12 bytes: arc with flag bit 1 */
  VW_ITEM_ARC_FLAG1 = 790   /* VwArc, 12 bytes: arc with flag bit 0 */
};

enum {
  VW_POLY_POLYLINE = 1,
  VW_POLY_POLYGON = 2,
  VW_POLY_CURVED = 3,  /* cubic Bezier: start, then control, control, end */
  VW_POLY_GROUPED = 4
};

/* ColorValue forms: the high byte tells which. */
#define VW_COLOR_RGB(r, g, b) ((uint32_t)(r) | ((uint32_t)(g) << 8) | ((uint32_t)(b) << 16))
#define VW_COLOR_INDEX_FORM 0x01000000u   /* + palette index */
#define VW_COLOR_PALETTE_RGB_FORM 0x02000000u /* + 0xBBGGRR */

/* ---- Payload layouts (little-endian, natural alignment, no padding) ----------------------------- */

typedef struct VwSaveData {
  uint32_t savedPosition;   /* written by VwStreamTell, read by VwStreamSeek */
  uint32_t reserved;        /* travels with the block, otherwise unused */
  uint32_t recordLength;    /* body length of the current record, or bitmap bytes left */
  int16_t pendingRepeats;   /* copies of the held row still owed */
  uint16_t rowsEmitted;     /* rows sent so far, copies included */
  uint32_t rowStart;        /* position of the first code of the row the owed copies repeat */
} VwSaveData;

typedef struct VwFileInfo {
  uint16_t word0;  /* always 4 */
  uint16_t word1;  /* always 3 */
  char name[26];   /* "WordPerfect Graphic (WPG)" and a zero byte */
} VwFileInfo;

struct VwBitmapHeader {
  uint16_t size;          /* 20 */
  uint16_t kindFlags;     /* 4 for 1 bit per pixel, else 8 */
  uint16_t width;         /* pixels per row */
  uint16_t height;        /* rows */
  uint16_t secondWidth;   /* the width again */
  uint16_t one1;          /* 1 */
  uint16_t bitsPerPixel;  /* 1, 4, 8 or 24 (2-bit pictures arrive as 4); other depths as given */
  uint16_t one2;          /* 1 */
  uint16_t zero1;         /* 0 */
  uint16_t zero2;         /* 0 */
};

struct VwVectorHeader {
  uint16_t size;         /* 20 */
  int16_t frameLeft;     /* 0 */
  int16_t frameTop;      /* picture height; y grows upwards */
  int16_t frameRight;    /* picture width */
  int16_t frameBottom;   /* 0 */
  uint16_t unitsX;       /* 1200 per inch */
  uint16_t unitsY;       /* 1200 per inch */
  uint16_t flags;        /* 4 + 1 (RGB colours) or 4 + 2 (palette colours) */
  uint32_t background;   /* ColorValue 0x00FFFFFF */
};

typedef struct VwPenRecord {
  uint16_t style;   /* 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none */
  uint16_t width;   /* in drawing units */
  uint16_t width2;  /* the width again */
  uint16_t zero;    /* 0 */
  uint32_t color;   /* ColorValue */
} VwPenRecord;

typedef struct VwBrushRecord {
  uint16_t style;   /* 0 solid, 1 hollow, 2 hatched */
  uint16_t zero1;   /* 0 */
  uint32_t color;   /* ColorValue */
  uint16_t hatch;   /* 0 to 5 when hatched */
  uint16_t zero2;   /* 0 */
} VwBrushRecord;

enum {
  VW_TRANSFORM_END = 1,    /* ends the rotation */
  VW_TRANSFORM_ROTATE = 2  /* rotates what follows about the centre */
};

typedef struct VwTransformRecord {
  uint16_t one;           /* 1 */
  uint16_t kind;          /* VW_TRANSFORM_ROTATE or VW_TRANSFORM_END */
  int16_t centreX;
  int16_t centreY;
  uint8_t zero1[22];      /* 0 */
  int16_t angle;          /* tenths of a degree, counter-clockwise */
  uint8_t zero2[2];       /* 0 */
} VwTransformRecord;

typedef struct VwPoint {
  int16_t x;
  int16_t y;
} VwPoint;

typedef struct VwBox {
  int16_t x1;
  int16_t y1;
  int16_t x2;
  int16_t y2;
} VwBox;

typedef struct VwArc {
  VwBox box;
  int16_t startAngle;  /* tenths of a degree */
  int16_t endAngle;    /* tenths of a degree */
} VwArc;

typedef struct VwPolyHeader {
  uint16_t kind;   /* VW_POLY_* */
  int16_t count;   /* points that follow, as read; 0 or below sends no points */
} VwPolyHeader;

/* The layout of the 16-bit logical-font structure. */
typedef struct VwFontRecord {
  int16_t height;
  int16_t width;
  int16_t escapement;    /* tenths of a degree */
  int16_t orientation;   /* tenths of a degree */
  int16_t weight;        /* 400 normal, 700 bold */
  uint8_t italic;
  uint8_t underline;
  uint8_t strikeOut;
  uint8_t charSet;
  uint8_t outPrecision;
  uint8_t clipPrecision;
  uint8_t quality;
  uint8_t pitchAndFamily; /* family in the high four bits, pitch in the low two */
  char faceName[32];      /* empty */
} VwFontRecord;

enum {
  VW_TEXT_LEFT = 0,
  VW_TEXT_RIGHT = 2,
  VW_TEXT_CENTRE = 6,
  VW_TEXT_TOP = 0,
  VW_TEXT_BOTTOM = 8,
  VW_TEXT_BASELINE = 24
};

#define VW_TEXT_CAPACITY 506

typedef struct VwTextRecord {
  int16_t x;
  int16_t y;
  uint16_t align;     /* horizontal + vertical VW_TEXT_* values */
  int16_t count;      /* character count */
  char chars[VW_TEXT_CAPACITY]; /* the characters as read; no terminating zero */
} VwTextRecord;

#if defined(__cplusplus)
#define WPGFILTER_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define WPGFILTER_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define WPGFILTER_STATIC_ASSERT_JOIN2(a, b) a##b
#define WPGFILTER_STATIC_ASSERT_JOIN(a, b) WPGFILTER_STATIC_ASSERT_JOIN2(a, b)
#define WPGFILTER_STATIC_ASSERT(cond, msg) \
  typedef char WPGFILTER_STATIC_ASSERT_JOIN(wpgfilter_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

WPGFILTER_STATIC_ASSERT(sizeof(VwSaveData) == 20, "SaveData is 20 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwSaveData, recordLength) == 8, "SaveData layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwSaveData, pendingRepeats) == 12, "SaveData layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwSaveData, rowsEmitted) == 14, "SaveData layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwSaveData, rowStart) == 16, "SaveData layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwFileInfo) == 30, "FileInfo is 30 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwFileInfo, name) == 4, "FileInfo layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwBitmapHeader) == 20, "BitmapHeader is 20 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwBitmapHeader, bitsPerPixel) == 12, "BitmapHeader layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwVectorHeader) == 20, "VectorHeader is 20 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwVectorHeader, flags) == 14, "VectorHeader layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwVectorHeader, background) == 16, "VectorHeader layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwPenRecord) == 12, "PenRecord is 12 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwPenRecord, color) == 8, "PenRecord layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwBrushRecord) == 12, "BrushRecord is 12 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwBrushRecord, color) == 4, "BrushRecord layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwBrushRecord, hatch) == 8, "BrushRecord layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwTransformRecord) == 34, "TransformRecord is 34 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwTransformRecord, angle) == 30, "TransformRecord layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwPoint) == 4, "a point is 4 bytes");
WPGFILTER_STATIC_ASSERT(sizeof(VwBox) == 8, "a box is 8 bytes");
WPGFILTER_STATIC_ASSERT(sizeof(VwArc) == 12, "an arc is 12 bytes");
WPGFILTER_STATIC_ASSERT(sizeof(VwPolyHeader) == 4, "PolyHeader is 4 bytes");
WPGFILTER_STATIC_ASSERT(sizeof(VwFontRecord) == 50, "FontRecord is 50 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwFontRecord, pitchAndFamily) == 17, "FontRecord layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwFontRecord, faceName) == 18, "FontRecord layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwTextRecord) == 514, "TextRecord is 514 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwTextRecord, chars) == 8, "TextRecord layout");

/* ---- Entry table and information queries ------------------------------------------------------ */

/* Slots of the entry table that VwGetRtns fills. Slots 15 and 16 are always null. */
enum {
  VW_RTN_STREAM_OPEN = 0,
  VW_RTN_STREAM_SECTION = 1,
  VW_RTN_STREAM_READ = 2,
  VW_RTN_STREAM_TELL = 3,
  VW_RTN_STREAM_SEEK = 4,
  VW_RTN_GET_INFO = 5,
  VW_RTN_GET_DATA = 6,
  VW_RTN_SET_DATA = 7,
  VW_RTN_LOCAL_UP = 8,
  VW_RTN_LOCAL_DOWN = 9,
  VW_RTN_ALLOC_PROC = 10,
  VW_RTN_FREE_PROC = 11,
  VW_RTN_SET_USER = 12,
  VW_RTN_SET_SO_RTN = 13,
  VW_RTN_STREAM_CLOSE = 14,
  VW_RTN_STREAM_READ_RECORD = 17,
  VW_RTN_DO_SPECIAL = 18,      /* filled only for a table of VW_RTN_COUNT slots or more */
  VW_RTN_MIN_COUNT = 18,       /* the fewest slots a host's table may have */
  VW_RTN_COUNT = 19
};

/* Query ids of VwGetInfo, with what each writes (16-bit values little-endian). */
enum {
  VW_INFO_SAVE_DATA_SIZE = 1,     /* u16 20, sizeof(VwSaveData) */
  VW_INFO_STREAM_STATE_SIZE = 2,  /* u16 5824 */
  VW_INFO_VALUE_3 = 3,            /* u16 768 */
  VW_INFO_VALUE_4 = 4,            /* u16 400 */
  VW_INFO_VALUE_5 = 5,            /* u16 440 */
  VW_INFO_FILE_ID_COUNT = 6,      /* u16 2 */
  VW_INFO_FILE_IDS = 7,           /* u16 VW_FILE_ID_WPG, then u16 VW_FILE_ID_WPG_BARE */
  VW_INFO_BUILD_DATE = 8,         /* "Jan 30 1996" and a zero byte, 12 bytes */
  VW_INFO_BUILD_TIME = 9,         /* "09:13:10" and a zero byte, 9 bytes */
  VW_INFO_VALUE_10 = 10,          /* u16 0 */
  VW_INFO_VALUE_11 = 11,          /* u16 0 */
  VW_INFO_VALUE_12 = 12,          /* u32 0x12345678 */
  VW_INFO_MAX_SIZE = 12           /* the longest answer, in bytes */
};

/* ---- Entry points ----------------------------------------------------------------------------- */

/* Creates a zero-filled ProcBlock for one document. Returns null when no memory can be had. */
WPGFILTER_API VwProcBlock* VwAllocProc(void) WPGFILTER_NOEXCEPT;

/* Releases a ProcBlock made by VwAllocProc. Null is ignored. */
WPGFILTER_API void VwFreeProc(VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Creates a LocalBlock holding `file` and stores it in *localOut (null when no memory can be had),
 * then resets every So routine entry of `proc` to the do-nothing routine: register routines after
 * this call. */
WPGFILTER_API void VwLocalUp(VwHostFile* file, VwLocalBlock** localOut, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Stores the file that `local` holds in *fileOut and releases the LocalBlock. */
WPGFILTER_API void VwLocalDown(VwLocalBlock* local, VwHostFile** fileOut) WPGFILTER_NOEXCEPT;

/* Registers `routine` for So routine id 1 to 65 (null puts the do-nothing routine back). Other ids
 * are ignored. A later call for the same id replaces the entry. */
WPGFILTER_API void VwSetSoRtn(int16_t id, VwSoRoutine routine, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Stores the two words passed as the last two arguments of every So routine call. */
WPGFILTER_API void VwSetUser(VwUserWord user1, VwUserWord user2, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Copies the 20 bytes of SaveData (VwSaveData) to `dest`. Call VwStreamTell first. */
WPGFILTER_API void VwGetData(void* dest, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Copies 20 bytes from `source` over SaveData. Call VwStreamSeek afterwards. */
WPGFILTER_API void VwSetData(const void* source, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Opens a stream: clears the stream state, checks the file id, fills `fileInfo` (a VwFileInfo,
 * at least 30 bytes), takes the scan-line buffer and, for VW_FILE_ID_WPG, checks the prefix header.
 * Returns VW_OK with the reader at the first record, or VW_ERR_FILE_ID, VW_ERR_NO_MEMORY,
 * VW_ERR_FILE_TYPE or VW_ERR_ENCRYPTED. `reserved` is not used. Opening a ProcBlock that still has a
 * stream open closes that stream first. */
WPGFILTER_API int16_t VwStreamOpen(VwLocalBlock* local, uint16_t fileId, void* reserved, void* fileInfo,
                                   VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Releases what VwStreamOpen took. A second call does nothing. */
WPGFILTER_API void VwStreamClose(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Finds the picture: announces the section kind, the bitmap or vector header and the palette, and
 * leaves the reader where VwStreamRead begins. Returns VW_OK (also for a drawing abandoned with
 * SoAbort because its frame is empty), VW_ERR_END when the records hold no picture, or
 * VW_ERR_NO_MEMORY for a bitmap whose rows cannot be held (before any So routine is called). */
WPGFILTER_API int16_t VwStreamSection(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Reads on: rows of a bitmap or records of a drawing, until the host answers a break with non-zero
 * or the picture ends (SoBreak with VW_BREAK_END). Returns 0, or VW_ERR_END when a drawing's data
 * has ended. */
WPGFILTER_API int16_t VwStreamRead(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Stores the current reading position in SaveData. Returns 0. */
WPGFILTER_API int16_t VwStreamTell(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Moves the reader to the position stored in SaveData. Returns 0. */
WPGFILTER_API int16_t VwStreamSeek(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Fills the host's entry table with the filter's entry points, in VW_RTN_* order. Slots 0 to 17
 * are written on every call (15 and 16 as null), whatever `count` says, so the table must have at
 * least VW_RTN_MIN_COUNT slots; slot 18 (VwDoSpecial) is written only when `count` is 19 or more.
 * Needs no ProcBlock and may be called at any time. Returns 0. */
WPGFILTER_API uint32_t VwGetRtns(VwEntry* table, uint16_t count) WPGFILTER_NOEXCEPT;

/* Answers the information query `id` (VW_INFO_*) by writing its value at `out`, which must have
 * room for VW_INFO_MAX_SIZE bytes. Returns 1 for ids 1 to 12; for any other id it writes nothing
 * and returns 0. Needs no ProcBlock and may be called at any time. */
WPGFILTER_API uint32_t VwGetInfo(void* out, uint16_t id) WPGFILTER_NOEXCEPT;

/* Entry points that do nothing and return nothing. A host may call them with whatever arguments
 * it likes: they use the C calling convention, in which the caller removes its arguments from the
 * stack again, so a routine that declares none is safe for any call. VwStreamReadRecord is slot
 * 17 and VwDoSpecial slot 18 of the entry table; the section data pair has no slot. */
WPGFILTER_API void VwStreamReadRecord(void) WPGFILTER_NOEXCEPT;
WPGFILTER_API void VwDoSpecial(void) WPGFILTER_NOEXCEPT;
WPGFILTER_API void VwGetSectionData(void) WPGFILTER_NOEXCEPT;
WPGFILTER_API void VwSetSectionData(void) WPGFILTER_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* WPGFILTER_WPGFILTER_H */
