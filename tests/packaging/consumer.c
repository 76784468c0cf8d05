/* A host that knows the filter only by its installed header and library: it reads the WPG file
 * named on the command line through a HostFile over stdio and prints what it received, one line:
 *   drawing: N items, N attributes, end       or    bitmap W x H, N bits: N rows, end
 * Written in C99 that is also C++, so that the same host is built both ways. */
#include <stdio.h>
#include <string.h>

#include <wpgfilter/wpgfilter.h>

typedef struct StdioFile {
  VwHostFile base; /* first, so that the filter's `self` leads back here */
  FILE* stream;
} StdioFile;

typedef struct Received {
  int kind;
  VwBitmapHeader bitmap;
  long rows, items, attributes, ends, bytes;
} Received;

/* A short read ends the data, so read until `wanted` bytes are there or the file ends. */
static int32_t WPGFILTER_CALLBACK fileRead(VwHostFile* self, void* buffer, uint32_t wanted, uint32_t* delivered) {
  StdioFile* file = (StdioFile*)self;
  size_t got = 0;
  while (got < wanted) {
    size_t n = fread((unsigned char*)buffer + got, 1, wanted - got, file->stream);
    if (n == 0) break;
    got += n;
  }
  *delivered = (uint32_t)got;
  return 0;
}

static int32_t WPGFILTER_CALLBACK fileSeek(VwHostFile* self, uint16_t mode, uint32_t offset) {
  (void)mode;
  return fseek(((StdioFile*)self)->stream, (long)offset, SEEK_SET);
}

static Received* received(VwUserWord user1) { return (Received*)user1; }

static int32_t WPGFILTER_CALLBACK onBreak(int32_t code, int32_t zero, VwUserWord user1, VwUserWord user2) {
  (void)zero;
  (void)user2;
  if (code == VW_BREAK_END) received(user1)->ends++;
  return 0;
}

static int32_t WPGFILTER_CALLBACK onKind(int32_t kind, VwUserWord user1, VwUserWord user2) {
  (void)user2;
  received(user1)->kind = kind;
  return 0;
}

static int32_t WPGFILTER_CALLBACK onBitmap(const VwBitmapHeader* header, VwUserWord user1, VwUserWord user2) {
  (void)user2;
  received(user1)->bitmap = *header;
  return 0;
}

static int32_t WPGFILTER_CALLBACK onRow(const uint8_t* row, VwUserWord user1, VwUserWord user2) {
  Received* r = received(user1);
  uint32_t bytes = ((uint32_t)r->bitmap.width * r->bitmap.bitsPerPixel + 7) / 8;
  uint32_t i;
  (void)user2;
  for (i = 0; i < bytes; ++i) r->bytes += row[i] != 0;
  r->rows++;
  return 0;
}

/* Items (771 and up) and attributes (256 to 265) both come here. */
static int32_t WPGFILTER_CALLBACK onDraw(int32_t code, int32_t size, const void* payload, VwUserWord user1,
                                         VwUserWord user2) {
  Received* r = received(user1);
  (void)size;
  (void)payload;
  (void)user2;
  if (code >= VW_ITEM_ELLIPSE) {
    r->items++;
  } else {
    r->attributes++;
  }
  return 0;
}

int main(int argc, char** argv) {
  StdioFile file;
  Received r;
  VwProcBlock* proc;
  VwLocalBlock* local = 0;
  VwHostFile* back = 0;
  VwFileInfo info;
  int16_t result = VW_OK;
  int rounds = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: consumer FILE.wpg\n");
    return 2;
  }
  memset(&file, 0, sizeof file);
  memset(&r, 0, sizeof r);
  file.base.read = fileRead;
  file.base.seek = fileSeek;
  file.stream = fopen(argv[1], "rb");
  if (file.stream == 0) {
    perror(argv[1]);
    return 1;
  }

  proc = VwAllocProc();
  if (proc == 0) return 1;
  VwLocalUp(&file.base, &local, proc);
  if (local == 0) return 1;
  VwSetSoRtn(VW_SO_BREAK, (VwSoRoutine)onBreak, proc);
  VwSetSoRtn(VW_SO_SECTION_KIND, (VwSoRoutine)onKind, proc);
  VwSetSoRtn(VW_SO_BITMAP_HEADER, (VwSoRoutine)onBitmap, proc);
  VwSetSoRtn(VW_SO_SCAN_LINE, (VwSoRoutine)onRow, proc);
  VwSetSoRtn(VW_SO_DRAW_ITEM, (VwSoRoutine)onDraw, proc);
  VwSetSoRtn(VW_SO_DRAW_ATTR, (VwSoRoutine)onDraw, proc);
  VwSetUser((VwUserWord)&r, 0, proc);

  result = VwStreamOpen(local, VW_FILE_ID_WPG, 0, &info, proc);
  if (result == VW_OK) result = VwStreamSection(local, proc);
  while (result == VW_OK && r.ends == 0 && rounds++ < 1000000) result = VwStreamRead(local, proc);
  VwStreamClose(local, proc);
  VwLocalDown(local, &back);
  VwFreeProc(proc);
  fclose(file.stream);

  if (back != &file.base || r.ends == 0) {
    fprintf(stderr, "%s: the picture did not end (result %d)\n", argv[1], result);
    return 1;
  }
  if (r.kind == VW_SECTION_VECTOR) {
    printf("drawing: %ld items, %ld attributes, end\n", r.items, r.attributes);
  } else {
    printf("bitmap %u x %u, %u bits: %ld rows, %ld bytes not 0, end\n", r.bitmap.width, r.bitmap.height,
           r.bitmap.bitsPerPixel, r.rows, r.bytes);
  }
  return 0;
}
