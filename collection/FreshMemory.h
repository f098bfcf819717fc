// Fresh memory is slow to come by on small virtual machines, where a page
// fault costs many microseconds. Each arrangement of a large collection takes
// several megabytes of scratch and gives them back, which glibc would map anew
// and hand back to the system every time. The model asks for freed memory to
// be kept for reuse once arranging starts, not before: the scan's own large
// tables are best mapped by themselves, so the peak stays what it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sonafex {

inline void reuseFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

/// Has the system map the whole pages of a block just allocated in one
/// call, rather than one fault at a time as they are first written. A
/// system that cannot (Linux before 5.14, or any other) maps them as they
/// are written, as always.
inline void mapAtOnce([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

}  // namespace sonafex
