// The standard streams on Windows.

#include <cstdio>

#include <fcntl.h>
#include <io.h>

#include "console.h"

void ready_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
