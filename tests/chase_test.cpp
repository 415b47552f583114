// The chase: whole tableaux, verdicts and pass counts of small cases, names
// no scheme holds, the chase that stops at the verdict, long dependency
// lists, and the literal chase as the oracle of random and generated
// problems.

#include "decomposition.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generate.h"
#include "helpers.h"
#include "literal_chase.h"

namespace {

struct chase_case {
  const char* name;
  std::string text;
  std::string rows;  // the final tableau, as rows_text writes it
  bool lossless;
  std::size_t passes;  // passes that changed a symbol
};

const std::vector<chase_case> chase_cases = {
    {"no schemes, no dependencies", "", "", false, 0},
    {"a single scheme, whatever the dependencies", "Q,P\n\nP->Q\nX->Y\n", "a1 a2\n", true, 0},
    {"no dependencies, a scheme holds every attribute", "P\nP,Q\n", "a1 b12\na1 a2\n", true, 0},
    {"no dependencies, no scheme holds every attribute", "P,Q\nQ,R\n", "a1 a2 b13\nb21 a2 a3\n",
     false, 0},
    {"rows agreeing on the left take the a on the right", "P,Q\nQ,R\n\nQ->R\n",
     "a1 a2 a3\nb21 a2 a3\n", true, 1},
    {"rows that differ on the left form no group", "P,Q\nQ,R\n\nR->Q\n", "a1 a2 b13\nb21 a2 a3\n",
     false, 0},
    {"the row that gave an a gives its b to the next right-hand name", "P\nP,Q\nR\n\nP->Q,R\n",
     "a1 a2 b23\na1 a2 b23\nb31 b32 a3\n", false, 1},
    {"the latest a found gives the later b", "P,Q\nP,R\nP,S\nT\n\nP->Q,R,T\n",
     "a1 a2 a3 b14 b25\na1 a2 a3 b24 b25\na1 a2 a3 a4 b25\nb41 b42 b43 b44 a5\n", false, 1},
    {"no a in the group: the first row's symbol", "P,Q\nP,R\nS\n\nP->S\n",
     "a1 a2 b13 b14\na1 b22 a3 b14\nb31 b32 b33 a4\n", false, 1},
    {"a change reaches the rows outside the group", "P,R\nP,Q\nQ,S\n\nP->S\nQ->S\n",
     "a1 b12 a3 a4\na1 a2 b23 a4\nb31 a2 b33 a4\n", false, 1},
    {"passes go on while they change something", "P,T,U\nQ,S,T\nP,Q,R\n\nQ,T->R,S\nS->Q\nP->T,S\n",
     "a1 a2 a3 a4 a5 a6\nb21 a2 a3 a4 a5 b26\na1 a2 a3 a4 a5 b36\n", true, 3},
    {"a source found on the right serves the later names",
     "Q,R\nP,S,Z\nP,Q,S,W\nP,R,Y,Z\n\nP,S->Y\nQ->W,Y\nY->Z\nR,Z->Y,P\nY->S\n",
     "a1 a2 a3 a4 a5 a6 a7\na1 b22 b23 a4 b25 a6 a7\na1 a2 b33 a4 a5 a6 a7\n"
     "a1 b42 a3 a4 b45 a6 a7\n",
     true, 1},
    {"symbols are equated through the whole column",
     "Q,R\nP,S,Z\nP,Q,S\nP,R,Y,Z\n\nP,S->Y\nQ->Y\nY->Z\nR,Z->Y,P\nY->S\n",
     "a1 a2 a3 a4 a5 a6\na1 b22 b23 a4 a5 a6\na1 a2 b33 a4 a5 a6\na1 b42 a3 a4 a5 a6\n", true, 1},
    {"sides that share a name", "P,Q\nP,Q,R\nP\n\nP,Q->Q,R\n", "a1 a2 a3\na1 a2 a3\na1 b32 b33\n",
     true, 1},
    {"a right-hand name twice", "P\nP,Q\n\nP->Q,Q\n", "a1 a2\na1 a2\n", true, 1},
    // C->Y meets the group of rows 1 and 3 (sharing b11) before that of rows 2
    // and 4 (sharing a1): rows 3 and 4 share b34 in Y, so the later group's
    // leader gives the symbol that survives in the whole column.
    {"groups are taken in the order of their first rows", "M\nC\nK,M\nC,K\nY\n\nK->Y\nM->C\nC->Y\n",
     "b11 b12 a3 b24\na1 b22 b23 b24\nb11 a2 a3 b24\na1 a2 b43 b24\nb51 b52 b53 a4\n", false, 1},
    // Names that share their first eight bytes are different columns,
    // whether of equal length or not: taken for one another, the lossless
    // case would stay lossy or the lossy twin become lossless.
    {"long names sharing their first eight bytes",
     "ABCDEFGH1,ABCDEFGH2\nABCDEFGH2,ABCDEFGH3\n\nABCDEFGH2->ABCDEFGH3\n", "a1 a2 a3\nb21 a2 a3\n",
     true, 1},
    {"long names sharing their first eight bytes, the lossy twin",
     "ABCDEFGH1,ABCDEFGH2\nABCDEFGH2,ABCDEFGH3\n\nABCDEFGH3->ABCDEFGH2\n", "a1 a2 b13\nb21 a2 a3\n",
     false, 0},
    {"a long name and the same name one byte longer",
     "ABCDEFGH1,ABCDEFGH2\nABCDEFGH2,ABCDEFGH12\n\nABCDEFGH2->ABCDEFGH12\n",
     "a1 a2 a3\nb21 a2 a3\n", true, 1},
};

// The tool's chase of `text` against the literal one: the same end (a name
// that no scheme holds, or the same tableau cell for cell), the same
// applications that changed a symbol, passes and verdict, and the textbook
// verdict; and the chase that stops at the verdict gives the same verdict.
// `what` names the case in every failure.
void expect_literal_chase(const std::string& text, const std::string& what) {
  decomposition c(text);
  const std::optional<failure> bad = c.build_table();
  std::vector<std::pair<std::size_t, std::size_t>> changes;
  c.chase([&](std::size_t pass, std::size_t i) { changes.emplace_back(pass, i); });
  const literal_outcome o = literal_chase(decomposition(text));
  ASSERT_EQ(bad.has_value(), o.unknown.has_value()) << what;
  if (bad) {
    EXPECT_EQ(bad->line, o.unknown->line) << what;
    EXPECT_EQ(bad->name, o.unknown->name) << what;
    return;
  }
  const std::string fast = rows_text(c), literal = rows_text(o.table);
  EXPECT_TRUE(fast == literal) << what << "\nfast:\n"
                               << fast.substr(0, 2000) << "literal:\n"
                               << literal.substr(0, 2000);
  EXPECT_EQ(changes, o.changes) << what;
  EXPECT_EQ(c.passes(), o.passes) << what;
  EXPECT_EQ(c.is_lossless(), o.lossless) << what;
  EXPECT_EQ(c.is_lossless(), textbook_lossless(c)) << what;

  decomposition quick(text);
  ASSERT_FALSE(quick.build_table()) << what;
  quick.chase_verdict();
  EXPECT_EQ(quick.is_lossless(), o.lossless) << what << ", the verdict alone";
}

TEST(chase, cases) {
  for (const chase_case& k : chase_cases) {
    decomposition c(k.text);
    ASSERT_FALSE(c.build_table()) << k.name;
    c.chase();
    EXPECT_EQ(rows_text(c), k.rows) << k.name;
    EXPECT_EQ(c.is_lossless(), k.lossless) << k.name;
    EXPECT_EQ(c.passes(), k.passes) << k.name;
    // Well-formed problems read without a warning; only the empty one has
    // no schemes to warn about.
    EXPECT_EQ(c.warnings.size(), k.text.empty() ? 1u : 0u) << k.name;
    expect_literal_chase(k.text, k.name);
  }
}

// The first row of a group without an a keeps its cell unmarked; the others
// are marked.
TEST(literal_chase, marks) {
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
    {"a name sharing its first eight bytes with one held",
     "ABCDEFGH1,Q\nQ,ABCDEFGH2\n\nQ->ABCDEFGH3\n", 4, "ABCDEFGH3"},
    {"a name one byte longer than one held", "ABCDEFGH1,Q\nQ,ABCDEFGH2\n\nABCDEFGH12->Q\n", 4,
     "ABCDEFGH12"},
};

TEST(chase, unknown_names_end_it) {
  for (const unknown_case& k : unknown_cases) {
    decomposition c(k.text);
    // Building the tableau finds the name already, before any application,
    // and the chase then does nothing.
    const std::optional<failure> bad = c.build_table();
    ASSERT_TRUE(bad.has_value()) << k.name;
    EXPECT_EQ(bad->line, k.line) << k.name;
    EXPECT_EQ(bad->name, k.unknown) << k.name;
    c.chase();
    EXPECT_EQ(c.applications(), 0u) << k.name;
    decomposition quick(k.text);
    ASSERT_TRUE(quick.build_table()) << k.name;
    quick.chase_verdict();
    EXPECT_EQ(quick.applications(), 0u) << k.name << ", the verdict alone";
    expect_literal_chase(k.text, k.name);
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

std::string one_line(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out;
}

// Small problems exercise the corner cases often; larger ones have enough
// groups per application for their order to matter.
TEST(chase, matches_the_literal_chase) {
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
      expect_literal_chase(text, std::string(run.name) + " problem " + std::to_string(t) + ": " +
                                     one_line(text));
    }
  }
}

// Small sizes of each generated family, where the literal chase is quick;
// the random ones are drawn from several seeds.
struct family_sizes {
  family f;
  std::vector<double> scales;
  int seeds;
};

const std::vector<family_sizes> small_families = {
    {family::random, {0.001, 0.002, 0.003, 0.006, 0.01, 0.02, 0.03}, 40},
    {family::dense, {0.001, 0.002, 0.003, 0.006, 0.01, 0.02, 0.03}, 40},
    {family::chain, {0.0001, 0.0005, 0.002}, 1},
    {family::chain_lossy, {0.0001, 0.0005, 0.002}, 1},
    {family::snake, {0.005, 0.01, 0.02, 0.04}, 1},
    {family::tall, {0.0001, 0.0003, 0.0008, 0.0012}, 30},
    {family::wide, {0.0001, 0.0003, 0.0006, 0.002, 0.005}, 30},
    {family::path, {0.003, 0.01, 0.03}, 1},
    {family::path_reversed, {0.003, 0.01, 0.03}, 1},
};

// The tableau, the passes and the verdict of the tool's chase are the literal
// schedule's, and the verdict is the textbook one; the chase that stops at
// the verdict gives the same verdict.
TEST(chase, gives_the_literal_tableau_of_generated_families) {
  for (const family_sizes& s : small_families) {
    for (double scale : s.scales) {
      for (int seed = 1; seed <= s.seeds; ++seed) {
        const std::string text = generate(s.f, scale, static_cast<std::uint64_t>(seed));
        const std::string name = std::string(family_name(s.f)) + " at " + std::to_string(scale) +
                                 ", seed " + std::to_string(seed);
        expect_literal_chase(text, name);
      }
    }
  }
}

// The families at a few sizes grow the way they are meant to: the chain
// advances a link per pass, the snake climbs a link per pass and worker, the
// path lets every row below the top take the top's symbols in one pass, and
// the reversed path makes the same identifications one link per pass, 8
// passes for its 9 rows.
TEST(families, have_their_shape) {
  struct shape {
    family f;
    double scale;
    std::size_t passes, merges;
    bool lossless;
  };
  const std::vector<shape> shapes = {
      {family::chain, 0.001, 20, 20, true},       {family::chain_lossy, 0.001, 19, 19, false},
      {family::snake, 0.02, 36, 42, false},       {family::path, 0.01, 1, 36, true},
      {family::path_reversed, 0.01, 8, 36, true},
  };
  for (const shape& s : shapes) {
    decomposition c(generate(s.f, s.scale));
    ASSERT_FALSE(c.build_table()) << family_name(s.f);
    c.chase();
    EXPECT_EQ(c.passes(), s.passes) << family_name(s.f);
    EXPECT_EQ(c.merges(), s.merges) << family_name(s.f);
    EXPECT_EQ(c.is_lossless(), s.lossless) << family_name(s.f);
  }
}

// Dense problems have one name on each left side and every attribute on a
// right side, and their chase identifies at least three in four cells: nine
// in ten at this size, where random problems stay below six in ten.
TEST(families, dense_identifies_most_cells) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    const std::string name = "seed " + std::to_string(seed);
    decomposition c(generate(family::dense, 0.3, seed));
    std::vector<std::string> right;
    for (const dependency& d : c.deps) {
      EXPECT_EQ(d.lhs.size(), 1u) << name << ", line " << d.line;
      right.insert(right.end(), d.rhs.begin(), d.rhs.end());
    }
    std::sort(right.begin(), right.end());
    right.erase(std::unique(right.begin(), right.end()), right.end());
    EXPECT_EQ(right.size(), c.attributes.size()) << name;
    ASSERT_FALSE(c.build_table()) << name;
    c.chase();
    const std::size_t cells = c.table.rows() * c.table.cols();
    EXPECT_GE(4 * c.merges(), 3 * cells) << name;
  }
}

TEST(families, generation_is_deterministic) {
  for (family f : all_families()) {
    EXPECT_EQ(generate(f, 0.01, 7), generate(f, 0.01, 7)) << family_name(f);
    EXPECT_FALSE(generate(f, 0.01, 7).empty()) << family_name(f);
  }
  EXPECT_NE(generate(family::random, 0.01, 1), generate(family::random, 0.01, 2));
}

// The chase that stops once the verdict is settled: the same verdict as the
// full chase, and fewer applications where it can stop early.
struct verdict_case {
  const char* name;
  const char* input;
  bool lossless;
  std::size_t applications;  // made by the chase that stops at the verdict
};

const std::vector<verdict_case> verdict_cases = {
    {"a complete row from the start", "P,Q,R\nP\n\nP->Q\nQ->R\n", true, 0},
    {"each row lacks a column no right side names", "P,Q\nQ,R\n\nP->Q\n", false, 0},
    {"no dependencies, no complete row", "P\nQ\n\n", false, 0},
    {"the worked example", "P,Q\nQ,R\n\nQ->R\n", true, 1},
    // Taken in their flow, P->Q (which writes Q) before Q->R (which reads
    // it): rows 3 and 4 get Q, then every row R, and row 1 is complete
    // after two applications. The full chase, in list order, goes on after
    // row 1 is complete to give rows 3 and 4 Q and, in a second pass, R.
    {"a complete row before the fixpoint", "P,Q\nQ,R\nP\nP\n\nQ->R\nP->Q\n", true, 2},
    // Listed last link first, a path takes a pass per link in list order;
    // in its flow one pass carries it to the end.
    {"a path listed last link first",
     "P1,P2\nP2,P3\nP3,P4\nP4,P5\n\nP4->P5\nP3->P4\nP2->P3\nP1->P2\n", true, 4},
    {"lossy at the fixpoint", "P,Q\nR,S\n\nP->Q\nR->S\nQ->P\nS->R\n", false, 4},
};

TEST(chase_verdict, agrees_with_the_full_chase_and_stops_early) {
  for (const verdict_case& t : verdict_cases) {
    decomposition full{std::string_view(t.input)};
    ASSERT_FALSE(full.build_table()) << t.name;
    full.chase();
    decomposition quick{std::string_view(t.input)};
    ASSERT_FALSE(quick.build_table()) << t.name;
    quick.chase_verdict();
    EXPECT_EQ(full.is_lossless(), t.lossless) << t.name;
    EXPECT_EQ(quick.is_lossless(), t.lossless) << t.name;
    EXPECT_EQ(quick.applications(), t.applications) << t.name;
    EXPECT_LE(quick.applications(), full.applications()) << t.name;
  }
}

// The name of link k of a chain: "CHAIN_A_0000" and on, so that the
// thousands of names of a chain share their first eight bytes and sort as
// their numbers do.
std::string link_name(char chain, int k) {
  const std::string digits = std::to_string(k);
  return std::string("CHAIN_") + chain + "_" + std::string(4 - digits.size(), '0') + digits;
}

// Two chains of links, A0000->A0001, ... and B0000->B0001, ... (named as
// link_name has it), each listed last link first, the A chain before the B
// chain: a pass advances each chain by one link, the one listed just before
// the link of the pass before, so the chase takes a pass per link, with the
// links due in one pass lying thousands of positions apart. Row 1 (A0000,
// B0000, Z) takes every a of the rows of the A and the B chain, one column
// per link.
std::string two_chains(int links, bool last_b_link) {
  const auto name = link_name;
  std::string text = name('A', 0) + "," + name('B', 0) + ",Z\n";
  for (char chain : {'A', 'B'}) {
    for (int k = 0; k <= links; ++k) text += (k > 0 ? "," : "") + name(chain, k);
    text += "\n";
  }
  text += "\n";
  for (char chain : {'A', 'B'})
    for (int k = links; k >= 1; --k)
      if (chain == 'A' || k < links || last_b_link)
        text += name(chain, k - 1) + "->" + name(chain, k) + "\n";
  return text;
}

// The tableau after the chase of two_chains: columns A0000..A(links),
// B0000..B(links), then Z; row 1 holds an a everywhere but, without the last
// B link, in the column of the last B.
std::string two_chains_rows(int links, bool last_b_link) {
  const int cols = 2 * (links + 1) + 1;
  auto b = [](int row, int col) { return "b" + std::to_string(row) + std::to_string(col); };
  auto a = [](int col) { return "a" + std::to_string(col); };
  std::string rows;
  for (int row = 1; row <= 3; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const bool in_a = col <= links + 1, in_b = !in_a && col < cols;
      bool holds_a = false;
      if (row == 1) holds_a = last_b_link || col != 2 * (links + 1);
      if (row == 2) holds_a = in_a;
      if (row == 3) holds_a = in_b;
      rows += (col > 1 ? " " : "") + (holds_a ? a(col) : b(row, col));
    }
    rows += "\n";
  }
  return rows;
}

TEST(chase, thousands_of_dependencies_over_thousands_of_passes) {
  constexpr int links = 5000;
  for (bool last_b_link : {true, false}) {
    const std::string name = last_b_link ? "both chains whole" : "the last B link missing";
    const std::string text = two_chains(links, last_b_link);
    decomposition c(text);
    ASSERT_EQ(c.deps.size(), 2u * links - (last_b_link ? 0 : 1)) << name;
    ASSERT_FALSE(c.build_table()) << name;
    std::vector<std::pair<std::size_t, std::size_t>> changes;
    c.chase([&](std::size_t pass, std::size_t i) { changes.emplace_back(pass, i); });
    // Pass p takes link p of each chain: A's at position links - p, B's after
    // all of A's, as many places from the end of the list.
    std::vector<std::pair<std::size_t, std::size_t>> expected_changes;
    const std::size_t n = c.deps.size();
    for (std::size_t p = 1; p <= links; ++p) {
      expected_changes.emplace_back(p, links - p);
      if (p < links || last_b_link) expected_changes.emplace_back(p, n - p);
    }
    EXPECT_EQ(c.passes(), static_cast<std::size_t>(links)) << name;
    EXPECT_EQ(c.merges(), expected_changes.size()) << name;
    EXPECT_EQ(changes.size(), expected_changes.size()) << name;
    EXPECT_TRUE(changes == expected_changes) << name << ": the changes come in another order";
    EXPECT_EQ(c.is_lossless(), last_b_link) << name;
    const std::string expected = two_chains_rows(links, last_b_link);
    const std::string rows = rows_text(c);
    EXPECT_TRUE(rows == expected) << name << ": the tableau differs; " << rows.size()
                                  << " bytes against " << expected.size();

    decomposition quick(text);
    ASSERT_FALSE(quick.build_table()) << name;
    quick.chase_verdict();
    EXPECT_EQ(quick.is_lossless(), last_b_link) << name;
  }
}

}  // namespace
