// Generated problems for the benchmark and the tests: families of inputs, each
// with a base size that a scale multiplies, drawn from a seed. The same
// family, scale and seed give the same bytes on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class family {
  random,         // m schemes over k attributes, n dependencies whose left sides
                  // are mostly taken from one scheme, so that they fire
  dense,          // the schemes of random, each left side one name of a scheme
                  // and every attribute on a right side: most cells are
                  // identified, nine in ten at the base size
  chain,          // Z,A0 and A0..AN with A(i-1)->Ai listed last link first:
                  // each pass advances one link, N passes in all
  chain_lossy,    // the chain without its last link: never lossless
  snake,          // M worker rows climbing a ladder of C links one link per
                  // pass, each starting when the one before it has finished:
                  // M x C passes from an input of O(M + C) names
  tall,           // a random tree of small schemes, a row per node and an
                  // attribute per edge; dependencies listed deepest first
  wide,           // a few schemes over very many attributes
  path,           // P1,P2 / P2,P3 / ... with P1->P2, P2->P3, ...: about m x k
                  // identifications from an input of O(m) names
  path_reversed,  // the path with its links listed last link first: the same
                  // identifications, one more link per pass, m - 1 passes
};

// Every family, in the order the benchmark runs them.
std::vector<family> all_families();

// The family's name as the benchmark prints it ("random", "chain_lossy", ...).
const char* family_name(family f);

// The family with that name, if there is one.
std::optional<family> family_named(std::string_view name);

// A line describing the family's base size, such as "m = k = n = 1000".
const char* base_size(family f);

// The input text of a problem of family `f` at `scale` times its base size,
// drawn from `seed`. Sizes are rounded and kept at the smallest value that
// still shows the family's shape, so any positive scale gives a problem.
// Lines end with LF; there are no unknown names.
std::string generate(family f, double scale, std::uint64_t seed = 1);
