#include "generate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// splitmix64: small, fast and the same everywhere, unlike the standard
// library's distributions.
class rng {
 public:
  explicit rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n); n must be positive.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  bool one_in(std::size_t n) { return below(n) == 0; }

 private:
  std::uint64_t state_;
};

std::size_t scaled(double base, double scale, std::size_t least) {
  double v = std::round(base * scale);
  return v < static_cast<double>(least) ? least : static_cast<std::size_t>(v);
}

// Builds the input text line by line.
class text_builder {
 public:
  // Appends a name, with a comma before it unless it starts the line or
  // follows the arrow.
  text_builder& name(const char* prefix, std::size_t number) {
    if (!fresh_) text_ += ',';
    fresh_ = false;
    text_ += prefix;
    text_ += std::to_string(number);
    return *this;
  }
  text_builder& name(const char* whole) {
    if (!fresh_) text_ += ',';
    fresh_ = false;
    text_ += whole;
    return *this;
  }
  text_builder& arrow() {
    text_ += "->";
    fresh_ = true;
    return *this;
  }
  text_builder& end_line() {
    text_ += '\n';
    fresh_ = true;
    return *this;
  }
  // A line per scheme, each name `prefix` and a number, then the empty line
  // that ends the schemes.
  text_builder& scheme_block(const char* prefix,
                             const std::vector<std::vector<std::size_t>>& schemes) {
    for (const auto& s : schemes) {
      for (std::size_t j : s) name(prefix, j);
      end_line();
    }
    return end_line();
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool fresh_ = true;
};

// m schemes over attributes 0..k-1: attribute j is in scheme j % m, and each
// scheme has one to four more drawn from anywhere, kept sorted and distinct.
std::vector<std::vector<std::size_t>> spread_schemes(std::size_t m, std::size_t k, rng& r) {
  std::vector<std::vector<std::size_t>> schemes(m);
  for (std::size_t j = 0; j < k; ++j) schemes[j % m].push_back(j);
  for (auto& s : schemes) {
    for (std::size_t extra = 1 + r.below(4); extra > 0; --extra) s.push_back(r.below(k));
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
  }
  return schemes;
}

std::string random_problem(double scale, rng& r) {
  const std::size_t m = scaled(1000, scale, 2), k = scaled(1000, scale, 3),
                    n = scaled(1000, scale, 1);
  const std::vector<std::vector<std::size_t>> schemes = spread_schemes(m, k, r);
  text_builder t;
  t.scheme_block("A", schemes);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& s = schemes[r.below(m)];
    for (std::size_t left = 1 + r.below(2); left > 0; --left)
      t.name("A", r.one_in(8) ? r.below(k) : s[r.below(s.size())]);
    t.arrow();
    t.name("A", i % k);
    for (std::size_t right = r.below(3); right > 0; --right) t.name("A", r.below(k));
    t.end_line();
  }
  return t.take();
}

// The schemes of random_problem, but each left side is a single name of a
// scheme and dependency i has attribute i % k on its right, with up to two
// more from anywhere. n is never below k, so every column takes part, and
// most cells end up identified: nine in ten at the base size.
std::string dense_problem(double scale, rng& r) {
  const std::size_t m = scaled(1000, scale, 2), k = scaled(1000, scale, 3),
                    n = scaled(1000, scale, 3);
  const std::vector<std::vector<std::size_t>> schemes = spread_schemes(m, k, r);
  text_builder t;
  t.scheme_block("D", schemes);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& s = schemes[r.below(m)];
    t.name("D", s[r.below(s.size())]).arrow();
    t.name("D", i % k);
    for (std::size_t right = r.below(3); right > 0; --right) t.name("D", r.below(k));
    t.end_line();
  }
  return t.take();
}

std::string chain_problem(double scale, bool lossy) {
  const std::size_t links = scaled(20000, scale, 2);
  text_builder t;
  t.name("Z").name("A", 0).end_line();
  for (std::size_t i = 0; i <= links; ++i) t.name("A", i);
  t.end_line().end_line();
  for (std::size_t i = lossy ? links - 1 : links; i >= 1; --i)
    t.name("A", i - 1).arrow().name("A", i).end_line();
  return t.take();
}

// The ladder row holds C0..C(C-1) and the two tops U and V; the links are
// C(i-1)->Ci and C(C-1)->U,V, listed last link first, so a row with C0 climbs
// one link per pass. Worker 1 holds C0; worker k > 1 holds H(k), H(k+1) and
// one top, U for even k and V for odd k, and starts when "top,H(k)->C0"
// finds worker k-1, which holds H(k), at the top.
std::string snake_problem(double scale) {
  const std::size_t workers = scaled(300, scale, 2), links = scaled(300, scale, 2);
  text_builder t;
  for (std::size_t i = 0; i < links; ++i) t.name("C", i);
  t.name("U").name("V").end_line();
  t.name("C", 0).name("H", 2).end_line();
  for (std::size_t k = 2; k <= workers; ++k) {
    t.name("H", k);
    if (k < workers) t.name("H", k + 1);
    t.name(k % 2 == 0 ? "U" : "V").end_line();
  }
  t.end_line();
  t.name("C", links - 1).arrow().name("U").name("V").end_line();
  for (std::size_t i = links - 1; i >= 1; --i) t.name("C", i - 1).arrow().name("C", i).end_line();
  for (std::size_t k = 2; k <= workers; ++k)
    t.name(k % 2 == 0 ? "U" : "V").name("H", k).arrow().name("C", 0).end_line();
  return t.take();
}

// Node v > 0 hangs below a node drawn from 0..v-1. Row v holds T(v), the
// attribute of the edge above it (T0 for the root), and the attributes of the
// edges below it; "T(v)->T(c),..." over v's children brings a row the
// attributes one level further down, so the root row gathers them all, one
// level per pass.
std::string tall_problem(double scale, rng& r) {
  const std::size_t nodes = scaled(50000, scale, 3);
  std::vector<std::size_t> parent(nodes, 0), depth(nodes, 0);
  std::vector<std::vector<std::size_t>> children(nodes);
  for (std::size_t v = 1; v < nodes; ++v) {
    parent[v] = r.below(v);
    depth[v] = depth[parent[v]] + 1;
    children[parent[v]].push_back(v);
  }
  text_builder t;
  for (std::size_t v = 0; v < nodes; ++v) {
    t.name("T", v);
    for (std::size_t c : children[v]) t.name("T", c);
    t.end_line();
  }
  t.end_line();
  std::vector<std::size_t> order;
  for (std::size_t v = 1; v < nodes; ++v)
    if (!children[v].empty()) order.push_back(v);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return depth[x] > depth[y]; });
  for (std::size_t v : order) {
    t.name("T", v).arrow();
    for (std::size_t c : children[v]) t.name("T", c);
    t.end_line();
  }
  return t.take();
}

// Every attribute has a home scheme and one in four a second one; each
// dependency takes one or two attributes of a scheme on the left and ten
// attributes from anywhere on the right.
std::string wide_problem(double scale, rng& r) {
  const std::size_t m = scaled(10, scale, 2), k = scaled(100000, scale, 4),
                    n = scaled(10000, scale, 1);
  std::vector<std::vector<std::size_t>> schemes(m);
  for (std::size_t j = 0; j < k; ++j) {
    const std::size_t home = j < m ? j : r.below(m);
    schemes[home].push_back(j);
    if (r.one_in(4)) {
      const std::size_t other = (home + 1 + r.below(m - 1)) % m;
      schemes[other].push_back(j);
    }
  }
  text_builder t;
  t.scheme_block("W", schemes);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& s = schemes[r.below(m)];
    for (std::size_t left = 1 + r.below(2); left > 0; --left) t.name("W", s[r.below(s.size())]);
    t.arrow();
    for (std::size_t right = 0; right < 10; ++right) t.name("W", r.below(k));
    t.end_line();
  }
  return t.take();
}

// Row i holds Pi and P(i+1). Listed in order, Pi->P(i+1) finds every row
// above row i already holding Pi's distinguished symbol, so one pass brings
// each row the symbols of all the attributes to its right; listed last link
// first, each pass brings each row one more.
std::string path_problem(double scale, bool reversed) {
  const std::size_t n = scaled(1000, scale, 3);
  text_builder t;
  for (std::size_t i = 1; i < n; ++i) t.name("P", i).name("P", i + 1).end_line();
  t.end_line();
  for (std::size_t l = 1; l < n; ++l) {
    const std::size_t i = reversed ? n - l : l;
    t.name("P", i).arrow().name("P", i + 1).end_line();
  }
  return t.take();
}

struct family_info {
  family f;
  const char* name;
  const char* base;
};

const family_info infos[] = {
    {family::random, "random", "m = k = n = 1000"},
    {family::dense, "dense", "m = k = n = 1000"},
    {family::chain, "chain", "N = 20000 links"},
    {family::chain_lossy, "chain_lossy", "N = 20000 links, the last one left out"},
    {family::snake, "snake", "M = 300 workers, C = 300 links"},
    {family::tall, "tall", "50000 schemes"},
    {family::wide, "wide", "10 schemes, 100000 attributes, 10000 dependencies"},
    {family::path, "path", "1000 attributes, 999 schemes and dependencies"},
    {family::path_reversed, "path_reversed", "1000 attributes, 999 schemes and dependencies"},
};

}  // namespace

std::vector<family> all_families() {
  std::vector<family> families;
  for (const family_info& i : infos) families.push_back(i.f);
  return families;
}

const char* family_name(family f) {
  for (const family_info& i : infos)
    if (i.f == f) return i.name;
  return "";
}

std::optional<family> family_named(std::string_view name) {
  for (const family_info& i : infos)
    if (name == i.name) return i.f;
  return std::nullopt;
}

const char* base_size(family f) {
  for (const family_info& i : infos)
    if (i.f == f) return i.base;
  return "";
}

std::string generate(family f, double scale, std::uint64_t seed) {
  rng r(seed);
  switch (f) {
    case family::random: return random_problem(scale, r);
    case family::dense: return dense_problem(scale, r);
    case family::chain: return chain_problem(scale, false);
    case family::chain_lossy: return chain_problem(scale, true);
    case family::snake: return snake_problem(scale);
    case family::tall: return tall_problem(scale, r);
    case family::wide: return wide_problem(scale, r);
    case family::path: return path_problem(scale, false);
    case family::path_reversed: return path_problem(scale, true);
  }
  return {};
}
