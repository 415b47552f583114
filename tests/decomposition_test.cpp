#include "decomposition.h"

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"
#include "literal_chase.h"

namespace {

using namespace std::string_literals;

struct read_dep {
  name_list lhs;
  name_list rhs;
  std::size_t line;
};

struct read_case {
  const char* name;
  std::string text;
  std::vector<name_list> schemes;
  name_list attributes;
  std::vector<read_dep> deps;
};

const std::vector<read_case> read_cases = {
    {"empty input", "", {}, {}, {}},
    {"schemes are sorted, attributes are their sorted union", "R,P\nQ\n",
     {{"P", "R"}, {"Q"}}, {"P", "Q", "R"}, {}},
    {"a space after a comma starts a name", "P, Q\nQ\n",
     {{" Q", "P"}, {"Q"}}, {" Q", "P", "Q"}, {}},
    {"two commas give the empty name, first of all", "P,,Q\n",
     {{"", "P", "Q"}}, {"", "P", "Q"}, {}},
    {"repeats stay in the scheme", "Q,P,Q\nQ\n", {{"P", "Q", "Q"}, {"Q"}}, {"P", "Q"}, {}},
    {"names are case-sensitive, a prefix sorts first", "p,PQ,P\n",
     {{"P", "PQ", "p"}}, {"P", "PQ", "p"}, {}},
    {"bytes 0x80 to 0xFF sort after ASCII", "\xe9,z,\x80,A\n",
     {{"A", "z", "\x80", "\xe9"}}, {"A", "z", "\x80", "\xe9"}, {}},
    {"decomposition block to the end without a line break", "P,Q\nQ,R",
     {{"P", "Q"}, {"Q", "R"}}, {"P", "Q", "R"}, {}},
    {"dependency sides keep order and repeats", "P,Q\n\nQ,P->R,Q,R\n",
     {{"P", "Q"}}, {"P", "Q"}, {{{"Q", "P"}, {"R", "Q", "R"}, 3}}},
    {"arrow twice: the right side ends at the second", "P\n\nQ->R->P\n",
     {{"P"}}, {"P"}, {{{"Q"}, {"R"}, 3}}},
    {"no arrow: the whole line on both sides", "P\n\nQ,R\n",
     {{"P"}}, {"P"}, {{{"Q", "R"}, {"Q", "R"}, 3}}},
    {"empty sides give one empty name", "P\n\n->R\nQ->\n",
     {{"P"}}, {"P"}, {{{""}, {"R"}, 3}, {{"Q"}, {""}, 4}}},
    {"names only in dependencies are not attributes", "P\n\nX->Y\n",
     {{"P"}}, {"P"}, {{{"X"}, {"Y"}, 3}}},
    {"two empty lines: no dependencies", "P\n\n\nQ->R\n", {{"P"}}, {"P"}, {}},
    {"the block after the dependencies is not read", "P\n\nQ->R\n\nS->T\n",
     {{"P"}}, {"P"}, {{{"Q"}, {"R"}, 3}}},
    {"first line empty: no schemes", "\nP->Q\nQ->P\n",
     {}, {}, {{{"P"}, {"Q"}, 2}, {{"Q"}, {"P"}, 3}}},
    {"CR LF", "R,P\r\nQ\r\n\r\nQ->R\r\n",
     {{"P", "R"}, {"Q"}}, {"P", "Q", "R"}, {{{"Q"}, {"R"}, 4}}},
    {"a lone CR belongs to the name", "P\r,Q\n\nP\r->Q\n",
     {{"P\r", "Q"}}, {"P\r", "Q"}, {{{"P\r"}, {"Q"}, 3}}},
    {"0x1A ends a scheme line and the input", "P\x1a,Q\nR\n", {{"P"}}, {"P"}, {}},
    {"0x1A ends the dependency block", "P\n\nQ->R\n\x1aS->T\n",
     {{"P"}}, {"P"}, {{{"Q"}, {"R"}, 3}}},
    {"NUL is a byte like any other", "P\0Q,P\n"s, {{"P", "P\0Q"s}}, {"P", "P\0Q"s}, {}},
};

void expect_read(const decomposition& c, const read_case& k, const char* how) {
  EXPECT_EQ(c.schemes, k.schemes) << k.name << how;
  EXPECT_EQ(c.attributes, k.attributes) << k.name << how;
  ASSERT_EQ(c.deps.size(), k.deps.size()) << k.name << how;
  for (std::size_t i = 0; i < k.deps.size(); ++i) {
    EXPECT_EQ(c.deps[i].lhs, k.deps[i].lhs) << k.name << how << ": dependency " << i;
    EXPECT_EQ(c.deps[i].rhs, k.deps[i].rhs) << k.name << how << ": dependency " << i;
    EXPECT_EQ(c.deps[i].line, k.deps[i].line) << k.name << how << ": dependency " << i;
  }
}

TEST(decomposition, reads_schemes_attributes_and_dependencies) {
  for (const read_case& k : read_cases) {
    expect_read(decomposition(k.text), k, "");
    std::istringstream in(k.text, std::ios::binary);
    expect_read(decomposition(in), k, " (from a stream)");
  }
}

struct chase_case {
  const char* name;
  std::string text;
  std::string rows;     // the final tableau, as rows_text writes it
  bool lossless;
  std::size_t passes;   // passes that changed a symbol
};

const std::vector<chase_case> chase_cases = {
    {"no schemes, no dependencies", "", "", false, 0},
    {"a single scheme, whatever the dependencies", "Q,P\n\nP->Q\nX->Y\n", "a1 a2\n", true, 0},
    {"no dependencies, a scheme holds every attribute", "P\nP,Q\n", "a1 b12\na1 a2\n", true, 0},
    {"no dependencies, no scheme holds every attribute", "P,Q\nQ,R\n",
     "a1 a2 b13\nb21 a2 a3\n", false, 0},
    {"rows agreeing on the left take the a on the right", "P,Q\nQ,R\n\nQ->R\n",
     "a1 a2 a3\nb21 a2 a3\n", true, 1},
    {"rows that differ on the left form no group", "P,Q\nQ,R\n\nR->Q\n",
     "a1 a2 b13\nb21 a2 a3\n", false, 0},
    {"the row that gave an a gives its b to the next right-hand name", "P\nP,Q\nR\n\nP->Q,R\n",
     "a1 a2 b23\na1 a2 b23\nb31 b32 a3\n", false, 1},
    {"the latest a found gives the later b", "P,Q\nP,R\nP,S\nT\n\nP->Q,R,T\n",
     "a1 a2 a3 b14 b25\na1 a2 a3 b24 b25\na1 a2 a3 a4 b25\nb41 b42 b43 b44 a5\n", false, 1},
    {"no a in the group: the first row's symbol", "P,Q\nP,R\nS\n\nP->S\n",
     "a1 a2 b13 b14\na1 b22 a3 b14\nb31 b32 b33 a4\n", false, 1},
    {"a change reaches the rows outside the group", "P,R\nP,Q\nQ,S\n\nP->S\nQ->S\n",
     "a1 b12 a3 a4\na1 a2 b23 a4\nb31 a2 b33 a4\n", false, 1},
    {"passes go on while they change something",
     "P,T,U\nQ,S,T\nP,Q,R\n\nQ,T->R,S\nS->Q\nP->T,S\n",
     "a1 a2 a3 a4 a5 a6\nb21 a2 a3 a4 a5 b26\na1 a2 a3 a4 a5 b36\n", true, 3},
    {"a source found on the right serves the later names",
     "Q,R\nP,S,Z\nP,Q,S,W\nP,R,Y,Z\n\nP,S->Y\nQ->W,Y\nY->Z\nR,Z->Y,P\nY->S\n",
     "a1 a2 a3 a4 a5 a6 a7\na1 b22 b23 a4 b25 a6 a7\na1 a2 b33 a4 a5 a6 a7\n"
     "a1 b42 a3 a4 b45 a6 a7\n",
     true, 1},
    {"symbols are equated through the whole column",
     "Q,R\nP,S,Z\nP,Q,S\nP,R,Y,Z\n\nP,S->Y\nQ->Y\nY->Z\nR,Z->Y,P\nY->S\n",
     "a1 a2 a3 a4 a5 a6\na1 b22 b23 a4 a5 a6\na1 a2 b33 a4 a5 a6\na1 b42 a3 a4 a5 a6\n", true, 1},
    {"sides that share a name", "P,Q\nP,Q,R\nP\n\nP,Q->Q,R\n",
     "a1 a2 a3\na1 a2 a3\na1 b32 b33\n", true, 1},
    {"a right-hand name twice", "P\nP,Q\n\nP->Q,Q\n", "a1 a2\na1 a2\n", true, 1},
    // C->Y meets the group of rows 1 and 3 (sharing b11) before that of rows 2
    // and 4 (sharing a1): rows 3 and 4 share b34 in Y, so the later group's
    // leader gives the symbol that survives in the whole column.
    {"groups are taken in the order of their first rows", "M\nC\nK,M\nC,K\nY\n\nK->Y\nM->C\nC->Y\n",
     "b11 b12 a3 b24\na1 b22 b23 b24\nb11 a2 a3 b24\na1 a2 b43 b24\nb51 b52 b53 a4\n", false, 1},
};

TEST(decomposition, chase_cases) {
  for (const chase_case& k : chase_cases) {
    decomposition c(k.text);
    c.build_table();
    EXPECT_FALSE(c.chase().has_value()) << k.name;
    EXPECT_EQ(rows_text(c), k.rows) << k.name;
    EXPECT_EQ(c.is_lossless(), k.lossless) << k.name;
    EXPECT_EQ(c.passes(), k.passes) << k.name;

    literal_outcome o = literal_chase(decomposition(k.text));
    EXPECT_FALSE(o.unknown.has_value()) << k.name << " (literal)";
    EXPECT_EQ(rows_text(o.table), k.rows) << k.name << " (literal)";
    EXPECT_EQ(o.lossless, k.lossless) << k.name << " (literal)";
    EXPECT_EQ(o.passes, k.passes) << k.name << " (literal)";
    EXPECT_EQ(textbook_lossless(decomposition(k.text)), k.lossless) << k.name << " (textbook)";
  }
}

// The first row of a group without an a keeps its cell unmarked; the others
// are marked.
TEST(decomposition, literal_chase_marks) {
  literal_outcome o = literal_chase(decomposition("P,Q\nP,R\nS\n\nP->S\n"));
  const std::vector<cell>& s = o.table[3];
  EXPECT_FALSE(s[0].changed);
  EXPECT_TRUE(s[1].changed);
  EXPECT_FALSE(s[2].changed);
}

struct unknown_case {
  const char* name;
  std::string text;
  std::size_t line;
  std::string unknown;
};

const std::vector<unknown_case> unknown_cases = {
    {"no schemes: the first right-hand name", "\nP->Q,R\nS->T\n", 2, "Q"},
    {"on the right", "P,Q\nQ,R\n\nQ->R,Z\n", 4, "Z"},
    {"the left side first", "P,Q\nQ,R\n\nQ->R\nQ,X->Y\n", 5, "X"},
    {"the first dependency that holds one", "P,Q\nQ,R\n\nQ->P\nR->Y\nX->Q\n", 5, "Y"},
    {"the empty name", "P,Q\nQ,R\n\nQ->\n", 4, ""},
    {"a name that differs by a space", "P,Q\nQ,R\n\nQ->R \n", 4, "R "},
};

TEST(decomposition, unknown_names_end_the_chase) {
  for (const unknown_case& k : unknown_cases) {
    decomposition c(k.text);
    c.build_table();
    std::optional<unknown_name> bad = c.chase();
    ASSERT_TRUE(bad.has_value()) << k.name;
    EXPECT_EQ(bad->line, k.line) << k.name;
    EXPECT_EQ(bad->name, k.unknown) << k.name;

    literal_outcome o = literal_chase(decomposition(k.text));
    ASSERT_TRUE(o.unknown.has_value()) << k.name << " (literal)";
    EXPECT_EQ(o.unknown->line, k.line) << k.name << " (literal)";
    EXPECT_EQ(o.unknown->name, k.unknown) << k.name << " (literal)";
  }
}

// The sizes of the random problems: at most `rows` schemes over `width`
// attributes, `deps` dependencies of one to `side` names a side.
struct problem_size {
  std::size_t rows, width, deps, side;
};

// A random problem as input text. Names repeat within a line and often appear
// on both sides; a dependency names one that no scheme holds now and then, and
// now and then there are fewer than two schemes.
std::string random_problem(std::mt19937& rng, const problem_size& size) {
  const char* const names[] = {"P", "Q", "R", "S", "T", "U", "V", "W", "Y", "Z"};
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::size_t width = 2 + below(size.width - 1);

  std::string text;
  std::vector<std::string> held;
  auto scheme_name = [&] {
    std::string name = names[below(width)];
    if (std::find(held.begin(), held.end(), name) == held.end()) held.push_back(name);
    return name;
  };
  const std::size_t rows = below(12) == 0 ? below(2) : 2 + below(size.rows - 1);
  for (std::size_t i = 0; i < rows; ++i) {
    text += scheme_name();
    for (std::size_t k = below(width); k > 0; --k) text += "," + scheme_name();
    text += "\n";
  }
  text += "\n";

  auto dep_name = [&]() -> std::string {
    if (held.empty() || below(200) == 0) return "X";
    return held[below(held.size())];
  };
  auto side = [&] {
    std::string names = dep_name();
    for (std::size_t k = below(size.side); k > 0; --k) names += "," + dep_name();
    return names;
  };
  for (std::size_t d = below(size.deps + 1); d > 0; --d) text += side() + "->" + side() + "\n";
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out;
}

// Small problems exercise the corner cases often; larger ones have enough
// groups per application for their order to matter.
TEST(decomposition, chase_matches_the_literal_chase) {
  const struct {
    const char* name;
    problem_size size;
    int count;
  } runs[] = {
      {"small", {7, 6, 8, 3}, 4000},
      {"larger", {15, 10, 14, 3}, 20000},
  };
  std::mt19937 rng(20240517);
  for (const auto& run : runs) {
    for (int t = 0; t < run.count && !HasFailure(); ++t) {
      const std::string text = random_problem(rng, run.size);
      const std::string what =
          std::string(run.name) + " problem " + std::to_string(t) + ": " + escaped(text);
      decomposition c(text);
      c.build_table();
      std::vector<std::pair<std::size_t, std::size_t>> changes;
      std::optional<unknown_name> bad =
          c.chase([&](std::size_t pass, std::size_t i) { changes.emplace_back(pass, i); });
      literal_outcome o = literal_chase(decomposition(text));

      ASSERT_EQ(bad.has_value(), o.unknown.has_value()) << what;
      if (bad) {
        EXPECT_EQ(bad->line, o.unknown->line) << what;
        EXPECT_EQ(bad->name, o.unknown->name) << what;
        continue;
      }
      ASSERT_EQ(o.table.size(), c.table.cols()) << what;
      bool same = true;
      for (std::size_t j = 0; j < o.table.size(); ++j) {
        ASSERT_EQ(o.table[j].size(), c.table.rows()) << what;
        for (std::size_t i = 0; i < o.table[j].size(); ++i) {
          const cell x = c.table.get(i, j), y = o.table[j][i];
          same = same && x.sym == y.sym && x.row == y.row && x.col == y.col;
        }
      }
      EXPECT_TRUE(same) << what << "\nfast:\n" << rows_text(c) << "literal:\n" << rows_text(o.table);
      EXPECT_EQ(changes, o.changes) << what;
      EXPECT_EQ(c.passes(), o.passes) << what;
      EXPECT_EQ(c.is_lossless(), o.lossless) << what;
      EXPECT_EQ(c.is_lossless(), textbook_lossless(c)) << what;
    }
  }
}

}  // namespace
