#include "explain.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "decomposition.h"
#include "text_fields.h"

namespace {

// The first row holding distinguished symbols only, if there is one.
std::optional<std::uint32_t> complete_row(const decomposition& c) {
  for (std::size_t i = 0; i < c.table.rows(); ++i)
    if (c.table.is_complete(i)) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

}  // namespace

explanation explain(const decomposition& c, const proof_log& log) {
  explanation e;
  e.row = complete_row(c);
  if (!e.row) return e;
  // Each cell of the row must hold its column's a; each identification
  // needed needs its two rows' cells equal in every left-hand column of its
  // dependency, and so on.
  std::vector<bool> needed(log.steps().size());
  std::vector<std::size_t> todo;
  auto need = [&](const std::vector<std::size_t>& links) {
    for (std::size_t k : links)
      if (!needed[k]) {
        needed[k] = true;
        todo.push_back(k);
      }
  };
  for (std::uint32_t j = 0; j < c.table.cols(); ++j) need(log.path_to_a(j, *e.row));
  while (!todo.empty()) {
    const step& s = log.steps()[todo.back()];
    todo.pop_back();
    for (std::uint32_t j : c.lhs_cols[s.dep]) need(log.path(j, s.row, s.source));
  }
  for (std::size_t k = 0; k < needed.size(); ++k)
    if (needed[k]) e.steps.push_back(log.steps()[k]);
  return e;
}

namespace {

std::string joined(const name_list& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) text += (k > 0 ? "," : "") + names[k];
  return text;
}

std::string cell_text(const cell& x) {
  return x.sym == 'a' ? "a" + std::to_string(x.col + 1)
                      : "b" + std::to_string(x.row + 1) + std::to_string(x.col + 1);
}

// The cell of row i in column j as the tableau was built.
cell first_cell(const decomposition& c, std::size_t i, std::size_t j) {
  const column_lists::range held_cols = c.scheme_cols[i];
  const bool held = std::binary_search(held_cols.begin(), held_cols.end(), j);
  return held ? cell('a', -1, static_cast<std::int32_t>(j))
              : cell('b', static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
}

// The rows `rows` of the tableau, as built or as it is now, under a line of
// attribute names, in columns padded to their widest entry; a row is
// labelled with its number and scheme, and a cell now holding another symbol
// than it was built with is marked.
void print_rows(std::ostream& out, const decomposition& c, const std::vector<std::uint32_t>& rows,
                bool as_built) {
  std::vector<std::string> labels;
  std::size_t label_width = 0;
  for (std::uint32_t i : rows) {
    labels.push_back(std::to_string(i + 1) + " " + joined(c.schemes[i]));
    label_width = std::max(label_width, labels.back().size());
  }
  std::vector<std::vector<std::string>> cells(rows.size());
  std::vector<std::size_t> width(c.attributes.size());
  for (std::size_t j = 0; j < c.attributes.size(); ++j) width[j] = c.attributes[j].size();
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t j = 0; j < c.attributes.size(); ++j) {
      const cell start = first_cell(c, rows[r], j);
      const cell now = as_built ? start : c.table.get(rows[r], j);
      cells[r].push_back(cell_text(now) + (now == start ? "" : "*"));
      width[j] = std::max(width[j], cells[r].back().size());
    }
  auto line = [&](const std::string& label, auto entry) {
    std::string text = label + std::string(label_width - label.size(), ' ');
    for (std::size_t j = 0; j < width.size(); ++j) {
      const std::string& e = entry(j);
      text += "  " + e + (j + 1 < width.size() ? std::string(width[j] - e.size(), ' ') : "");
    }
    out << text << line_break;
  };
  line("", [&](std::size_t j) -> const std::string& { return c.attributes[j]; });
  for (std::size_t r = 0; r < rows.size(); ++r)
    line(labels[r], [&](std::size_t j) -> const std::string& { return cells[r][j]; });
}

}  // namespace

void print_explanation(std::ostream& out, const decomposition& c, const explanation& e) {
  std::vector<std::uint32_t> all(c.table.rows());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  if (!e.row) {
    out << "No row holds distinguished symbols only once the chase has ended. Read as a"
        << line_break
        << "relation r, a tuple per row, the final tableau satisfies every dependency:"
        << line_break << line_break;
    print_rows(out, c, all, false);
    std::string a_row;
    for (std::size_t j = 0; j < c.attributes.size(); ++j)
      a_row += (j > 0 ? " " : "") + std::string("a") + std::to_string(j + 1);
    out << line_break << "The projections of r onto the schemes join back to a relation that holds"
        << line_break << (a_row.empty() ? "the empty row" : "the row " + a_row)
        << ", which r lacks. So the decomposition is not lossless." << line_break;
    return;
  }
  const std::uint32_t r = *e.row;
  const std::string label = "Row " + std::to_string(r + 1) + " (" + joined(c.schemes[r]) + ")";
  out << "The tableau as built, a row per scheme:" << line_break << line_break;
  print_rows(out, c, all, true);
  out << line_break;
  if (e.steps.empty()) {
    out << label << " holds distinguished symbols only from the start." << line_break;
  } else {
    out << "The steps the verdict needs, in the order of the chase:" << line_break << line_break;
    for (const step& s : e.steps) {
      const dependency& d = c.deps[s.dep];
      out << "pass " << s.pass << ", " << joined(d.lhs) << "->" << joined(d.rhs) << ": rows "
          << s.row + 1 << " and " << s.source + 1 << " agree on " << joined(d.lhs) << "; row "
          << s.row + 1 << ", column " << c.attributes[s.col] << ": " << cell_text(s.before)
          << " becomes " << cell_text(s.after) << line_break;
    }
    out << line_break << label << " now holds distinguished symbols only:" << line_break
        << line_break;
    print_rows(out, c, {r}, false);
  }
  out << line_break << "So the decomposition is lossless." << line_break;
}
