// The chase written out step by step, kept as an oracle for the tool's own.
//
// literal_chase builds the dense tableau, a column per attribute and a cell per
// scheme in each, and applies the dependencies with nested loops over rows,
// groups and right-hand names, looking every name up with a linear scan. It is
// slow and plain on purpose: the tool's chase must give the same tableau cell
// for cell and the same pass count. textbook_lossless is the verdict of the
// chase in its general form, with no schedule at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decomposition.h"

// A name that a dependency uses and no scheme holds, and the line of that
// dependency, from 1.
struct unknown_name {
  std::size_t line;
  std::string name;
};

struct literal_outcome {
  std::vector<std::vector<cell>> table;  // table[j][i]: column j, row i, as the chase leaves it
  bool lossless = false;
  std::optional<unknown_name> unknown;  // set when the run ends on a name no scheme holds
  std::size_t passes = 0;               // passes that changed a symbol
  // The applications that changed a symbol, in order: (pass from 1, position in deps).
  std::vector<std::pair<std::size_t, std::size_t>> changes;
};

// Builds the tableau of `problem` and chases it. Each application of a
// dependency clears every mark, then for each row r1 in turn forms the group
// of r1 and the later rows that agree with it on every left-hand column, and
// for each right-hand name in order: when some row of the group holds an a in
// that column the first such row becomes the source (and stays the source for
// the later names of the same r1 that find no a), and every unmarked cell of
// the group takes the source's symbol; with no source the group's first row
// gives its symbol to the others. A cell whose symbol changes passes the new
// symbol to every cell of its column that held the old one; only the assigned
// cell is marked. Passes over the whole list repeat until one changes nothing.
//
// A name that no scheme holds ends the run in the first application that looks
// it up: with no schemes that is the first dependency's first right-hand name,
// with two or more the first dependency holding such a name (left side first,
// then right); with one scheme nothing is looked up. Reads only `schemes`,
// `attributes` and `deps` of `problem`.
literal_outcome literal_chase(const decomposition& problem);

// Whether some row ends all-distinguished when, in any order and until nothing
// changes, every two rows that agree on a dependency's left side have the
// symbols of its right side identified throughout the column, an a surviving
// over a b. Dependencies with a name that no scheme holds are left out.
bool textbook_lossless(const decomposition& problem);
