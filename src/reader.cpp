// Reading a problem: the text becomes the schemes, the attributes and the
// dependencies of a decomposition.

#include <algorithm>
#include <iterator>
#include <utility>

#include "decomposition.h"
#include "name_table.h"
#include "prefetch.h"
#include "text_fields.h"

namespace {

// The names of the scheme lines from lines[n] up to the first empty line, all
// in one list, and where each line's names end in it.
struct scheme_block {
  std::vector<std::string_view> names;
  std::vector<std::size_t> ends;
};

scheme_block read_scheme_block(const std::vector<std::string_view>& lines, std::size_t& n) {
  scheme_block block;
  std::size_t fields = 0;
  for (std::size_t k = n; k < lines.size() && !lines[k].empty(); ++k)
    fields += 1 + static_cast<std::size_t>(std::count(lines[k].begin(), lines[k].end(), ','));
  block.names.reserve(fields);
  for (; n < lines.size() && !lines[n].empty(); ++n) {
    const std::vector<std::string_view> line = split(lines[n], ",");
    block.names.insert(block.names.end(), line.begin(), line.end());
    block.ends.push_back(block.names.size());
  }
  return block;
}

// The numbers of `names` in byte order of the names.
std::vector<std::uint32_t> sorted_numbers(const std::vector<std::string_view>& names) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted;
  sorted.reserve(names.size());
  for (std::uint32_t k = 0; k < names.size(); ++k) sorted.emplace_back(head_of(names[k]), k);
  std::sort(sorted.begin(), sorted.end(), [&](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : names[x.second] < names[y.second];
  });
  std::vector<std::uint32_t> numbers(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) numbers[k] = sorted[k].second;
  return numbers;
}

name_list to_names(const std::vector<std::string_view>& fields) {
  return name_list(fields.begin(), fields.end());
}

}  // namespace

decomposition::decomposition(std::istream& in)
    : decomposition(std::string(std::istreambuf_iterator<char>(in), {})) {}

decomposition::decomposition(std::string_view text) {
  const std::vector<std::string_view> lines = text_lines(text);
  std::size_t n = 0;
  read_schemes(lines, n);
  for (++n; n < lines.size() && !lines[n].empty(); ++n) {
    dependency f;
    f.lhs = to_names(split(field(lines[n], "->", 0), ","));
    f.rhs = to_names(split(field(lines[n], "->", 1), ","));
    f.line = n + 1;
    deps.push_back(std::move(f));
  }
}

// Reads the scheme lines from lines[n] on and leaves n at the empty line
// after them. Names are numbered as met, then ranked in byte order; each
// scheme is sorted through the ranks.
void decomposition::read_schemes(const std::vector<std::string_view>& lines, std::size_t& n) {
  const scheme_block block = read_scheme_block(lines, n);
  name_table seen;
  std::vector<std::uint32_t> numbers = seen.add_all(block.names);
  const std::vector<std::string_view>& names = seen.names();

  // The names are met in sorted order, all over the text: each is asked for
  // a few steps before it is copied.
  constexpr std::size_t ahead = 16;
  const std::vector<std::uint32_t> order = sorted_numbers(names);
  std::vector<std::uint32_t> rank(order.size());
  attributes.reserve(order.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) {
    if (k + ahead < order.size()) {
      prefetch(&names[order[k + ahead]]);
      prefetch(&rank[order[k + ahead]]);
      prefetch(names[order[k + ahead / 2]].data());
    }
    rank[order[k]] = k;
    attributes.emplace_back(names[order[k]]);
  }

  schemes.reserve(block.ends.size());
  for (std::size_t i = 0, from = 0; i < block.ends.size(); from = block.ends[i++]) {
    const auto h = numbers.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = numbers.begin() + static_cast<std::ptrdiff_t>(block.ends[i]);
    for (auto k = h; k != end; ++k) {
      if (end - k > static_cast<std::ptrdiff_t>(ahead)) prefetch(&rank[k[ahead]]);
      *k = rank[*k];
    }
    std::sort(h, end);
    schemes.emplace_back();
    schemes.back().reserve(static_cast<std::size_t>(end - h));
    for (auto k = h; k != end; ++k) {
      if (end - k > static_cast<std::ptrdiff_t>(ahead)) prefetch(&attributes[k[ahead]]);
      schemes.back().push_back(attributes[*k]);
    }
  }
}

std::optional<std::uint32_t> decomposition::index_of(std::string_view name) const {
  auto it = std::lower_bound(attributes.begin(), attributes.end(), name);
  if (it == attributes.end() || *it != name) return std::nullopt;
  return static_cast<std::uint32_t>(it - attributes.begin());
}
