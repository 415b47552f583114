// The standard streams of the tool's process.
#pragma once

// Readies the standard streams for a run, before anything is read from or
// written to them. On Windows they pass the bytes as they are, with no line
// break translated and no 0x1A taken for the end: the tool reads and writes
// its own, the same bytes on every platform.
// Elsewhere a reader that went away is a failed write, which the run
// reports, and not SIGPIPE, which would end it unheard.
void ready_standard_streams();
