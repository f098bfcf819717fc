// Fresh memory is slow to come by on small virtual machines, where a page
// fault costs many microseconds. Each arrangement of a large collection takes
// several megabytes of scratch and gives them back; glibc would map them anew
// and hand them back to the system every time. A program that holds a
// collection model calls this first, so that freed memory is reused instead.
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
