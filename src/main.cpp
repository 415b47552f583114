// The entry point of lossless: the whole run is run_lossless in driver.h.

#include <iostream>
#include <string>
#include <vector>

#include "console.h"
#include "driver.h"

int main(int argc, char** argv) {
  ready_standard_streams();
  // Standard output is written through its stream alone, buffered there.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return run_lossless(args, std::cin, std::cout, std::cerr);
}
