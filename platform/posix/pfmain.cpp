#include "pfmain.h"

#include <malloc.h>

int main(int argc, char** argv) {
  // The optimiser allocates and frees a frame's worth of pixels at a time,
  // on several threads at once. Blocks of that size would each be a mapping
  // of their own, whose pages every thread faults in afresh and gives back
  // at once; kept in the heaps, the pages freed by one frame serve the next.
  // A heap gives back what it holds free above 8 MB, so a worker keeps at
  // most that beyond what its frames in use need.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
  return PfMain(argc, argv);
}
