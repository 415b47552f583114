// Sorting by an unsigned integer key a byte at a time, the lowest first
// (least significant digit first): linear in the items for every byte in
// which the keys differ, where a comparison sort takes a logarithm more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

// Sorts [first, last) stably by key(item), with `buffer` room for as many
// items. A byte that every key shares costs no pass.
template <class T, class Key>
void radix_sort(T* first, T* last, T* buffer, Key key) {
  using key_type = decltype(key(*first));
  constexpr int bytes = sizeof(key_type);
  const auto n = static_cast<std::size_t>(last - first);
  if (n < 2) return;
  std::size_t counts[bytes][256] = {};
  for (const T* p = first; p != last; ++p) {
    const key_type k = key(*p);
    for (int b = 0; b < bytes; ++b) ++counts[b][(k >> (8 * b)) & 0xff];
  }
  T* from = first;
  T* to = buffer;
  for (int b = 0; b < bytes; ++b) {
    std::size_t* at = counts[b];
    if (at[(key(*first) >> (8 * b)) & 0xff] == n) continue;
    for (std::size_t d = 0, sum = 0; d < 256; ++d) sum += std::exchange(at[d], sum);
    for (const T* p = from; p != from + n; ++p) to[at[(key(*p) >> (8 * b)) & 0xff]++] = *p;
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
}
