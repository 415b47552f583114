#include "name_table.h"

#include <algorithm>
#include <new>

#include "byte_words.h"
#include "prefetch.h"
#include "seed.h"

namespace {

std::uint64_t rotate_left(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// The finalizer of MurmurHash3 (Appleby): a bijection of words in which
// every bit of the result depends on every bit of x.
std::uint64_t mixed(std::uint64_t x) {
  x = (x ^ (x >> 33)) * 0xff51afd7ed558ccdu;
  x = (x ^ (x >> 33)) * 0xc4ceb9fe1a85ec53u;
  return x ^ (x >> 33);
}

}  // namespace

template <int c, int d>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575u, v1 = k1 ^ 0x646f72616e646f6du,
                v2 = k0 ^ 0x6c7967656e657261u, v3 = k1 ^ 0x7465646279746573u;
  auto rounds = [&](int n) {
    for (int r = 0; r < n; ++r) {
      v0 += v1;
      v1 = rotate_left(v1, 13) ^ v0;
      v0 = rotate_left(v0, 32);
      v2 += v3;
      v3 = rotate_left(v3, 16) ^ v2;
      v0 += v3;
      v3 = rotate_left(v3, 21) ^ v0;
      v2 += v1;
      v1 = rotate_left(v1, 17) ^ v2;
      v2 = rotate_left(v2, 32);
    }
  };
  auto compress = [&](std::uint64_t m) {
    v3 ^= m;
    rounds(c);
    v0 ^= m;
  };
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t k = 0; k < whole; k += 8) compress(word_at(data.data() + k));
  // The last word: the bytes left over, low byte first, and the length
  // modulo 256 in the top byte.
  compress(bytes_at(data.data() + whole, data.size() - whole) |
           (static_cast<std::uint64_t>(data.size() & 0xff) << 56));
  v2 ^= 0xff;
  rounds(d);
  return v0 ^ v1 ^ v2 ^ v3;
}

template std::uint64_t siphash<1, 3>(std::uint64_t, std::uint64_t, std::string_view);
template std::uint64_t siphash<2, 4>(std::uint64_t, std::uint64_t, std::string_view);

namespace {

// The multilinear hash of `data`, whose first eight bytes, zero-padded and
// read little-endian, are `first`.
inline std::uint64_t multilinear_from(const std::uint64_t* keys, std::string_view data,
                                      std::uint64_t first) {
  const char* const bytes = data.data();
  const std::size_t n = data.size();
  // Eight bytes at a time, as two pieces of four; past the name the pieces
  // are zeros and add nothing.
  std::uint64_t h =
      keys[0] + keys[1] * n + keys[2] * (first & 0xffffffffu) + keys[3] * (first >> 32);
  const std::uint64_t* key = keys + 4;
  auto add = [&](std::uint64_t word) {
    h += key[0] * (word & 0xffffffffu) + key[1] * (word >> 32);
    key += 2;
  };
  std::size_t k = 8;
  for (; k + 8 <= n; k += 8) add(word_at(bytes + k));
  if (k < n) add(bytes_at(bytes + k, n - k));
  return h;
}

}  // namespace

std::uint64_t multilinear(const std::uint64_t* keys, std::string_view data) {
  return multilinear_from(keys, data, first_word(data));
}

name_table::name_table() : name_table(drawn_seed()) {}

name_table::name_table(std::uint64_t seed) {
  key0_ = split_mix(seed);
  key1_ = split_mix(seed);
  for (std::uint64_t& key : linear_keys_) key = split_mix(seed);
}

// The slot that holds `name`, or the empty slot where it would go.
inline std::size_t name_table::probe(std::string_view name, keyed key) const {
  for (std::size_t s = home_of(key.hash);; s = next(s)) {
    const slot& e = slots_[s];
    if (e.number == empty) return s;
    if (e.head == key.head && e.size == name.size() &&
        (name.size() <= 8 || names_[e.number].substr(8) == name.substr(8)))
      return s;
  }
}

inline name_table::keyed name_table::key_of(std::string_view name) const {
  const std::uint64_t first = first_word(name);
  // head_of(name), from the bytes already read.
  const std::uint64_t head = byte_reversed(first);
  if (name.size() <= multilinear_most)
    return {mixed(multilinear_from(linear_keys_, name, first)), head};
  return {siphash<1, 3>(key0_, key1_, name), head};
}

std::uint32_t name_table::add(std::string_view name) { return add_keyed(name, key_of(name)); }

inline std::uint32_t name_table::add_keyed(std::string_view name, keyed key) {
  if (4 * (names_.size() + 1) > 3 * slots_.size()) grow();
  slot& e = slots_[probe(name, key)];
  if (e.number == empty) {
    e = {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()),
         key.head};
    names_.push_back(name);
  }
  return e.number;
}

std::optional<std::uint32_t> name_table::find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t n = find_keyed(name, key_of(name));
  if (n == absent) return std::nullopt;
  return n;
}

inline std::uint32_t name_table::find_keyed(std::string_view name, keyed key) const {
  if (slots_.empty()) return absent;
  const std::uint32_t n = slots_[probe(name, key)].number;
  return n == empty ? absent : n;
}

std::vector<std::uint32_t> name_table::add_all(const std::vector<std::string_view>& names) {
  reserve(names_.size() + names.size());
  return each_ahead(names, [&](std::string_view name, keyed key) { return add_keyed(name, key); });
}

std::vector<std::uint32_t> name_table::find_all(const std::vector<std::string_view>& names) const {
  return each_ahead(names, [&](std::string_view name, keyed key) { return find_keyed(name, key); });
}

void name_table::reserve(std::size_t n) {
  if (4 * n > 3 * slots_.size()) grow(n + n / 3 + 1);
  names_.reserve(n);
}

std::size_t name_table::home_slot(std::string_view name) const {
  return slots_.empty() ? 0 : home_of(hash(name));
}

std::size_t name_table::probe_length(std::string_view name) const {
  if (slots_.empty()) return 0;
  const std::size_t home = home_slot(name);
  const std::size_t end = probe(name, key_of(name));
  return (end >= home ? end - home : end + slots_.size() - home) + 1;
}

// Looks the names up in turn, each with its hash and head; the slot of each
// name is asked for a few names before it is probed, so that the probes'
// waits for memory overlap, and its key is kept until then.
template <class Lookup>
std::vector<std::uint32_t> name_table::each_ahead(const std::vector<std::string_view>& names,
                                                  Lookup lookup) const {
  constexpr std::size_t ahead = 16;
  std::vector<std::uint32_t> numbers(names.size());
  keyed keys[ahead];
  for (std::size_t k = 0; k < ahead && k < names.size(); ++k) keys[k] = key_of(names[k]);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const keyed key = keys[k % ahead];
    if (k + ahead < names.size()) {
      keys[k % ahead] = key_of(names[k + ahead]);
      if (!slots_.empty()) prefetch(&slots_[home_of(keys[k % ahead].hash)]);
    }
    numbers[k] = lookup(names[k], key);
  }
  return numbers;
}

// Doubles the slots, or more until there are `least`, and places every name
// again. Numbers take 32 bits, and so do the slots' places.
void name_table::grow(std::size_t least) {
  // Where std::size_t is 32 bits wide, as in the page, it bounds them first.
  constexpr std::uint64_t most = std::min<std::uint64_t>(std::uint64_t{1} << 32, SIZE_MAX);
  const std::uint64_t size =
      std::min(most, std::max<std::uint64_t>({64, 2 * std::uint64_t{slots_.size()}, least}));
  if (size <= names_.size() + 1) throw std::bad_alloc();
  std::vector<slot> old(static_cast<std::size_t>(size), slot{empty, 0, 0});
  old.swap(slots_);
  for (const slot& e : old) {
    if (e.number == empty) continue;
    std::size_t s = home_of(hash(names_[e.number]));
    while (slots_[s].number != empty) s = next(s);
    slots_[s] = e;
  }
}
