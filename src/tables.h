// Tableaux and the texts about them, for people, in a table_format: plain
// text for a terminal, Markdown (GitHub's, with pipe tables) or LaTeX (a
// tabular, symbols in math mode). The explanation (explain.h) and the trace
// (the dumps of decomposition.h) write through the markup here, so that a
// name, a symbol, a paragraph or a table looks alike in both.
//
// In text a name is written as read but for bytes below 0x20 and 0x7F,
// which are escaped as in error lines (escaped in failure.h). Markdown and
// LaTeX escape it so, then write it as UTF-8 (as_utf8 in text_encoding.h)
// and escape what the format would read as markup: in Markdown with a
// backslash, in LaTeX with its commands (\{, \textbackslash{}, ...), so
// that a LaTeX text compiles with the utf8 input encoding and its names
// print as read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "decomposition.h"
#include "language.h"
#include "table_format.h"

// The columns that `text` takes on a terminal: its characters when it is
// UTF-8, else its bytes.
std::size_t width_of(std::string_view text);

// Whether row i's scheme holds column j: whether the cell holds the a from
// the start.
bool scheme_holds(const decomposition& c, std::uint32_t i, std::uint32_t j);

// The cell of row i in column j as the tableau was built.
cell built_cell(const decomposition& c, std::uint32_t i, std::uint32_t j);

// How a table is laid out: the widest row label, the widest entry of each
// column, names included, in terminal columns, and the table's size in
// bytes, line breaks included.
struct table_layout {
  std::size_t label_width = 0;
  std::vector<std::size_t> width;
  std::uint64_t bytes = 0;
};

// The pieces of a text in one format. The pieces of a line come as strings
// ready to be put together; blocks are written to a stream, each ended by a
// line break, and a line break alone between two blocks parts them.
class markup {
 public:
  explicit markup(table_format f) : f_(f) {}

  table_format format() const { return f_; }

  // --- Pieces of a line --------------------------------------------------

  // A name, escaped as above.
  std::string name(std::string_view name) const;

  // Names separated by commas; with a cap, only so many, and how many there
  // are, in `lang`.
  std::string names(const name_list& names, language lang, std::size_t cap = SIZE_MAX) const;

  // A dependency as the input writes it, "A,B->C" (an arrow in LaTeX).
  std::string dep(const dependency& d, language lang) const;

  // A symbol: its letter and its subscript, "b13", or in LaTeX "$b_{13}$";
  // the subscript may be letters standing for numbers, as in "aj".
  std::string symbol(char sym, std::string_view subscript) const;

  // A cell's symbol: a(j) or b(i)(j), counting from 1, with the row and
  // column its symbol was made for.
  std::string symbol(const cell& x) const;

  // A cell's symbol as a table or a list of cells shows it, marked when the
  // cell holds another than it was built with: "a3*" in text, bold ("**a3**",
  // "$\mathbf{a_{3}}$") in Markdown and LaTeX. `entry_width` is its width.
  void append_entry(std::string& text, const cell& x, bool changed) const;
  std::size_t entry_width(const cell& x, bool changed) const;

  // Text of the tool's own, which needs escaping only in LaTeX, where "--"
  // would print as a dash.
  std::string words(std::string_view text) const;

  // --- Blocks -------------------------------------------------------------

  // A paragraph: in text in lines of at most 76 columns, broken at spaces;
  // in Markdown and LaTeX a line of its own.
  void paragraph(std::ostream& out, std::string_view text) const;

  // One of a run of lines, such as the steps: in text a line as it is, in
  // Markdown an item of a list, in LaTeX a paragraph.
  void line(std::ostream& out, std::string_view text) const;

  // What the symbols of a table and its marks mean, as lines of `line`, in
  // text laid out in two columns.
  void legend(std::ostream& out, language lang) const;

  // --- Tables -------------------------------------------------------------
  //
  // A table is written as begin_table, a head line of the columns' names, a
  // line per row, then end_table. A line is made by start_line, then
  // add_entry for each column in turn, then end_line, which writes it; each
  // entry is padded to its column's width (but in text the last), so that
  // the table's columns line up in the text too. In text the columns are
  // parted by two spaces, in Markdown by "|" and in LaTeX by "&".

  // What comes before the head line: in LaTeX the start of the tabular. The
  // head line is a line with an empty label; in Markdown the delimiter row
  // follows it, in LaTeX a rule.
  void begin_table(std::ostream& out, const table_layout& t) const;
  void start_line(std::string& line, const table_layout& t, std::string_view label,
                  std::size_t label_width) const;
  void add_entry(std::string& line, const table_layout& t, std::size_t k, std::string_view entry,
                 std::size_t entry_width) const;
  void end_line(std::ostream& out, std::string& line) const;
  void end_head(std::ostream& out, const table_layout& t) const;
  void end_table(std::ostream& out) const;

  // The bytes of the table that `t` lays out, but for its lines: what
  // begin_table, end_head and end_table write.
  std::uint64_t frame_bytes(const table_layout& t) const;

  // The bytes of a line of `t` whose label and entries take as many bytes
  // as columns, and whose last entry takes none where it is not padded.
  std::uint64_t line_bytes(const table_layout& t) const;

  // Whether the last entry of a line is padded to its column's width.
  bool pads_last() const { return f_ != table_format::text; }

 private:
  table_format f_;
};

// The start and the end of a complete LaTeX document, for the text between
// them: \documentclass{article} with the utf8 input encoding. pdflatex
// compiles it as it is.
void begin_latex_document(std::ostream& out);
void end_latex_document(std::ostream& out);

// Tables of a tableau: a head line of the columns' names over a line per
// row, its label (its number and its scheme) and then the cell of each
// column, marked where it holds another symbol than it was built with.
class tableau_table {
 public:
  // The tables of c's columns `cols`, ascending, in the markup m; a row's
  // label names at most `label_names` names of its scheme, and how many it
  // has in `lang`. c, m and cols must outlive the object.
  tableau_table(const markup& m, const decomposition& c, const std::vector<std::uint32_t>& cols,
                std::size_t label_names, language lang);

  // A row's label.
  std::string label(std::uint32_t row) const;

  // The layout of the table of `rows`, each cell as cell_at(row, col) gives
  // it.
  template <class CellAt>
  table_layout measure(const std::vector<std::uint32_t>& rows, CellAt cell_at) const;

  // The layout of every row of the tableau as built, from the rows holding
  // each column, without a look at every cell. The columns must be all of
  // c's.
  table_layout measure_built() const;

  // Writes the table of `rows` that `t` lays out, each cell as
  // cell_at(row, col) gives it, and stops early when `out` has failed.
  template <class CellAt>
  void write(std::ostream& out, const std::vector<std::uint32_t>& rows, const table_layout& t,
             CellAt cell_at) const;

 private:
  // A layout being made: the columns as wide as their names so far, and
  // the bytes of the rows added beyond what line_bytes counts for them.
  struct sums {
    table_layout t;
    std::size_t rows = 0;
    std::uint64_t rows_extra = 0;
  };

  sums start() const;
  void add_row(sums& s, std::uint32_t row, std::size_t last_width) const;
  table_layout finish(sums& s) const;

  const markup& m_;
  const decomposition& c_;
  const std::vector<std::uint32_t>& cols_;
  const std::size_t label_names_;
  const language lang_;
  std::vector<std::string> names_;  // of cols_, as m_ writes them
  std::vector<std::size_t> name_width_;
};

// Writes c's tableau as it stands as one table of every row and column in
// the markup m, followed by a line break in Markdown and LaTeX, which part
// it from what follows.
void print_tableau(std::ostream& out, const markup& m, const decomposition& c);

// --- The templates -----------------------------------------------------------

template <class CellAt>
table_layout tableau_table::measure(const std::vector<std::uint32_t>& rows, CellAt cell_at) const {
  sums s = start();
  const std::size_t n = cols_.size();
  for (std::uint32_t i : rows) {
    std::size_t last = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const cell now = cell_at(i, cols_[k]);
      const std::size_t w = m_.entry_width(now, now != built_cell(c_, i, cols_[k]));
      s.t.width[k] = std::max(s.t.width[k], w);
      last = w;
    }
    add_row(s, i, last);
  }
  return finish(s);
}

template <class CellAt>
void tableau_table::write(std::ostream& out, const std::vector<std::uint32_t>& rows,
                          const table_layout& t, CellAt cell_at) const {
  std::string line, entry;
  m_.begin_table(out, t);
  m_.start_line(line, t, {}, 0);
  for (std::size_t k = 0; k < cols_.size(); ++k)
    m_.add_entry(line, t, k, names_[k], name_width_[k]);
  m_.end_line(out, line);
  m_.end_head(out, t);
  for (std::uint32_t i : rows) {
    if (!out) return;  // nothing more can be written
    const std::string label = this->label(i);
    m_.start_line(line, t, label, width_of(label));
    for (std::size_t k = 0; k < cols_.size(); ++k) {
      const std::uint32_t j = cols_[k];
      const cell now = cell_at(i, j);
      entry.clear();
      m_.append_entry(entry, now, now != built_cell(c_, i, j));
      m_.add_entry(line, t, k, entry, entry.size());
    }
    m_.end_line(out, line);
  }
  m_.end_table(out);
}
