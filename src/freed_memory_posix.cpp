// Freed memory on POSIX systems. The GNU C library serves blocks from 128
// KiB up by mappings of their own, given back when freed, and gives back
// what is free at the top of its heap past 128 KiB as well; here blocks up
// to 32 MiB, its largest such bound, come from the heap, and the heap keeps
// what is freed. Other C libraries keep their defaults.

#include "freed_memory.h"

// For __GLIBC__, which any header of the C library defines.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>

#include <climits>
#endif

void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}
