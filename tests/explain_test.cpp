// Explaining a verdict: every explanation is replayed against the chase.
// The steps it claims must happen, in its order, between rows that agreed on
// the dependency's left side; the dependencies of its steps, applied alone
// and in that order, must give the complete row; and a lossy verdict's final
// tableau must satisfy every dependency and hold no complete row.

#include "explain.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "decomposition.h"
#include "generate.h"
#include "helpers.h"

namespace {

// The chase of `text` with its explanation.
struct explained {
  explicit explained(const std::string& text) : c(text) {
    c.build_table();
    c.chase({}, &log);
    e = explain(c, log);
  }
  decomposition c;
  proof_log log;
  explanation e;
};

bool cells_agree(const decomposition& d, const dependency& f, std::size_t x, std::size_t y) {
  for (const std::string& name : f.lhs)
    if (d.table.get(x, *d.index_of(name)) != d.table.get(y, *d.index_of(name))) return false;
  return true;
}

// Whether rows agreeing on a dependency's left side agree on its right, for
// every dependency and every two rows.
bool satisfies_every_dependency(const decomposition& d) {
  for (const dependency& f : d.deps)
    for (std::size_t x = 0; x < d.table.rows(); ++x)
      for (std::size_t y = x + 1; y < d.table.rows(); ++y)
        if (cells_agree(d, f, x, y))
          for (const std::string& name : f.rhs)
            if (d.table.get(x, *d.index_of(name)) != d.table.get(y, *d.index_of(name)))
              return false;
  return true;
}

// Replays the chase of `text` application by application, in full passes,
// and checks the explanation's claims on the way: at the application of each
// step its two rows agree on the left side and differ in the step's column,
// which they share afterwards, and the cell takes an a where the step says.
void check_claims(const std::string& text, const explanation& e, const std::string& name) {
  decomposition d(text);
  d.build_table();
  std::size_t next = 0;
  for (std::size_t pass = 1;; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < d.deps.size(); ++i) {
      const std::size_t first = next;
      while (next < e.steps.size() && e.steps[next].pass == pass && e.steps[next].dep == i) ++next;
      for (std::size_t k = first; k < next; ++k) {
        const step& s = e.steps[k];
        EXPECT_TRUE(cells_agree(d, d.deps[i], s.row, s.source)) << name << ": step " << k;
        EXPECT_NE(d.table.get(s.row, s.col), d.table.get(s.source, s.col))
            << name << ": step " << k;
      }
      changed |= d.apply(i);
      for (std::size_t k = first; k < next; ++k) {
        const step& s = e.steps[k];
        EXPECT_EQ(d.table.get(s.row, s.col), d.table.get(s.source, s.col))
            << name << ": step " << k;
        if (s.after.sym == 'a') {
          EXPECT_TRUE(d.table.is_a(s.row, s.col)) << name << ": step " << k;
        }
      }
    }
    if (!changed) break;
  }
  EXPECT_EQ(next, e.steps.size()) << name << ": steps the chase never made, or out of order";
}

// Applies the steps' dependencies alone, in the explanation's order.
void check_steps_suffice(const std::string& text, const explanation& e, const std::string& name) {
  decomposition d(text);
  d.build_table();
  for (const step& s : e.steps) d.apply(s.dep);
  EXPECT_TRUE(d.table.is_complete(*e.row))
      << name << ": the steps alone leave row " << *e.row + 1 << " incomplete";
}

void check(const std::string& text, const std::string& name) {
  const explained x(text);
  ASSERT_EQ(x.e.row.has_value(), x.c.is_lossless()) << name;
  if (x.e.row) {
    for (std::uint32_t i = 0; i < *x.e.row; ++i)
      EXPECT_FALSE(x.c.table.is_complete(i)) << name << ": row " << i + 1 << " is complete first";
    EXPECT_TRUE(x.c.table.is_complete(*x.e.row)) << name;
    for (std::size_t k = 1; k < x.e.steps.size(); ++k)
      EXPECT_FALSE(x.e.steps[k].pass < x.e.steps[k - 1].pass) << name << ": step " << k;
    check_claims(text, x.e, name);
    check_steps_suffice(text, x.e, name);
  } else {
    EXPECT_TRUE(x.e.steps.empty()) << name;
    EXPECT_TRUE(satisfies_every_dependency(x.c)) << name;
  }
}

// Textbook problems: lossless and lossy ones, with groups, several passes,
// sides sharing names, and symbols equated outside their group.
const std::vector<std::string> problems = {
    "P,Q\nQ,R\n\nQ->R\n",
    "P,Q\nQ,R\n\nR->Q\n",
    "A,B\nB,C\nC,D\n\nC->D\nB->C\n",
    "P\nP,Q\nR\n\nP->Q,R\n",
    "P,T,U\nQ,S,T\nP,Q,R\n\nQ,T->R,S\nS->Q\nP->T,S\n",
    "Q,R\nP,S,Z\nP,Q,S,W\nP,R,Y,Z\n\nP,S->Y\nQ->W,Y\nY->Z\nR,Z->Y,P\nY->S\n",
    "Q,R\nP,S,Z\nP,Q,S\nP,R,Y,Z\n\nP,S->Y\nQ->Y\nY->Z\nR,Z->Y,P\nY->S\n",
    "P,Q\nP,Q,R\nP\n\nP,Q->Q,R\n",
    "A,B,C\nC,D\nB,D,E\n\nA->B\nC->D\nD->E\nE->A\n",
    "A,B\nB,C\nA,C\n\nA->B\nB->C\n",
    "P,Q\nP,Q\n\n",
    "",
};

TEST(explain, every_claim_holds_on_textbook_problems) {
  for (const std::string& p : problems) check(p, "'" + p + "'");
}

TEST(explain, every_claim_holds_on_generated_problems) {
  for (family f : all_families())
    for (double scale : {0.001, 0.003, 0.01})
      for (std::uint64_t seed = 1; seed <= 8; ++seed)
        check(generate(f, scale, seed), std::string(family_name(f)) + " at " +
                                            std::to_string(scale) + ", seed " +
                                            std::to_string(seed));
}

struct text_case {
  const char* name;
  std::string input;
  std::string text;
};

TEST(explain, reads_at_a_glance) {
  const text_case cases[] = {
      {"lossless", "P,Q\nQ,R\n\nQ->R\n",
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "       P    Q   R\r\n"
       "1 P,Q  a1   a2  b13\r\n"
       "2 Q,R  b21  a2  a3\r\n"
       "\r\n"
       "The steps the verdict needs, in the order of the chase:\r\n"
       "\r\n"
       "pass 1, Q->R: rows 1 and 2 agree on Q; row 1, column R: b13 becomes a3\r\n"
       "\r\n"
       "Row 1 (P,Q) now holds distinguished symbols only:\r\n"
       "\r\n"
       "       P   Q   R\r\n"
       "1 P,Q  a1  a2  a3*\r\n"
       "\r\n"
       "So the decomposition is lossless.\r\n"},
      {"lossy", "P,Q\nQ,R\n\nR->Q\n",
       "No row holds distinguished symbols only once the chase has ended. Read as a\r\n"
       "relation r, a tuple per row, the final tableau satisfies every dependency:\r\n"
       "\r\n"
       "       P    Q   R\r\n"
       "1 P,Q  a1   a2  b13\r\n"
       "2 Q,R  b21  a2  a3\r\n"
       "\r\n"
       "The projections of r onto the schemes join back to a relation that holds\r\n"
       "the row a1 a2 a3, which r lacks. So the decomposition is not lossless.\r\n"},
      {"complete from the start", "P,Q\nP\n\n",
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "       P   Q\r\n"
       "1 P,Q  a1  a2\r\n"
       "2 P    a1  b22\r\n"
       "\r\n"
       "Row 1 (P,Q) holds distinguished symbols only from the start.\r\n"
       "\r\n"
       "So the decomposition is lossless.\r\n"},
  };
  for (const text_case& t : cases) {
    const explained x(t.input);
    std::ostringstream out;
    print_explanation(out, x.c, x.e);
    EXPECT_EQ(out.str(), t.text) << t.name;
  }
}

// The explanation of a long chain shows its links and the tableau as built,
// not a tableau per step.
TEST(explain, grows_with_the_steps_it_shows) {
  std::string schemes = "Z,A0\n", deps;
  std::string chain = "A0";
  for (int k = 1; k <= 2000; ++k) {
    chain += ",A" + std::to_string(k);
    deps = "A" + std::to_string(k - 1) + "->A" + std::to_string(k) + "\n" + deps;
  }
  const std::string text = schemes + chain + "\n\n" + deps;
  const explained x(text);
  ASSERT_TRUE(x.e.row.has_value());
  EXPECT_EQ(*x.e.row, 0u);
  EXPECT_EQ(x.e.steps.size(), 2000u);
  std::ostringstream out;
  print_explanation(out, x.c, x.e);
  EXPECT_LT(out.str().size(), 400000u);
  check_steps_suffice(text, x.e, "chain");
}

}  // namespace
