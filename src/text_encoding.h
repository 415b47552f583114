// Names are byte strings, read and written as they are; where text must be
// Unicode (JSON, a UTF-8 terminal) the bytes are read by one rule.
#pragma once

#include <string>
#include <string_view>

// `bytes` as UTF-8 text: every well-formed UTF-8 sequence as it is, and every
// other byte as the ISO 8859-2 (Latin-2) character it stands for, the code
// page of the result file's "é". So UTF-8 input comes out unchanged, and
// Latin-2 input as the characters it was written with. Well-formed excludes
// overlong forms, surrogates and code points past U+10FFFF.
std::string as_utf8(std::string_view bytes);
