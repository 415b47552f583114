// Building the tableau of a decomposition and running its chase: the names
// become column positions, the schemes the tableau's rows, and the
// dependencies the chase's column lists.

#include "decomposition.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "name_table.h"

namespace {

std::vector<std::string_view> views(const name_list& names) {
  return std::vector<std::string_view>(names.begin(), names.end());
}

// The columns of each scheme, ascending and without repeats; `position`
// numbers every attribute by its position.
std::vector<std::vector<std::uint32_t>> scheme_columns(const std::vector<name_list>& schemes,
                                                       const name_table& position) {
  std::size_t total = 0;
  for (const name_list& s : schemes) total += s.size();
  std::vector<std::string_view> flat;
  flat.reserve(total);
  for (const name_list& s : schemes) flat.insert(flat.end(), s.begin(), s.end());
  const std::vector<std::uint32_t> numbers = position.find_all(flat);
  std::vector<std::vector<std::uint32_t>> held(schemes.size());
  for (std::size_t i = 0, k = 0; i < schemes.size(); k += schemes[i++].size()) {
    held[i].assign(numbers.begin() + k, numbers.begin() + k + schemes[i].size());
    held[i].erase(std::unique(held[i].begin(), held[i].end()), held[i].end());
  }
  return held;
}

}  // namespace

std::optional<unknown_name> decomposition::build_table() {
  constexpr std::size_t limit = INT32_MAX;
  if (schemes.size() > limit || attributes.size() > limit) throw std::bad_alloc();
  // The attributes are sorted and distinct, so their numbers are their
  // positions. The table of names is freed before the chase makes its
  // state, so that the two are never held at once.
  std::vector<dep_columns> cols;
  {
    name_table position;
    position.add_all(views(attributes));
    table = tableau(scheme_columns(schemes, position), attributes.size());
    cols = resolve(position);
  }
  chase_.prepare(table, std::move(cols));
  return unknown_;
}

// The columns of every dependency's names; a dependency with a name that no
// scheme holds gets none. Every name is looked up in a dependency's first
// application, so the first unknown one ends the chase before it starts.
// With no rows the first application looks up its first right-hand name and
// nothing else; with one row it looks up nothing.
std::vector<dep_columns> decomposition::resolve(const name_table& position) {
  unknown_.reset();
  if (table.rows() == 0 && !deps.empty()) unknown_ = unknown_name{deps[0].line, deps[0].rhs[0], false};
  std::size_t total = 0;
  for (const dependency& f : deps) total += f.lhs.size() + f.rhs.size();
  std::vector<std::string_view> flat;
  flat.reserve(total);
  for (const dependency& f : deps) {
    flat.insert(flat.end(), f.lhs.begin(), f.lhs.end());
    flat.insert(flat.end(), f.rhs.begin(), f.rhs.end());
  }
  const std::vector<std::uint32_t> numbers = position.find_all(flat);
  auto number = numbers.begin();
  std::vector<dep_columns> cols(deps.size());
  for (std::size_t i = 0; i < deps.size(); ++i) {
    std::optional<unknown_name> bad;
    // Both sides in one list of the right size, which the chase keeps: a
    // list per side, grown a name at a time and copied, cost time and left
    // small holes in memory.
    std::vector<std::uint32_t>& out = cols[i].cols;
    out.reserve(deps[i].lhs.size() + deps[i].rhs.size());
    auto look_up = [&](const name_list& side, bool left) {
      for (const std::string& name : side) {
        const std::uint32_t j = *number++;
        if (j != name_table::absent)
          out.push_back(j);
        else if (!bad)
          bad = unknown_name{deps[i].line, name, left};
      }
    };
    look_up(deps[i].lhs, true);
    cols[i].left = out.size();
    look_up(deps[i].rhs, false);
    if (!bad) continue;
    cols[i] = dep_columns{};
    if (!unknown_ && table.rows() > 1) unknown_ = bad;
  }
  return cols;
}

std::optional<unknown_name> decomposition::chase(const chase_state::on_change_fn& on_change,
                                                 proof_log* log) {
  return run_chase(on_change, false, log);
}

std::optional<unknown_name> decomposition::chase_verdict() { return run_chase({}, true, nullptr); }

std::optional<unknown_name> decomposition::run_chase(const chase_state::on_change_fn& on_change,
                                                     bool verdict_only, proof_log* log) {
  if (unknown_) return unknown_;
  chase_.run(table, on_change, verdict_only, log);
  return std::nullopt;
}
