// Freed memory on Windows: the process heap keeps what is freed for the
// allocations that follow, so there is nothing to set.

#include "freed_memory.h"

void keep_freed_memory() {}
