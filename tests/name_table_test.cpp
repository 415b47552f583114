// The name table: numbers in the order names are first met, found again by
// whole name, whatever the names share in their first eight bytes; its
// hashes, SipHash against the published test vectors and the multilinear
// hash on texts that padding would confuse; names written in sequence, which
// spread; and names crowded into one slot under one seed, which another seed
// spreads out.

#include "name_table.h"
#include "seed.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Names whose first eight bytes and lengths meet in every way that matters:
// shorter than eight bytes, exactly eight, longer with a shared head and
// equal length, longer with a shared head and a different length, and names
// that differ only in trailing NULs, which the zero-padded head cannot see.
const std::vector<std::string> near_names = {
    "ABCDEFGH1",    "ABCDEFGH2",     "ABCDEFGH",
    "ABCDEFGH12",   "ABCDEFGHxyz",   "ABCDEFGHxyw",
    "ABCDEFGHxy",   "ABCDEFG",       "AB",
    "AB\0"s,        "AB\0\0"s,       ""s,
    "\0"s,          "ABCDEFGH\0"s,   "ABCDEFGH\0\0"s,
    "ABCDEFGHI\0"s, "ABCDEFGHI\0x"s,
};

const std::vector<std::string> near_misses = {
    "ABCDEFGH3", "ABCDEFGH11", "ABCDEFGHxyx",     "ABCDEFGHx", "ABCDEFGHxyzz", "ABC",
    "AB\0\0\0"s, "\0\0"s,      "ABCDEFGH\0\0\0"s, "ABCDEFGHI", "BBCDEFGH1",
};

TEST(name_table, numbers_names_in_the_order_first_met) {
  name_table t;
  for (std::uint32_t k = 0; k < near_names.size(); ++k)
    EXPECT_EQ(t.add(near_names[k]), k) << "adding " << testing::PrintToString(near_names[k]);
  // Adding a name again gives its number and adds nothing.
  for (std::uint32_t k = 0; k < near_names.size(); ++k)
    EXPECT_EQ(t.add(near_names[k]), k) << "again " << testing::PrintToString(near_names[k]);
  ASSERT_EQ(t.names().size(), near_names.size());
  for (std::uint32_t k = 0; k < near_names.size(); ++k) {
    EXPECT_EQ(t.names()[k], near_names[k]) << k;
    EXPECT_EQ(t.find(near_names[k]), std::optional<std::uint32_t>(k))
        << testing::PrintToString(near_names[k]);
  }
  for (const std::string& miss : near_misses)
    EXPECT_EQ(t.find(miss), std::nullopt) << testing::PrintToString(miss);
}

TEST(name_table, add_all_and_find_all_agree_with_add_and_find) {
  std::vector<std::string_view> views(near_names.begin(), near_names.end());
  views.insert(views.end(), near_names.begin(), near_names.end());  // each twice
  name_table t;
  const std::vector<std::uint32_t> numbers = t.add_all(views);
  ASSERT_EQ(numbers.size(), views.size());
  for (std::uint32_t k = 0; k < near_names.size(); ++k) {
    EXPECT_EQ(numbers[k], k) << testing::PrintToString(near_names[k]);
    EXPECT_EQ(numbers[near_names.size() + k], k) << testing::PrintToString(near_names[k]);
  }

  std::vector<std::string_view> asked(near_misses.begin(), near_misses.end());
  asked.insert(asked.end(), near_names.rbegin(), near_names.rend());
  const std::vector<std::uint32_t> found = t.find_all(asked);
  ASSERT_EQ(found.size(), asked.size());
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const std::uint32_t expected =
        k < near_misses.size()
            ? name_table::absent
            : static_cast<std::uint32_t>(near_names.size() - 1 - (k - near_misses.size()));
    EXPECT_EQ(found[k], expected) << testing::PrintToString(std::string(asked[k]));
  }
}

TEST(name_table, an_empty_table_finds_nothing) {
  const name_table t;
  EXPECT_EQ(t.find(""), std::nullopt);
  EXPECT_EQ(t.find("ABCDEFGH1"), std::nullopt);
  const std::uint32_t none = name_table::absent;
  EXPECT_EQ(t.find_all({"", "P", "ABCDEFGH1"}), (std::vector<std::uint32_t>{none, none, none}));
  EXPECT_TRUE(t.names().empty());
}

// Thousands of names with one head, so that the table grows several times
// with every probe meeting slots of that head: the names still come apart by
// their tails, added one by one or all at once after a reserve.
TEST(name_table, many_names_sharing_a_head_survive_growth) {
  std::vector<std::string> names;
  for (int k = 0; k < 5000; ++k) names.push_back("PREFIXED" + std::to_string(k));
  for (int k = 0; k < 500; ++k) names.push_back("PREFIXED" + std::to_string(k) + "\0"s);
  const std::vector<std::string_view> views(names.begin(), names.end());

  name_table one_by_one;
  for (std::uint32_t k = 0; k < names.size(); ++k)
    ASSERT_EQ(one_by_one.add(names[k]), k) << testing::PrintToString(names[k]);
  name_table reserved;
  reserved.reserve(names.size());
  const std::vector<std::uint32_t> numbers = reserved.add_all(views);

  std::vector<std::uint32_t> expected(names.size());
  for (std::uint32_t k = 0; k < names.size(); ++k) expected[k] = k;
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(one_by_one.find_all(views), expected);
  EXPECT_EQ(reserved.find_all(views), expected);
  EXPECT_EQ(one_by_one.find("PREFIXED5000"), std::nullopt);
  EXPECT_EQ(reserved.find("PREFIXED"), std::nullopt);
  EXPECT_EQ(reserved.find("PREFIXED01"), std::nullopt);
}

// SipHash-2-4 under the key 00 01 .. 0f of the messages 00 01 .. (n - 1),
// from the paper's reference vectors: every length of a last word, from the
// empty message to one word, and a word and seven bytes, the paper's own
// example.
TEST(siphash, gives_the_published_test_vectors) {
  struct vector_case {
    std::size_t length;
    std::uint64_t hash;
  };
  const vector_case cases[] = {
      {0, 0x726fdb47dd0e0e31u},  {1, 0x74f839c593dc67fdu}, {2, 0x0d6c8009d9a94f5au},
      {3, 0x85676696d7fb7e2du},  {4, 0xcf2794e0277187b7u}, {5, 0x18765564cd99a68du},
      {6, 0xcbc9466e58fee3ceu},  {7, 0xab0200f58b01d137u}, {8, 0x93f5f5799a932462u},
      {15, 0xa129ca6149be45e5u},
  };
  const std::uint64_t k0 = 0x0706050403020100u, k1 = 0x0f0e0d0c0b0a0908u;
  for (const vector_case& c : cases) {
    std::string message;
    for (std::size_t k = 0; k < c.length; ++k) message.push_back(static_cast<char>(k));
    const std::uint64_t hash = siphash<2, 4>(k0, k1, message);
    EXPECT_EQ(hash, c.hash) << c.length << " bytes";
  }
}

// Texts that zero padding alone would make alike, or that differ in one
// piece of four bytes: over random keys two of them meet in the top 32 bits
// of the hash by a chance of 2^-32, and under these keys they do not.
TEST(multilinear, tells_apart_texts_that_padding_or_one_piece_would_confuse) {
  const std::pair<std::string, std::string> pairs[] = {
      {"", "\0"s},
      {"AB", "AB\0\0"s},
      {"ABCD", "ABCD\0"s},
      {"ABCDEFGH", "ABCDEFGH\0"s},
      {"\0\0\0\0"s, "\0\0\0\0\0\0\0\0"s},
      {"ABCD", "ABCE"},
      {"ABCDEFGH", "ABCDEFGI"},
      {std::string(32, 'L'), std::string(31, 'L') + "M"},
  };
  for (std::uint64_t seed : {1, 2, 3}) {
    std::uint64_t keys[multilinear_keys];
    for (std::uint64_t& key : keys) key = split_mix(seed);
    for (const auto& [a, b] : pairs)
      EXPECT_NE(multilinear(keys, a) >> 32, multilinear(keys, b) >> 32)
          << "seed " << seed << ": " << testing::PrintToString(a) << " and "
          << testing::PrintToString(b);
  }
}

// Names as a program writes them, a counter at their start, in their middle
// or at their end, short and past 32 bytes: under every seed tried they
// spread over the slots as random places would, found in 2.5 probes on
// average at three quarters full and in about a hundred at most. Names that
// differ in a pattern can crowd under a hash that is only universal: without
// the mixing these take 5.7 probes on average under one of the seeds.
TEST(name_table, names_in_sequence_spread_over_the_slots) {
  const std::function<std::string(std::uint32_t)> forms[] = {
      [](std::uint32_t k) { return "T" + std::to_string(k); },
      [](std::uint32_t k) { return std::to_string(k) + "_id"; },
      [](std::uint32_t k) { return "attribute_" + std::to_string(k) + "_of_a_scheme"; },
      [](std::uint32_t k) { return "an_attribute_of_a_longer_scheme_" + std::to_string(k); },
  };
  constexpr std::uint32_t count = 30000;
  for (std::uint64_t seed : {1, 2, 3})
    for (std::size_t f = 0; f < std::size(forms); ++f) {
      std::vector<std::string> names;
      for (std::uint32_t k = 0; k < count; ++k) names.push_back(forms[f](k));
      name_table t(seed);
      t.reserve(names.size());
      std::size_t probes = 0, longest = 0;
      for (std::uint32_t k = 0; k < count; ++k) {
        ASSERT_EQ(t.add(names[k]), k) << "seed " << seed << ", " << names[k];
        probes += t.probe_length(names[k]);
        longest = std::max(longest, t.probe_length(names[k]));
      }
      for (std::uint32_t k = 0; k < count; ++k)
        ASSERT_EQ(t.find(names[k]), std::optional<std::uint32_t>(k)) << names[k];
      EXPECT_EQ(t.find(forms[f](count)), std::nullopt) << forms[f](count);
      const double mean = static_cast<double>(probes) / count;
      EXPECT_LT(mean, 3.0) << "seed " << seed << ", form " << f << ": " << names.back();
      EXPECT_LT(longest, 200u) << "seed " << seed << ", form " << f << ": " << names.back();
    }
}

// Names that share their home slot in a table keyed from `seed` with room
// for 512 names (683 slots), found by trying names until `count` do.
std::vector<std::string> crowded_names(std::uint64_t seed, std::size_t count) {
  name_table t(seed);
  t.reserve(512);
  const std::size_t home = t.home_slot("crowd0");
  std::vector<std::string> names;
  for (int k = 0; names.size() < count; ++k) {
    std::string name = "crowd" + std::to_string(k);
    if (t.home_slot(name) == home) names.push_back(name);
  }
  return names;
}

// Under the seed they were found for the names fill one run of slots, the
// k-th found in k probes; under another seed the same names spread out.
// Either way each gets the same number and is found again.
TEST(name_table, names_crowded_under_one_seed_spread_under_another) {
  constexpr std::uint64_t crowding = 7, other = 8;
  const std::vector<std::string> names = crowded_names(crowding, 32);
  for (std::uint64_t seed : {crowding, other}) {
    name_table t(seed);
    t.reserve(512);
    std::set<std::size_t> homes;
    std::size_t longest = 0;
    for (std::uint32_t k = 0; k < names.size(); ++k) {
      ASSERT_EQ(t.add(names[k]), k) << "seed " << seed << ", " << names[k];
      homes.insert(t.home_slot(names[k]));
      longest = std::max(longest, t.probe_length(names[k]));
      if (seed == crowding) {
        EXPECT_EQ(t.probe_length(names[k]), k + 1) << names[k];
      }
    }
    for (std::uint32_t k = 0; k < names.size(); ++k)
      EXPECT_EQ(t.find(names[k]), std::optional<std::uint32_t>(k))
          << "seed " << seed << ", " << names[k];
    EXPECT_EQ(t.find("crowd"), std::nullopt) << "seed " << seed;
    if (seed == crowding) {
      EXPECT_EQ(homes.size(), 1u);
      EXPECT_EQ(longest, names.size());
    } else {
      EXPECT_GE(homes.size(), names.size() - 2);
      EXPECT_LE(longest, 3u);
    }
  }
}

// Tables made without a seed draw their own: two of them place the same 32
// names alike only by a chance below 1 in 2^300.
TEST(name_table, each_table_draws_its_own_seed) {
  const std::vector<std::string> names = crowded_names(7, 32);
  name_table first, second;
  first.reserve(512);
  second.reserve(512);
  std::size_t alike = 0;
  for (const std::string& name : names)
    if (first.home_slot(name) == second.home_slot(name)) ++alike;
  EXPECT_LT(alike, names.size());
}

// Heads compare as the names' first eight bytes do, bytes unsigned and a
// missing byte below every byte.
TEST(head_of, orders_names_by_their_first_eight_bytes) {
  struct order_case {
    std::string a, b;
    int order;  // the sign of head_of(a) - head_of(b)
  };
  const order_case cases[] = {
      {"A", "B", -1},
      {"A", "AB", -1},
      {"", "\x01", -1},
      {"", "\0"s, 0},
      {"AB", "AB\0\0"s, 0},
      {"z", "\x80", -1},
      {"\x7f", "\xff", -1},
      {"ABCDEFGH1", "ABCDEFGH2", 0},
      {"ABCDEFGH", "ABCDEFGHIJKL", 0},
      {"ABCDEFGG\xff", "ABCDEFGH", -1},
      {"BA", "AB", 1},
      {"ABCDEFGI", "ABCDEFGH\xff", 1},
  };
  for (const order_case& c : cases) {
    const std::uint64_t a = head_of(c.a), b = head_of(c.b);
    const int order = a < b ? -1 : a > b ? 1 : 0;
    EXPECT_EQ(order, c.order) << testing::PrintToString(c.a) << " vs "
                              << testing::PrintToString(c.b);
  }
}

}  // namespace
