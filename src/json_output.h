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
struct explanation;
struct failure;

// The most cells a tableau written out cell by cell has.
inline constexpr std::size_t json_cell_limit = 10000;

// The most other rows a step names as changing with it.
inline constexpr std::size_t json_also_limit = 100;

// Writes the object of a run on the input file `input` that reached its
// verdict: `e` from explain(c), which left c chased to its end. With
// `trace` it also holds every identification of the full chase, made again
// for it from the tableau built again, which leaves c as it was. The line
// ends with CR LF.
void print_json(std::ostream& out, std::string_view input, decomposition& c, const explanation& e,
                bool trace = false);

// Writes the object of a run on `input` that failed with `f`, and with the
// warnings of `read` where the problem was read. A fault of the command
// line has no input (its "input" is null).
void print_json_failure(std::ostream& out, std::optional<std::string_view> input,
                        const decomposition* read, const failure& f);
