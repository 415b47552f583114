/*
 * Turns names, dependencies, cells and whole tableaux into plain text, Markdown or LaTeX, and
 * works out how many bytes a table will take. The format held by a markup picks the escaping, the
 * padding and the frame in each of its methods. A table line is built in one string by start_line,
 * one add_entry per column and end_line, between the frame pieces of begin_table, end_head and
 * end_table. tableau_table gathers column widths and label sizes row by row, and finish turns them
 * into a layout with its byte count. That count comes from separate formulas in frame_bytes,
 * line_bytes and entry_width, so a change to what is written must be made there too.
 */
#include "tables.h"

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "failure.h"
#include "text_encoding.h"
#include "text_fields.h"

namespace {

constexpr std::size_t text_width = 76;    // of a paragraph's lines in text
constexpr std::size_t legend_width = 78;  // of the legend's lines in text
constexpr std::size_t legend_term = 15;   // the legend's first column in text

// Counts decimal digits by repeated division; d starts at 1, so 0 has one digit, as std::to_string
// prints it.
std::size_t digits(std::uint64_t n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// The subscript of a cell's symbol: its row and column, or its column.
std::string subscript(const cell& x) {
  // Rows and columns count from 0 in a cell and from 1 in print: row 0, column 1 gives "12" for a
  // b and "2" for an a.
  std::string text;
  if (x.sym == 'b') text += std::to_string(x.row + 1);
  text += std::to_string(x.col + 1);
  return text;
}

// The length of subscript(x) without building the string; the two must stay in step. The casts
// come before the + 1, so the sum is made in 64 bits.
std::size_t subscript_width(const cell& x) {
  return digits(static_cast<std::uint64_t>(x.col) + 1) +
         (x.sym == 'b' ? digits(static_cast<std::uint64_t>(x.row) + 1) : 0);
}

// UTF-8 text for Markdown: a backslash before each character that could
// start markup anywhere in a line; lines are guarded at their start apart.
std::string markdown_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (std::string_view("\\`*_[]<|~&$").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

// A Markdown line that does not start a heading, a quote, a list or a
// rule however its text begins.
std::string markdown_line(std::string_view text) {
  std::string out(text);
  // Digits at the start matter only when "." or ")" follows, as in a numbered item: "12. x"
  // becomes "12\. x", while "12 x" stays as it is. Otherwise only the first character can need a
  // backslash, and empty text stays empty.
  std::size_t digits_end = 0;
  while (digits_end < out.size() && out[digits_end] >= '0' && out[digits_end] <= '9') ++digits_end;
  if (digits_end > 0 && digits_end < out.size() &&
      (out[digits_end] == '.' || out[digits_end] == ')'))
    out.insert(digits_end, 1, '\\');
  else if (!out.empty() && std::string_view("#>+-=").find(out[0]) != std::string_view::npos)
    out.insert(0, 1, '\\');
  return out;
}

// UTF-8 text for LaTeX in any font encoding: the characters LaTeX reads as
// commands or prints as others (< > | in OT1) by commands that print them,
// "{}" between two characters that would make a ligature ("--", "``",
// "!`"), and the C1 control characters, which no font has, as the text
// form escapes control bytes.
std::string latex_escaped(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  // The characters that can take part in a ligature. None of them has a case of its own in the
  // switch below, so the default branch sees every one.
  auto ligature = [](char ch) {
    return std::string_view("-`',!?").find(ch) != std::string_view::npos;
  };
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char ch = text[k];
    switch (ch) {
      case '\\': out += "\\textbackslash{}"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      // The dollar sign is set in math mode, so that it does not depend on the text font in use.
      case '$': out += "$\\$$"; break;
      case '&': out += "\\&"; break;
      case '#': out += "\\#"; break;
      case '%': out += "\\%"; break;
      case '_': out += "\\_"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '~': out += "\\textasciitilde{}"; break;
      case '<': out += "\\textless{}"; break;
      case '>': out += "\\textgreater{}"; break;
      case '|': out += "\\textbar{}"; break;
      default:
        // U+0080 to U+009F are in UTF-8 the byte 0xc2 and one byte from 0x80 to 0x9f. The length
        // is tested before the second byte is read.
        if (static_cast<unsigned char>(ch) == 0xc2 && k + 1 < text.size() &&
            static_cast<unsigned char>(text[k + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[k + 1]) < 0xa0) {
          // Steps over the second byte as well, so the loop does not copy it: c2 85 comes out as a
          // printed backslash followed by x85.
          const auto b = static_cast<unsigned char>(text[++k]);
          out += std::string("\\textbackslash{}x") + hex[b >> 4] + hex[b & 15];
          break;
        }
        out += ch;
        // Looks one character ahead in the input, not in the output, so a run is split at every
        // joint: "---" becomes "-{}-{}-".
        if (ligature(ch) && k + 1 < text.size() && ligature(text[k + 1])) out += "{}";
    }
  }
  return out;
}

// Here `now` is the width in characters that the caller knows, not line.size(), which is larger
// when the text has multibyte characters. Text already as wide as `to` or wider is neither padded
// nor cut.
void pad(std::string& line, std::size_t now, std::size_t to) {
  if (to > now) line.append(to - now, ' ');
}

}  // namespace

// Counts the characters of UTF-8 text, each as one column. A single malformed or cut-off sequence
// makes the answer the byte count of the whole text, so the result is never more than text.size(),
// which add_row and finish rely on when they subtract.
std::size_t width_of(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t k = 0; k < text.size();) {
    const auto b = static_cast<unsigned char>(text[k]);
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one, such
    // as a continuation byte.
    const std::size_t n = b < 0x80             ? 1
                          : (b & 0xe0) == 0xc0 ? 2
                          : (b & 0xf0) == 0xe0 ? 3
                          : (b & 0xf8) == 0xf0 ? 4
                                               : 0;
    // Testing k + n here keeps the loop over the continuation bytes inside the text.
    if (n == 0 || k + n > text.size()) return text.size();
    for (std::size_t q = 1; q < n; ++q)
      if ((static_cast<unsigned char>(text[k + q]) & 0xc0) != 0x80) return text.size();
    k += n;
    ++chars;
  }
  return chars;
}

// A binary search, so the columns of a scheme must be in ascending order.
bool scheme_holds(const decomposition& c, std::uint32_t i, std::uint32_t j) {
  const column_lists::range held = c.scheme_cols[i];
  return std::binary_search(held.begin(), held.end(), j);
}

// The symbol a cell starts with, worked out from the scheme alone: it stays the same whatever
// identifications the tableau has since made.
cell built_cell(const decomposition& c, std::uint32_t i, std::uint32_t j) {
  return scheme_holds(c, i, j)
             ? cell('a', -1, static_cast<std::int32_t>(j))
             : cell('b', static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
}

// --- Pieces of a line ----------------------------------------------------------

std::string markup::name(std::string_view name) const {
  // The escaping for the format comes last, so that it also covers the characters that the earlier
  // steps put in.
  switch (f_) {
    case table_format::text: return escaped(name);
    case table_format::markdown: return markdown_escaped(as_utf8(escaped(name)));
    case table_format::latex: return latex_escaped(as_utf8(escaped(name)));
  }
  return {};
}

// Joins at most `cap` names with commas. When some are left out, the number at the end is that of
// all the names, not of the missing ones: five names with a cap of 2 give "A,B,... (5 names)".
std::string markup::names(const name_list& names, language lang, std::size_t cap) const {
  std::string text;
  const std::size_t shown = std::min(cap, names.size());
  for (std::size_t k = 0; k < shown; ++k) text += (k > 0 ? "," : "") + name(names[k]);
  if (shown < names.size())
    text += ",... (" + std::to_string(names.size()) + (lang == language::hu ? " név)" : " names)");
  return text;
}

std::string markup::dep(const dependency& d, language lang) const {
  return names(d.lhs, lang) + (f_ == table_format::latex ? "$\\rightarrow$" : "->") +
         names(d.rhs, lang);
}

std::string markup::symbol(char sym, std::string_view subscript) const {
  if (f_ == table_format::latex)
    return std::string("$") + sym + "_{" + std::string(subscript) + "}$";
  return sym + std::string(subscript);
}

std::string markup::symbol(const cell& x) const { return symbol(x.sym, subscript(x)); }

// A changed b of row 0, column 1 prints as b12* in text, **b12** in Markdown and $\mathbf{b_{12}}$
// in LaTeX. Whatever is added here must be counted in entry_width.
void markup::append_entry(std::string& text, const cell& x, bool changed) const {
  switch (f_) {
    case table_format::text:
      text += x.sym;
      // Appends the digits straight to the line instead of calling subscript, and must give the
      // same characters.
      if (x.sym == 'b') text += std::to_string(x.row + 1);
      text += std::to_string(x.col + 1);
      if (changed) text += '*';
      break;
    case table_format::markdown:
      if (changed) text += "**";
      text += x.sym;
      text += subscript(x);
      if (changed) text += "**";
      break;
    case table_format::latex:
      text += changed ? "$\\mathbf{" : "$";
      text += x.sym;
      text += "_{" + subscript(x) + "}";
      text += changed ? "}$" : "$";
      break;
  }
}

// The length of what append_entry adds, which is all ASCII, so it serves both as a width and as a
// byte count. For b12 in LaTeX it is 3 + 5 = 8, and 17 when changed.
std::size_t markup::entry_width(const cell& x, bool changed) const {
  const std::size_t symbol = 1 + subscript_width(x);
  switch (f_) {
    case table_format::text: return symbol + (changed ? 1 : 0);
    case table_format::markdown: return symbol + (changed ? 4 : 0);
    // "$" "_{" "}$", and "\mathbf{" "}" for the bold.
    case table_format::latex: return symbol + 5 + (changed ? 9 : 0);
  }
  return symbol;
}

// For running text rather than names: it goes straight to the format's escaping, without the steps
// name takes first.
std::string markup::words(std::string_view text) const {
  switch (f_) {
    case table_format::text: return std::string(text);
    case table_format::markdown: return markdown_escaped(text);
    case table_format::latex: return latex_escaped(text);
  }
  return {};
}

// --- Blocks -------------------------------------------------------------------

void markup::paragraph(std::ostream& out, std::string_view text) const {
  // The text must already be in the markup of the format, as words and symbol return it; only the
  // start of a Markdown line is guarded here.
  if (f_ == table_format::markdown) {
    out << markdown_line(text) << line_break;
    return;
  }
  if (f_ == table_format::latex) {
    out << text << line_break;
    return;
  }
  std::size_t start = 0, width = 0;
  std::string line;
  while (start < text.size()) {
    const std::size_t space = text.find(' ', start);
    const std::string_view word = text.substr(
        start, space == std::string_view::npos ? std::string_view::npos : space - start);
    const std::size_t w = width_of(word);
    // Breaks greedily, counting the space before the word: after 70 columns a word of 5 still fits
    // in 76, and one of 6 starts a new line. A word wider than the limit gets a line to itself,
    // since an empty line is never broken.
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
  // Runs for empty text too, which gives one empty line.
  out << line << line_break;
}

void markup::line(std::ostream& out, std::string_view text) const {
  switch (f_) {
    case table_format::text: out << text << line_break; break;
    // The text of a list item can itself start a heading or another list, so its beginning is
    // guarded as well.
    case table_format::markdown: out << "- " << markdown_line(text) << line_break; break;
    case table_format::latex: out << text << "\\par" << line_break; break;
  }
}

void markup::legend(std::ostream& out, language lang) const {
  const bool hu = lang == language::hu;
  const std::string a = symbol('a', "j"), b = symbol('b', "ij");
  const std::pair<std::string, std::string> items[] = {
      {symbol('a', "1") + ", " + symbol('a', "2") + ", ...",
       hu ? "megkülönböztetett szimbólumok: " + a +
                " a j. oszlopban áll minden olyan sorban, amelynek sémája tartalmazza az oszlop "
                "attribútumát"
          : "distinguished symbols: " + a +
                " stands in column j of each row whose scheme has that column's attribute"},
      {symbol('b', "12") + ", " + symbol('b', "13") + ", ...",
       hu ? "a többi szimbólum, kezdetben mind egy cellában: " + b + " az i. sor j. oszlopában"
          : "the other symbols, each at first in one cell: " + b + " in row i, column j"},
      {f_ == table_format::text       ? "*"
       : f_ == table_format::markdown ? (hu ? "**félkövér**" : "**bold**")
                                      : (hu ? "\\textbf{félkövér}" : "\\textbf{bold}"),
       hu ? "a cella már nem azt a szimbólumot tartalmazza, mint kezdetben"
          : "the cell holds another symbol than it was built with"},
  };
  for (const auto& [term, text] : items) {
    if (f_ == table_format::markdown) {
      line(out, term + " — " + text);
      continue;
    }
    if (f_ == table_format::latex) {
      line(out, term + " --- " + text);
      continue;
    }
    // The term, then the text in lines of at most legend_width columns,
    // each but the first indented as far as the term's column is wide.
    std::string row = term;
    std::size_t width = width_of(term);
    pad(row, width, legend_term);
    // The text starts at the term's column width, or right after a term that is wider than that.
    width = std::max(width, legend_term);
    bool first = true;
    std::size_t start = 0;
    // The last word ends at text.size(), which sets start one past it and ends the loop.
    while (start <= text.size()) {
      const std::size_t space = std::min(text.find(' ', start), text.size());
      const std::string_view word = std::string_view(text).substr(start, space - start);
      const std::size_t w = width_of(word);
      if (!first && width + 1 + w > legend_width) {
        out << row << line_break;
        row.assign(legend_term, ' ');
        width = legend_term;
        // No word stands on the new line yet, so the next one gets no space before it and is
        // placed even if it is too wide.
        first = true;
      }
      if (!first) {
        row += ' ';
        ++width;
      }
      row += word;
      width += w;
      first = false;
      start = space + 1;
    }
    out << row << line_break;
  }
}

// --- Tables -------------------------------------------------------------------

namespace {

// These are arrays, not pointers, because frame_bytes takes their lengths with sizeof, less one
// for the terminating null.
const char latex_begin[] = "\\noindent\\begin{tabular}{l|";
const char latex_rule[] = "\\hline";
const char latex_end[] = "\\end{tabular}";
// The bytes of one line end. line_break must be an array for this too.
const std::size_t crlf = sizeof line_break - 1;

}  // namespace

void markup::begin_table(std::ostream& out, const table_layout& t) const {
  if (f_ == table_format::latex)
    out << latex_begin << std::string(t.width.size(), 'c') << '}' << line_break;
}

void markup::start_line(std::string& line, const table_layout& t, std::string_view label,
                        std::size_t label_width) const {
  // clear() keeps the capacity, so a caller that passes the same string for each line seldom
  // allocates.
  line.clear();
  if (f_ == table_format::markdown) line += "| ";
  line += label;
  pad(line, label_width, t.label_width);
  if (f_ == table_format::markdown) line += " |";
}

void markup::add_entry(std::string& line, const table_layout& t, std::size_t k,
                       std::string_view entry, std::size_t entry_width) const {
  switch (f_) {
    case table_format::text:
      line += "  ";
      line += entry;
      // The last entry of a text line is left unpadded, so that lines have no trailing blanks.
      // line_bytes leaves its width out where pads_last() is false, so both must treat the last
      // column alike.
      if (k + 1 < t.width.size()) pad(line, entry_width, t.width[k]);
      break;
    case table_format::markdown:
      line += ' ';
      line += entry;
      pad(line, entry_width, t.width[k]);
      line += " |";
      break;
    case table_format::latex:
      line += " & ";
      line += entry;
      pad(line, entry_width, t.width[k]);
      break;
  }
}

void markup::end_line(std::ostream& out, std::string& line) const {
  if (f_ == table_format::latex) line += " \\\\";
  out << line << line_break;
}

void markup::end_head(std::ostream& out, const table_layout& t) const {
  if (f_ == table_format::markdown) {
    // Two more dashes than the width cover the blanks on both sides of an entry, so the bars line
    // up: a label width of 3 and one column of width 2 give |-----|----|.
    std::string line = "|" + std::string(t.label_width + 2, '-') + "|";
    for (std::size_t w : t.width) line += std::string(w + 2, '-') + "|";
    out << line << line_break;
  } else if (f_ == table_format::latex) {
    out << latex_rule << line_break;
  }
}

void markup::end_table(std::ostream& out) const {
  if (f_ == table_format::latex) out << latex_end << line_break;
}

// The bytes of begin_table, end_head and end_table together, which do not depend on the number of
// rows.
std::uint64_t markup::frame_bytes(const table_layout& t) const {
  const std::uint64_t n = t.width.size();
  std::uint64_t sum = 0;
  for (std::size_t w : t.width) sum += w;
  switch (f_) {
    case table_format::text: return 0;
    case table_format::markdown: return 2 + (t.label_width + 2) + sum + 3 * n + crlf;
    case table_format::latex:
      return (sizeof latex_begin - 1) + n + 1 + crlf + (sizeof latex_rule - 1) + crlf +
             (sizeof latex_end - 1) + crlf;
  }
  return 0;
}

// The bytes of one line if each character took one byte. Extra bytes of labels and names, and an
// unpadded last entry, are added in add_row and finish. In text, a label width of 5 and columns of
// 3 and 4 give 5 + 3 + 2 * 2 = 12 and the line end.
std::uint64_t markup::line_bytes(const table_layout& t) const {
  const std::size_t n = t.width.size();
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (pads_last() || k + 1 < n) sum += t.width[k];
  switch (f_) {
    case table_format::text: return t.label_width + sum + 2 * n + crlf;
    case table_format::markdown: return 4 + t.label_width + sum + 3 * n + crlf;
    case table_format::latex: return t.label_width + sum + 3 * n + 3 + crlf;
  }
  return 0;
}

void begin_latex_document(std::ostream& out) {
  out << "\\documentclass{article}" << line_break << "\\usepackage[utf8]{inputenc}" << line_break
      << "\\begin{document}" << line_break << line_break;
}

void end_latex_document(std::ostream& out) { out << "\\end{document}" << line_break; }

// --- Tables of a tableau -----------------------------------------------------------

tableau_table::tableau_table(const markup& m, const decomposition& c,
                             const std::vector<std::uint32_t>& cols, std::size_t label_names,
                             language lang)
    : m_(m), c_(c), cols_(cols), label_names_(label_names), lang_(lang) {
  names_.reserve(cols.size());
  name_width_.reserve(cols.size());
  for (std::uint32_t j : cols) {
    // Names are escaped and measured once here, since the widths and the byte count both need
    // them.
    names_.push_back(m.name(c.attributes[j]));
    name_width_.push_back(width_of(names_.back()));
  }
}

std::string tableau_table::label(std::uint32_t row) const {
  return std::to_string(row + 1) + " " + m_.names(c_.schemes[row], lang_, label_names_);
}

tableau_table::sums tableau_table::start() const {
  sums s;
  // Starting from the widths of the names keeps each column at least as wide as its heading.
  s.t.width = name_width_;
  return s;
}

// Takes account of the row's label and its last entry only; the caller widens the columns in
// s.t.width itself.
void tableau_table::add_row(sums& s, std::uint32_t row, std::size_t last_width) const {
  const std::string text = label(row);
  const std::size_t w = width_of(text);
  s.t.label_width = std::max(s.t.label_width, w);
  // Padding goes by characters and the count by bytes, so a label with one two-byte character adds
  // 1. An unpadded last entry adds its own width, which line_bytes left out.
  s.rows_extra += text.size() - w + (m_.pads_last() ? 0 : last_width);
  ++s.rows;
}

// Call it once every row is added and every column has its final width, as line_bytes multiplies
// those widths by the number of rows.
table_layout tableau_table::finish(sums& s) const {
  table_layout& t = s.t;
  const std::size_t n = names_.size();
  // The head line is a line like the others, plus the extra bytes of multibyte names and, where
  // the last column is not padded, the width of its name.
  std::uint64_t head = m_.line_bytes(t);
  for (std::size_t k = 0; k < n; ++k) head += names_[k].size() - name_width_[k];
  if (!m_.pads_last() && n > 0) head += name_width_[n - 1];
  t.bytes = m_.frame_bytes(t) + head + s.rows * m_.line_bytes(t) + s.rows_extra;
  return t;
}

// Measures the table as it was first built, from the schemes alone, without visiting each cell. It
// takes j both as the place in the table and as the tableau's column, so cols_ must list 0, 1, 2
// and so on in order.
table_layout tableau_table::measure_built() const {
  sums s = start();
  const std::size_t rows = c_.table.rows(), n = cols_.size();
  for (std::uint32_t j = 0; j < n; ++j) {
    const std::uint32_t *first = c_.table.holders_begin(j), *last = c_.table.holders_end(j);
    // All a's of a column print alike, so one holder is enough to know their width.
    if (first != last)
      s.t.width[j] = std::max(s.t.width[j], m_.entry_width(cell('a', -1, j), false));
    // The last row that does not hold the column has its widest b.
    std::size_t i = rows;
    // Holders are ascending, so walking back from the last row skips those at the very end. With 5
    // rows and holders 1, 3 and 4, i stops at 3 and row 2 has the widest b. If every row holds the
    // column, i reaches 0 and there is no b.
    while (i > 0 && last != first && *(last - 1) == i - 1) {
      --i;
      --last;
    }
    if (i > 0)
      s.t.width[j] =
          std::max(s.t.width[j], m_.entry_width(cell('b', std::int32_t(i - 1), j), false));
  }
  for (std::uint32_t i = 0; i < rows; ++i)
    add_row(s, i, n > 0 ? m_.entry_width(built_cell(c_, i, std::uint32_t(n - 1)), false) : 0);
  return finish(s);
}

void print_tableau(std::ostream& out, const markup& m, const decomposition& c) {
  std::vector<std::uint32_t> rows(c.table.rows()), cols(c.table.cols());
  for (std::uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
  for (std::uint32_t j = 0; j < cols.size(); ++j) cols[j] = j;
  // SIZE_MAX leaves no label shortened, so the language, which only words the note on left-out
  // names, has no effect.
  const tableau_table table(m, c, cols, SIZE_MAX, language::en);
  // Reads the symbols as they are now; the same function serves measuring and writing, so the
  // widths fit what is printed.
  auto at = [&](std::uint32_t i, std::uint32_t j) { return c.table.get(i, j); };
  table.write(out, rows, table.measure(rows, at), at);
  // An empty line ends a Markdown table; without it, text that follows could be read as another
  // row.
  if (m.format() != table_format::text) out << line_break;
}
