// A hint to the processor that memory will soon be read, so that waits for
// several cache misses overlap instead of following one another.
#pragma once

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}
