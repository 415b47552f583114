// The dumps a trace is made of: the tableau, every dependency and one
// dependency, byte for byte.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decomposition.h"

namespace {

// One row for the tests of print_table and print_deps. The second of them leaves chased false and
// never reads it, since deps_text takes only the input.
struct dump_case {
  const char* name;
  // Schemes first, one a line with names parted by commas, then an empty line, then the
  // dependencies, one a line.
  const char* input;
  bool chased;  // dump after the chase, else as built
  // Holds the whole dump, its \r\n line ends included. It is a std::string because the expectation
  // for eleven rows is put together at run time.
  std::string expected;
};

// Builds the tableau, chases it if asked and returns the plain dump. EXPECT is used since ASSERT
// returns without a value and so can't stand in a function that returns a string; if the build
// reports an error, the failure is recorded and the dump is still attempted.
std::string table_text(const char* input, bool chased) {
  // The braces matter: with parentheses this line would declare a function taking a parameter
  // named input.
  decomposition c{std::string_view(input)};
  EXPECT_FALSE(c.build_table()) << input;
  if (chased) c.chase();
  std::ostringstream out;
  c.print_table(out);
  return out.str();
}

// Prints without build_table: the dependencies are there once the object is constructed, and the
// tableau plays no part in their dump.
std::string deps_text(const char* input) {
  decomposition c{std::string_view(input)};
  std::ostringstream out;
  c.print_deps(out);
  return out.str();
}

// Eleven rows over A..K: row 1 lacks K, row 11 lacks A, the rest hold all.
const char* const eleven_input =
    "A,B,C,D,E,F,G,H,I,J\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "A,B,C,D,E,F,G,H,I,J,K\n"
    "B,C,D,E,F,G,H,I,J,K\n";
// Must stay above eleven_expected, which reads it while being initialized: constants in one source
// file are initialized in the order they are defined.
const std::string all_eleven = "a1\ta2\ta3\ta4\ta5\ta6\ta7\ta8\ta9\ta10\ta11\t\r\n";
// Header, row 1, nine complete rows, row 11. The two b111 cells differ in meaning: the first is
// row 1, column 11, the last is row 11, column 1. The subscripts are written with nothing between
// them, so the text alone can't tell such symbols apart.
const std::string eleven_expected =
    "A\tB\tC\tD\tE\tF\tG\tH\tI\tJ\tK\t\r\n"
    "a1\ta2\ta3\ta4\ta5\ta6\ta7\ta8\ta9\ta10\tb111\t\r\n" +
    all_eleven + all_eleven + all_eleven + all_eleven + all_eleven + all_eleven + all_eleven +
    all_eleven + all_eleven + "b111\ta2\ta3\ta4\ta5\ta6\ta7\ta8\ta9\ta10\ta11\t\r\n";

TEST(print_table, writes_names_and_cells_each_followed_by_a_tab) {
  // Columns are sorted by name; a cell is a with its column if the row's scheme has the name, else
  // b with row and column. Chasing Q->R in the worked example, rows 1 and 2 agree on a2, so b13
  // becomes a3. With P->Q,R, rows 1 and 2 hold b13 and b23, and b23 survives in both. In the case
  // with S, P->R first gives rows 1 and 3 one common symbol; Q->R then matches only rows 1 and 2,
  // yet row 3 must turn to a3 with them.
  const std::vector<dump_case> cases = {
      {"worked example as built", "P,Q\nQ,R\n\nQ->R\n", false,
       "P\tQ\tR\t\r\n"
       "a1\ta2\tb13\t\r\n"
       "b21\ta2\ta3\t\r\n"},
      {"worked example chased", "P,Q\nQ,R\n\nQ->R\n", true,
       "P\tQ\tR\t\r\n"
       "a1\ta2\ta3\t\r\n"
       "b21\ta2\ta3\t\r\n"},
      {"row 1 column 11 and row 11 column 1 both print b111", eleven_input, false, eleven_expected},
      {"a changed cell keeps the subscripts its symbol was made with", "P\nP,Q\nR\n\nP->Q,R\n",
       true,
       "P\tQ\tR\t\r\n"
       "a1\ta2\tb23\t\r\n"
       "a1\ta2\tb23\t\r\n"
       "b31\tb32\ta3\t\r\n"},
      {"a cell outside the group takes the survivor too", "P,Q\nQ,R\nP,S\n\nP->R\nQ->R\n", true,
       "P\tQ\tR\tS\t\r\n"
       "a1\ta2\ta3\tb14\t\r\n"
       "b21\ta2\ta3\tb24\t\r\n"
       "a1\tb32\ta3\ta4\t\r\n"},
      {"names printed verbatim, the empty name too", "a b,\n,c\n", false,
       "\ta b\tc\t\r\n"
       "a1\ta2\tb13\t\r\n"
       "a1\tb22\ta3\t\r\n"},
      {"no attributes: a header of only the line break", "", false, "\r\n"},
  };
  for (const dump_case& t : cases) EXPECT_EQ(table_text(t.input, t.chased), t.expected) << t.name;
}

TEST(print_deps, writes_every_dependency_a_line_each) {
  // A space follows each name, even an empty one, and the arrow comes between the sides. So the
  // sides "P," and "" of the last line give P, two spaces, the arrow and one space. Names that no
  // scheme holds, such as Q in the fourth case, are printed like the others.
  const std::vector<dump_case> cases = {
      {"worked example", "P,Q\nQ,R\n\nQ->R\n", false, "Q ->R \r\n"},
      {"no dependencies print nothing", "P,Q\nQ,R\n", false, ""},
      {"an empty dependency block prints nothing", "P,Q\nQ,R\n\n", false, ""},
      {"sides in the order written, repeats kept", "P\n\nQ,P,Q->R,P\nP->Q\n", false,
       "Q P Q ->R P \r\n"
       "P ->Q \r\n"},
      {"a line without an arrow is both sides", "P\n\nP,Q\n", false, "P Q ->P Q \r\n"},
      {"empty names", "P\n\n->Q\nP,->\n", false,
       " ->Q \r\n"
       "P  -> \r\n"},
  };
  for (const dump_case& t : cases) EXPECT_EQ(deps_text(t.input), t.expected) << t.name;
}

TEST(print_dep, writes_one_dependency_alone) {
  // Three dependencies, so that the index is seen to count from 0 in input order and a call to
  // leave out the neighbours.
  decomposition c{std::string_view("P,Q\nQ,R\n\nP->Q\nQ,P->R,P\nR->P\n")};
  const std::vector<std::string> expected = {"P ->Q \r\n", "Q P ->R P \r\n", "R ->P \r\n"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A new stream for each index, else the text of earlier dependencies would pile up in front.
    std::ostringstream out;
    c.print_dep(i, out);
    EXPECT_EQ(out.str(), expected[i]) << "dependency " << i;
  }
}

// Bytes below 0x20 and 0x7F in names are escaped as error lines escape them;
// every other byte, and the dumps' own tabs and line breaks, are written as
// they are.
TEST(dumps, escape_control_bytes_of_names) {
  using namespace std::string_literals;
  struct escape_case {
    const char* name;
    // A std::string, not a pointer as in dump_case: the first input holds a NUL, and a view made
    // from a pointer would end there. The s suffix on that literal keeps the bytes after the NUL
    // for the same reason.
    std::string input;
    std::string table, deps, verdict;
  };
  // Sorting goes by the raw bytes, escaping comes only on output: the name starting with NUL is
  // the first column, though its escaped form starts with a backslash, which sorts after A. Tab
  // and CR get the short escapes, the others \x and two hex digits. The verdict lists a scheme in
  // column order, so the B and A names of the second case come out swapped.
  const std::vector<escape_case> cases = {
      {"ESC, DEL, tab, lone CR and NUL",
       "A\x1b[31m,C\tD,\x7f\n\0G,E\rF,A\x1b[31m\n\nA\x1b[31m->\x7f\nC\tD,\0G->E\rF\n"s,
       "\\x00G\tA\\x1b[31m\tC\\tD\tE\\rF\t\\x7f\t\r\n"
       "b11\ta2\ta3\tb14\ta5\t\r\n"
       "a1\ta2\tb23\ta4\tb25\t\r\n",
       "A\\x1b[31m ->\\x7f \r\n"
       "C\\tD \\x00G ->E\\rF \r\n",
       "no row holds distinguished symbols only: the decomposition is not lossless\r\n"},
      {"the scheme of the complete row", "B\x01,A\x02\n\n",
       "A\\x02\tB\\x01\t\r\n"
       "a1\ta2\t\r\n",
       "",
       "row 1 (A\\x02,B\\x01) holds distinguished symbols only: the decomposition is lossless\r\n"},
      {"bytes from 0x20 up, UTF-8 among them, as they are",
       "\xc3\xa9 ~,\x80\xff\n\n\xc3\xa9 ~->\x80\xff\n",
       "\x80\xff\t\xc3\xa9 ~\t\r\n"
       "a1\ta2\t\r\n",
       "\xc3\xa9 ~ ->\x80\xff \r\n",
       "row 1 (\x80\xff,\xc3\xa9 ~) holds distinguished symbols only: the decomposition is "
       "lossless\r\n"},
  };
  // No chase here, so the verdict judges the tableau as built; a row is complete only if its
  // scheme holds every attribute.
  for (const escape_case& t : cases) {
    decomposition c{std::string_view(t.input)};
    // ASSERT ends the whole test, later cases included, as the table and verdict below need a
    // built tableau.
    ASSERT_FALSE(c.build_table()) << t.name;
    std::ostringstream table, deps, verdict;
    c.print_table(table);
    c.print_deps(deps);
    c.print_verdict(verdict);
    EXPECT_EQ(table.str(), t.table) << t.name;
    EXPECT_EQ(deps.str(), t.deps) << t.name;
    EXPECT_EQ(verdict.str(), t.verdict) << t.name;
  }
}

// The verdict line in each language, for the first complete row: `rows`
// schemes A, the last of them A,B, so that row `rows` is the first complete
// one. Hungarian reads the row's number for its article: "az" before egy,
// öt, ötven, ezer..., "a" before the rest.
TEST(print_verdict, names_the_first_complete_row_in_each_language) {
  struct verdict_case {
    std::size_t rows;  // 0 for none complete
    std::string en, hu;
  };
  const std::string en_tail =
      " holds distinguished symbols only: the decomposition is lossless\r\n";
  const std::string hu_tail =
      " csupa megk\xc3\xbcl\xc3\xb6nb\xc3\xb6ztetett szimb\xc3\xb3lumb\xc3\xb3l \xc3\xa1ll: a "
      "felbont\xc3\xa1s vesztes\xc3\xa9gmentes\r\n";
  // The first digit alone doesn't settle the article: 1, 1000 and 1000000 take "az", while 10,
  // 100, 10000 and 100000 take "a", because the number is read as a word. A leading 5 gives "az"
  // for 5, 50, 512 and 5000 alike.
  const std::vector<verdict_case> cases = {
      {0, "no row holds distinguished symbols only: the decomposition is not lossless\r\n",
       "egyik sor sem \xc3\xa1ll csupa megk\xc3\xbcl\xc3\xb6nb\xc3\xb6ztetett "
       "szimb\xc3\xb3lumb\xc3\xb3l: a felbont\xc3\xa1s nem vesztes\xc3\xa9gmentes\r\n"},
      {1, "row 1 (A,B)" + en_tail, "az 1. sor (A,B)" + hu_tail},
      {2, "row 2 (A,B)" + en_tail, "a 2. sor (A,B)" + hu_tail},
      {5, "row 5 (A,B)" + en_tail, "az 5. sor (A,B)" + hu_tail},
      {10, "row 10 (A,B)" + en_tail, "a 10. sor (A,B)" + hu_tail},
      {11, "row 11 (A,B)" + en_tail, "a 11. sor (A,B)" + hu_tail},
      {50, "row 50 (A,B)" + en_tail, "az 50. sor (A,B)" + hu_tail},
      {100, "row 100 (A,B)" + en_tail, "a 100. sor (A,B)" + hu_tail},
      {199, "row 199 (A,B)" + en_tail, "a 199. sor (A,B)" + hu_tail},
      {512, "row 512 (A,B)" + en_tail, "az 512. sor (A,B)" + hu_tail},
      {1000, "row 1000 (A,B)" + en_tail, "az 1000. sor (A,B)" + hu_tail},
      {1999, "row 1999 (A,B)" + en_tail, "az 1999. sor (A,B)" + hu_tail},
      {5000, "row 5000 (A,B)" + en_tail, "az 5000. sor (A,B)" + hu_tail},
      {10000, "row 10000 (A,B)" + en_tail, "a 10000. sor (A,B)" + hu_tail},
      {100000, "row 100000 (A,B)" + en_tail, "a 100000. sor (A,B)" + hu_tail},
      {1000000, "row 1000000 (A,B)" + en_tail, "az 1000000. sor (A,B)" + hu_tail},
  };
  for (const verdict_case& t : cases) {
    std::string input;
    // Adds rows - 1 incomplete schemes, none for 0 or 1. For 0 the next line gives the schemes A
    // and B, neither of which holds both attributes.
    for (std::size_t i = 1; i < t.rows; ++i) input += "A\n";
    input += t.rows > 0 ? "A,B\n" : "A\nB\n";
    decomposition c{std::string_view(input)};
    ASSERT_FALSE(c.build_table()) << t.rows;
    std::ostringstream en, hu, by_default;
    c.print_verdict(en, language::en);
    c.print_verdict(hu, language::hu);
    // With no language given, the text must equal the English one.
    c.print_verdict(by_default);
    EXPECT_EQ(en.str(), t.en) << t.rows;
    EXPECT_EQ(hu.str(), t.hu) << t.rows;
    EXPECT_EQ(by_default.str(), t.en) << t.rows;
  }
}

TEST(dumps, write_to_standard_output_by_default) {
  decomposition c{std::string_view("P,Q\nQ,R\n\nQ->R\n")};
  c.build_table();
  std::ostringstream out;
  // rdbuf installs the new buffer and returns the old one, which has to be kept for putting back.
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  c.print_deps();
  c.print_dep(0);
  c.print_table();
  // Must run before the test returns: out is destroyed then, and std::cout would be left pointing
  // at its buffer. An ASSERT between the two swaps could return early and skip this.
  std::cout.rdbuf(saved);
  // The dependency line comes twice, once from print_deps and once from print_dep(0), which print
  // the same for a single dependency.
  EXPECT_EQ(out.str(),
            "Q ->R \r\n"
            "Q ->R \r\n"
            "P\tQ\tR\t\r\n"
            "a1\ta2\tb13\t\r\n"
            "b21\ta2\ta3\t\r\n");
}

// In Markdown and LaTeX every dump is a block ended by an empty line: the
// tableau a table with a label per row, its number and scheme, and the
// cells that hold another symbol than they were built with in bold; a
// dependency "A,B->C", the list of them a Markdown list or a LaTeX
// paragraph each; the verdict a paragraph. Names are escaped for the format.
TEST(dumps, in_markdown_and_latex) {
  struct format_case {
    const char* name;
    const char* input;
    table_format format;
    std::string table, deps, first_dep, verdict;  // the table after the chase
  };
  // Columns are padded to their widest cell, bold marks and escapes counted. In the lossy case
  // P->+Q,R_1 turns b11 into a1 and b13 into b23 in row 1, so both are bold; row 2 was built with
  // b23, so its cell is plain. The underscore is escaped wherever the name appears, the plus only
  // where it opens a list item: not in the header, a row label or after an arrow.
  const std::vector<format_case> cases = {
      {"worked example in Markdown", "P,Q\nQ,R\n\nQ->R\n", table_format::markdown,
       "|       | P   | Q  | R      |\r\n"
       "|-------|-----|----|--------|\r\n"
       "| 1 P,Q | a1  | a2 | **a3** |\r\n"
       "| 2 Q,R | b21 | a2 | a3     |\r\n"
       "\r\n",
       "- Q->R\r\n"
       "\r\n",
       "Q->R\r\n"
       "\r\n",
       "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n"
       "\r\n"},
      {"worked example in LaTeX", "P,Q\nQ,R\n\nQ->R\n", table_format::latex,
       "\\noindent\\begin{tabular}{l|ccc}\r\n"
       "      & P        & Q       & R                \\\\\r\n"
       "\\hline\r\n"
       "1 P,Q & $a_{1}$  & $a_{2}$ & $\\mathbf{a_{3}}$ \\\\\r\n"
       "2 Q,R & $b_{21}$ & $a_{2}$ & $a_{3}$          \\\\\r\n"
       "\\end{tabular}\r\n"
       "\r\n",
       "Q$\\rightarrow$R\\par\r\n"
       "\r\n",
       "Q$\\rightarrow$R\r\n"
       "\r\n",
       "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n"
       "\r\n"},
      // A symbol shared by several rows of a column, made for another row,
      // and a dependency whose name starts a Markdown list: escaped.
      {"lossy, names to escape, in Markdown", "P\nP,+Q\nR_1\n\nP->+Q,R_1\n+Q,P,+Q->R_1\n",
       table_format::markdown,
       "|        | +Q     | P   | R\\_1    |\r\n"
       "|--------|--------|-----|---------|\r\n"
       "| 1 P    | **a1** | a2  | **b23** |\r\n"
       "| 2 +Q,P | a1     | a2  | b23     |\r\n"
       "| 3 R\\_1 | b31    | b32 | a3      |\r\n"
       "\r\n",
       "- P->+Q,R\\_1\r\n"
       "- \\+Q,P,+Q->R\\_1\r\n"
       "\r\n",
       "P->+Q,R\\_1\r\n"
       "\r\n",
       "no row holds distinguished symbols only: the decomposition is not lossless\r\n"
       "\r\n"},
      {"no attributes in LaTeX", "", table_format::latex,
       "\\noindent\\begin{tabular}{l|}\r\n"
       " \\\\\r\n"
       "\\hline\r\n"
       "\\end{tabular}\r\n"
       "\r\n",
       "", "",
       "no row holds distinguished symbols only: the decomposition is not lossless\r\n"
       "\r\n"},
  };
  for (const format_case& t : cases) {
    decomposition c{std::string_view(t.input)};
    ASSERT_FALSE(c.build_table()) << t.name;
    c.chase();
    std::ostringstream table, deps, first_dep, verdict;
    c.print_table(table, t.format);
    c.print_deps(deps, t.format);
    // The input without attributes has no dependency 0 to print; its stream stays empty, as the
    // case expects.
    if (!c.deps.empty()) c.print_dep(0, first_dep, t.format);
    // The format comes after the language, so the language has to be spelled out even though
    // English is the default.
    c.print_verdict(verdict, language::en, t.format);
    EXPECT_EQ(table.str(), t.table) << t.name;
    EXPECT_EQ(deps.str(), t.deps) << t.name;
    EXPECT_EQ(first_dep.str(), t.first_dep) << t.name;
    EXPECT_EQ(verdict.str(), t.verdict) << t.name;
  }
}

}  // namespace
