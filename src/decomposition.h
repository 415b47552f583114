// A decomposition of a relation scheme and its functional dependencies, with
// the tableau test for the lossless-join property.
//
// A run reads the problem, builds the tableau, chases it and asks for the
// verdict, in that order; the dumps show the problem and the tableau at any
// point after the tableau is built:
//
//   decomposition c(text);
//   if (auto bad = c.build_table()) { /* report *bad: the run ends */ }
//   c.chase();
//   bool lossless = c.is_lossless();
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chase.h"
#include "column_lists.h"
#include "failure.h"
#include "language.h"
#include "table_format.h"
#include "tableau.h"

class name_table;
class proof_log;
struct field_lists;

// Attribute names in the order written; names are byte strings compared byte
// for byte, and the empty string is a name too.
using name_list = std::vector<std::string>;

// One functional dependency lhs -> rhs.
struct dependency {
  name_list lhs;         // the left side, in the order written, repeats kept
  name_list rhs;         // the right side, likewise
  std::size_t line = 0;  // the input line that holds it, from 1
};

// Something in the input that is read as written but is likely a mistake,
// such as a name with a blank at its end or a dependency in the scheme block.
// In words it is `lead`, then the name in quotes if there is one, then `tail`.
struct input_warning {
  std::size_t line;  // the input line it is about, from 1
  std::string lead;
  std::optional<std::string> name;  // the name it is about, if any
  std::string tail;
};

class decomposition {
 public:
  // Reads the problem from text in the line convention of text_fields.h: one
  // scheme per line (names separated by ","), an empty line, then one
  // dependency per line ("A,B->C"), up to the next empty line or the end.
  // Whatever follows is not read. A UTF-8 byte-order mark at the start is not
  // part of the first name. Nothing is rejected here, but what is likely a
  // mistake is noted in `warnings`. Every name is looked up once, here: the
  // column lists below are what the tableau and the chase read.
  explicit decomposition(std::string_view text);

  // The same from the text's lines, as text_lines splits them; they need
  // outlive only the construction.
  explicit decomposition(const std::vector<std::string_view>& lines);

  // Reads the rest of the stream, which should be opened in binary mode, and
  // the problem from it as above.
  explicit decomposition(std::istream& in);

  // Builds the starting tableau, one row per scheme and one column per
  // attribute. Returns what ends the run instead of a verdict, if anything:
  // a dependency that names what no scheme holds (the first such name, left
  // side first, when there are two schemes or more; the first right-hand name
  // when there are none; with a single scheme such names have no effect), or
  // a problem of 2^31 schemes or attributes or more. The tableau is built all
  // the same, unless it is too large.
  std::optional<failure> build_table();

  // Applies the dependencies to the tableau in passes, each pass taking every
  // dependency in list order, until a pass changes no symbol. An application
  // that cannot change anything (no left-hand column has changed since its
  // last one) is skipped. `on_change(pass, i)` is called after each
  // application of deps[i] that changed a symbol, passes counting from 1.
  // With a `log` (proof_log.h), every application and identification is
  // noted there, for explaining the verdict (explain.h).
  //
  // Does nothing when build_table returned a failure. The tableau grows with
  // every identification of two symbols; when it no longer fits in memory,
  // std::bad_alloc is thrown and the tableau may only be destroyed. Call
  // build_table first.
  void chase(const chase_state::on_change_fn& on_change = {}, proof_log* log = nullptr);

  // Chases only as far as the verdict needs, for a run that shows nothing
  // but the verdict: stops as soon as some row holds distinguished symbols
  // only, and does not start when no row can ever do so because each lacks
  // an attribute that no right-hand side names. is_lossless then answers as
  // after chase, but the tableau and the counts are those of the stop. Call
  // build_table first.
  void chase_verdict();

  // Applies deps[i] once and returns whether it changed a symbol. A
  // dependency with a name that no scheme holds changes nothing. Call
  // build_table first.
  bool apply(std::size_t i) { return chase_.apply(table, i); }

  // Whether some row of the tableau holds distinguished symbols only.
  bool is_lossless() const { return table.has_complete_row(); }

  // Dumps for people following the chase; every line ends with CR LF. Names
  // are written as read, but for bytes below 0x20 and 0x7F, which are
  // escaped as in error lines (escaped in failure.h), so that a name can
  // neither move the terminal nor pass for a tab or line break of the dump.
  //
  // That is their text form. In Markdown and LaTeX (table_format.h) they
  // are written for slides and handouts as the explanation is (tables.h):
  // the tableau as a table with a label per row, its number and scheme, and
  // the cells that hold another symbol than they were built with in bold;
  // a dependency as "A,B->C"; each dump a block, ended by an empty line.
  //
  // The header line of attribute names, then a line per row, each name and
  // each cell followed by a tab. A cell prints as a(j) or b(i)(j), counting
  // from 1, with the row and column its symbol was made for and nothing
  // between the two numbers of a b. Call build_table first.
  void print_table(std::ostream& out = std::cout, table_format f = table_format::text) const;

  // Every dependency, a line each, as print_dep writes it; in Markdown a
  // list, in LaTeX a paragraph each.
  void print_deps(std::ostream& out = std::cout, table_format f = table_format::text) const;

  // deps[i] alone: each left-hand name followed by a space, then "->", then
  // each right-hand name followed by a space; in Markdown and LaTeX a
  // paragraph, which may follow text of the caller's on its line. `i` must
  // be a position of deps.
  void print_dep(std::size_t i, std::ostream& out = std::cout,
                 table_format f = table_format::text) const;

  // The verdict in a line, in `lang`: the first row that holds distinguished
  // symbols only, by its number from 1 and its scheme's names, or that no row
  // does. Call build_table first.
  void print_verdict(std::ostream& out = std::cout, language lang = language::en,
                     table_format f = table_format::text) const;

  // The position of `name` in `attributes`, if it is there.
  std::optional<std::uint32_t> index_of(std::string_view name) const;

  // Counts of the last chase: passes that changed a symbol, applications
  // carried out (changing or not), and symbol identifications.
  std::size_t passes() const { return chase_.passes(); }
  std::size_t applications() const { return chase_.applications(); }
  std::size_t merges() const { return table.merges(); }

  std::vector<name_list> schemes;       // one per scheme line, each sorted, repeats kept
  std::vector<dependency> deps;         // in input order
  std::vector<input_warning> warnings;  // what the reader found odd, in line order
  name_list attributes;                 // every name of the schemes, sorted, distinct
  tableau table;                        // row i is schemes[i], column j attributes[j]

  // The problem as column numbers, positions in `attributes`: per scheme its
  // columns, ascending and without repeats; per dependency the columns of
  // each side, in the order written, repeats kept, or none for a dependency
  // that names what no scheme holds.
  column_lists scheme_cols;
  column_lists lhs_cols, rhs_cols;

 private:
  // A dependency's name that no scheme holds, where the reader found it.
  struct unknown {
    std::size_t line;
    std::string_view name;
    bool on_left;
  };

  std::vector<std::uint32_t> read_schemes(const field_lists& block, name_table& seen);
  void read_deps(const field_lists& block, const std::vector<std::uint32_t>& cols,
                 std::size_t first_line);
  void check_schemes(const std::vector<std::string_view>& lines, const field_lists& scheme_block);
  void check_deps(const std::vector<std::string_view>& lines, const field_lists& dep_block,
                  std::size_t end_of_schemes, std::size_t end_of_deps);
  void warn(std::size_t n, std::string lead, std::optional<std::string_view> name = {},
            std::string tail = {});
  failure unknown_failure(const unknown& bad) const;
  void run_chase(const chase_state::on_change_fn& on_change, bool verdict_only, proof_log* log);

  std::optional<failure> unknown_;  // what ends the run, as the reader found it
  chase_state chase_;               // what the chase keeps between applications
};

// The verdict in the result file's words, "veszteségmentes" (lossless) or
// "nem veszteségmentes", the é the one byte 0xE9.
std::string_view verdict_text(bool lossless);

// The bytes of the result file for the input file's `lines` (text_lines in
// text_fields.h): every line, each followed by CR LF, then CR LF and
// verdict_text(lossless), with no line break after it.
std::string result_text(const std::vector<std::string_view>& lines, bool lossless);
