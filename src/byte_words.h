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

// The bytes of the word x that equal `byte`, each as its top bit (0x80 in
// its byte), the rest 0. Exact: adding 0x7f to each byte's low seven bits
// cannot carry into the next byte.
inline std::uint64_t bytes_equal(std::uint64_t x, unsigned char byte) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fu;
  const std::uint64_t y = x ^ (0x0101010101010101u * byte);
  return ~(((y & low7) + low7) | y | low7);
}

// The place, from 0, of the lowest byte a mask of bytes_equal marks.
inline std::size_t lowest_marked(std::uint64_t marks) {
  // The lowest mark alone, moved to the bottom bit of its byte, times a
  // word whose byte k holds 7 - k: the top byte is the mark's place.
  const std::uint64_t lowest = (marks & (~marks + 1)) >> 7;
  return static_cast<std::size_t>((lowest * 0x0001020304050607u) >> 56);
}

// x with its bytes in the opposite order, in steps that compilers see as
// one instruction.
inline std::uint64_t byte_reversed(std::uint64_t x) {
  x = x << 32 | x >> 32;
  x = (x & 0x0000ffff0000ffffu) << 16 | (x >> 16 & 0x0000ffff0000ffffu);
  return (x & 0x00ff00ff00ff00ffu) << 8 | (x >> 8 & 0x00ff00ff00ff00ffu);
}

// The first eight bytes of `name`, zero-padded, read little-endian.
inline std::uint64_t first_word(std::string_view name) {
  return name.size() >= 8 ? word_at(name.data()) : bytes_at(name.data(), name.size());
}

// The first eight bytes of `name`, zero-padded, read in byte order, so that
// comparing heads compares names by their first eight bytes: read
// little-endian and turned around, which puts the first byte on top and the
// missing ones, zero, at the bottom.
inline std::uint64_t head_of(std::string_view name) { return byte_reversed(first_word(name)); }
