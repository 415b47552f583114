// The entry point of lossless: the whole run is run_lossless in driver.h.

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
#endif
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return run_lossless(args, std::cin, std::cout, std::cerr);
}
