// The entry point of lossless: the whole run is run_lossless in driver.h.

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "driver.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The tool writes its own line breaks, the same bytes on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  // A reader that went away is a failed write, reported as such, not a
  // signal that ends the run unheard.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Standard output is written through its stream alone, buffered there.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return run_lossless(args, std::cin, std::cout, std::cerr);
}
