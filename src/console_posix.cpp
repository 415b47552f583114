// The standard streams on POSIX.

#include <csignal>

#include "console.h"

void ready_standard_streams() { std::signal(SIGPIPE, SIG_IGN); }
