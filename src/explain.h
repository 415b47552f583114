// Explaining a verdict so that it can be replayed by hand: the steps of the
// chase that show it (explain) and the text that shows them (print_explanation),
// starting from the tableau as built.
//
//   c.build_table();                   // which must have succeeded
//   const explanation e = explain(c);  // chases c
//   print_explanation(out, c, e, language::en, false);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

#include "language.h"
#include "proof_log.h"
#include "table_format.h"
#include "tableau.h"

class decomposition;

// What explains a verdict. For a lossless decomposition, `row` is the first
// row that ends with distinguished symbols only, and `steps` are the
// identifications that put them there and, in turn, those that made the two
// rows of each agree where its dependency's left side needs it. For a lossy
// one there is no row, and `steps` are the chase's first identifications,
// at most lossy_steps_shown of them. Steps come in the order of the chase,
// application by application.
struct explanation {
  std::optional<std::uint32_t> row;
  std::vector<step> steps;
  std::size_t made = 0;  // the identifications of the whole chase
};

// How many identifications of a lossy chase an explanation shows, unless it
// shows them all.
inline constexpr std::size_t lossy_steps_shown = 40;

// The explanation of c's verdict. The tableau must be as built, build_table
// having succeeded; c is chased, more than once, and left chased to its end.
// Memory beyond the chase's own is a few bytes per identification for a
// lossless verdict and next to nothing for a lossy one.
explanation explain(decomposition& c);

// Writes the explanation e of c's verdict for people, in `lang`, every line
// ended with CR LF and written as it is made: the tableau as built, under
// it a legend of its symbols; the steps, each naming the old symbol and the
// new one that takes its place in every cell of its column that held it;
// then for a lossless verdict the complete row, for a lossy one the final
// tableau as a relation that satisfies every dependency and lacks the row
// of distinguished symbols. A symbol printed is the one that the printed
// steps alone, applied to the tableau as built, put in its cell, and a cell
// holding another than it was built with is marked with '*'. A tableau of
// more than 40 rows or 20 columns is shown by the rows and columns the steps
// touch, as a table while they fit a screen and otherwise a line per row
// with the cells the steps read, saying how many were left out.
//
// With `all` nothing is left out, and a first line says how large the text
// will be; for a lossy verdict the chase is made again from a rebuilt
// tableau, each step written as it is made, and c is left chased to its
// end. `e` must come from explain(c).
//
// That is the text form; in Markdown or LaTeX (f, tables.h) the words and
// the tables are the same, the tables in the format's own, a paragraph on
// a line, the steps and the legend as a list or a paragraph each, and a
// changed cell in bold where the text marks it.
void print_explanation(std::ostream& out, decomposition& c, const explanation& e, language lang,
                       bool all, table_format f = table_format::text);

// A step as the explanation shows it: the symbol of its row's cell that
// gives way (`before`) and the one that takes its place (`after`), as the
// shown steps alone, applied in turn to the tableau as built, make them,
// and the other rows whose cells in the column held `before` and change
// with it, ascending.
using shown_step_fn = std::function<void(const step& s, const cell& before, const cell& after,
                                         const std::vector<std::uint32_t>& also)>;

// Calls `each` for every step of e in turn, replayed as print_explanation
// shows it. `e` must come from explain(c).
void replay_steps(const decomposition& c, const explanation& e, const shown_step_fn& each);
