// The radix sort against the library's stable sort: keys that differ in
// every byte, in a few bytes only, or not at all, and short lists.

#include "radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct item {
  std::uint64_t key;
  std::uint32_t order;  // its place before the sort, which ties keep
  bool operator==(const item& y) const { return key == y.key && order == y.order; }
};

TEST(radix_sort, sorts_stably_as_a_stable_sort_does) {
  const struct {
    const char* name;
    std::size_t count;
    std::uint64_t mask;  // the bits a key may have
  } cases[] = {
      {"no items", 0, ~0ull},
      {"one item", 1, ~0ull},
      {"every byte varies", 5000, ~0ull},
      {"two middle bytes vary", 5000, 0x0000ffff00000000ull},
      {"one low byte varies, many ties", 5000, 0xffull},
      {"the two low bytes vary", 5000, 0xffffull},
      {"every key equal", 300, 0},
      {"high bits only", 4000, 0xf000000000000000ull},
  };
  std::mt19937_64 rng(5);
  for (const auto& c : cases) {
    std::vector<item> items(c.count);
    for (std::uint32_t k = 0; k < c.count; ++k) items[k] = {rng() & c.mask, k};
    std::vector<item> expected = items, room(items.size());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const item& x, const item& y) { return x.key < y.key; });
    radix_sort(items.data(), items.data() + items.size(), room.data(),
               [](const item& x) { return x.key; });
    EXPECT_TRUE(items == expected) << c.name;
  }
}

TEST(radix_sort, sorts_four_byte_keys) {
  std::mt19937 rng(9);
  std::vector<std::uint32_t> keys(3000), room(keys.size());
  for (std::uint32_t& k : keys) k = rng() % 100000;
  std::vector<std::uint32_t> expected = keys;
  std::sort(expected.begin(), expected.end());
  radix_sort(keys.data(), keys.data() + keys.size(), room.data(),
             [](std::uint32_t k) { return k; });
  EXPECT_EQ(keys, expected);
}

}  // namespace
