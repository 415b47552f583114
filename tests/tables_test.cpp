// The markup of each format: how a name is escaped, how a line of Markdown
// is kept from starting a block, and what the blocks and symbols look like.
// Whole tables and texts are checked in explain_test and dumps_test.

#include "tables.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct name_case {
  const char* name;
  std::string bytes;
  std::string text, markdown, latex;
};

TEST(markup, escapes_names_for_each_format) {
  const std::vector<name_case> cases = {
      {"a plain name", "Name1", "Name1", "Name1", "Name1"},
      {"the empty name", "", "", "", ""},
      {"control bytes as the text escapes them", "a\tb\x1b", "a\\tb\\x1b", "a\\\\tb\\\\x1b",
       "a\\textbackslash{}tb\\textbackslash{}x1b"},
      {"Markdown's markup", "*a*_b_`c`[d](e)<f>|g~h&i$j\\", "*a*_b_`c`[d](e)<f>|g~h&i$j\\",
       "\\*a\\*\\_b\\_\\`c\\`\\[d\\](e)\\<f>\\|g\\~h\\&i\\$j\\\\",
       "*a*\\_b\\_`c`[d](e)\\textless{}f\\textgreater{}\\textbar{}g\\textasciitilde{}h\\&i$\\$$"
       "j\\textbackslash{}"},
      {"LaTeX's specials", "{#%^}", "{#%^}", "{#%^}", "\\{\\#\\%\\textasciicircum{}\\}"},
      // "--" would print as a dash, "``" and "''" as quotes, "!`" and "?`"
      // as inverted marks.
      {"LaTeX's ligatures broken", "a--b``c''d!`e?`f,,g", "a--b``c''d!`e?`f,,g",
       "a--b\\`\\`c''d!\\`e?\\`f,,g", "a-{}-b`{}`c'{}'d!{}`e?{}`f,{},g"},
      {"UTF-8 as it is", "\xc3\xa9\xc5\x91", "\xc3\xa9\xc5\x91", "\xc3\xa9\xc5\x91",
       "\xc3\xa9\xc5\x91"},
      // The text writes the bytes as they are; the others as the Latin-2
      // characters ő and ű.
      {"other bytes as Latin-2", "\xf5\xfb", "\xf5\xfb", "\xc5\x91\xc5\xb1", "\xc5\x91\xc5\xb1"},
      // U+0085, as bytes that are not UTF-8 and as UTF-8: no font has it.
      {"C1 controls", "\x85|\xc2\x85", "\x85|\xc2\x85", "\xc2\x85\\|\xc2\x85",
       "\\textbackslash{}x85\\textbar{}\\textbackslash{}x85"},
  };
  for (const name_case& t : cases) {
    EXPECT_EQ(markup(table_format::text).name(t.bytes), t.text) << t.name;
    EXPECT_EQ(markup(table_format::markdown).name(t.bytes), t.markdown) << t.name;
    EXPECT_EQ(markup(table_format::latex).name(t.bytes), t.latex) << t.name;
  }
}

// A Markdown paragraph or list item whose text would start a heading, a
// quote, a list or a rule is escaped at its start, and only there.
TEST(markup, keeps_a_markdown_line_from_starting_a_block) {
  struct line_case {
    std::string text, paragraph;
  };
  const std::vector<line_case> cases = {
      {"1. menet, A->B", "1\\. menet, A->B"},
      {"12) sor", "12\\) sor"},
      {"12 sor. 3. menet", "12 sor. 3. menet"},
      {"# A", "\\# A"},
      {"> A", "\\> A"},
      {"+A", "\\+A"},
      {"-A->B", "\\-A->B"},
      {"=A", "\\=A"},
      {"pass 1, -A->B", "pass 1, -A->B"},
      {"", ""},
  };
  const markup m(table_format::markdown);
  for (const line_case& t : cases) {
    std::ostringstream paragraph, item;
    m.paragraph(paragraph, t.text);
    m.line(item, t.text);
    EXPECT_EQ(paragraph.str(), t.paragraph + "\r\n") << t.text;
    EXPECT_EQ(item.str(), "- " + t.paragraph + "\r\n") << t.text;
  }
}

// Symbols, marked entries and their widths, dependencies and lines in each
// format.
TEST(markup, writes_symbols_dependencies_and_lines) {
  struct format_case {
    table_format format;
    std::string b13, a3_changed, dep, line;
  };
  const format_case cases[] = {
      {table_format::text, "b13", "a3*", "A,B->C", "text\r\n"},
      {table_format::markdown, "b13", "**a3**", "A,B->C", "- text\r\n"},
      {table_format::latex, "$b_{13}$", "$\\mathbf{a_{3}}$", "A,B$\\rightarrow$C", "text\\par\r\n"},
  };
  dependency d;
  d.lhs = {"A", "B"};
  d.rhs = {"C"};
  for (const format_case& t : cases) {
    const markup m(t.format);
    const cell b13('b', 0, 2), a3('a', -1, 2);
    EXPECT_EQ(m.symbol(b13), t.b13);
    std::string entry;
    m.append_entry(entry, a3, true);
    EXPECT_EQ(entry, t.a3_changed);
    EXPECT_EQ(m.entry_width(a3, true), entry.size());
    entry.clear();
    m.append_entry(entry, b13, false);
    EXPECT_EQ(entry, t.b13);
    EXPECT_EQ(m.entry_width(b13, false), entry.size());
    EXPECT_EQ(m.dep(d, language::en), t.dep);
    std::ostringstream out;
    m.line(out, "text");
    EXPECT_EQ(out.str(), t.line);
  }
}

// A text paragraph is broken at spaces into lines of at most 76 columns,
// counting a UTF-8 character as one; Markdown and LaTeX keep it one line.
TEST(markup, breaks_only_text_paragraphs) {
  std::string long_text;
  for (int k = 0; k < 20; ++k)
    long_text += (k > 0 ? " " : "") + std::string("sz\xc3\xb3t\xc3\xa1r");
  std::ostringstream text, markdown, latex;
  markup(table_format::text).paragraph(text, long_text);
  markup(table_format::markdown).paragraph(markdown, long_text);
  markup(table_format::latex).paragraph(latex, long_text);
  // Eleven words of six characters and their spaces are 76 columns.
  std::string eleven, nine;
  for (int k = 0; k < 11; ++k) eleven += (k > 0 ? " " : "") + std::string("sz\xc3\xb3t\xc3\xa1r");
  for (int k = 0; k < 9; ++k) nine += (k > 0 ? " " : "") + std::string("sz\xc3\xb3t\xc3\xa1r");
  EXPECT_EQ(text.str(), eleven + "\r\n" + nine + "\r\n");
  EXPECT_EQ(markdown.str(), long_text + "\r\n");
  EXPECT_EQ(latex.str(), long_text + "\r\n");
}

}  // namespace
