#include "input_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "byte_words.h"
#include "failure.h"
#include "name_table.h"
#include "radix_sort.h"

bool is_utf16(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 2);
  if (head == "\xff\xfe" || head == "\xfe\xff") return true;
  // Whether the first line so far has an even (odd) byte, whether every one
  // is NUL, and whether some even (odd) one is not: a line of one byte has
  // no odd byte, and is no UTF-16.
  bool seen[2] = {false, false}, nul[2] = {true, true}, text[2] = {false, false};
  for (std::size_t k = 0; k < bytes.size() && bytes[k] != '\n' && (nul[0] || nul[1]); ++k) {
    const bool is_nul = bytes[k] == '\0';
    seen[k % 2] = true;
    nul[k % 2] = nul[k % 2] && is_nul;
    text[k % 2] = text[k % 2] || !is_nul;
  }
  return (seen[0] && nul[0] && text[1]) || (seen[1] && nul[1] && text[0]);
}

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;

// The bytes of the word `x` that are ASCII letters from `first` to `last`,
// each as 0x20 in its place and every other byte 0. Each byte's low seven
// bits are moved so that the top bit tells whether they are at least
// `first` (or more than `last`); no sum carries into the next byte.
std::uint64_t letters(std::uint64_t x, char first, char last) {
  const std::uint64_t low = x & (0x7f * ones);
  const std::uint64_t from_first = low + static_cast<std::uint64_t>(0x80 - first) * ones;
  const std::uint64_t past_last = low + static_cast<std::uint64_t>(0x7f - last) * ones;
  return (from_first & ~past_last & ~x & (0x80 * ones)) >> 2;
}

std::uint64_t capitals(std::uint64_t x) { return letters(x, 'A', 'Z'); }
std::uint64_t smalls(std::uint64_t x) { return letters(x, 'a', 'z'); }

// Calls f with the bytes of `name` as little-endian words, the last one
// zero-padded.
template <class F>
void for_each_word(std::string_view name, F f) {
  const std::size_t whole = name.size() / 8 * 8;
  for (std::size_t k = 0; k < whole; k += 8) f(word_at(name.data() + k));
  if (whole < name.size()) f(bytes_at(name.data() + whole, name.size() - whole));
}

// Whether some name holds an ASCII capital and some name a small letter, as
// two names that differ only in case must.
bool has_both_cases(const name_list& names) {
  std::uint64_t capital = 0, small = 0;
  for (const std::string& name : names) {
    for_each_word(name, [&](std::uint64_t w) {
      capital |= capitals(w);
      small |= smalls(w);
    });
    if (capital != 0 && small != 0) return true;
  }
  return false;
}

// A hash of `name` with its ASCII capitals made small.
std::uint32_t folded_hash(std::string_view name) {
  std::uint64_t h = name.size() * 0x9e3779b97f4a7c15u;
  for_each_word(name, [&](std::uint64_t w) {
    h = (h ^ (w | capitals(w))) * 0xbf58476d1ce4e5b9u;
    h ^= h >> 31;
  });
  return static_cast<std::uint32_t>(h >> 32);
}

unsigned char folded(char ch) {
  const auto b = static_cast<unsigned char>(ch);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

// `x` before `y`, and `x` the same as `y`, up to ASCII case.
bool folded_less(std::string_view x, std::string_view y) {
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                      [](char a, char b) { return folded(a) < folded(b); });
}

bool folded_equal(std::string_view x, std::string_view y) {
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                            [](char a, char b) { return folded(a) == folded(b); });
}

// The groups of two names or more of `names` that are the same up to ASCII
// case, as positions in `names`: the names are sorted by a hash of their
// small-letter form, and each run of one hash by that form itself.
std::vector<std::vector<std::uint32_t>> case_groups(const name_list& names) {
  struct hashed {
    std::uint32_t hash;
    std::uint32_t at;
  };
  std::vector<hashed> sorted(names.size()), room(names.size());
  for (std::uint32_t j = 0; j < names.size(); ++j) sorted[j] = {folded_hash(names[j]), j};
  radix_sort(sorted.data(), sorted.data() + sorted.size(), room.data(),
             [](const hashed& x) { return x.hash; });
  std::vector<std::vector<std::uint32_t>> groups;
  for (auto run = sorted.begin(); run != sorted.end();) {
    const auto end =
        std::find_if(run + 1, sorted.end(), [&](const hashed& x) { return x.hash != run->hash; });
    if (end - run > 1) {
      std::sort(run, end, [&](const hashed& x, const hashed& y) {
        return folded_less(names[x.at], names[y.at]);
      });
      for (auto same = run; same != end;) {
        auto next = same + 1;
        while (next != end && folded_equal(names[same->at], names[next->at])) ++next;
        if (next - same > 1) {
          std::vector<std::uint32_t>& group = groups.emplace_back();
          for (auto k = same; k != next; ++k) group.push_back(k->at);
        }
        same = next;
      }
    }
    run = end;
  }
  return groups;
}

}  // namespace

std::vector<input_warning> case_warnings(const name_list& attributes, const field_lists& schemes) {
  if (!has_both_cases(attributes)) return {};
  std::vector<std::vector<std::uint32_t>> groups = case_groups(attributes);
  if (groups.empty()) return {};

  // Where each name of a group first stands among the scheme lines' names.
  name_table grouped;
  std::vector<std::uint32_t> attribute_of;  // by the number `grouped` gives
  std::size_t count = 0;
  for (const std::vector<std::uint32_t>& group : groups) count += group.size();
  grouped.reserve(count);
  attribute_of.reserve(count);
  for (const std::vector<std::uint32_t>& group : groups)
    for (std::uint32_t j : group) {
      grouped.add(attributes[j]);
      attribute_of.push_back(j);
    }
  constexpr std::size_t nowhere = SIZE_MAX;
  std::vector<std::size_t> first(attributes.size(), nowhere);
  for (std::size_t k = 0, left = attribute_of.size(); k < schemes.fields.size() && left > 0; ++k)
    if (const std::optional<std::uint32_t> n = grouped.find(schemes.fields[k])) {
      std::size_t& at = first[attribute_of[*n]];
      if (at == nowhere) {
        at = k;
        --left;
      }
    }
  auto line_of = [&](std::uint32_t j) {
    const auto ends = schemes.ends.begin();
    return static_cast<std::size_t>(std::upper_bound(ends, schemes.ends.end(), first[j]) - ends) +
           1;
  };

  for (std::vector<std::uint32_t>& group : groups)
    std::sort(group.begin(), group.end(),
              [&](std::uint32_t x, std::uint32_t y) { return first[x] < first[y]; });
  std::sort(groups.begin(), groups.end(),
            [&](const std::vector<std::uint32_t>& x, const std::vector<std::uint32_t>& y) {
              return first[x[1]] < first[y[1]];
            });

  // A group of very many names is named up to a few of them.
  constexpr std::size_t named = 4;
  std::vector<input_warning> warnings;
  for (const std::vector<std::uint32_t>& group : groups) {
    std::vector<std::uint32_t> others = {group[0]};
    others.insert(others.end(), group.begin() + 2, group.end());
    const std::size_t shown = std::min(others.size(), named);
    std::string tail = " differs only in case from ";
    for (std::size_t k = 0; k < shown; ++k) {
      if (k > 0) tail += k + 1 < shown || others.size() > shown ? ", " : " and ";
      tail += in_quotes(attributes[others[k]]) + " on line " + std::to_string(line_of(others[k]));
    }
    if (others.size() > shown) tail += " and " + std::to_string(others.size() - shown) + " more";
    tail += "; names are case-sensitive";
    warnings.push_back({line_of(group[1]), "name ", attributes[group[1]], std::move(tail)});
  }
  return warnings;
}

namespace {

// ", not ';'" or ", not tabs" for the first of them that `text` holds
// between other bytes, as a separator stands, or nothing.
std::string not_separator(std::string_view text) {
  constexpr std::string_view separators = ";\t", ends = " \t;";
  const std::size_t first = text.find_first_not_of(ends);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(ends) + 1 - first);
  const std::size_t at = text.find_first_of(separators);
  if (at == std::string_view::npos) return {};
  return text[at] == ';' ? ", not ';'" : ", not tabs";
}

}  // namespace

std::string separator_hint(const std::vector<name_list>& schemes, std::string_view name) {
  // Shorthand such as "AB" is made of short names.
  constexpr std::size_t longest_part = 64;
  if (name.empty()) return {};
  const bool look_inside = name.size() <= longest_part;
  const std::string lead = "; names are separated by commas";
  std::string separator;
  for (std::size_t i = 0; i < schemes.size(); ++i)
    for (const std::string& held : schemes[i]) {
      if (look_inside && held.size() > name.size() && held.find(name) != std::string::npos)
        return "; " + in_quotes(name) + " is part of the scheme name " + in_quotes(held) +
               " on line " + std::to_string(i + 1) + lead + not_separator(held);
      if (separator.empty()) separator = not_separator(held);
      if (!look_inside && !separator.empty()) return lead + separator;
    }
  return separator.empty() ? std::string() : lead + separator;
}
