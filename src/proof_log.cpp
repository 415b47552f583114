/*
 * Packs the chase's identifications into a byte string per column and unpacks them again. identify
 * writes each step as its difference from the column's previous one, and column_steps adds the
 * differences up from the same zero start, so both must agree on the tag's flags and the order of
 * the words after it. begin has to come before the identifications it applies to.
 */
#include "proof_log.h"

#include <utility>

namespace {

// A signed change as an unsigned word, small either way: 0, -1, 1, -2, ...
// become 0, 1, 2, 3, ...
std::uint64_t zigzag(std::int64_t d) {
  return (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
}
std::int64_t unzigzag(std::uint64_t v) {
  // The negated low bit is all ones for an odd v: 3 gives 1 ^ -1, which is -2.
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

std::int64_t change(std::uint32_t from, std::uint32_t to) {
  return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

void put(std::vector<std::uint8_t>& bytes, std::uint64_t v) {
  // Seven bits go out at a time, lowest first, with the top bit marking that more follow: 300
  // becomes 0xac, 0x02.
  while (v >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(v));
}

std::uint64_t take(const std::uint8_t*& p) {
  std::uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (b < 0x80) return v;
  }
}

// What a tag's low bits say changed since the column's last identification.
constexpr std::uint64_t new_pass = 1, new_dep = 2, new_source = 4;
constexpr unsigned flag_bits = 3;

}  // namespace

proof_log::proof_log(std::size_t cols) : cols_(cols) {}

proof_log::proof_log(watcher watch) : watch_(std::move(watch)) {}

void proof_log::identify(const tableau& t, std::uint32_t col, std::uint32_t row,
                         std::uint32_t source) {
  ++size_;
  if (watch_) watch_(t, step{pass_, dep_, row, source, col});
  if (cols_.empty()) return;
  column_log& c = cols_[col];
  // Grown by a quarter at a time: a column's bytes are most of the log.
  std::vector<std::uint8_t>& bytes = c.bytes;
  // A note takes at most 26 bytes (tag 6, pass 10, dependency and source 5 each), so the pushes
  // below never make the vector grow by its own rule.
  if (bytes.capacity() - bytes.size() < 40) bytes.reserve(bytes.size() + bytes.size() / 4 + 64);
  std::uint64_t tag = zigzag(change(c.row, row)) << flag_bits;
  if (pass_ != c.pass) tag |= new_pass;
  if (dep_ != c.dep) tag |= new_dep;
  if (source != c.source) tag |= new_source;
  put(bytes, tag);
  // Needs no zigzag as long as passes only go up.
  if (tag & new_pass) put(bytes, pass_ - c.pass);
  if (tag & new_dep) put(bytes, zigzag(change(c.dep, dep_)));
  if (tag & new_source) put(bytes, zigzag(change(c.source, source)));
  c.row = row;
  c.source = source;
  c.dep = dep_;
  c.pass = pass_;
  ++c.count;
}

void proof_log::column_steps(std::uint32_t col, std::vector<step>& steps) const {
  steps.clear();
  if (cols_.empty()) return;
  const column_log& c = cols_[col];
  steps.reserve(c.count);
  step s{0, 0, 0, 0, col};
  const std::uint8_t* p = c.bytes.data();
  for (std::uint32_t k = 0; k < c.count; ++k) {
    const std::uint64_t tag = take(p);
    s.row = static_cast<std::uint32_t>(s.row + unzigzag(tag >> flag_bits));
    if (tag & new_pass) s.pass += take(p);
    if (tag & new_dep) s.dep = static_cast<std::uint32_t>(s.dep + unzigzag(take(p)));
    if (tag & new_source) s.source = static_cast<std::uint32_t>(s.source + unzigzag(take(p)));
    steps.push_back(s);
  }
}
