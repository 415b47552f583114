// The tableau test (Aho, Beeri and Ullman, "The theory of joins in relational
// databases", 1979).
//
// The tableau has a row per scheme and a column per attribute. A row starts
// with the distinguished symbol a(j) in every column its scheme holds and a
// symbol of its own elsewhere. A dependency X -> Y says that rows agreeing on
// X agree on Y, so applying it to a group of rows that agree on X makes their
// Y symbols equal. Making two symbols equal identifies them: every cell that
// holds either, inside the group or not, holds the survivor afterwards, since
// they stand for one value. The decomposition is lossless exactly when, once
// no dependency changes anything, some row holds distinguished symbols only.
//
// The survivor is chosen as follows. For each group, led by its first row, the
// right-hand columns are taken in the order written: in a column where some
// row of the group holds an a, the first such row's symbol survives and that
// row becomes the group's source; in a column without an a the source found
// for an earlier column of the same group gives its symbol, and with no source
// yet the group's first row does. An a never gives way to a b.
//
// The chase always ends: every identification removes a symbol from a column
// and a column starts with as many symbols as rows. Passes repeat until one
// changes nothing; an application is only carried out when one of its
// left-hand columns has changed since its last application, since otherwise
// its groups are the same as then and already agree on the right.

#include "decomposition.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <new>
#include <numeric>
#include <queue>
#include <unordered_set>
#include <utility>

#include "text_fields.h"

namespace {

name_list to_names(const std::vector<std::string_view>& fields) {
  return name_list(fields.begin(), fields.end());
}

}  // namespace

decomposition::decomposition(std::istream& in)
    : decomposition(std::string(std::istreambuf_iterator<char>(in), {})) {}

decomposition::decomposition(std::string_view text) {
  const std::vector<std::string_view> lines = text_lines(text);
  std::size_t n = 0;

  std::unordered_set<std::string_view> seen;
  for (; n < lines.size() && !lines[n].empty(); ++n) {
    std::vector<std::string_view> names = split(lines[n], ",");
    for (std::string_view name : names)
      if (seen.insert(name).second) attributes.emplace_back(name);
    schemes.push_back(to_names(names));
  }
  std::sort(attributes.begin(), attributes.end());
  for (name_list& r : schemes) std::sort(r.begin(), r.end());

  for (++n; n < lines.size() && !lines[n].empty(); ++n) {
    dependency f;
    f.lhs = to_names(split(field(lines[n], "->", 0), ","));
    f.rhs = to_names(split(field(lines[n], "->", 1), ","));
    f.line = n + 1;
    deps.push_back(std::move(f));
  }
}

std::optional<std::uint32_t> decomposition::index_of(std::string_view name) const {
  auto it = std::lower_bound(attributes.begin(), attributes.end(), name);
  if (it == attributes.end() || *it != name) return std::nullopt;
  return static_cast<std::uint32_t>(it - attributes.begin());
}

void decomposition::build_table() {
  constexpr std::size_t limit = INT32_MAX;
  if (schemes.size() > limit || attributes.size() > limit) throw std::bad_alloc();
  std::vector<std::vector<std::uint32_t>> held(schemes.size());
  for (std::size_t i = 0; i < schemes.size(); ++i) {
    for (const std::string& name : schemes[i]) held[i].push_back(*index_of(name));
    held[i].erase(std::unique(held[i].begin(), held[i].end()), held[i].end());
  }
  table = tableau(std::move(held), attributes.size());

  // Every name is looked up in a dependency's first application, so the
  // first unknown one ends the chase before it starts. With no rows the first
  // application looks up its first right-hand name and nothing else; with one
  // row it looks up nothing.
  unknown_.reset();
  lhs_cols_.assign(deps.size(), {});
  rhs_cols_.assign(deps.size(), {});
  if (table.rows() == 0 && !deps.empty()) unknown_ = unknown_name{deps[0].line, deps[0].rhs[0]};
  for (std::size_t i = 0; i < deps.size(); ++i) {
    std::optional<unknown_name> bad;
    auto resolve = [&](const name_list& side, std::vector<std::uint32_t>& cols) {
      for (const std::string& name : side) {
        if (auto j = index_of(name))
          cols.push_back(*j);
        else if (!bad)
          bad = unknown_name{deps[i].line, name};
      }
    };
    resolve(deps[i].lhs, lhs_cols_[i]);
    resolve(deps[i].rhs, rhs_cols_[i]);
    if (!bad) continue;
    lhs_cols_[i].clear();
    rhs_cols_[i].clear();
    if (!unknown_ && table.rows() > 1) unknown_ = bad;
  }
  passes_ = applications_ = 0;
}

std::optional<unknown_name> decomposition::chase(
    const std::function<void(std::size_t, std::size_t)>& on_change) {
  passes_ = applications_ = 0;
  if (unknown_) return unknown_;
  if (table.rows() < 2) return std::nullopt;

  // Which dependencies to apply again after a change in a column.
  std::vector<std::vector<std::uint32_t>> watchers(attributes.size());
  for (std::size_t i = 0; i < deps.size(); ++i) {
    std::vector<std::uint32_t> cols = lhs_cols_[i];
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    for (std::uint32_t c : cols) watchers[c].push_back(static_cast<std::uint32_t>(i));
  }

  // Pending applications, earliest (pass, position) first. A dependency that
  // watches a changed column is due again in this pass when it comes later in
  // the list, and in the next pass otherwise.
  using step = std::pair<std::size_t, std::size_t>;
  std::priority_queue<step, std::vector<step>, std::greater<step>> pending;
  std::vector<std::size_t> due(deps.size(), 1);
  for (std::size_t i = 0; i < deps.size(); ++i) pending.emplace(1, i);

  while (!pending.empty()) {
    auto [pass, i] = pending.top();
    pending.pop();
    due[i] = 0;
    ++applications_;
    if (!apply(i)) continue;
    passes_ = pass;
    for (std::uint32_t j : changed_cols_) {
      for (std::uint32_t w : watchers[j]) {
        if (due[w] != 0) continue;
        due[w] = w > i ? pass : pass + 1;
        pending.emplace(due[w], w);
      }
    }
    if (on_change) on_change(pass, i);
  }
  return std::nullopt;
}

bool decomposition::apply(std::size_t i) {
  changed_cols_.clear();
  if (table.rows() < 2 || lhs_cols_[i].empty()) return false;
  const std::vector<std::uint32_t>& lhs = lhs_cols_[i];
  const std::vector<std::uint32_t>& rhs = rhs_cols_[i];

  // Rows that can agree with another on every left-hand column, each with the
  // classes of its left-hand cells as its key. A row whose cell in some
  // left-hand column is alone agrees with no other row, so the rows to look
  // at come from the left-hand column with the fewest shared cells.
  std::uint32_t pivot = lhs[0];
  for (std::uint32_t c : lhs)
    if (table.members(c).size() < table.members(pivot).size()) pivot = c;
  const std::size_t width = lhs.size();
  std::vector<std::uint32_t> rows;
  std::vector<tableau::class_id> keys;
  for (std::uint32_t r : table.members(pivot)) {
    bool shared = true;
    for (std::uint32_t c : lhs) {
      tableau::class_id k = table.class_of(r, c);
      if (k == tableau::alone || table.class_size(k) < 2) {
        shared = false;
        break;
      }
      keys.push_back(k);
    }
    if (shared)
      rows.push_back(r);
    else
      keys.resize(rows.size() * width);
  }

  // Groups: rows with equal keys, each ascending, ordered by their first row.
  std::vector<std::uint32_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    auto kx = keys.begin() + static_cast<std::ptrdiff_t>(x * width);
    auto ky = keys.begin() + static_cast<std::ptrdiff_t>(y * width);
    auto [mx, my] = std::mismatch(kx, kx + static_cast<std::ptrdiff_t>(width), ky);
    if (mx != kx + static_cast<std::ptrdiff_t>(width)) return *mx < *my;
    return rows[x] < rows[y];
  });
  std::vector<std::vector<std::uint32_t>> groups;
  for (std::size_t a = 0, b; a < order.size(); a = b) {
    auto ka = keys.begin() + static_cast<std::ptrdiff_t>(order[a] * width);
    for (b = a + 1; b < order.size() &&
                    std::equal(ka, ka + static_cast<std::ptrdiff_t>(width),
                               keys.begin() + static_cast<std::ptrdiff_t>(order[b] * width));
         ++b) {
    }
    if (b - a < 2) continue;
    groups.emplace_back();
    for (std::size_t k = a; k < b; ++k) groups.back().push_back(rows[order[k]]);
  }
  std::sort(groups.begin(), groups.end());

  // The source: the first row with an a in the latest right-hand column that
  // had one, else the group's first row.
  for (const std::vector<std::uint32_t>& group : groups) {
    std::uint32_t source = group[0];
    for (std::uint32_t j : rhs) {
      auto a = std::find_if(group.begin(), group.end(),
                            [&](std::uint32_t r) { return table.is_a(r, j); });
      if (a != group.end()) source = *a;
      bool changed = false;
      for (std::uint32_t r : group) changed |= table.identify(r, j, source);
      if (changed) changed_cols_.push_back(j);
    }
  }
  std::sort(changed_cols_.begin(), changed_cols_.end());
  changed_cols_.erase(std::unique(changed_cols_.begin(), changed_cols_.end()), changed_cols_.end());
  return !changed_cols_.empty();
}

void decomposition::print_table(std::ostream& out) const {
  for (const std::string& name : attributes) out << name << '\t';
  out << line_break;
  for (std::size_t i = 0; i < table.rows(); ++i) {
    for (std::size_t j = 0; j < table.cols(); ++j) {
      cell x = table.get(i, j);
      out << x.sym;
      if (x.sym == 'b') out << x.row + 1;
      out << x.col + 1 << '\t';
    }
    out << line_break;
  }
}

void decomposition::print_deps(std::ostream& out) const {
  for (std::size_t i = 0; i < deps.size(); ++i) print_dep(i, out);
}

void decomposition::print_dep(std::size_t i, std::ostream& out) const {
  for (const std::string& name : deps[i].lhs) out << name << ' ';
  out << "->";
  for (const std::string& name : deps[i].rhs) out << name << ' ';
  out << line_break;
}
