// Distinct attribute names, numbered in the order first met and found again
// by hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The first eight bytes of `name`, zero-padded, read in byte order, so that
// comparing heads compares names by their first eight bytes.
std::uint64_t head_of(std::string_view name);

// Open addressing whose slots keep each name's length and head, so that most
// probes, and every match of a name of up to eight bytes, stay in the slot.
// The table keeps views: the names must outlive it.
class name_table {
 public:
  // What find_all gives for a name that is not there.
  static constexpr std::uint32_t absent = UINT32_MAX;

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

 private:
  static constexpr std::uint32_t empty = UINT32_MAX;

  struct slot {
    std::uint32_t number;  // the name's number, or `empty`
    std::uint32_t size;    // its length
    std::uint64_t head;    // its first eight bytes
  };

  template <class Lookup>
  std::vector<std::uint32_t> each_ahead(const std::vector<std::string_view>& names,
                                        Lookup lookup) const;
  static std::size_t hash(std::uint64_t head, std::string_view name);
  std::size_t probe(std::string_view name, std::uint64_t head) const;
  void grow(std::size_t least = 0);

  std::vector<slot> slots_;  // a power of two of them, at most half in use
  std::vector<std::string_view> names_;
};
