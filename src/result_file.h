// The result file: a copy of the input followed by the verdict.
#pragma once

#include <string>
#include <string_view>

// The bytes of the result file for the input file's bytes `input`: every line
// of the input (text_lines in text_fields.h), each followed by CR LF, then CR
// LF and the verdict, "veszteségmentes" when `lossless` and otherwise
// "nem veszteségmentes", with no line break after it. The é is the one byte
// 0xE9.
std::string result_text(std::string_view input, bool lossless);

// Makes `bytes` the contents of the file `name` and returns whether all of
// them were written. Where `name` is a regular file (or a link to one) or
// does not exist, the bytes go to a new file beside it, which replaces it
// only once complete and closed, so `name` holds either its old contents or
// the new ones; a failure removes the new file. Anything else (a device, a
// pipe) is written directly.
bool write_result(const std::string& name, std::string_view bytes);
