// What the fuzz targets expect of a name that the tool writes for people: the
// escaping of the error lines and the dumps, written out here on its own so
// that the targets do not check the tool against itself.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `bytes` with every byte below 0x20 and 0x7F as an escape: \n, \r, \t or
// \xHH in lower-case hex; every other byte as it is.
inline std::string escaped_bytes(std::string_view bytes) {
  std::string text;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    char hex[8];
    if (b == '\n')
      text += "\\n";
    else if (b == '\r')
      text += "\\r";
    else if (b == '\t')
      text += "\\t";
    else if (b < 0x20 || b == 0x7f) {
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      text += hex;
    } else {
      text += ch;
    }
  }
  return text;
}
