#include "name_table.h"

#include <functional>

#include "prefetch.h"

std::uint64_t head_of(std::string_view name) {
  std::uint64_t head = 0;
  for (std::size_t k = 0; k < 8; ++k)
    head = (head << 8) | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
  return head;
}

std::uint32_t name_table::add(std::string_view name) {
  if (2 * (names_.size() + 1) > slots_.size()) grow();
  const std::uint64_t head = head_of(name);
  slot& e = slots_[probe(name, head)];
  if (e.number == empty) {
    e = {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), head};
    names_.push_back(name);
  }
  return e.number;
}

std::optional<std::uint32_t> name_table::find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t n = slots_[probe(name, head_of(name))].number;
  if (n == empty) return std::nullopt;
  return n;
}

std::vector<std::uint32_t> name_table::add_all(const std::vector<std::string_view>& names) {
  reserve(names_.size() + names.size());
  return each_ahead(names, [&](std::string_view name) { return add(name); });
}

std::vector<std::uint32_t> name_table::find_all(const std::vector<std::string_view>& names) const {
  return each_ahead(names, [&](std::string_view name) { return find(name).value_or(absent); });
}

void name_table::reserve(std::size_t n) {
  if (2 * n > slots_.size()) grow(2 * n);
  names_.reserve(n);
}

// Looks the names up in turn; the slot of each name is asked for a few names
// before it is probed, so that the probes' waits for memory overlap.
template <class Lookup>
std::vector<std::uint32_t> name_table::each_ahead(const std::vector<std::string_view>& names,
                                                  Lookup lookup) const {
  constexpr std::size_t ahead = 16;
  std::vector<std::uint32_t> numbers(names.size());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k + ahead < names.size() && !slots_.empty())
      prefetch(&slots_[hash(head_of(names[k + ahead]), names[k + ahead]) & mask]);
    numbers[k] = lookup(names[k]);
  }
  return numbers;
}

// Every bit of the head reaches the low bits, which pick the slot: names such
// as A1, A2, ... differ only in a few bytes of it.
std::size_t name_table::hash(std::uint64_t head, std::string_view name) {
  std::uint64_t h = head ^ name.size();
  if (name.size() > 8) h ^= std::hash<std::string_view>()(name.substr(8));
  h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdu;
  h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53u;
  return static_cast<std::size_t>(h ^ (h >> 33));
}

// The slot that holds `name`, or the empty slot where it would go.
std::size_t name_table::probe(std::string_view name, std::uint64_t head) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash(head, name) & mask;; s = (s + 1) & mask) {
    const slot& e = slots_[s];
    if (e.number == empty) return s;
    if (e.head == head && e.size == name.size() &&
        (name.size() <= 8 || names_[e.number].substr(8) == name.substr(8)))
      return s;
  }
}

// Doubles the slots, or more until there are `least`, and places every name
// again.
void name_table::grow(std::size_t least) {
  std::size_t size = slots_.empty() ? 64 : 2 * slots_.size();
  while (size < least) size *= 2;
  std::vector<slot> old(size, slot{empty, 0, 0});
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const slot& e : old) {
    if (e.number == empty) continue;
    std::size_t s = hash(e.head, names_[e.number]) & mask;
    while (slots_[s].number != empty) s = (s + 1) & mask;
    slots_[s] = e;
  }
}
