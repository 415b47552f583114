// A hint to the processor that memory will soon be read, so that waits for
// several cache misses overlap instead of following one another.
#pragma once

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
  // A loop that does nothing but prefetch would otherwise count as doing
  // nothing, and be dropped.
  __asm__ __volatile__("" : : "r"(p));
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
  (void)p;
#endif
}
