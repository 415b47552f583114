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
#include "tables.h"
#include "text_fields.h"

namespace {

constexpr std::uint32_t none = UINT32_MAX;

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
    assert(scheme_holds(*c_, row, col_) &&
           "a cell in no identification holds what it was built with");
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
    if (scheme_holds(*c_, row, col_)) {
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
    if (!scheme_holds(c, r, j)) ask(j, r, a);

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

constexpr std::size_t screen_rows = 40;  // a tableau larger than a screen is cut
constexpr std::size_t screen_cols = 20;
constexpr std::size_t label_names = 8;  // of a scheme, in a cut tableau
constexpr std::size_t also_shown = 8;   // rows named in a step, in a cut explanation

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
std::string row_named(const markup& m, const decomposition& c, std::uint32_t r, language lang,
                      bool whole) {
  return (lang == language::hu ? std::to_string(r + 1) + ". sor" : "row " + std::to_string(r + 1)) +
         " (" + m.names(c.schemes[r], lang, whole ? SIZE_MAX : label_names) + ")";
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
std::string a_row_text(const markup& m, std::size_t cols, language lang) {
  if (cols == 0) return lang == language::hu ? "az üres sort" : "the empty row";
  std::string text;
  for (std::size_t j = 0; j < cols; ++j) {
    if (cols > screen_cols && j == 2) {
      text += " ... " + m.symbol('a', std::to_string(cols));
      break;
    }
    text += (j > 0 ? " " : "") + m.symbol('a', std::to_string(j + 1));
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
    if (it == cells_.end()) return built_cell(c_, row, col);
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
    const std::uint32_t y = class_of(s.source, s.col, !scheme_holds(c_, s.source, s.col));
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
    classes_.push_back({built_cell(c_, row, col), {row}});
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
      if (!scheme_holds(c, *e.row, j)) v.cells.emplace_back(*e.row, j);
  std::sort(v.cells.begin(), v.cells.end());
  v.cells.erase(std::unique(v.cells.begin(), v.cells.end()), v.cells.end());
  v.rows.clear();
  for (const auto& rc : v.cells)
    if (v.rows.empty() || v.rows.back() != rc.first) v.rows.push_back(rc.first);
  return v;
}

// Writes v's cells of `rows`, a line per row, each cell as its column's name,
// '=' and its entry.
template <class CellAt>
void write_cells(std::ostream& out, const markup& m, const decomposition& c, const view& v,
                 const std::vector<std::uint32_t>& rows, language lang, CellAt cell_at) {
  std::string line;
  auto at = v.cells.begin();
  for (std::uint32_t i : rows) {
    while (at != v.cells.end() && at->first < i) ++at;
    if (!out) return;
    line = row_named(m, c, i, lang, v.whole) + ":";
    for (; at != v.cells.end() && at->first == i; ++at) {
      const cell now = cell_at(i, at->second);
      line += "  " + m.name(c.attributes[at->second]) + "=";
      m.append_entry(line, now, now != built_cell(c, i, at->second));
    }
    m.line(out, line);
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
  writer(std::ostream& out, decomposition& c, const explanation& e, language lang, bool all,
         table_format f)
      : out_(&out), c_(c), e_(e), lang_(lang), all_(all), hu_(lang == language::hu), m_(f),
        v_(make_view(c, e, all)), table_(m_, c, v_.cols, v_.whole ? SIZE_MAX : label_names, lang) {}

  // The final tableau's cells.
  auto final_at() const {
    return [this](std::uint32_t i, std::uint32_t j) { return c_.table.get(i, j); };
  }

  void write() {
    // The final tableau is laid out while the tableau is the final one.
    if (!e_.row && !v_.sparse) final_layout_ = table_.measure(v_.rows, final_at());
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
      m_.paragraph(
          *out_,
          hu_ ? "Ebben a sorban kezdettől fogva csak megkülönböztetett szimbólumok állnak: " +
                    row_named(m_, c_, r, lang_, v_.whole) + "."
              : capital(row_named(m_, c_, r, lang_, v_.whole)) +
                    " holds distinguished symbols only from the start.");
    } else {
      m_.paragraph(*out_,
                   std::string(hu_ ? "A döntéshez szükséges lépések, az eljárás sorrendjében. "
                                   : "The steps the verdict needs, in the order of the chase. ") +
                       step_rule(lang_));
      *out_ << line_break;
      replay now(c_);
      for (const step& s : e_.steps) write_replayed(now, s);
      *out_ << line_break;
      const std::string lead =
          hu_ ? "Az alábbi sor most már csak megkülönböztetett szimbólumokat tartalmaz"
              : capital(row_named(m_, c_, r, lang_, v_.whole)) +
                    " now holds distinguished symbols only";
      const std::vector<std::uint32_t> complete = {r};
      auto at = [&](std::uint32_t i, std::uint32_t j) { return now.at(i, j); };
      if (v_.sparse) {
        m_.paragraph(*out_, lead + (hu_ ? "; a lépések által megváltoztatott cellái:"
                                        : "; the cells the steps changed:"));
        *out_ << line_break;
        write_cells(*out_, m_, c_, v_, complete, lang_, at);
      } else {
        m_.paragraph(*out_, lead + ":");
        *out_ << line_break;
        table(complete, table_.measure(complete, at), at);
      }
    }
    *out_ << line_break;
    m_.paragraph(*out_,
                 hu_ ? "A felbontás tehát veszteségmentes." : "So the decomposition is lossless.");
  }

  void write_lossy() {
    write_built();
    if (e_.made > 0) {
      m_.paragraph(*out_, std::string(hu_ ? "Az eljárás lépései, sorrendben. "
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
        m_.paragraph(*out_, lead + (hu_ ? "; a fenti cellák a végén:"
                                        : "; the cells shown above, as they end:"));
        *out_ << line_break;
        write_cells(*out_, m_, c_, v_, v_.rows, lang_, final_at());
      } else {
        m_.paragraph(*out_, lead + ":");
        *out_ << line_break;
        table(v_.rows, final_layout_, final_at());
        write_left_out();
      }
    } else {
      m_.paragraph(
          *out_,
          hu_ ? "Egyetlen függőség sem változtat meg szimbólumot: a kiinduló tábla egyben a végső "
                "is, és egyetlen sora sem tartalmaz csak megkülönböztetett szimbólumokat. "
                "Relációként olvasva (r, soronként egy rekord) minden függőséget kielégít."
              : "No dependency changes a symbol: the tableau as built is also the final one, and "
                "no row holds distinguished symbols only. Read as a relation r, a tuple per row, "
                "it satisfies every dependency.");
    }
    *out_ << line_break;
    const std::string a_row = a_row_text(m_, c_.table.cols(), lang_);
    m_.paragraph(*out_,
                 hu_ ? "Az r sémákra vett vetületeinek összekapcsolása tartalmazza " + a_row +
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
    const std::string option = m_.words("--explain=all");
    m_.paragraph(*out_, hu_ ? "... és még " + more + " lépés, amelyet itt kihagytunk; az " +
                                  option + " mindet megmutatja."
                            : "... and " + more + " more steps, left out here; " + option +
                                  " shows them all.");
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
    m_.paragraph(*out_, hu_ ? "Ez a magyarázat minden sort, oszlopot és lépést megmutat: " + r +
                                  " soros és " + k + " oszlopos tábla, " + n + " lépés, összesen " +
                                  (exact ? "" : "körülbelül ") + size + "."
                            : "This explanation shows every row, column and step: a tableau of " +
                                  r + " rows and " + k + " columns, " + n +
                                  (n == "1" ? " step" : " steps") + ", " + (exact ? "" : "about ") +
                                  size + " in all.");
    *out_ << line_break;
  }

  // A table, or when only counting its size.
  template <class CellAt>
  void table(const std::vector<std::uint32_t>& rows, const table_layout& t, CellAt cell_at) {
    if (counting_)
      counted_ += t.bytes;
    else
      table_.write(*out_, rows, t, cell_at);
  }

  // The tableau as built and the legend.
  void write_built() {
    auto built = [&](std::uint32_t i, std::uint32_t j) { return built_cell(c_, i, j); };
    if (v_.sparse) {
      const std::string r = std::to_string(c_.table.rows()), k = std::to_string(c_.table.cols()),
                        n = std::to_string(v_.rows.size());
      const std::string aj = m_.symbol('a', "j"), bij = m_.symbol('b', "ij");
      m_.paragraph(
          *out_,
          hu_ ? "A kiinduló táblának " + r + " sora és " + k +
                    " oszlopa van, több, mint ami egy képernyőre fér. Az i. sor j. oszlopában " +
                    aj + " áll, ha a sor sémája tartalmazza az oszlop attribútumát, különben " +
                    bij + ". Alább a lépések által érintett " + n +
                    " sor következik, mindegyik a lépések által olvasott cellákkal:"
              : "The tableau as built has " + r + " rows and " + k +
                    " columns, more than a screen holds. Row i holds " + aj +
                    " in column j where its scheme has that column's attribute, and " + bij +
                    " elsewhere. Below are the " + n +
                    " rows that the steps touch, each with the cells they read:");
      *out_ << line_break;
      write_cells(*out_, m_, c_, v_, v_.rows, lang_, built);
    } else {
      m_.paragraph(*out_, hu_ ? "A kiinduló tábla, sémánként egy sor:"
                              : "The tableau as built, a row per scheme:");
      *out_ << line_break;
      if (!built_layout_)
        built_layout_ = v_.whole ? table_.measure_built() : table_.measure(v_.rows, built);
      table(v_.rows, *built_layout_, built);
      write_left_out();
    }
    *out_ << line_break;
    m_.legend(*out_, lang_);
    *out_ << line_break;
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
    m_.paragraph(*out_, text);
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
    const std::string lhs = m_.names(d.lhs, lang_), col = m_.name(c_.attributes[s.col]);
    const std::string x = std::to_string(s.row + 1), y = std::to_string(s.source + 1);
    std::string line;
    if (hu_)
      line = std::to_string(s.pass) + ". menet, " + m_.dep(d, lang_) + ": " + x + ". és " + y +
             ". sor megegyezik a bal oldalon (" + lhs + "); " + x + ". sor, " + col +
             " oszlop: " + m_.symbol(before) + " helyére " + m_.symbol(after) + " kerül";
    else
      line = "pass " + std::to_string(s.pass) + ", " + m_.dep(d, lang_) + ": rows " + x + " and " +
             y + " agree on " + lhs + "; row " + x + ", column " + col + ": " + m_.symbol(before) +
             " becomes " + m_.symbol(after);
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
    m_.line(out, line);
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
  const markup m_;
  const view v_;
  const tableau_table table_;
  bool counting_ = false;
  std::uint64_t counted_ = 0;  // bytes counted but not written to *out_
  std::optional<table_layout> built_layout_;
  table_layout final_layout_;
  std::vector<std::uint32_t> also_;
};

}  // namespace

void print_explanation(std::ostream& out, decomposition& c, const explanation& e, language lang,
                       bool all, table_format f) {
  writer(out, c, e, lang, all, f).write();
}

void replay_steps(const decomposition& c, const explanation& e, const shown_step_fn& each) {
  replay now(c);
  cell before, after;
  std::vector<std::uint32_t> also;
  for (const step& s : e.steps) {
    now.apply(s, before, after, also);
    std::sort(also.begin(), also.end());
    each(s, before, after, also);
  }
}
