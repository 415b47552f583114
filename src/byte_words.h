// Bytes read as little-endian words, the way the hashes of names and the
// heads the name table and the sort of names compare read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline std::uint64_t byte_at(const char* p) { return static_cast<unsigned char>(*p); }

// Four and eight bytes read little-endian, written out so that compilers
// make each one load.
inline std::uint64_t quarter_at(const char* p) {
  return byte_at(p) | (byte_at(p + 1) << 8) | (byte_at(p + 2) << 16) | (byte_at(p + 3) << 24);
}

inline std::uint64_t word_at(const char* p) { return quarter_at(p) | (quarter_at(p + 4) << 32); }

// The n < 8 bytes at p read little-endian, by overlapping reads that stay
// within them: the bytes read twice land in the same place.
inline std::uint64_t bytes_at(const char* p, std::size_t n) {
  if (n >= 4) return quarter_at(p) | (quarter_at(p + n - 4) << (8 * (n - 4)));
  if (n == 0) return 0;
  return byte_at(p) | (byte_at(p + n / 2) << (8 * (n / 2))) | (byte_at(p + n - 1) << (8 * (n - 1)));
}

// The first eight bytes of `name`, zero-padded, read in byte order, so that
// comparing heads compares names by their first eight bytes: read
// little-endian and turned around, which puts the first byte on top and the
// missing ones, zero, at the bottom.
inline std::uint64_t head_of(std::string_view name) {
  const std::uint64_t x =
      name.size() >= 8 ? word_at(name.data()) : bytes_at(name.data(), name.size());
  std::uint64_t head = 0;
  for (int k = 0; k < 8; ++k) head |= (x >> (8 * k) & 0xff) << (56 - 8 * k);
  return head;
}
