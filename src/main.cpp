// The entry point of lossless: the whole run is run_lossless in driver.h.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "console.h"
#include "driver.h"
#include "freed_memory.h"

namespace {

// The environment variable `name`, or empty when it is not set.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  ready_standard_streams();
  keep_freed_memory();
  // Standard output is written through its stream alone, buffered there.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const run_environment env{variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"),
                            variable("LC_CTYPE")};
  return run_lossless(args, env, std::cin, std::cout, std::cerr);
}
