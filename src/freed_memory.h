// What the process's allocator does with freed memory. A run makes its
// large arrays in turn: the reader's lists of names and its table of names,
// freed once read, then the tableau and the chase's state. Kept in the
// process, the pages of the first serve the next; given back to the system,
// every array takes fresh pages, which the system clears one at a time as
// they are first touched, and which cost a large run more than its reading
// does.
//
// freed_memory_posix.cpp and freed_memory_windows.cpp define it; the build
// compiles one of them.
#pragma once

// Keeps freed memory in the process for the allocations that follow, for
// the rest of its life. Called once, before the run's first allocation of
// size.
void keep_freed_memory();
