#include "explain.h"

#include <algorithm>
#include <cassert>
#include <ostream>
#include <string>

#include "decomposition.h"
#include "text_fields.h"

void proof_log::identify(std::uint32_t col, std::uint32_t row, std::uint32_t source,
                         const cell& before, const cell& after) {
  const std::uint32_t x = node_of(col, row, before.sym == 'a');
  const std::uint32_t s = node_of(col, source, after.sym == 'a');
  const auto k = static_cast<std::uint32_t>(steps_.size());
  steps_.push_back({pass_, dep_, row, source, col, before, after});
  // The smaller tree hangs from the other, turned to hang from its end of
  // the new edge.
  const std::uint32_t rx = root(x), rs = root(s);
  assert(rx != rs && "cells with different symbols are in different trees");
  const bool x_smaller = nodes_[rx].size <= nodes_[rs].size;
  const std::uint32_t from = x_smaller ? x : s, to = x_smaller ? s : x;
  const std::uint32_t size = nodes_[x_smaller ? rx : rs].size;
  reroot(from);
  nodes_[from].parent = to;
  nodes_[from].link = k;
  nodes_[root(to)].size += size;
}

std::vector<std::size_t> proof_log::path(std::uint32_t col, std::uint32_t x,
                                         std::uint32_t y) const {
  if (x == y) return {};
  return links_between(col, find(col, x), find(col, y));
}

std::vector<std::size_t> proof_log::path_to_a(std::uint32_t col, std::uint32_t x) const {
  return links_between(col, find(col, x), none);
}

// The steps on the path between nodes u and v of col's forest, a node of
// `none` standing for the column's a.
std::vector<std::size_t> proof_log::links_between(std::uint32_t col, std::uint32_t u,
                                                  std::uint32_t v) const {
  if (u == none && v == none) return {};
  const auto a = a_.find(col);
  if (a == a_.end()) return {};
  if (u == none) u = a->second;
  if (v == none) v = a->second;
  // The ancestors of u, then v's up to the first of them.
  std::unordered_map<std::uint32_t, std::size_t> above_u;
  for (std::uint32_t n = u, depth = 0; n != none; n = nodes_[n].parent) above_u.emplace(n, depth++);
  std::vector<std::size_t> links;
  std::uint32_t meet = v;
  for (; above_u.find(meet) == above_u.end(); meet = nodes_[meet].parent) {
    assert(nodes_[meet].parent != none && "equal cells share a tree");
    if (nodes_[meet].link != given) links.push_back(nodes_[meet].link);
  }
  for (std::uint32_t n = u; n != meet; n = nodes_[n].parent)
    if (nodes_[n].link != given) links.push_back(nodes_[n].link);
  return links;
}

std::uint32_t proof_log::find(std::uint32_t col, std::uint32_t row) const {
  const auto it = cells_.find(static_cast<std::uint64_t>(col) << 32 | row);
  return it == cells_.end() ? none : it->second;
}

// A cell met for the first time has taken part in no identification, so
// when it holds the a it has held it from the start.
std::uint32_t proof_log::node_of(std::uint32_t col, std::uint32_t row, bool holds_a) {
  const auto [it, added] = cells_.emplace(static_cast<std::uint64_t>(col) << 32 | row,
                                          static_cast<std::uint32_t>(nodes_.size()));
  if (!added) return it->second;
  const std::uint32_t n = it->second;
  nodes_.emplace_back();
  if (holds_a) {
    const std::uint32_t a = a_node(col);
    nodes_[n].parent = a;
    nodes_[n].link = given;
    ++nodes_[root(a)].size;
  }
  return n;
}

std::uint32_t proof_log::a_node(std::uint32_t col) {
  const auto [it, added] = a_.emplace(col, static_cast<std::uint32_t>(nodes_.size()));
  if (added) nodes_.emplace_back();
  return it->second;
}

std::uint32_t proof_log::root(std::uint32_t n) const {
  while (nodes_[n].parent != none) n = nodes_[n].parent;
  return n;
}

// Makes n the root of its tree, turning every edge on its way up.
void proof_log::reroot(std::uint32_t n) {
  const std::uint32_t top = n, size = nodes_[root(n)].size;
  std::uint32_t child = none, link = none;
  while (n != none) {
    const std::uint32_t parent = nodes_[n].parent, up = nodes_[n].link;
    nodes_[n].parent = child;
    nodes_[n].link = link;
    child = n;
    link = up;
    n = parent;
  }
  nodes_[top].size = size;
}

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
  // The left-hand columns of every dependency, as the chase read them.
  std::vector<std::vector<std::uint32_t>> left(c.deps.size());
  for (std::size_t i = 0; i < c.deps.size(); ++i)
    for (const std::string& name : c.deps[i].lhs)
      if (auto j = c.index_of(name)) left[i].push_back(*j);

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
    for (std::uint32_t j : left[s.dep]) need(log.path(j, s.row, s.source));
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
  const bool held = std::binary_search(c.schemes[i].begin(), c.schemes[i].end(), c.attributes[j]);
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
        << line_break << "relation r, a tuple per row, the final tableau satisfies every dependency:"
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
