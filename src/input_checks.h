// Checks of the input for mistakes that no single line shows: a file in
// UTF-16, names that differ only in case, and what an unknown name is part
// of. The reader (reader.cpp) and the run (driver.cpp) call them; each costs
// a pass over the distinct names at most, or runs only once the run has
// failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decomposition.h"
#include "text_fields.h"

// Whether `bytes` are UTF-16 text, which the tool cannot read: they begin
// with a byte-order mark, FF FE or FE FF, or their first line (up to the
// first LF) is of two bytes or more, not all NUL, with a NUL in every other
// position, every even or every odd one, as ASCII text in UTF-16 is.
bool is_utf16(std::string_view bytes);

// A warning for every group of `attributes`, the distinct names of
// `schemes`, that differ only in ASCII case, such as "B" and "b": about the
// name of the group that the scheme lines meet second, on the line where it
// first stands, naming the others (up to four, then how many more) and the
// lines where they first stand. `schemes` holds the names of the scheme
// lines, a list per line, the first line 1. The warnings are in the order
// of the names they are about. Groups are found by a pass or two over the
// attributes and a radix sort of one number per name; the scheme lines are
// read only when there is a group.
std::vector<input_warning> case_warnings(const name_list& attributes, const field_lists& schemes);

// The end of the error line for `name`, a dependency's name that no scheme
// holds, when it looks like names written without commas: "; 'B' is part of
// the scheme name 'AB' on line 1; names are separated by commas", with ",
// not ';'" or ", not tabs" after it where that scheme name holds one between
// other bytes; or, where no scheme name holds `name`, "; names are separated
// by commas, not ';'" (or tabs) when a scheme name holds one so. Empty
// otherwise. `schemes` are the decomposition's, schemes[i] from line i + 1,
// looked at line by line. One pass over the scheme names at most; `name` is
// looked for inside them only when it is not empty and at most 64 bytes
// long, as shorthand is.
std::string separator_hint(const std::vector<name_list>& schemes, std::string_view name);
