#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decomposition.h"
#include "generate.h"
#include "helpers.h"
#include "literal_chase.h"

namespace {

// Small sizes of each generated family, where the literal chase is quick;
// the random ones are drawn from several seeds.
struct family_sizes {
  family f;
  std::vector<double> scales;
  int seeds;
};

const std::vector<family_sizes> small_families = {
    {family::random, {0.001, 0.002, 0.003, 0.006, 0.01, 0.02, 0.03}, 40},
    {family::chain, {0.0001, 0.0005, 0.002}, 1},
    {family::chain_lossy, {0.0001, 0.0005, 0.002}, 1},
    {family::snake, {0.005, 0.01, 0.02, 0.04}, 1},
    {family::tall, {0.0001, 0.0003, 0.0008, 0.0012}, 30},
    {family::wide, {0.0001, 0.0003, 0.0006, 0.002, 0.005}, 30},
    {family::path, {0.003, 0.01, 0.03}, 1},
};

// The tableau, the passes and the verdict of the tool's chase are the literal
// schedule's, and the verdict is the textbook one; the chase that stops at
// the verdict gives the same verdict.
TEST(families, chase_gives_the_literal_tableau) {
  for (const family_sizes& s : small_families) {
    for (double scale : s.scales) {
      for (int seed = 1; seed <= s.seeds; ++seed) {
        const std::string text = generate(s.f, scale, static_cast<std::uint64_t>(seed));
        const std::string name = std::string(family_name(s.f)) + " at " + std::to_string(scale) +
                                 ", seed " + std::to_string(seed);
        decomposition c(text);
        c.build_table();
        ASSERT_FALSE(c.chase()) << name;
        const literal_outcome l = literal_chase(c);
        ASSERT_FALSE(l.unknown) << name;
        EXPECT_EQ(rows_text(c), rows_text(l.table)) << name;
        EXPECT_EQ(c.passes(), l.passes) << name;
        EXPECT_EQ(c.is_lossless(), l.lossless) << name;
        EXPECT_EQ(c.is_lossless(), textbook_lossless(c)) << name;

        decomposition v(text);
        v.build_table();
        ASSERT_FALSE(v.chase_verdict()) << name;
        EXPECT_EQ(v.is_lossless(), l.lossless) << name;
      }
    }
  }
}

// The families at a few sizes grow the way they are meant to: the chain
// advances a link per pass, the snake climbs a link per pass and worker, the
// path lets every row below the top take the top's symbols in one pass.
TEST(families, have_their_shape) {
  struct shape {
    family f;
    double scale;
    std::size_t passes, merges;
    bool lossless;
  };
  const std::vector<shape> shapes = {
      {family::chain, 0.001, 20, 20, true},
      {family::chain_lossy, 0.001, 19, 19, false},
      {family::snake, 0.02, 36, 42, false},
      {family::path, 0.01, 1, 36, true},
  };
  for (const shape& s : shapes) {
    decomposition c(generate(s.f, s.scale));
    c.build_table();
    ASSERT_FALSE(c.chase()) << family_name(s.f);
    EXPECT_EQ(c.passes(), s.passes) << family_name(s.f);
    EXPECT_EQ(c.merges(), s.merges) << family_name(s.f);
    EXPECT_EQ(c.is_lossless(), s.lossless) << family_name(s.f);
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
    // Row 1 is complete after the first application; the full chase goes on
    // to give rows 3 and 4 Q and, in a second pass, R.
    {"a complete row before the fixpoint", "P,Q\nQ,R\nP\nP\n\nQ->R\nP->Q\n", true, 1},
    {"lossy at the fixpoint", "P,Q\nR,S\n\nP->Q\nR->S\nQ->P\nS->R\n", false, 4},
};

TEST(chase_verdict, agrees_with_the_full_chase_and_stops_early) {
  for (const verdict_case& t : verdict_cases) {
    decomposition full{std::string_view(t.input)};
    full.build_table();
    ASSERT_FALSE(full.chase()) << t.name;
    decomposition quick{std::string_view(t.input)};
    quick.build_table();
    ASSERT_FALSE(quick.chase_verdict()) << t.name;
    EXPECT_EQ(full.is_lossless(), t.lossless) << t.name;
    EXPECT_EQ(quick.is_lossless(), t.lossless) << t.name;
    EXPECT_EQ(quick.applications(), t.applications) << t.name;
    EXPECT_LE(quick.applications(), full.applications()) << t.name;
  }
}

TEST(chase_verdict, fails_on_an_unknown_name_as_the_full_chase_does) {
  for (const char* input : {"P,Q\nQ,R\n\nQ->R\nQ->X\n", "\nP->Q\n"}) {
    decomposition full{std::string_view(input)};
    full.build_table();
    decomposition quick{std::string_view(input)};
    quick.build_table();
    const auto a = full.chase(), b = quick.chase_verdict();
    ASSERT_TRUE(a) << input;
    ASSERT_TRUE(b) << input;
    EXPECT_EQ(a->line, b->line) << input;
    EXPECT_EQ(a->name, b->name) << input;
  }
}

}  // namespace
