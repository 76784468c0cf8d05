/*
 * wpgfilter: a reader of WordPerfect Graphics (WPG, version-1 records) for viewer hosts.
 *
 * This header is the whole interface. It is C (C89 and later) and C++ (C++98 and later)
 * compatible and is the only one a host includes. The contract it states, section by section:
 *
 * ---- Order of calls ----------------------------------------------------------------------------
 * For each document the host
 *   1. creates a ProcBlock (VwAllocProc) and a LocalBlock around its file object (VwLocalUp);
 *   2. registers its callbacks, the So routines (VwSetSoRtn), and two user words (VwSetUser), in
 *      that order after VwLocalUp, which resets the callbacks;
 *   3. opens the stream (VwStreamOpen) and lets the filter find the picture (VwStreamSection);
 *   4. calls VwStreamRead until the filter sends SoBreak with VW_BREAK_END, and after any row or
 *      item may stop, save the reading position (VwStreamTell, then VwGetData) and restore it later
 *      (VwSetData, then VwStreamSeek), in the same ProcBlock;
 *   5. closes the stream (VwStreamClose) and releases the blocks (VwLocalDown, VwFreeProc).
 * VwGetRtns and VwGetInfo need no block and may be called at any time.
 *
 * ---- Calling convention ------------------------------------------------------------------------
 * Every entry point and every callback (the So routines and the HostFile's read and seek) uses
 * WPGFILTER_CALL: the C calling convention, __cdecl, on Windows, where the DLL is 32-bit and the
 * caller removes the arguments from the stack; the platform's C convention elsewhere, where the
 * macro expands to nothing. A host defines its callbacks with WPGFILTER_CALLBACK, the same macro.
 * The entry points are exported by name, undecorated, and never throw.
 *
 * ---- Ownership and lifetimes -------------------------------------------------------------------
 * The filter owns the ProcBlock (VwAllocProc to VwFreeProc), the LocalBlock (VwLocalUp to
 * VwLocalDown) and the scan-line buffer (VwStreamOpen to VwStreamClose); a host never frees them
 * itself. The host owns everything else: the HostFile, which must stay valid from VwLocalUp to
 * VwLocalDown; its So routines; its entry table; and the buffers it passes in (FileInfo, SaveData,
 * the VwGetInfo answer), which the filter uses only during the call it passes them to.
 * Every pointer the filter passes to a So routine (a header, a row, a drawing payload) points into
 * the filter's own storage, is valid only until that routine returns and must not be written
 * through: the filter reuses the storage for the next row or record. A host copies what it keeps.
 *
 * ---- The HostFile ------------------------------------------------------------------------------
 * The filter reads the document only through the HostFile's `seek` and `read`. Before every read it
 * seeks (mode 0, absolute) to a multiple of 4096 and then asks for 4096 bytes, so the host may use
 * the file between the filter's calls. `read` stores in *delivered how many bytes it put into the
 * buffer (the filter sets it to 0 first and believes no count above `wanted`).
 * A SHORT READ IS THE END OF THE DATA: when `read` delivers fewer bytes than `wanted`, the filter
 * takes the file to end there and does not ask again. Nothing past the end is sent as content: a
 * record or row that the end cuts short ends the picture before it, and the stream reports
 * VW_ERR_TRUNCATED (see "Data cut short" below). A `read` must therefore deliver all `wanted`
 * bytes unless the file really ends, looping itself over a source that hands out less at a time (a
 * pipe, a socket, a decompressor): a HostFile that delivers at most 100 bytes a read shows the
 * filter a file of 100 bytes, so the picture comes out cut short, or the file is refused (as
 * VW_ERR_ENCRYPTED when the cut falls inside the 16-byte prefix header). The results of `read` and
 * `seek` are not looked at.
 *
 * ---- Order of the callbacks --------------------------------------------------------------------
 * So routines are called only from inside VwStreamSection and VwStreamRead, on the calling thread,
 * one at a time, each with user word 1 and user word 2 as its last two arguments. A So routine
 * must not call the filter for the same ProcBlock. Unregistered routines are not called.
 *   VwStreamSection, bitmap:  SoSectionKind(VW_SECTION_BITMAP), SoBitmapHeader, then for 4, 8 and 24
 *                             bits per pixel the palette: SoPaletteBegin, SoPaletteEntry per entry
 *                             in index order (16 entries for 4 bits, 256 for 8 and 24), SoPaletteEnd.
 *   VwStreamSection, drawing: SoSectionKind(VW_SECTION_VECTOR), SoVectorHeader, then, when the file
 *                             has a colour map, the palette of 256 entries; or, for a drawing whose
 *                             frame is empty, SoAbort(1) and nothing else.
 *   VwStreamRead, bitmap:     per row SoScanLine, then SoBreak(VW_BREAK_SCAN_LINE); the last row
 *                             (by the header's height, or where the bitmap's data ends) is followed
 *                             by SoBreak(VW_BREAK_END) instead. When the end of the file cuts a
 *                             row, SoBreak(VW_BREAK_END) follows the last whole row's break.
 *   VwStreamRead, drawing:    SoDrawAttr(VW_ATTR_DRAW_MODE, value 1) first, then per record its
 *                             SoDrawAttr and SoDrawItem calls, and SoBreak(VW_BREAK_ITEM) after each
 *                             record that drew an item. A point list is VW_ITEM_POLY_BEGIN, one
 *                             VW_ITEM_POINTS per 128 points (the last may hold fewer),
 *                             VW_ITEM_POLY_END.
 *                             A rotated shape is VW_ATTR_TRANSFORM (rotate), the item, and
 *                             VW_ATTR_TRANSFORM (end), all before its SoBreak. The drawing's end
 *                             record sends SoBreak(VW_BREAK_END), and so does the end of the data,
 *                             after which VwStreamRead returns VW_ERR_END (VW_ERR_TRUNCATED when the
 *                             end cut a record); answered with 0, the end record's lets the filter
 *                             read on, so VW_BREAK_END may come twice.
 * SoBreak's answer is the only callback result the filter reads, and only its low 16 bits: 0 goes
 * on, anything else makes VwStreamRead return at once, after the row or the whole record (a
 * rotation included), so that the next VwStreamRead, or a restore of what the host saved there,
 * goes on with the next row or record. The answer to a bitmap's VW_BREAK_END and to the
 * VW_BREAK_END at the end of a drawing's data is not looked at. Without a SoBreak routine the
 * filter reads each picture to its end.
 *
 * ---- Threads -----------------------------------------------------------------------------------
 * The filter has no state shared between documents: each stream has its own palette. Calls for
 * one ProcBlock (and its LocalBlock and HostFile) must come one at a time, from any thread;
 * distinct ProcBlocks may be used at the same time on distinct threads. VwGetRtns and VwGetInfo may
 * be called from any thread at any time.
 *
 * ---- Scan lines --------------------------------------------------------------------------------
 * SoScanLine's row holds exactly (width x bitsPerPixel + 7) / 8 bytes, with width and bitsPerPixel
 * from the VwBitmapHeader; there is no padding to 2 or 4 bytes, and a host reads no further. Rows
 * come in the order of the file, which viewers show from the top down. Packing, by bitsPerPixel:
 *   1   eight pixels a byte, the leftmost in the most significant bit; no palette is announced,
 *       and hosts show 0 as black and 1 as white;
 *   4   two pixels a byte, the left one in the high four bits, each an index into the 16 palette
 *       entries (a 2-bit picture arrives widened to this form);
 *   8   one palette index a byte;
 *   24  three bytes a pixel in the file's order, which wpgconv reads as red, green, blue; the
 *       palette announced for it is not needed.
 * Other depths arrive as the file's bytes, without a palette. The bits of the last byte past the
 * width are as the file holds them. A picture whose data ends early sends fewer rows than its
 * height, its last one followed by VW_BREAK_END; a row its data does not complete is never sent.
 *
 * ---- Data cut short ----------------------------------------------------------------------------
 * The filter sends nothing it has not read from the file. A drawing record is sent only when the
 * whole of it, as its header gives its length, lies in the data; a scan line only when every byte
 * of its codes does. When the end of the file cuts a record or a row, the picture ends before it:
 * what came before has been sent as usual, VW_BREAK_END follows (for a bitmap inside a drawing,
 * after its rows so far and VW_EXT_BITMAP_END), and VwStreamRead returns VW_ERR_TRUNCATED instead
 * of its normal end. A file that ends exactly where a record would begin ends its records there,
 * as a type 255 would, with the normal end. A restore to a place before the cut reads on to the
 * same end. When the cut comes before the picture is announced, VwStreamSection returns
 * VW_ERR_TRUNCATED and calls no So routine.
 *
 * ---- Text --------------------------------------------------------------------------------------
 * A VW_ITEM_TEXT payload is a VwTextRecord of `size` bytes: the 8-byte head and size - 8
 * characters (0 to VW_TEXT_CAPACITY). Take the number of characters from the size: the count field
 * carries the file's value, which may be 0 or negative when no character follows. The characters
 * are the file's bytes, one per character, unconverted and without a terminating zero: printable
 * ASCII (32 to 126) for plain text; bytes 128 to 255 in the character set of the program that
 * wrote the file (the Windows Latin-1 code page, 1252, in files from Windows programs); control
 * bytes may occur. In graphics text of type 2 the formatting codes before the first character are
 * passed over (a colour change among them arrives as VW_ATTR_TEXT_COLOR); codes after it are
 * delivered among the characters.
 * Version-2 text arrives converted to the Windows Latin-1 code page, with '?' for a character it
 * lacks, one item per run of one font and colour; its fonts carry a face name where the file
 * names one, and a negative height (the em).
 *
 * ---- Results -----------------------------------------------------------------------------------
 * Each entry point's block below lists every result it returns. Note that -1 means two things:
 * from VwStreamOpen an unknown file id (VW_ERR_FILE_ID), from VwStreamSection a file without a
 * picture, and from VwStreamRead the normal end of a drawing (VW_ERR_END, the same value).
 * VW_ERR_TRUNCATED (-10) from VwStreamSection or VwStreamRead says the end of the file cut the
 * picture short: a host shows what it received and tells the user the file is incomplete.
 */
#ifndef WPGFILTER_WPGFILTER_H
#define WPGFILTER_WPGFILTER_H

#include <stddef.h>
#include <stdint.h>

#include "wpgfilter/version.h"

/* The calling convention of every entry point and callback. */
#if defined(_WIN32)
#define WPGFILTER_CALL __cdecl
#else
#define WPGFILTER_CALL
#endif
/* What a host writes on its callbacks: the same convention. */
#define WPGFILTER_CALLBACK WPGFILTER_CALL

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
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define WPGFILTER_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define WPGFILTER_NOEXCEPT throw()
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
 * handed out. Cast to the typed signature (VwSo*Fn, Vw*Fn) before calling. */
typedef void(WPGFILTER_CALL* VwSoRoutine)(void);
typedef void(WPGFILTER_CALL* VwEntry)(void);

/* The host's file object. A host embeds it as the first member of its own struct, so that `self`
 * leads back to the rest. The filter calls only `read` and `seek` (see "The HostFile" above) and
 * ignores their results. */
typedef int32_t(WPGFILTER_CALL* VwHostFileRead)(VwHostFile* self, void* buffer, uint32_t wanted,
                                                uint32_t* delivered);
typedef int32_t(WPGFILTER_CALL* VwHostFileSeek)(VwHostFile* self, uint16_t mode, uint32_t offset);
struct VwHostFile {
  VwEntry reserved1;   /* not called */
  VwHostFileRead read; /* reads `wanted` bytes at the current offset, fewer only at the end of the
                          file, and stores the count in *delivered */
  VwEntry reserved3;   /* not called */
  VwHostFileSeek seek; /* mode 0: the next read starts at `offset` from the start of the file */
};

/* ---- So routines ------------------------------------------------------------------------------ */

/* So routine ids for VwSetSoRtn, with the typed signature each is called through. No other id is
 * called; registering one (1 to 65) is allowed and does nothing. VW_SO_EXTENSION is called only
 * when the host registered it. */
enum {
  VW_SO_BREAK = 13,          /* VwSoBreakFn */
  VW_SO_SECTION_KIND = 26,   /* VwSoSectionKindFn */
  VW_SO_ABORT = 29,          /* VwSoAbortFn */
  VW_SO_BITMAP_HEADER = 36,  /* VwSoBitmapHeaderFn */
  VW_SO_PALETTE_BEGIN = 37,  /* VwSoPaletteBeginFn */
  VW_SO_PALETTE_ENTRY = 38,  /* VwSoPaletteEntryFn */
  VW_SO_PALETTE_END = 39,    /* VwSoPaletteEndFn */
  VW_SO_SCAN_LINE = 40,      /* VwSoScanLineFn */
  VW_SO_VECTOR_HEADER = 51,  /* VwSoVectorHeaderFn */
  VW_SO_DRAW_ITEM = 52,      /* VwSoDrawItemFn */
  VW_SO_DRAW_ATTR = 53,      /* VwSoDrawAttrFn */
  VW_SO_EXTENSION = 60,      /* VwSoExtensionFn: only for a host that registers it; see "The extension" */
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

/* Typed So routine signatures, registered as VwSoRoutine. Only SoBreak's result is read, and only
 * its low 16 bits: 0 goes on, anything else stops (see "Order of the callbacks" above); the others
 * may return anything. Pointer arguments point into the filter's storage and are valid only during
 * the call. Of a payload size only the low 16 bits and of a colour component (0 to 255) only the
 * low 8 bits are significant. `zero` is always 0 and `one` always 1. */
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
/* The extension routine: `code` a VW_EXT_* event, `size` the whole 32-bit byte count of `payload`
 * (null when 0). Its answer is read only for VW_EXT_QUERY. */
typedef int32_t(WPGFILTER_CALLBACK* VwSoExtensionFn)(int32_t code, int32_t size, const void* payload,
                                                     VwUserWord user1, VwUserWord user2);

/* ---- File ids and results --------------------------------------------------------------------- */

enum {
  VW_FILE_ID_WPG = 1507,      /* begins with the 16-byte WPG prefix header */
  VW_FILE_ID_WPG_BARE = 5001  /* a bare record stream; reading starts at offset 0 */
};

/* Results of the stream entry points, signed 16-bit. -1 has two names and meanings: see each
 * entry point. */
enum {
  VW_OK = 0,
  VW_ERR_FILE_ID = -1,    /* VwStreamOpen: the file id is neither of the two above */
  VW_ERR_END = -1,        /* VwStreamSection: no picture; VwStreamRead: the drawing ended normally */
  VW_ERR_ENCRYPTED = -4,  /* VwStreamOpen: the prefix header's encryption key is not 0 */
  VW_ERR_NO_MEMORY = -6,  /* a buffer could not be had, or a bitmap's rows are too long */
  VW_ERR_FILE_TYPE = -7,  /* VwStreamOpen: the prefix header's file type is 48 */
  VW_ERR_VERSION = -8,    /* VwStreamOpen: the prefix header's major version is neither 1 nor 2 */
  VW_ERR_WRAPPED = -9,    /* VwStreamOpen: an OLE compound file without a WPG stream it can read */
  VW_ERR_TRUNCATED = -10  /* VwStreamSection, VwStreamRead: the data ends inside a record or a row */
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

/* ColorValue forms (pens, brushes, VW_ATTR_TEXT_COLOR): the high byte tells which. A drawing
 * whose VwVectorHeader flags hold 1 sends plain RGB values (0x00BBGGRR); one whose flags hold 2
 * (the file has a colour map, announced as the palette) sends palette indices and palette RGB. */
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

/* ---- The extension ---------------------------------------------------------------------------
 * What the calls above cannot carry reaches a host only when it asks for it, through the one
 * routine VW_SO_EXTENSION. A host that does not register it sees exactly the calls described
 * above. A host that does:
 *   - at the start of every VwStreamSection the filter calls it with VW_EXT_QUERY and a VwExtQuery
 *     saying which kinds (VW_EXT_KIND_*) this filter can deliver; the answer is the mask of kinds
 *     the host wants, kept until the stream is opened again. 0 asks for nothing: the designed calls
 *     exactly. A kind not asked for arrives as the calls above would carry it, or not at all.
 *   - every payload begins with its own size in bytes (a uint32_t) and only ever grows at its
 *     end: read the fields the size covers and ignore bytes past the ones you know.
 *
 * VW_EXT_KIND_BITMAPS, bitmaps inside drawings. Without it, a drawing's bitmap records (types 11
 * and 20; in version 2 the Bitmap record, type 27, with its Bitmap Data) are passed over and a
 * file whose first picture record is a bitmap is that bitmap section alone. With it:
 *   - in a drawing, at each bitmap record, in file order between the items: VW_EXT_BITMAP_BEGIN
 *     with a VwExtBitmap; then per row VW_EXT_BITMAP_ROW with the row's bytes (as SoScanLine's,
 *     "Scan lines" above; `size` the bytes per row), each but the last followed by
 *     SoBreak(VW_BREAK_SCAN_LINE); then VW_EXT_BITMAP_END (no payload) and SoBreak(VW_BREAK_ITEM)
 *     as after any drawn record. A host may stop at any of these breaks and save and restore
 *     there as anywhere else (SaveData's `reserved` then holds the bitmap record's position, in
 *     version 2 its Bitmap Data record's; it is 0 everywhere else and always for a host that did
 *     not ask).
 *   - a bitmap whose rows cannot be decoded (longer than the filter's limit, or no memory for
 *     them) is announced by VW_EXT_BITMAP_REFUSED with its VwExtBitmap and passed over; no rows
 *     and no VW_EXT_BITMAP_END follow, and SoBreak(VW_BREAK_ITEM) comes as usual.
 *   - a file whose picture records are several bitmaps and no drawing records is a drawing (frame
 *     from its start record) that holds them all; a file with exactly one bitmap stays a bitmap
 *     section. To tell the two apart the section scan reads on past the first bitmap record.
 *
 * VW_EXT_KIND_STROKES, what a version-2 pen has beyond the designed pen: line caps, line joins
 * and dash patterns of their own. Without it the pen's style is the designed one nearest to its
 * dashes, and caps and joins are not told. With it, before the first item that strokes in each
 * read of a section, and then before one whenever they differ from what the host was last told:
 * VW_EXT_STROKE with a VwExtStroke. It holds for the items after it until the next; the designed
 * AttrPen still comes as without it.
 *
 * VW_EXT_KIND_PATHS, shapes with holes: a version-2 compound polygon, whose members make one shape
 * filled by one fill rule. Without it each member is drawn on its own with the compound's pen
 * and brush (holes come out filled). With it: the pen and brush, VW_EXT_PATH_BEGIN with a
 * VwExtPath, then one poly item per member, each a sub-path (a polyline open, a polygon closed, a
 * curved polyline closed when it ends where it began) and none followed by a break; then
 * VW_EXT_PATH_END and SoBreak(VW_BREAK_ITEM). The host fills the sub-paths together, each closed,
 * by the rule, and strokes each.
 *
 * VW_EXT_KIND_GRADIENTS, a version-2 brush that is a gradient. Without it the brush is solid in the
 * colour midway between the gradient's first and last colours. With it, before an item that
 * fills, whenever the gradient differs from what the host was last told (no gradient at the start
 * of each read of a section): VW_EXT_GRADIENT with a VwExtGradient, its `type` 0 when the brush
 * is no longer a gradient. The designed AttrBrush still comes, with the middle colour.
 *
 * Payload sizes, names and codes stay as they are; later kinds take new bits and new codes. */
enum {
  VW_EXT_QUERY = 1,           /* VwExtQuery; answer the VW_EXT_KIND_* mask wanted */
  VW_EXT_BITMAP_BEGIN = 2,    /* VwExtBitmap */
  VW_EXT_BITMAP_ROW = 3,      /* the row's bytes */
  VW_EXT_BITMAP_END = 4,      /* no payload */
  VW_EXT_BITMAP_REFUSED = 5,  /* VwExtBitmap; the bitmap is passed over */
  VW_EXT_STROKE = 6,          /* VwExtStroke */
  VW_EXT_PATH_BEGIN = 7,      /* VwExtPath */
  VW_EXT_PATH_END = 8,        /* no payload */
  VW_EXT_GRADIENT = 9         /* VwExtGradient */
};

#define VW_EXT_KIND_BITMAPS 0x00000001u /* bitmaps inside drawings */
#define VW_EXT_KIND_STROKES 0x00000002u /* line caps, joins and dash patterns */
#define VW_EXT_KIND_PATHS 0x00000004u   /* shapes of several sub-paths with a fill rule */
#define VW_EXT_KIND_GRADIENTS 0x00000008u /* gradient brushes */

typedef struct VwExtQuery {
  uint32_t size;     /* 8 */
  uint32_t offered;  /* the VW_EXT_KIND_* this filter delivers */
} VwExtQuery;

#define VW_EXT_PALETTE_CAPACITY 256

/* A bitmap inside a drawing. */
typedef struct VwExtBitmap {
  uint32_t size;            /* 808 */
  uint16_t recordType;      /* 11 or 20; 27 in a version-2 drawing */
  int16_t angle;            /* type 20: the rotation its record gives, degrees; else 0 */
  VwBox box;                /* drawing units, y up: type 20 the corners its record gives, type 11
                               the whole frame, type 27 the upright box around its placed
                               rectangle. The first row is the top one. */
  VwBitmapHeader header;    /* as a bitmap section's SoBitmapHeader would carry it */
  uint32_t paletteCount;    /* entries of `palette` in use: 2 (1 bit), 16 (4 bits, 2 bits widened),
                               256 (8 bits); 0 for other depths */
  uint8_t palette[VW_EXT_PALETTE_CAPACITY][3]; /* red, green, blue: the colours in force at the
                               record; for 1 bit entries 0 and 1 as a colour map set them, else
                               black and white */
} VwExtBitmap;

#define VW_EXT_DASH_CAPACITY 16

enum { VW_EXT_CAP_FLAT = 0, VW_EXT_CAP_ROUND = 1, VW_EXT_CAP_SQUARE = 2 };
enum { VW_EXT_JOIN_BEVEL = 0, VW_EXT_JOIN_MITER = 1, VW_EXT_JOIN_ROUND = 2 };

/* The stroke of the items that follow. */
typedef struct VwExtStroke {
  uint32_t size;      /* 40 */
  uint8_t capStart;   /* VW_EXT_CAP_*, at the line's first point */
  uint8_t capEnd;     /* at its last point */
  uint8_t join;       /* VW_EXT_JOIN_* */
  uint8_t dashCount;  /* entries of `dashes` in use, an even number; 0 a solid line */
  uint16_t dashes[VW_EXT_DASH_CAPACITY]; /* on, off, on, off, ... in drawing units, from the
                                            line's first point */
} VwExtStroke;

enum { VW_EXT_FILL_EVEN_ODD = 0, VW_EXT_FILL_NONZERO = 1 };
#define VW_EXT_PATH_FILL 0x0001u   /* the shape is filled */
#define VW_EXT_PATH_STROKE 0x0002u /* its sub-paths are stroked */

/* A shape of several sub-paths. */
typedef struct VwExtPath {
  uint32_t size;      /* 8 */
  uint16_t fillRule;  /* VW_EXT_FILL_* */
  uint16_t flags;     /* VW_EXT_PATH_* */
} VwExtPath;

#define VW_EXT_GRADIENT_CAPACITY 16

/* The gradient the items that fill after it are filled with. */
typedef struct VwExtGradient {
  uint32_t size;        /* 104 */
  uint8_t type;         /* 0 none (a plain brush); as the file gives it: 1 linear, 2 polygonal,
                           3 concentric circles, 4 convergent circles, 5 concentric ellipses,
                           6 convergent ellipses, 7 concentric squares, 8 convergent squares,
                           9 concentric rectangles, 10 convergent rectangles */
  uint8_t colorCount;   /* entries of `colors` in use, 1 to 16 (0 with type 0) */
  uint8_t smooth;       /* 1 smooth, 0 in bands */
  uint8_t anchored;     /* 1: the reference point is in `extent`, else in the filled shape's box */
  int32_t angle;        /* degrees, 16.16, counter-clockwise */
  uint16_t centerX;     /* the reference point, 0 to 65535 across the box from its left */
  uint16_t centerY;     /* from its bottom */
  VwBox extent;         /* drawing units, y up, when anchored; else 0 */
  uint16_t positions[VW_EXT_GRADIENT_CAPACITY]; /* entry i: the file's position from colour i to
                           colour i + 1, bands or a share of the extent; colorCount - 1 in use */
  uint8_t colors[VW_EXT_GRADIENT_CAPACITY][3]; /* red, green, blue; the first at the reference
                           point, the last outermost */
} VwExtGradient;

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
  char faceName[32];      /* empty in version 1; version 2: the face named, zero-terminated */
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

/* The payload of VW_ITEM_TEXT: only its first `size` bytes are sent; see "Text" above. */
typedef struct VwTextRecord {
  int16_t x;
  int16_t y;
  uint16_t align;     /* horizontal + vertical VW_TEXT_* values */
  int16_t count;      /* the file's character count; the characters sent are size - 8 */
  char chars[VW_TEXT_CAPACITY]; /* see "Text" above; no terminating zero */
} VwTextRecord;

#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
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
WPGFILTER_STATIC_ASSERT(sizeof(VwExtQuery) == 8, "ExtQuery is 8 bytes");
WPGFILTER_STATIC_ASSERT(sizeof(VwExtBitmap) == 808, "ExtBitmap is 808 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtBitmap, box) == 8, "ExtBitmap layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtBitmap, header) == 16, "ExtBitmap layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtBitmap, paletteCount) == 36, "ExtBitmap layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtBitmap, palette) == 40, "ExtBitmap layout");
WPGFILTER_STATIC_ASSERT(sizeof(VwExtStroke) == 40, "ExtStroke is 40 bytes");
WPGFILTER_STATIC_ASSERT(sizeof(VwExtPath) == 8, "ExtPath is 8 bytes");
WPGFILTER_STATIC_ASSERT(sizeof(VwExtGradient) == 104, "ExtGradient is 104 bytes");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtGradient, angle) == 8, "ExtGradient layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtGradient, extent) == 16, "ExtGradient layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtGradient, positions) == 24, "ExtGradient layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtGradient, colors) == 56, "ExtGradient layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtPath, flags) == 6, "ExtPath layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtStroke, dashCount) == 7, "ExtStroke layout");
WPGFILTER_STATIC_ASSERT(offsetof(VwExtStroke, dashes) == 8, "ExtStroke layout");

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

/* Query ids of VwGetInfo, with what each writes at `out` (16-bit and 32-bit values
 * little-endian). The values are constants; the filter relies on none of them. */
enum {
  VW_INFO_SAVE_DATA_SIZE = 1,     /* u16 20: the size of VwSaveData, what VwGetData writes */
  VW_INFO_STREAM_STATE_SIZE = 2,  /* u16 5824: the size given for the per-stream state, which the
                                     filter keeps inside the ProcBlock (nothing for the host to
                                     allocate) */
  VW_INFO_VALUE_3 = 3,            /* u16 768, a constant */
  VW_INFO_VALUE_4 = 4,            /* u16 400, a constant */
  VW_INFO_VALUE_5 = 5,            /* u16 440, a constant */
  VW_INFO_FILE_ID_COUNT = 6,      /* u16 2: the number of file ids VwStreamOpen accepts */
  VW_INFO_FILE_IDS = 7,           /* u16 VW_FILE_ID_WPG, then u16 VW_FILE_ID_WPG_BARE: 4 bytes */
  VW_INFO_BUILD_DATE = 8,         /* "Jan 30 1996" and a zero byte: 12 bytes */
  VW_INFO_BUILD_TIME = 9,         /* "09:13:10" and a zero byte: 9 bytes */
  VW_INFO_VALUE_10 = 10,          /* u16 0, a constant */
  VW_INFO_VALUE_11 = 11,          /* u16 0, a constant */
  VW_INFO_VALUE_12 = 12,          /* u32 0x12345678, a constant */
  VW_INFO_MAX_SIZE = 12           /* the longest answer, in bytes */
};

/* ---- Entry points ----------------------------------------------------------------------------- */

/* Creates a zero-filled ProcBlock for one document: every So routine unregistered, both user words
 * 0. Returns it, or null when no memory can be had. Release it with VwFreeProc. */
WPGFILTER_API VwProcBlock* WPGFILTER_CALL VwAllocProc(void) WPGFILTER_NOEXCEPT;

/* Releases a ProcBlock made by VwAllocProc; close its stream first. Null is ignored. */
WPGFILTER_API void WPGFILTER_CALL VwFreeProc(VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Creates a LocalBlock holding `file`, which must stay valid until VwLocalDown, and stores it in
 * *localOut (null when no memory can be had). Then resets every So routine of `proc` to
 * unregistered, whether or not the block could be had: register routines after this call. */
WPGFILTER_API void WPGFILTER_CALL VwLocalUp(VwHostFile* file, VwLocalBlock** localOut,
                                            VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Stores the file that `local` holds in *fileOut and releases the LocalBlock. */
WPGFILTER_API void WPGFILTER_CALL VwLocalDown(VwLocalBlock* local, VwHostFile** fileOut) WPGFILTER_NOEXCEPT;

/* Registers `routine` (a VwSo*Fn cast to VwSoRoutine) for So routine id 1 to 65; null unregisters
 * it. Other ids are ignored. A later call for the same id replaces the entry. Valid after
 * VwLocalUp, at any time between the filter's calls. */
WPGFILTER_API void WPGFILTER_CALL VwSetSoRtn(int16_t id, VwSoRoutine routine, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Stores the two words passed as the last two arguments of every So routine call. */
WPGFILTER_API void WPGFILTER_CALL VwSetUser(VwUserWord user1, VwUserWord user2, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Copies the 20 bytes of SaveData (laid out as VwSaveData) to `dest`, which has room for them; the
 * host keeps them as it likes. Call VwStreamTell first, so that they hold the current position. */
WPGFILTER_API void WPGFILTER_CALL VwGetData(void* dest, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Copies 20 bytes from `source` (a VwSaveData, as VwGetData gave it) over SaveData. Call
 * VwStreamSeek afterwards to move the reader there. The bytes are not checked: restore only what
 * VwGetData gave for the same file in the same ProcBlock. */
WPGFILTER_API void WPGFILTER_CALL VwSetData(const void* source, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Opens a stream for `fileId` (VW_FILE_ID_WPG or VW_FILE_ID_WPG_BARE): clears the stream state,
 * fills `fileInfo` (a VwFileInfo, at least 30 bytes, used only during the call), takes the
 * scan-line buffer and, for VW_FILE_ID_WPG, checks the 16-byte prefix header and moves the reader to
 * the first record. `reserved` is not used (pass null). A ProcBlock that still has a stream open
 * has it closed first. Returns:
 *   VW_OK             the stream is open; call VwStreamSection next;
 *   VW_ERR_FILE_ID    (-1) an unknown file id; nothing was read and `fileInfo` is untouched;
 *   VW_ERR_ENCRYPTED  (-4) the header's encryption key is not 0, or the file ends inside the header;
 *   VW_ERR_NO_MEMORY  (-6) no memory for the scan-line buffer;
 *   VW_ERR_FILE_TYPE  (-7) the header's file type is 48;
 *   VW_ERR_VERSION    (-8) the header's major version (byte 10) is neither 1 nor 2: the records of
 *                     another version could not be read as either;
 *   VW_ERR_WRAPPED    (-9) the file is an OLE compound file (it begins D0 CF 11 E0 A1 B1 1A E1)
 *                     without a stream named PerfectOffice_MAIN that begins as a WPG file
 *                     (FF 57 50 43), or one whose structures on the way to that stream are broken.
 * A compound file that holds that stream is read as the stream: the checks below, the section and
 * the reading apply to the stream's bytes, and every position (VwStreamTell, SaveData) is a
 * position in the stream. A stream whose chain of sectors ends before its length, or a file that
 * ends inside its sectors, is data cut short (VW_ERR_TRUNCATED), as for a plain file.
 * The checks go in this order: compound file, file type, key, version. Major version 1 and a bare
 * stream are read as WPG version 1, major version 2 as WPG version 2; the first record is at the
 * offset that bytes 4 to 7 of the header give, 16 or 26 in the files of both versions.
 * After a refusal no buffer is held; the ProcBlock may be opened again. */
WPGFILTER_API int16_t WPGFILTER_CALL VwStreamOpen(VwLocalBlock* local, uint16_t fileId, void* reserved,
                                                  void* fileInfo, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Releases what VwStreamOpen took. A second call does nothing. */
WPGFILTER_API void WPGFILTER_CALL VwStreamClose(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Finds the picture after a successful VwStreamOpen: announces the section kind, the bitmap or
 * vector header and the palette (see "Order of the callbacks" above), and leaves the reader where
 * VwStreamRead begins. Call it once per stream. Returns:
 *   VW_OK             a picture was announced; also for a drawing with an empty frame, which got
 *                     SoAbort instead of its header and has nothing to read;
 *   VW_ERR_END        (-1) the records end before any picture; no So routine was called;
 *   VW_ERR_NO_MEMORY  (-6) a bitmap whose rows are too long (more than 262144 bytes) or whose row
 *                     buffer cannot be had; no So routine was called;
 *   VW_ERR_TRUNCATED  (-10) the end of the file cuts a record before any picture, or the header of
 *                     the bitmap that would be the picture; no So routine was called. */
WPGFILTER_API int16_t WPGFILTER_CALL VwStreamSection(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Reads on: rows of a bitmap or records of a drawing, until the host answers a break with non-zero
 * or the picture ends with SoBreak(VW_BREAK_END). Call it again after a stop to go on, and stop
 * calling after VW_BREAK_END. Returns:
 *   VW_OK             (0) the host stopped reading at a break, or a bitmap ended (its
 *                     VW_BREAK_END was sent), or a drawing's end record was answered with non-zero;
 *   VW_ERR_END        (-1) a drawing's data ended, after its VW_BREAK_END: the normal end of a
 *                     drawing, not an error;
 *   VW_ERR_TRUNCATED  (-10) the end of the file cut a record or row short, after the VW_BREAK_END
 *                     that ends the picture before it (see "Data cut short" above).
 * After VwStreamSection refused the stream (VW_ERR_END, VW_ERR_NO_MEMORY or VW_ERR_TRUNCATED), it
 * returns that same result again, reads nothing and calls no So routine. */
WPGFILTER_API int16_t WPGFILTER_CALL VwStreamRead(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Stores the current reading position in SaveData, for VwGetData. Returns 0. */
WPGFILTER_API int16_t WPGFILTER_CALL VwStreamTell(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Moves the reader to the position stored in SaveData (by VwStreamTell or VwSetData). Returns 0. */
WPGFILTER_API int16_t WPGFILTER_CALL VwStreamSeek(VwLocalBlock* local, VwProcBlock* proc) WPGFILTER_NOEXCEPT;

/* Fills the host's entry table with the filter's entry points, in VW_RTN_* order. Slots 0 to 17
 * are written on every call (15 and 16 as null), whatever `count` says, so the table must have at
 * least VW_RTN_MIN_COUNT slots; slot 18 (VwDoSpecial) is written only when `count` is 19 or more.
 * Cast each slot to its Vw*Fn type below before calling. Needs no ProcBlock and may be called at
 * any time. Returns 0. */
WPGFILTER_API uint32_t WPGFILTER_CALL VwGetRtns(VwEntry* table, uint16_t count) WPGFILTER_NOEXCEPT;

/* Answers the information query `id` (VW_INFO_*) by writing its value at `out`, which must have
 * room for VW_INFO_MAX_SIZE bytes. Returns 1 for ids 1 to 12; for any other id it writes nothing
 * and returns 0. Needs no ProcBlock and may be called at any time. */
WPGFILTER_API uint32_t WPGFILTER_CALL VwGetInfo(void* out, uint16_t id) WPGFILTER_NOEXCEPT;

/* Entry points that do nothing and return nothing. A host may call them with whatever arguments
 * it likes: in the C calling convention the caller removes its arguments from the stack again, so
 * a routine that declares none is safe for any call. VwStreamReadRecord is slot 17 and VwDoSpecial
 * slot 18 of the entry table; the section data pair has no slot. */
WPGFILTER_API void WPGFILTER_CALL VwStreamReadRecord(void) WPGFILTER_NOEXCEPT;
WPGFILTER_API void WPGFILTER_CALL VwDoSpecial(void) WPGFILTER_NOEXCEPT;
WPGFILTER_API void WPGFILTER_CALL VwGetSectionData(void) WPGFILTER_NOEXCEPT;
WPGFILTER_API void WPGFILTER_CALL VwSetSectionData(void) WPGFILTER_NOEXCEPT;

/* The entry points' types, for a host that reaches them through the entry table or looks them up
 * by name in the loaded library, with the calling convention in the type. */
typedef VwProcBlock*(WPGFILTER_CALL* VwAllocProcFn)(void);
typedef void(WPGFILTER_CALL* VwFreeProcFn)(VwProcBlock* proc);
typedef void(WPGFILTER_CALL* VwLocalUpFn)(VwHostFile* file, VwLocalBlock** localOut, VwProcBlock* proc);
typedef void(WPGFILTER_CALL* VwLocalDownFn)(VwLocalBlock* local, VwHostFile** fileOut);
typedef void(WPGFILTER_CALL* VwSetSoRtnFn)(int16_t id, VwSoRoutine routine, VwProcBlock* proc);
typedef void(WPGFILTER_CALL* VwSetUserFn)(VwUserWord user1, VwUserWord user2, VwProcBlock* proc);
typedef void(WPGFILTER_CALL* VwGetDataFn)(void* dest, VwProcBlock* proc);
typedef void(WPGFILTER_CALL* VwSetDataFn)(const void* source, VwProcBlock* proc);
typedef int16_t(WPGFILTER_CALL* VwStreamOpenFn)(VwLocalBlock* local, uint16_t fileId, void* reserved,
                                                void* fileInfo, VwProcBlock* proc);
typedef void(WPGFILTER_CALL* VwStreamCloseFn)(VwLocalBlock* local, VwProcBlock* proc);
typedef int16_t(WPGFILTER_CALL* VwStreamSectionFn)(VwLocalBlock* local, VwProcBlock* proc);
typedef int16_t(WPGFILTER_CALL* VwStreamReadFn)(VwLocalBlock* local, VwProcBlock* proc);
typedef int16_t(WPGFILTER_CALL* VwStreamTellFn)(VwLocalBlock* local, VwProcBlock* proc);
typedef int16_t(WPGFILTER_CALL* VwStreamSeekFn)(VwLocalBlock* local, VwProcBlock* proc);
typedef uint32_t(WPGFILTER_CALL* VwGetRtnsFn)(VwEntry* table, uint16_t count);
typedef uint32_t(WPGFILTER_CALL* VwGetInfoFn)(void* out, uint16_t id);
typedef void(WPGFILTER_CALL* VwNothingFn)(void); /* the four entry points that do nothing */

#ifdef __cplusplus
}
#endif

#endif /* WPGFILTER_WPGFILTER_H */
