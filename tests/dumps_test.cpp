// The dumps a trace is made of: the tableau, every dependency and one
// dependency, byte for byte.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decomposition.h"

namespace {

struct dump_case {
  const char* name;
  const char* input;
  bool chased;  // dump after the chase, else as built
  std::string expected;
};

std::string table_text(const char* input, bool chased) {
  decomposition c{std::string_view(input)};
  EXPECT_FALSE(c.build_table()) << input;
  if (chased) c.chase();
  std::ostringstream out;
  c.print_table(out);
  return out.str();
}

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
const std::string all_eleven = "a1\ta2\ta3\ta4\ta5\ta6\ta7\ta8\ta9\ta10\ta11\t\r\n";
const std::string eleven_expected =
    "A\tB\tC\tD\tE\tF\tG\tH\tI\tJ\tK\t\r\n"
    "a1\ta2\ta3\ta4\ta5\ta6\ta7\ta8\ta9\ta10\tb111\t\r\n" +
    all_eleven + all_eleven + all_eleven + all_eleven + all_eleven + all_eleven + all_eleven +
    all_eleven + all_eleven + "b111\ta2\ta3\ta4\ta5\ta6\ta7\ta8\ta9\ta10\ta11\t\r\n";

TEST(print_table, writes_names_and_cells_each_followed_by_a_tab) {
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
  decomposition c{std::string_view("P,Q\nQ,R\n\nP->Q\nQ,P->R,P\nR->P\n")};
  const std::vector<std::string> expected = {"P ->Q \r\n", "Q P ->R P \r\n", "R ->P \r\n"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::ostringstream out;
    c.print_dep(i, out);
    EXPECT_EQ(out.str(), expected[i]) << "dependency " << i;
  }
}

TEST(dumps, write_to_standard_output_by_default) {
  decomposition c{std::string_view("P,Q\nQ,R\n\nQ->R\n")};
  c.build_table();
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  c.print_deps();
  c.print_dep(0);
  c.print_table();
  std::cout.rdbuf(saved);
  EXPECT_EQ(out.str(),
            "Q ->R \r\n"
            "Q ->R \r\n"
            "P\tQ\tR\t\r\n"
            "a1\ta2\tb13\t\r\n"
            "b21\ta2\ta3\t\r\n");
}

}  // namespace
