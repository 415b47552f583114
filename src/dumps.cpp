// The dumps of a decomposition: its tableau and its dependencies as text for
// people following the chase.

#include <algorithm>
#include <ostream>

#include "decomposition.h"
#include "text_fields.h"

namespace {

// A name as the dumps write it; most names need no escape and are written
// as they are.
void write_name(std::ostream& out, const std::string& name) {
  auto plain = [](char ch) { return static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f; };
  if (std::all_of(name.begin(), name.end(), plain))
    out << name;
  else
    out << escaped(name);
}

// The Hungarian definite article before the number n as it is read: "az"
// before a vowel (egy, öt, ötven, ötszáz, ezer, egymillió...), else "a".
const char* article_before(std::size_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return n == 5 || (n == 1 && digits % 3 == 1) ? "az" : "a";
}

}  // namespace

void decomposition::print_table(std::ostream& out) const {
  for (const std::string& name : attributes) {
    write_name(out, name);
    out << '\t';
  }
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
  for (const std::string& name : deps[i].lhs) {
    write_name(out, name);
    out << ' ';
  }
  out << "->";
  for (const std::string& name : deps[i].rhs) {
    write_name(out, name);
    out << ' ';
  }
  out << line_break;
}

void decomposition::print_verdict(std::ostream& out, language lang) const {
  const bool hu = lang == language::hu;
  for (std::size_t i = 0; i < table.rows(); ++i) {
    if (!table.is_complete(i)) continue;
    out << (hu ? article_before(i + 1) : "row") << ' ' << i + 1 << (hu ? ". sor (" : " (");
    for (std::size_t k = 0; k < schemes[i].size(); ++k) {
      if (k > 0) out << ',';
      write_name(out, schemes[i][k]);
    }
    out << (hu ? ") csupa megkülönböztetett szimbólumból áll: a felbontás veszteségmentes"
               : ") holds distinguished symbols only: the decomposition is lossless")
        << line_break;
    return;
  }
  out << (hu ? "egyik sor sem áll csupa megkülönböztetett szimbólumból: a felbontás nem "
               "veszteségmentes"
             : "no row holds distinguished symbols only: the decomposition is not lossless")
      << line_break;
}
