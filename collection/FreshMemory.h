// Fresh memory is slow to come by on small virtual machines, where a page
// fault costs many microseconds. Each arrangement of a large collection takes
// several megabytes of scratch and gives them back, which glibc would map anew
// and hand back to the system every time. The model asks for freed memory to
// be kept for reuse once arranging starts, not before: the scan's own large
// tables are best mapped by themselves, so the peak stays what it was.
#pragma once

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sonafex {

inline void reuseFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace sonafex
