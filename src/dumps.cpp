// The dumps of a decomposition: its tableau and its dependencies as text for
// people following the chase, or for slides and handouts in Markdown or
// LaTeX through the markup of tables.h.

#include <algorithm>
#include <ostream>

#include "decomposition.h"
#include "tables.h"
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

void decomposition::print_table(std::ostream& out, table_format f) const {
  if (f != table_format::text) {
    print_tableau(out, markup(f), *this);
    return;
  }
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

void decomposition::print_deps(std::ostream& out, table_format f) const {
  if (f != table_format::text) {
    const markup m(f);
    for (const dependency& d : deps) m.line(out, m.dep(d, language::en));
    if (!deps.empty()) out << line_break;
    return;
  }
  for (std::size_t i = 0; i < deps.size(); ++i) print_dep(i, out);
}

void decomposition::print_dep(std::size_t i, std::ostream& out, table_format f) const {
  if (f != table_format::text) {
    const markup m(f);
    m.paragraph(out, m.dep(deps[i], language::en));
    out << line_break;
    return;
  }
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

void decomposition::print_verdict(std::ostream& out, language lang, table_format f) const {
  const bool hu = lang == language::hu;
  const markup m(f);
  std::string text =
      hu ? "egyik sor sem áll csupa megkülönböztetett szimbólumból: a felbontás nem "
           "veszteségmentes"
         : "no row holds distinguished symbols only: the decomposition is not lossless";
  for (std::size_t i = 0; i < table.rows(); ++i) {
    if (!table.is_complete(i)) continue;
    text = (hu ? article_before(i + 1) : "row") + (" " + std::to_string(i + 1)) +
           (hu ? ". sor (" : " (") + m.names(schemes[i], lang) +
           (hu ? ") csupa megkülönböztetett szimbólumból áll: a felbontás veszteségmentes"
               : ") holds distinguished symbols only: the decomposition is lossless");
    break;
  }
  if (f == table_format::text) {
    out << text << line_break;
    return;
  }
  m.paragraph(out, text);
  out << line_break;
}
