// A run as JSON, for programs: one object on one line per input, with what
// was read, the verdict and why it holds, or what went wrong. Its schema is
// doc/lossless.schema.json.
//
// Names are byte strings; in JSON each is the text as_utf8 (text_encoding.h)
// makes of it. Rows and columns count from 1, as the explanation shows them.
// The output grows with the input and the explanation's steps, never with
// the tableau's area: a tableau is written out cell by cell only where it has
// at most json_cell_limit cells, and is otherwise known from the schemes'
// columns.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string_view>

class decomposition;
struct failure;

// The most cells a tableau written out cell by cell has.
inline constexpr std::size_t json_cell_limit = 10000;

// Writes the object of a run on the input file `input` that reached its
// verdict: `c` chased to its end. The line ends with CR LF.
void print_json(std::ostream& out, std::string_view input, const decomposition& c);

// Writes the object of a run on `input` that failed with `f`, and with the
// warnings of `read` where the problem was read. A fault of the command
// line has no input (its "input" is null).
void print_json_failure(std::ostream& out, std::optional<std::string_view> input,
                        const decomposition* read, const failure& f);
