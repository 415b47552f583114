#include "explain.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "decomposition.h"
#include "failure.h"
#include "text_fields.h"

namespace {

constexpr std::uint32_t none = UINT32_MAX;

// Whether row i's scheme holds column j: whether the cell holds the a from
// the start.
bool holds(const decomposition& c, std::uint32_t i, std::uint32_t j) {
  const column_lists::range held = c.scheme_cols[i];
  return std::binary_search(held.begin(), held.end(), j);
}

// The cell of row i in column j as the tableau was built.
cell first_cell(const decomposition& c, std::uint32_t i, std::uint32_t j) {
  return holds(c, i, j) ? cell('a', -1, static_cast<std::int32_t>(j))
                        : cell('b', static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
}

// --- The steps a complete row needs -----------------------------------------

// The identifications of one column as a forest: a node per row whose cell
// took part in one, and one more, node `rows`, for the column's a, linked to
// every cell that holds the a from the start; each identification an edge
// between its two cells. Two cells of the column hold the same symbol
// exactly when a path joins them, and that path is made of the
// identifications that made them equal, all older than any step that found
// them equal. The arrays are over every row and are kept from one column to
// the next.
class column_forest {
 public:
  explicit column_forest(std::size_t rows)
      : a_(static_cast<std::uint32_t>(rows)), parent_(rows + 1), link_(rows + 1), set_(rows + 1),
        size_(rows + 1), met_(rows + 1), mark_(rows + 1) {}

  // Builds the forest of column `col` from the log.
  void build(const decomposition& c, const proof_log& log, std::uint32_t col) {
    c_ = &c;
    col_ = col;
    ++epoch_;
    log.column_steps(col, steps_);
    for (std::uint32_t k = 0; k < steps_.size(); ++k) join(k, steps_[k].row, steps_[k].source);
  }

  // The column's identifications, in the order made.
  const std::vector<step>& steps() const { return steps_; }

  // Into `links`, the positions in steps() of the identifications on the
  // path between the cells of rows x and y, or of row x and the a when y is
  // `rows`; the two must hold the same symbol.
  void path(std::uint32_t x, std::uint32_t y, std::vector<std::uint32_t>& links) {
    links.clear();
    const std::uint32_t u = node_of(x), v = node_of(y);
    if (u == v) return;
    ++query_;
    for (std::uint32_t n = u; n != none; n = parent_[n]) mark_[n] = query_;
    std::uint32_t meet = v;
    for (; mark_[meet] != query_; meet = parent_[meet]) {
      assert(parent_[meet] != none && "equal cells share a tree");
      if (link_[meet] != given) links.push_back(link_[meet]);
    }
    for (std::uint32_t n = u; n != meet; n = parent_[n])
      if (link_[n] != given) links.push_back(link_[n]);
  }

 private:
  static constexpr std::uint32_t given = UINT32_MAX - 1;  // the link of an a held from the start

  // The node standing for the cell of `row` (the a's node for `rows`): its
  // own if it took part in an identification, else the a's, which it holds.
  std::uint32_t node_of(std::uint32_t row) const {
    if (row == a_ || met_[row] == epoch_) return row;
    assert(holds(*c_, row, col_) && "a cell in no identification holds what it was built with");
    return a_;
  }

  void meet(std::uint32_t n) {
    met_[n] = epoch_;
    parent_[n] = link_[n] = none;
    set_[n] = n;
    size_[n] = 1;
  }

  // The node of the cell of `row`, made when first met: a cell first met
  // has held what it was built with, so when that is the a it hangs from
  // the a's node.
  std::uint32_t node(std::uint32_t row) {
    if (met_[row] == epoch_) return row;
    meet(row);
    if (holds(*c_, row, col_)) {
      if (met_[a_] != epoch_) meet(a_);
      parent_[row] = a_;
      link_[row] = given;
      unite(row, a_);
    }
    return row;
  }

  void join(std::uint32_t k, std::uint32_t row, std::uint32_t source) {
    const std::uint32_t x = node(row), s = node(source);
    const std::uint32_t rx = find(x), rs = find(s);
    assert(rx != rs && "cells with different symbols are in different trees");
    // The smaller tree, turned to hang from its end of the new edge, hangs
    // from the other.
    const bool x_smaller = size_[rx] <= size_[rs];
    const std::uint32_t from = x_smaller ? x : s, to = x_smaller ? s : x;
    reroot(from);
    parent_[from] = to;
    link_[from] = k;
    unite(rx, rs);
  }

  // Makes n the root of its tree, turning every edge on its way up.
  void reroot(std::uint32_t n) {
    std::uint32_t child = none, link = none;
    while (n != none) {
      const std::uint32_t parent = parent_[n], up = link_[n];
      parent_[n] = child;
      link_[n] = link;
      child = n;
      link = up;
      n = parent;
    }
  }

  // Which tree a node is in, kept apart from the trees' own shape.
  std::uint32_t find(std::uint32_t n) {
    while (set_[n] != n) n = set_[n] = set_[set_[n]];
    return n;
  }
  void unite(std::uint32_t x, std::uint32_t y) {
    x = find(x);
    y = find(y);
    if (x == y) return;
    if (size_[x] < size_[y]) std::swap(x, y);
    set_[y] = x;
    size_[x] += size_[y];
  }

  const decomposition* c_ = nullptr;
  std::uint32_t col_ = 0;
  const std::uint32_t a_;
  std::vector<step> steps_;
  std::vector<std::uint32_t> parent_, link_;  // the forest: a node's parent and the edge's step
  std::vector<std::uint32_t> set_, size_;     // the trees, as a union-find
  std::vector<std::uint32_t> met_, mark_;     // the build and the query that last met a node
  std::uint32_t epoch_ = 0, query_ = 0;
};

// The steps that complete row r, found column by column: the cells of r
// must hold their columns' a, each identification on the way needs its two
// rows to agree in every left-hand column of its dependency, and so on. A
// column's forest is built again whenever it has paths to find.
std::vector<step> needed_steps(const decomposition& c, const proof_log& log, std::uint32_t r) {
  const std::size_t cols = c.table.cols();
  const auto a = static_cast<std::uint32_t>(c.table.rows());
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> asked(cols);
  std::vector<std::vector<bool>> needed(cols);  // per column, per step
  std::vector<bool> queued(cols);
  std::deque<std::uint32_t> queue;
  auto ask = [&](std::uint32_t j, std::uint32_t x, std::uint32_t y) {
    asked[j].emplace_back(x, y);
    if (!queued[j]) {
      queued[j] = true;
      queue.push_back(j);
    }
  };
  for (std::uint32_t j = 0; j < cols; ++j)
    if (!holds(c, r, j)) ask(j, r, a);

  struct found {
    step s;
    std::uint32_t at;  // its place among its column's steps
  };
  std::vector<found> steps;
  column_forest forest(c.table.rows());
  std::vector<std::uint32_t> links;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> paths;
  while (!queue.empty()) {
    const std::uint32_t j = queue.front();
    queue.pop_front();
    queued[j] = false;
    forest.build(c, log, j);
    needed[j].resize(forest.steps().size());
    while (!asked[j].empty()) {
      paths.clear();
      paths.swap(asked[j]);
      for (const auto& [x, y] : paths) {
        forest.path(x, y, links);
        for (std::uint32_t k : links) {
          if (needed[j][k]) continue;
          needed[j][k] = true;
          const step& s = forest.steps()[k];
          steps.push_back({s, k});
          for (std::uint32_t l : c.lhs_cols[s.dep]) {
            if (l == j)
              asked[j].emplace_back(s.row, s.source);
            else
              ask(l, s.row, s.source);
          }
        }
      }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(asked[j]);
  }
  std::sort(steps.begin(), steps.end(), [](const found& x, const found& y) {
    if (x.s.pass != y.s.pass) return x.s.pass < y.s.pass;
    if (x.s.dep != y.s.dep) return x.s.dep < y.s.dep;
    if (x.s.col != y.s.col) return x.s.col < y.s.col;
    return x.at < y.at;
  });
  std::vector<step> in_order;
  in_order.reserve(steps.size());
  for (const found& f : steps) in_order.push_back(f.s);
  return in_order;
}

// The first row holding distinguished symbols only, if there is one.
std::optional<std::uint32_t> complete_row(const decomposition& c) {
  for (std::size_t i = 0; i < c.table.rows(); ++i)
    if (c.table.is_complete(i)) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

}  // namespace

explanation explain(decomposition& c) {
  // The verdict first, cheaply, tells which log the full chase needs.
  c.chase_verdict();
  const bool lossless = c.is_lossless();
  c.build_table();
  explanation e;
  if (lossless) {
    proof_log log(c.table.cols());
    c.chase({}, &log);
    e.made = log.size();
    e.row = complete_row(c);
    e.steps = needed_steps(c, log, *e.row);
  } else {
    proof_log log([&](const tableau&, const step& s) {
      if (e.steps.size() < lossy_steps_shown) e.steps.push_back(s);
    });
    c.chase({}, &log);
    e.made = log.size();
  }
  return e;
}

namespace {

// --- Words ---------------------------------------------------------------

constexpr std::size_t text_width = 76;   // of a paragraph's lines
constexpr std::size_t screen_rows = 40;  // a tableau larger than a screen is cut
constexpr std::size_t screen_cols = 20;
constexpr std::size_t label_names = 8;  // of a scheme, in a cut tableau
constexpr std::size_t also_shown = 8;   // rows named in a step, in a cut explanation

// The columns that `text` takes on a terminal: its characters when it is
// UTF-8, else its bytes.
std::size_t width_of(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t k = 0; k < text.size();) {
    const auto b = static_cast<unsigned char>(text[k]);
    const std::size_t n = b < 0x80             ? 1
                          : (b & 0xe0) == 0xc0 ? 2
                          : (b & 0xf0) == 0xe0 ? 3
                          : (b & 0xf8) == 0xf0 ? 4
                                               : 0;
    if (n == 0 || k + n > text.size()) return text.size();
    for (std::size_t q = 1; q < n; ++q)
      if ((static_cast<unsigned char>(text[k + q]) & 0xc0) != 0x80) return text.size();
    k += n;
    ++chars;
  }
  return chars;
}

std::size_t digits(std::uint64_t n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// Names as the input has them, escaped, separated by commas; with a cap,
// only so many, and how many there are.
std::string names_text(const name_list& names, language lang, std::size_t cap = SIZE_MAX) {
  std::string text;
  const std::size_t shown = std::min(cap, names.size());
  for (std::size_t k = 0; k < shown; ++k) text += (k > 0 ? "," : "") + escaped(names[k]);
  if (shown < names.size())
    text += ",... (" + std::to_string(names.size()) + (lang == language::hu ? " név)" : " names)");
  return text;
}

std::string dep_text(const dependency& d, language lang) {
  return names_text(d.lhs, lang) + "->" + names_text(d.rhs, lang);
}

std::size_t cell_width(const cell& x) {
  return 1 + digits(static_cast<std::uint64_t>(x.col) + 1) +
         (x.sym == 'b' ? digits(static_cast<std::uint64_t>(x.row) + 1) : 0);
}

void append_cell(std::string& text, const cell& x) {
  text += x.sym;
  if (x.sym == 'b') text += std::to_string(x.row + 1);
  text += std::to_string(x.col + 1);
}

std::string cell_text(const cell& x) {
  std::string text;
  append_cell(text, x);
  return text;
}

// Rows named in a sentence, "row 3", "rows 1, 4 and 7", "rows 1, 4 and 12
// more", in ascending order.
std::string rows_text(const std::vector<std::uint32_t>& rows, std::size_t more, language lang) {
  std::vector<std::string> items;
  for (std::uint32_t r : rows)
    items.push_back(std::to_string(r + 1) + (lang == language::hu ? "." : ""));
  if (more > 0)
    items.push_back(lang == language::hu ? "még " + std::to_string(more)
                                         : std::to_string(more) + " more");
  std::string text;
  if (lang == language::en) text = items.size() == 1 && more == 0 ? "row " : "rows ";
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) text += k + 1 == items.size() ? (lang == language::hu ? " és " : " and ") : ", ";
    text += items[k];
  }
  if (lang == language::hu) text += " sor";
  return text;
}

// "row 3" or "3. sor", with its scheme, whole or cut.
std::string row_named(const decomposition& c, std::uint32_t r, language lang, bool whole) {
  return (lang == language::hu ? std::to_string(r + 1) + ". sor" : "row " + std::to_string(r + 1)) +
         " (" + names_text(c.schemes[r], lang, whole ? SIZE_MAX : label_names) + ")";
}

// Writes `text` in lines of at most text_width columns, broken at spaces,
// and a line break after the last.
void write_paragraph(std::ostream& out, std::string_view text) {
  std::size_t start = 0, width = 0;
  std::string line;
  while (start < text.size()) {
    const std::size_t space = text.find(' ', start);
    const std::string_view word = text.substr(
        start, space == std::string_view::npos ? std::string_view::npos : space - start);
    const std::size_t w = width_of(word);
    if (!line.empty() && width + 1 + w > text_width) {
      out << line << line_break;
      line.clear();
      width = 0;
    }
    if (!line.empty()) {
      line += ' ';
      ++width;
    }
    line += word;
    width += w;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  out << line << line_break;
}

// The legend under the first table, in lines.
const char* legend(language lang) {
  if (lang == language::hu)
    return "a1, a2, ...    megkülönböztetett szimbólumok: aj a j. oszlopban áll minden\r\n"
           "               olyan sorban, amelynek sémája tartalmazza az oszlop\r\n"
           "               attribútumát\r\n"
           "b12, b13, ...  a többi szimbólum, kezdetben mind egy cellában: bij az i. sor\r\n"
           "               j. oszlopában\r\n"
           "*              a cella már nem azt a szimbólumot tartalmazza, mint kezdetben\r\n";
  return "a1, a2, ...    distinguished symbols: aj stands in column j of each row whose\r\n"
         "               scheme has that column's attribute\r\n"
         "b12, b13, ...  the other symbols, each at first in one cell: bij in row i,\r\n"
         "               column j\r\n"
         "*              the cell holds another symbol than it was built with\r\n";
}

const char* step_rule(language lang) {
  if (lang == language::hu)
    return "Mindegyik egy függőséget alkalmaz két olyan sorra, amelyek a bal oldalán megegyeznek, "
           "és a jobb oldal egy oszlopában is egyezővé teszi őket: a régi szimbólum helyére az új "
           "kerül az oszlop minden cellájában, amely a régit tartalmazza.";
  return "Each applies a dependency to two rows that agree on its left side and makes them "
         "agree in a column of its right side: the old symbol becomes the new one in every "
         "cell of that column that holds it.";
}

// "a1 a2 a3", or "a1 a2 ... a400" for many columns, or the empty row.
std::string a_row_text(std::size_t cols, language lang) {
  if (cols == 0) return lang == language::hu ? "az üres sort" : "the empty row";
  std::string text;
  for (std::size_t j = 0; j < cols; ++j) {
    if (cols > screen_cols && j == 2) {
      text += " ... a" + std::to_string(cols);
      break;
    }
    text += (j > 0 ? " a" : "a") + std::to_string(j + 1);
  }
  return lang == language::hu ? "az " + text + " sort" : "the row " + text;
}

// A size in bytes, and for a large one in the largest unit that keeps it
// above 1.
std::string size_text(std::uint64_t bytes, language lang) {
  std::string text = std::to_string(bytes) + (lang == language::hu ? " bájt" : " bytes");
  if (bytes < 1024) return text;
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double in_unit = static_cast<double>(bytes) / 1024;
  std::size_t u = 0;
  for (; in_unit >= 1024 && u + 1 < sizeof units / sizeof *units; ++u) in_unit /= 1024;
  return text + " (" + std::to_string(static_cast<std::uint64_t>(in_unit + 0.5)) + " " + units[u] +
         ")";
}

// --- The replay ----------------------------------------------------------

// The tableau as the shown steps alone make it from the tableau as built:
// the symbols the text prints. Cells no step has reached are not stored.
class replay {
 public:
  explicit replay(const decomposition& c) : c_(c) {}

  cell at(std::uint32_t row, std::uint32_t col) const {
    const auto it = cells_.find(key(row, col));
    if (it == cells_.end()) return first_cell(c_, row, col);
    if (it->second == a_class) return cell('a', -1, static_cast<std::int32_t>(col));
    return classes_[it->second].sym;
  }

  // Applies s: the symbol of its row's cell gives way to that of its
  // source's, which differs, in every cell of the column that holds it.
  // Gives the two symbols and the other rows that held the old one.
  void apply(const step& s, cell& before, cell& after, std::vector<std::uint32_t>& also) {
    const std::uint32_t x = class_of(s.row, s.col, true);
    before = classes_[x].sym;
    also.clear();
    for (std::uint32_t r : classes_[x].rows)
      if (r != s.row) also.push_back(r);
    const std::uint32_t y = class_of(s.source, s.col, !holds(c_, s.source, s.col));
    assert(x != y && "the shown steps join different symbols");
    if (y == a_class) {
      after = cell('a', -1, static_cast<std::int32_t>(s.col));
      for (std::uint32_t r : classes_[x].rows) cells_[key(r, s.col)] = a_class;
      std::vector<std::uint32_t>().swap(classes_[x].rows);
      return;
    }
    after = classes_[y].sym;
    std::uint32_t into = y, from = x;
    if (classes_[x].rows.size() > classes_[y].rows.size()) std::swap(into, from);
    for (std::uint32_t r : classes_[from].rows) {
      cells_[key(r, s.col)] = into;
      classes_[into].rows.push_back(r);
    }
    std::vector<std::uint32_t>().swap(classes_[from].rows);
    classes_[into].sym = after;
  }

 private:
  static constexpr std::uint32_t a_class = UINT32_MAX;

  struct symbol_class {
    cell sym;
    std::vector<std::uint32_t> rows;
  };

  static std::uint64_t key(std::uint32_t row, std::uint32_t col) {
    return static_cast<std::uint64_t>(col) << 32 | row;
  }

  // The class of the cell, made for a cell that holds the b it was built
  // with when `make`; a cell that holds its a from the start is in a_class.
  std::uint32_t class_of(std::uint32_t row, std::uint32_t col, bool make) {
    const auto it = cells_.find(key(row, col));
    if (it != cells_.end()) return it->second;
    if (!make) return a_class;
    const auto k = static_cast<std::uint32_t>(classes_.size());
    classes_.push_back({first_cell(c_, row, col), {row}});
    cells_.emplace(key(row, col), k);
    return k;
  }

  const decomposition& c_;
  std::unordered_map<std::uint64_t, std::uint32_t> cells_;  // (col, row) -> class
  std::vector<symbol_class> classes_;
};

// --- Tables --------------------------------------------------------------

// What a tableau's tables show: every row and column, the rows and columns
// the steps touch as a table, or, when those are more columns than a screen
// holds, the cells the steps read, a line per row.
struct view {
  bool whole = true;
  bool sparse = false;
  std::vector<std::uint32_t> rows, cols;                       // shown, ascending
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;  // sparse: (row, col), ascending
};

std::vector<std::uint32_t> first_n(std::size_t n) {
  std::vector<std::uint32_t> list(n);
  for (std::uint32_t k = 0; k < n; ++k) list[k] = k;
  return list;
}

void sort_unique(std::vector<std::uint32_t>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

view make_view(const decomposition& c, const explanation& e, bool all) {
  const std::size_t rows = c.table.rows(), cols = c.table.cols();
  view v;
  if (all || (rows <= screen_rows && cols <= screen_cols)) {
    v.rows = first_n(rows);
    v.cols = first_n(cols);
    return v;
  }
  v.whole = false;
  std::vector<std::uint32_t> touched_rows, touched_cols;
  if (e.row) touched_rows.push_back(*e.row);
  for (const step& s : e.steps) {
    touched_rows.push_back(s.row);
    touched_rows.push_back(s.source);
    touched_cols.push_back(s.col);
    for (std::uint32_t l : c.lhs_cols[s.dep]) touched_cols.push_back(l);
  }
  sort_unique(touched_rows);
  sort_unique(touched_cols);
  v.rows = rows <= screen_rows    ? first_n(rows)
           : touched_rows.empty() ? first_n(screen_rows)
                                  : touched_rows;
  v.cols = cols <= screen_cols    ? first_n(cols)
           : touched_cols.empty() ? first_n(screen_cols)
                                  : touched_cols;
  if (v.cols.size() <= screen_cols) return v;
  v.sparse = true;
  for (const step& s : e.steps)
    for (std::uint32_t r : {s.row, s.source}) {
      v.cells.emplace_back(r, s.col);
      for (std::uint32_t l : c.lhs_cols[s.dep]) v.cells.emplace_back(r, l);
    }
  if (e.row)
    for (std::uint32_t j = 0; j < cols; ++j)
      if (!holds(c, *e.row, j)) v.cells.emplace_back(*e.row, j);
  std::sort(v.cells.begin(), v.cells.end());
  v.cells.erase(std::unique(v.cells.begin(), v.cells.end()), v.cells.end());
  v.rows.clear();
  for (const auto& rc : v.cells)
    if (v.rows.empty() || v.rows.back() != rc.first) v.rows.push_back(rc.first);
  return v;
}

// A row's label in a table: its number and its scheme.
std::string row_label(const decomposition& c, std::uint32_t i, bool whole, language lang) {
  return std::to_string(i + 1) + " " +
         names_text(c.schemes[i], lang, whole ? SIZE_MAX : label_names);
}

// How a table of some of a view's rows is laid out: the widest label, the
// widest entry of each column, and its size in bytes, line breaks included.
struct layout {
  std::size_t label_width = 0;
  std::vector<std::size_t> width;
  std::uint64_t bytes = 0;
};

// A layout being made: the columns as wide as their names so far, and the
// bytes of the rows added, but for their padding.
struct layout_sums {
  layout t;
  std::vector<std::size_t> name_bytes;
  std::size_t rows = 0;
  std::uint64_t row_bytes = 0;  // labels and entries of the rows, unpadded, and line breaks
};

layout_sums start_layout(const decomposition& c, const view& v) {
  layout_sums s;
  const std::size_t n = v.cols.size();
  s.t.width.resize(n);
  s.name_bytes.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string name = escaped(c.attributes[v.cols[k]]);
    s.t.width[k] = width_of(name);
    s.name_bytes[k] = name.size();
  }
  return s;
}

// Adds row i's label, and its last entry of `last_width` columns.
void add_row(layout_sums& s, const decomposition& c, const view& v, std::uint32_t i, language lang,
             std::size_t last_width) {
  const std::string label = row_label(c, i, v.whole, lang);
  const std::size_t w = width_of(label);
  s.t.label_width = std::max(s.t.label_width, w);
  s.row_bytes += label.size() - w + 2 * v.cols.size() + 2 + last_width;
  ++s.rows;
}

layout finish_layout(layout_sums& s) {
  layout& t = s.t;
  const std::size_t n = t.width.size();
  std::uint64_t padded = 0;  // the entries of a line but its last, padded
  for (std::size_t k = 0; k + 1 < n; ++k) padded += t.width[k];
  t.bytes = t.label_width + 2 * n + 2 + padded + (n > 0 ? s.name_bytes[n - 1] : 0);
  t.bytes += s.row_bytes + s.rows * (t.label_width + padded);
  return t;
}

// The layout of the table of `rows` and v's columns, each cell as
// `cell_at(row, col)` gives it.
template <class CellAt>
layout measure(const decomposition& c, const view& v, const std::vector<std::uint32_t>& rows,
               language lang, CellAt cell_at) {
  layout_sums s = start_layout(c, v);
  const std::size_t n = v.cols.size();
  for (std::uint32_t i : rows) {
    std::size_t last = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const cell now = cell_at(i, v.cols[k]);
      const std::size_t w = cell_width(now) + (now == first_cell(c, i, v.cols[k]) ? 0 : 1);
      s.t.width[k] = std::max(s.t.width[k], w);
      last = w;
    }
    add_row(s, c, v, i, lang, last);
  }
  return finish_layout(s);
}

// The same for the whole tableau as built, from the rows holding each
// column, without a look at every cell.
layout measure_whole_built(const decomposition& c, const view& v, language lang) {
  layout_sums s = start_layout(c, v);
  const std::size_t rows = c.table.rows(), n = v.cols.size();
  for (std::uint32_t j = 0; j < n; ++j) {
    const std::uint32_t *first = c.table.holders_begin(j), *last = c.table.holders_end(j);
    if (first != last) s.t.width[j] = std::max(s.t.width[j], cell_width(cell('a', -1, j)));
    // The last row that does not hold the column has its widest b.
    std::size_t i = rows;
    while (i > 0 && last != first && *(last - 1) == i - 1) {
      --i;
      --last;
    }
    if (i > 0) s.t.width[j] = std::max(s.t.width[j], cell_width(cell('b', std::int32_t(i - 1), j)));
  }
  for (std::uint32_t i = 0; i < rows; ++i)
    add_row(s, c, v, i, lang, n > 0 ? cell_width(first_cell(c, i, std::uint32_t(n - 1))) : 0);
  return finish_layout(s);
}

// Writes the table that `t` lays out.
template <class CellAt>
void write_table(std::ostream& out, const decomposition& c, const view& v,
                 const std::vector<std::uint32_t>& rows, const layout& t, language lang,
                 CellAt cell_at) {
  std::string line;
  auto pad = [&](std::size_t now, std::size_t to) { line.append(to - now, ' '); };
  line.append(t.label_width, ' ');
  for (std::size_t k = 0; k < v.cols.size(); ++k) {
    const std::string name = escaped(c.attributes[v.cols[k]]);
    line += "  ";
    line += name;
    if (k + 1 < v.cols.size()) pad(width_of(name), t.width[k]);
  }
  out << line << line_break;
  for (std::uint32_t i : rows) {
    if (!out) return;  // nothing more can be written
    line = row_label(c, i, v.whole, lang);
    pad(width_of(line), t.label_width);
    for (std::size_t k = 0; k < v.cols.size(); ++k) {
      const std::uint32_t j = v.cols[k];
      const cell now = cell_at(i, j);
      line += "  ";
      const std::size_t start = line.size();
      append_cell(line, now);
      if (now != first_cell(c, i, j)) line += '*';
      if (k + 1 < v.cols.size()) pad(line.size() - start, t.width[k]);
    }
    out << line << line_break;
  }
}

// Writes v's cells of `rows`, a line per row, each cell as its column's name,
// '=' and its entry.
template <class CellAt>
void write_cells(std::ostream& out, const decomposition& c, const view& v,
                 const std::vector<std::uint32_t>& rows, language lang, CellAt cell_at) {
  std::string line;
  auto at = v.cells.begin();
  for (std::uint32_t i : rows) {
    while (at != v.cells.end() && at->first < i) ++at;
    if (!out) return;
    line = row_named(c, i, lang, v.whole) + ":";
    for (; at != v.cells.end() && at->first == i; ++at) {
      const cell now = cell_at(i, at->second);
      line += "  " + escaped(c.attributes[at->second]) + "=";
      append_cell(line, now);
      if (now != first_cell(c, i, at->second)) line += '*';
    }
    out << line << line_break;
  }
}

// --- The text ------------------------------------------------------------

// A stream buffer that only counts what is written to it.
class counting_buffer : public std::streambuf {
 public:
  std::uint64_t count() const { return count_; }

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count_ += static_cast<std::uint64_t>(n);
    return n;
  }
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) ++count_;
    return traits_type::not_eof(ch);
  }

 private:
  std::uint64_t count_ = 0;
};

// Writes the text of one explanation. With `all` it first goes through the
// text without writing it, counting its bytes, the tables' from their
// layouts and the steps of a lossy chase, which is not made again for that,
// from the length of the first ones.
class writer {
 public:
  writer(std::ostream& out, decomposition& c, const explanation& e, language lang, bool all)
      : out_(&out), c_(c), e_(e), lang_(lang), all_(all), hu_(lang == language::hu),
        v_(make_view(c, e, all)) {}

  // The final tableau's cells.
  auto final_at() const {
    return [this](std::uint32_t i, std::uint32_t j) { return c_.table.get(i, j); };
  }

  void write() {
    // The final tableau is laid out while the tableau is the final one.
    if (!e_.row && !v_.sparse) final_layout_ = measure(c_, v_, v_.rows, lang_, final_at());
    if (all_) {
      std::ostream* const out = out_;
      counting_buffer counter;
      std::ostream counted(&counter);
      out_ = &counted;
      counting_ = true;
      write_body();
      counting_ = false;
      out_ = out;
      // The first line counts too, with what it says of itself; a few
      // tries settle its length.
      const std::uint64_t body = counter.count() + counted_;
      std::uint64_t first = 0;
      for (int tries = 0; tries < 4; ++tries) {
        const std::uint64_t said = body + first;
        counting_buffer line;
        std::ostream first_line(&line);
        out_ = &first_line;
        write_size(said);
        if (line.count() == first) break;
        first = line.count();
      }
      out_ = out;
      write_size(body + first);
    }
    write_body();
  }

 private:
  void write_body() {
    if (e_.row)
      write_lossless();
    else
      write_lossy();
  }

  void write_lossless() {
    const std::uint32_t r = *e_.row;
    write_built();
    if (e_.steps.empty()) {
      write_paragraph(
          *out_,
          hu_ ? "Ebben a sorban kezdettől fogva csak megkülönböztetett szimbólumok állnak: " +
                    row_named(c_, r, lang_, v_.whole) + "."
              : capital(row_named(c_, r, lang_, v_.whole)) +
                    " holds distinguished symbols only from the start.");
    } else {
      write_paragraph(
          *out_, std::string(hu_ ? "A döntéshez szükséges lépések, az eljárás sorrendjében. "
                                 : "The steps the verdict needs, in the order of the chase. ") +
                     step_rule(lang_));
      *out_ << line_break;
      replay now(c_);
      for (const step& s : e_.steps) write_replayed(now, s);
      *out_ << line_break;
      const std::string lead =
          hu_ ? "Az alábbi sor most már csak megkülönböztetett szimbólumokat tartalmaz"
              : capital(row_named(c_, r, lang_, v_.whole)) +
                    " now holds distinguished symbols only";
      const std::vector<std::uint32_t> complete = {r};
      auto at = [&](std::uint32_t i, std::uint32_t j) { return now.at(i, j); };
      if (v_.sparse) {
        write_paragraph(*out_, lead + (hu_ ? "; a lépések által megváltoztatott cellái:"
                                           : "; the cells the steps changed:"));
        *out_ << line_break;
        write_cells(*out_, c_, v_, complete, lang_, at);
      } else {
        write_paragraph(*out_, lead + ":");
        *out_ << line_break;
        table(complete, measure(c_, v_, complete, lang_, at), at);
      }
    }
    *out_ << line_break;
    write_paragraph(*out_, hu_ ? "A felbontás tehát veszteségmentes."
                               : "So the decomposition is lossless.");
  }

  void write_lossy() {
    write_built();
    if (e_.made > 0) {
      write_paragraph(*out_, std::string(hu_ ? "Az eljárás lépései, sorrendben. "
                                             : "The steps of the chase, in its order. ") +
                                 step_rule(lang_));
      *out_ << line_break;
      if (all_)
        write_every_step();
      else
        write_first_steps();
      *out_ << line_break;
      const std::string lead =
          hu_ ? "Az eljárás végén egyetlen sor sem tartalmaz csak megkülönböztetett szimbólumokat. "
                "Relációként olvasva (r, soronként egy rekord) a végső tábla minden függőséget "
                "kielégít"
              : "Once the chase has ended no row holds distinguished symbols only. Read as a "
                "relation r, a tuple per row, the final tableau satisfies every dependency";
      if (v_.sparse) {
        write_paragraph(*out_, lead + (hu_ ? "; a fenti cellák a végén:"
                                           : "; the cells shown above, as they end:"));
        *out_ << line_break;
        write_cells(*out_, c_, v_, v_.rows, lang_, final_at());
      } else {
        write_paragraph(*out_, lead + ":");
        *out_ << line_break;
        table(v_.rows, final_layout_, final_at());
        write_left_out();
      }
    } else {
      write_paragraph(
          *out_,
          hu_ ? "Egyetlen függőség sem változtat meg szimbólumot: a kiinduló tábla egyben a végső "
                "is, és egyetlen sora sem tartalmaz csak megkülönböztetett szimbólumokat. "
                "Relációként olvasva (r, soronként egy rekord) minden függőséget kielégít."
              : "No dependency changes a symbol: the tableau as built is also the final one, and "
                "no row holds distinguished symbols only. Read as a relation r, a tuple per row, "
                "it satisfies every dependency.");
    }
    *out_ << line_break;
    const std::string a_row = a_row_text(c_.table.cols(), lang_);
    write_paragraph(
        *out_, hu_ ? "Az r sémákra vett vetületeinek összekapcsolása tartalmazza " + a_row +
                         ", amely r-ben nincs meg. A felbontás tehát nem veszteségmentes."
                   : "The projections of r onto the schemes join back to a relation that holds " +
                         a_row + ", which r lacks. So the decomposition is not lossless.");
  }

  // The first steps of a lossy chase, replayed, and how many more it made.
  void write_first_steps() {
    replay now(c_);
    for (const step& s : e_.steps) write_replayed(now, s);
    if (e_.made == e_.steps.size()) return;
    const std::string more = std::to_string(e_.made - e_.steps.size());
    write_paragraph(*out_,
                    hu_ ? "... és még " + more +
                              " lépés, amelyet itt kihagytunk; az --explain=all mindet megmutatja."
                        : "... and " + more +
                              " more steps, left out here; --explain=all shows them all.");
  }

  // Every step of a lossy chase, written as the chase is made again from a
  // rebuilt tableau, with the symbols the tableau holds just before each.
  // When only counting, the steps count as long as the first ones are.
  void write_every_step() {
    if (counting_) {
      counting_buffer counter;
      std::ostream sample(&counter);
      replay now(c_);
      for (const step& s : e_.steps) {
        cell before, after;
        now.apply(s, before, after, also_);
        write_step(sample, s, before, after, also_);
      }
      if (!e_.steps.empty()) counted_ += counter.count() * e_.made / e_.steps.size();
      return;
    }
    c_.build_table();
    proof_log log([&](const tableau& t, const step& s) {
      if (!*out_) return;
      also_.clear();
      t.for_each_sharing(s.row, s.col, [&](std::uint32_t r) {
        if (r != s.row) also_.push_back(r);
      });
      write_step(*out_, s, t.get(s.row, s.col), t.get(s.source, s.col), also_);
    });
    c_.chase({}, &log);
  }

  // The first line of an explanation that leaves nothing out: how large it
  // will be.
  // will be, exactly but where a lossy chase's steps are counted as long as
  // the first ones.
  void write_size(std::uint64_t bytes) {
    const std::string size = size_text(bytes, lang_);
    const bool exact = e_.row || e_.made <= e_.steps.size();
    const std::string r = std::to_string(c_.table.rows()), k = std::to_string(c_.table.cols()),
                      n = std::to_string(e_.row ? e_.steps.size() : e_.made);
    write_paragraph(
        *out_, hu_ ? "Ez a magyarázat minden sort, oszlopot és lépést megmutat: " + r +
                         " soros és " + k + " oszlopos tábla, " + n + " lépés, összesen " +
                         (exact ? "" : "körülbelül ") + size + "."
                   : "This explanation shows every row, column and step: a tableau of " + r +
                         " rows and " + k + " columns, " + n + (n == "1" ? " step" : " steps") +
                         ", " + (exact ? "" : "about ") + size + " in all.");
    *out_ << line_break;
  }

  // A table, or when only counting its size.
  template <class CellAt>
  void table(const std::vector<std::uint32_t>& rows, const layout& t, CellAt cell_at) {
    if (counting_)
      counted_ += t.bytes;
    else
      write_table(*out_, c_, v_, rows, t, lang_, cell_at);
  }

  // The tableau as built and the legend.
  void write_built() {
    auto built = [&](std::uint32_t i, std::uint32_t j) { return first_cell(c_, i, j); };
    if (v_.sparse) {
      const std::string r = std::to_string(c_.table.rows()), k = std::to_string(c_.table.cols()),
                        n = std::to_string(v_.rows.size());
      write_paragraph(
          *out_,
          hu_ ? "A kiinduló táblának " + r + " sora és " + k +
                    " oszlopa van, több, mint ami egy képernyőre fér. Az i. sor j. oszlopában aj "
                    "áll, ha a sor sémája tartalmazza az oszlop attribútumát, különben bij. Alább "
                    "a lépések által érintett " +
                    n + " sor következik, mindegyik a lépések által olvasott cellákkal:"
              : "The tableau as built has " + r + " rows and " + k +
                    " columns, more than a screen holds. Row i holds aj in column j where its "
                    "scheme has that column's attribute, and bij elsewhere. Below are the " +
                    n + " rows that the steps touch, each with the cells they read:");
      *out_ << line_break;
      write_cells(*out_, c_, v_, v_.rows, lang_, built);
    } else {
      write_paragraph(*out_, hu_ ? "A kiinduló tábla, sémánként egy sor:"
                                 : "The tableau as built, a row per scheme:");
      *out_ << line_break;
      if (!built_layout_)
        built_layout_ =
            v_.whole ? measure_whole_built(c_, v_, lang_) : measure(c_, v_, v_.rows, lang_, built);
      table(v_.rows, *built_layout_, built);
      write_left_out();
    }
    *out_ << line_break << legend(lang_) << line_break;
  }

  // Under a cut table: how much of the tableau it leaves out.
  void write_left_out() {
    if (v_.whole) return;
    const std::size_t rows = c_.table.rows(), cols = c_.table.cols();
    const std::size_t rows_out = rows - v_.rows.size(), cols_out = cols - v_.cols.size();
    if (rows_out == 0 && cols_out == 0) return;
    const std::string r = std::to_string(rows), k = std::to_string(cols);
    std::string text;
    if (hu_) {
      text = "Kihagyva a bemutatott lépések által nem érintett ";
      if (rows_out > 0) text += std::to_string(rows_out) + " sor";
      if (rows_out > 0 && cols_out > 0) text += " és ";
      if (cols_out > 0) text += std::to_string(cols_out) + " oszlop";
      text += " (a táblának " + r + " sora és " + k + " oszlopa van).";
    } else {
      text = "Left out: ";
      if (rows_out > 0) text += std::to_string(rows_out) + " of the " + r + " rows";
      if (rows_out > 0 && cols_out > 0) text += " and ";
      if (cols_out > 0) text += std::to_string(cols_out) + " of the " + k + " columns";
      text += ", which the steps shown do not touch.";
    }
    *out_ << line_break;
    write_paragraph(*out_, text);
  }

  void write_replayed(replay& now, const step& s) {
    cell before, after;
    now.apply(s, before, after, also_);
    if (*out_) write_step(*out_, s, before, after, also_);
  }

  // One step's line: its pass and dependency, the rows that agree on the
  // left side, the cell, its old and new symbols and the other rows whose
  // cells change with it, which `also` holds (and loses).
  void write_step(std::ostream& out, const step& s, const cell& before, const cell& after,
                  std::vector<std::uint32_t>& also) {
    const dependency& d = c_.deps[s.dep];
    const std::string lhs = names_text(d.lhs, lang_), col = escaped(c_.attributes[s.col]);
    const std::string x = std::to_string(s.row + 1), y = std::to_string(s.source + 1);
    std::string line;
    if (hu_)
      line = std::to_string(s.pass) + ". menet, " + dep_text(d, lang_) + ": " + x + ". és " + y +
             ". sor megegyezik a bal oldalon (" + lhs + "); " + x + ". sor, " + col +
             " oszlop: " + cell_text(before) + " helyére " + cell_text(after) + " kerül";
    else
      line = "pass " + std::to_string(s.pass) + ", " + dep_text(d, lang_) + ": rows " + x +
             " and " + y + " agree on " + lhs + "; row " + x + ", column " + col + ": " +
             cell_text(before) + " becomes " + cell_text(after);
    if (!also.empty()) {
      std::size_t more = 0;
      if (!all_ && also.size() > also_shown) {
        std::nth_element(also.begin(), also.begin() + also_shown, also.end());
        more = also.size() - also_shown;
        also.resize(also_shown);
      }
      std::sort(also.begin(), also.end());
      line += (hu_ ? " (még: " : " (also in ") + rows_text(also, more, lang_) + ")";
    }
    out << line << line_break;
  }

  static std::string capital(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
  }

  std::ostream* out_;
  decomposition& c_;
  const explanation& e_;
  const language lang_;
  const bool all_, hu_;
  const view v_;
  bool counting_ = false;
  std::uint64_t counted_ = 0;  // bytes counted but not written to *out_
  std::optional<layout> built_layout_;
  layout final_layout_;
  std::vector<std::uint32_t> also_;
};

}  // namespace

void print_explanation(std::ostream& out, decomposition& c, const explanation& e, language lang,
                       bool all) {
  writer(out, c, e, lang, all).write();
}
