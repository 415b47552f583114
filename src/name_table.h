// Distinct attribute names, numbered in the order first met and found again
// by hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "byte_words.h"

// SipHash-c-d (Aumasson and Bernstein, "SipHash: a fast short-input PRF",
// 2012) of `data` under the key (k0, k1), the key's first and last eight
// bytes read little-endian. Defined for <1, 3>, which the name table uses,
// and <2, 4>, the variant the paper's test vectors are given for.
template <int c, int d>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view data);

// The multilinear hash (Lemire and Kaser, "Strongly universal string hashing
// is fast", 2014) of `data`, of at most multilinear_most bytes, under
// multilinear_keys keys: keys[0], plus keys[1] times the length, plus
// keys[2 + i] times the i-th four bytes read little-endian (the last ones
// zero-padded), modulo 2^64. Over random keys its top 32 bits are strongly
// universal, and two different texts get the same value by a chance of at
// most 2^-32.
inline constexpr std::size_t multilinear_most = 32;
inline constexpr std::size_t multilinear_keys = 2 + multilinear_most / 4;
std::uint64_t multilinear(const std::uint64_t* keys, std::string_view data);

// Open addressing whose slots keep each name's length and head, so that most
// probes, and every match of a name of up to eight bytes, stay in the slot.
// Names are placed by a hash under keys made from a seed, so that without
// the seed no input can be written whose names crowd into a few slots:
// names of up to 32 bytes, which most are, by the multilinear hash mixed by
// a bijection, and longer ones by SipHash-1-3. A hash that is only universal
// lets names that differ in a pattern, as a program writes them, crowd into
// runs of slots; mixed, they spread as random places would. Numbers do not
// depend on the seed.
// The table keeps views: the names must outlive it.
class name_table {
 public:
  // What find_all gives for a name that is not there.
  static constexpr std::uint32_t absent = UINT32_MAX;

  // An empty table, keyed from a seed drawn from std::random_device.
  name_table();

  // An empty table keyed from `seed`: tables of one seed place names alike.
  explicit name_table(std::uint64_t seed);

  // The number of `name`, which is added, as the next number, when it is new.
  std::uint32_t add(std::string_view name);

  // The number of `name`, if it is there.
  std::optional<std::uint32_t> find(std::string_view name) const;

  // The numbers of `names` in turn, as add and find give them (find's misses
  // as `absent`).
  std::vector<std::uint32_t> add_all(const std::vector<std::string_view>& names);
  std::vector<std::uint32_t> find_all(const std::vector<std::string_view>& names) const;

  // Every name, by its number.
  const std::vector<std::string_view>& names() const { return names_; }

  // Makes room for `n` names in all without growing again.
  void reserve(std::size_t n);

  // For seeing how names spread over the slots, which the lookups do not
  // need: the slot where a lookup of `name` starts, and the slots it looks
  // at, from that one to the one holding the name or the empty one that
  // ends the search. Both change as the table grows; an empty table has no
  // slots, and gives 0 for both.
  std::size_t home_slot(std::string_view name) const;
  std::size_t probe_length(std::string_view name) const;

 private:
  static constexpr std::uint32_t empty = UINT32_MAX;

  struct slot {
    std::uint32_t number;  // the name's number, or `empty`
    std::uint32_t size;    // its length
    std::uint64_t head;    // its first eight bytes
  };

  // A name's hash and head, from one reading of its first eight bytes.
  struct keyed {
    std::uint64_t hash, head;
  };

  template <class Lookup>
  std::vector<std::uint32_t> each_ahead(const std::vector<std::string_view>& names,
                                        Lookup lookup) const;
  keyed key_of(std::string_view name) const;
  std::uint64_t hash(std::string_view name) const { return key_of(name).hash; }
  // The slot where a lookup of the name with hash h starts: the top half of
  // the hash scaled to the slots, which need not be a power of two. Then the
  // slot after s, the last followed by the first.
  std::size_t home_of(std::uint64_t h) const {
    return static_cast<std::size_t>(((h >> 32) * slots_.size()) >> 32);
  }
  std::size_t next(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }
  std::uint32_t add_keyed(std::string_view name, keyed key);
  std::uint32_t find_keyed(std::string_view name, keyed key) const;
  std::size_t probe(std::string_view name, keyed key) const;
  void grow(std::size_t least = 0);

  std::uint64_t key0_, key1_;                    // the SipHash key
  std::uint64_t linear_keys_[multilinear_keys];  // the multilinear hash's
  std::vector<slot> slots_;                      // at most three quarters in use
  std::vector<std::string_view> names_;
};
