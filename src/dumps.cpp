// The dumps of a decomposition: its tableau and its dependencies as text for
// people following the chase.

#include <ostream>

#include "decomposition.h"
#include "text_fields.h"

void decomposition::print_table(std::ostream& out) const {
  for (const std::string& name : attributes) out << name << '\t';
  out << line_break;
  for (std::size_t i = 0; i < table.rows(); ++i) {
    for (std::size_t j = 0; j < table.cols(); ++j) {
      cell x = table.get(i, j);
      out << x.sym;
      if (x.sym == 'b') out << x.row + 1;
      out << x.col + 1 << '\t';
    }
    out << line_break;
  }
}

void decomposition::print_deps(std::ostream& out) const {
  for (std::size_t i = 0; i < deps.size(); ++i) print_dep(i, out);
}

void decomposition::print_dep(std::size_t i, std::ostream& out) const {
  for (const std::string& name : deps[i].lhs) out << name << ' ';
  out << "->";
  for (const std::string& name : deps[i].rhs) out << name << ' ';
  out << line_break;
}

void decomposition::print_verdict(std::ostream& out) const {
  for (std::size_t i = 0; i < table.rows(); ++i) {
    if (!table.is_complete(i)) continue;
    out << "row " << i + 1 << " (";
    for (std::size_t k = 0; k < schemes[i].size(); ++k) out << (k > 0 ? "," : "") << schemes[i][k];
    out << ") holds distinguished symbols only: the decomposition is lossless" << line_break;
    return;
  }
  out << "no row holds distinguished symbols only: the decomposition is not lossless" << line_break;
}
