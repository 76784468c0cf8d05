/* A host that knows the filter only by its installed header and library. */
#include <wpgfilter/wpgfilter.h>

int main(void) {
  VwProcBlock* proc = VwAllocProc();
  if (proc == 0) return 1;
  VwFreeProc(proc);
  return 0;
}
