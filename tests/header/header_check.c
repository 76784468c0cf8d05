/* Compiled by the header_* tests as every C standard from C89 and, through header_check.cpp, as
 * every C++ standard from C++98, with -Wall -Wextra -Wpedantic -Werror: the public header must
 * stay clean in all of them. Each entry point is assigned to its Vw*Fn type and each callback
 * defined with WPGFILTER_CALLBACK and assigned to its VwSo*Fn type, so a declaration and its type
 * cannot drift apart, calling convention included. */
#include "wpgfilter/wpgfilter.h"

/* The callbacks are only assigned below, not called. Each one uses its parameters in the result or
   casts them to void, because an unused parameter warns under -Wextra and -Werror makes that
   fatal. */
static int32_t WPGFILTER_CALLBACK onBreak(int32_t code, int32_t zero, VwUserWord user1, VwUserWord user2) {
  /* The user words are added in their own type first, and the explicit cast then narrows the sum
     to the 32-bit result. */
  return code + zero + (int32_t)(user1 + user2);
}
static int32_t WPGFILTER_CALLBACK onKind(int32_t kind, VwUserWord user1, VwUserWord user2) {
  return kind + (int32_t)(user1 + user2);
}
static int32_t WPGFILTER_CALLBACK onHeader(const VwBitmapHeader* header, VwUserWord user1, VwUserWord user2) {
  return header->width + (int32_t)(user1 + user2);
}
static int32_t WPGFILTER_CALLBACK onVector(const VwVectorHeader* header, VwUserWord user1, VwUserWord user2) {
  return header->frameRight + (int32_t)(user1 + user2);
}
static int32_t WPGFILTER_CALLBACK onPalette(VwUserWord user1, VwUserWord user2) { return (int32_t)(user1 + user2); }
static int32_t WPGFILTER_CALLBACK onEntry(int32_t red, int32_t green, int32_t blue, VwUserWord user1,
                                          VwUserWord user2) {
  return red + green + blue + (int32_t)(user1 + user2);
}
/* Reads the first byte of the row, so a row must hold at least one byte. */
static int32_t WPGFILTER_CALLBACK onRow(const uint8_t* row, VwUserWord user1, VwUserWord user2) {
  return row[0] + (int32_t)(user1 + user2);
}
/* One body serves both the draw item and the draw attribute type, which share this parameter list. */
static int32_t WPGFILTER_CALLBACK onDraw(int32_t code, int32_t size, const void* payload, VwUserWord user1,
                                         VwUserWord user2) {
  /* C++ does not convert from void pointers implicitly, so the cast is needed there. The pointer
     is followed only when the code is VW_ITEM_TEXT; for other codes the payload is left unread. */
  const VwTextRecord* text = (const VwTextRecord*)payload;
  return code + size + (code == VW_ITEM_TEXT ? text->chars[0] : 0) + (int32_t)(user1 + user2);
}
/* Reports the full wanted count with result 0 and leaves the buffer unfilled; delivered must not
   be null. */
static int32_t WPGFILTER_CALLBACK onRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  (void)self;
  (void)buffer;
  *delivered = wanted;
  return 0;
}
static int32_t WPGFILTER_CALLBACK onSeek(VwHostFile* self, uint16_t mode, uint32_t offset) {
  (void)self;
  /* The mode is widened to the unsigned 32-bit offset, so a large sum wraps instead of
     overflowing. */
  return (int32_t)(mode + offset);
}

/* In C the void makes this a full prototype; empty parentheses would leave the parameters
   unspecified before C23. */
int wpgfilter_header_check(void);
int wpgfilter_header_check(void) {
  VwAllocProcFn allocProc = VwAllocProc;
  VwFreeProcFn freeProc = VwFreeProc;
  VwLocalUpFn localUp = VwLocalUp;
  VwLocalDownFn localDown = VwLocalDown;
  VwSetSoRtnFn setSoRtn = VwSetSoRtn;
  VwSetUserFn setUser = VwSetUser;
  VwGetDataFn getData = VwGetData;
  VwSetDataFn setData = VwSetData;
  VwStreamOpenFn streamOpen = VwStreamOpen;
  VwStreamCloseFn streamClose = VwStreamClose;
  VwStreamSectionFn streamSection = VwStreamSection;
  VwStreamReadFn streamRead = VwStreamRead;
  VwStreamTellFn streamTell = VwStreamTell;
  VwStreamSeekFn streamSeek = VwStreamSeek;
  VwGetRtnsFn getRtns = VwGetRtns;
  VwGetInfoFn getInfo = VwGetInfo;
  VwNothingFn nothing[4];
  VwSoBreakFn breakFn = onBreak;
  VwSoSectionKindFn kindFn = onKind;
  /* Takes onKind as well, so the abort and section kind types must keep the same signature. */
  VwSoAbortFn abortFn = onKind;
  VwSoBitmapHeaderFn headerFn = onHeader;
  VwSoVectorHeaderFn vectorFn = onVector;
  VwSoPaletteBeginFn beginFn = onPalette;
  VwSoPaletteEntryFn entryFn = onEntry;
  VwSoPaletteEndFn endFn = onPalette;
  VwSoScanLineFn rowFn = onRow;
  VwSoDrawItemFn itemFn = onDraw;
  VwSoDrawAttrFn attrFn = onDraw;
  VwSoRoutine routines[11];
  /* Filled by position, since C89 has no designated initializers: the order of the members in
     VwHostFile matters here. */
  VwHostFile file = {0, onRead, 0, onSeek};
  VwSaveData save;
  VwFileInfo info;
  VwEntry table[VW_RTN_COUNT];
  uint8_t answer[VW_INFO_MAX_SIZE];
  uint32_t color = VW_COLOR_RGB(1, 2, 3) | VW_COLOR_INDEX_FORM | VW_COLOR_PALETTE_RGB_FORM;

  nothing[0] = VwStreamReadRecord;
  nothing[1] = VwDoSpecial;
  nothing[2] = VwGetSectionData;
  nothing[3] = VwSetSectionData;
  /* The cast would accept any function pointer, so the signature is checked by the typed variables
     above, which are assigned without one. */
  routines[0] = (VwSoRoutine)breakFn;
  routines[1] = (VwSoRoutine)kindFn;
  routines[2] = (VwSoRoutine)abortFn;
  routines[3] = (VwSoRoutine)headerFn;
  routines[4] = (VwSoRoutine)vectorFn;
  routines[5] = (VwSoRoutine)beginFn;
  routines[6] = (VwSoRoutine)entryFn;
  routines[7] = (VwSoRoutine)endFn;
  routines[8] = (VwSoRoutine)rowFn;
  routines[9] = (VwSoRoutine)itemFn;
  routines[10] = (VwSoRoutine)attrFn;
  save.savedPosition = 0;
  info.word0 = 0;
  table[0] = (VwEntry)allocProc;
  answer[0] = 0;
  /* Reads the variables so that none counts as set but unused. The 20 comparisons give 1 each for
     non-null pointers, the three zeroed members add 0, and the shift adds the colour's top byte, 0
     to 255. */
  return (allocProc != 0) + (freeProc != 0) + (localUp != 0) + (localDown != 0) + (setSoRtn != 0) +
         (setUser != 0) + (getData != 0) + (setData != 0) + (streamOpen != 0) + (streamClose != 0) +
         (streamSection != 0) + (streamRead != 0) + (streamTell != 0) + (streamSeek != 0) + (getRtns != 0) +
         (getInfo != 0) + (nothing[3] != 0) + (routines[10] != 0) + (file.read != 0) + (int)save.savedPosition +
         info.word0 + (table[0] != 0) + answer[0] + (int)(color >> 24);
}
