// The standard streams of the tool's process.
#pragma once

// Readies standard output and error for a run, before anything is written to
// them. On Windows they take the bytes as written, with no line break
// translated: the tool writes its own, the same bytes on every platform.
// Elsewhere a reader that went away is a failed write, which the run
// reports, and not SIGPIPE, which would end it unheard.
void ready_standard_streams();
