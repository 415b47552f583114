#include "tableau.h"

#include <cassert>
#include <utility>

namespace {

std::size_t slot_of(std::size_t row, std::size_t col, std::size_t mask) {
  std::uint64_t key = (static_cast<std::uint64_t>(row) << 32) | static_cast<std::uint64_t>(col);
  key *= 0x9e3779b97f4a7c15u;
  return static_cast<std::size_t>(key ^ (key >> 32)) & mask;
}

}  // namespace

tableau::tableau(const std::vector<std::vector<std::uint32_t>>& held, std::size_t cols)
    : a_count_(held.size()),
      a_class_(cols, alone),
      members_(cols),
      logged_(cols),
      log_(cols),
      log_base_(cols) {
  std::size_t total = 0;
  for (const auto& h : held) total += h.size();
  nodes_.reserve(total);
  size_.reserve(total);
  sym_.reserve(total);
  std::size_t slots = 16;
  while (slots < 2 * total) slots *= 2;
  index_.assign(slots, none);
  index_mask_ = slots - 1;

  for (std::size_t i = 0; i < held.size(); ++i) {
    for (std::uint32_t j : held[i]) {
      std::uint32_t n = add_node(i, j);
      if (a_class_[j] == alone) {
        a_class_[j] = n;
        sym_[n] = -1;
        continue;
      }
      class_id a = a_class_[j];
      nodes_[n].root = a;
      std::swap(nodes_[n].next, nodes_[a].next);
      ++size_[a];
    }
    a_count_[i] = held[i].size();
    if (a_count_[i] == cols) ++complete_rows_;
  }
}

std::uint32_t tableau::find(std::size_t row, std::size_t col) const {
  for (std::size_t s = slot_of(row, col, index_mask_);; s = (s + 1) & index_mask_) {
    std::uint32_t n = index_[s];
    if (n == none || (nodes_[n].row == row && nodes_[n].col == col)) return n;
  }
}

void tableau::grow_index() {
  std::vector<std::uint32_t> old(index_.size() * 2, none);
  old.swap(index_);
  index_mask_ = index_.size() - 1;
  for (std::uint32_t n : old) {
    if (n == none) continue;
    std::size_t s = slot_of(nodes_[n].row, nodes_[n].col, index_mask_);
    while (index_[s] != none) s = (s + 1) & index_mask_;
    index_[s] = n;
  }
}

// A new class of one cell holding the cell's own b.
std::uint32_t tableau::add_node(std::size_t row, std::size_t col) {
  if (2 * (nodes_.size() + 1) > index_.size()) grow_index();
  auto n = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col), n, n});
  size_.push_back(1);
  sym_.push_back(static_cast<std::int32_t>(row));
  std::size_t s = slot_of(row, col, index_mask_);
  while (index_[s] != none) s = (s + 1) & index_mask_;
  index_[s] = n;
  members_[col].push_back(static_cast<std::uint32_t>(row));
  return n;
}

tableau::class_id tableau::class_of(std::size_t row, std::size_t col) const {
  std::uint32_t n = find(row, col);
  return n == none ? alone : nodes_[n].root;
}

bool tableau::is_a(std::size_t row, std::size_t col) const {
  std::uint32_t n = find(row, col);
  return n != none && nodes_[n].root == a_class_[col];
}

cell tableau::get(std::size_t row, std::size_t col) const {
  class_id c = class_of(row, col);
  std::int32_t r = c == alone ? static_cast<std::int32_t>(row) : sym_[c];
  return cell(r < 0 ? 'a' : 'b', r, static_cast<std::int32_t>(col));
}

bool tableau::identify(std::size_t row, std::size_t col, std::size_t source) {
  if (row == source) return false;
  class_id x = class_of(row, col);
  class_id s = class_of(source, col);
  if (x != alone && x == s) return false;
  const bool fresh_s = s == alone, fresh_x = x == alone;
  if (fresh_s) s = add_node(source, col);
  if (fresh_x) x = add_node(row, col);
  assert(x != a_class_[col] && "an a is never replaced");
  ++merges_;

  // The larger class keeps its id, except that the a's class absorbs for
  // good; the cells of the other change class.
  class_id into = s, from = x;
  bool fresh_from = fresh_x;
  if (s != a_class_[col] && size_[x] > size_[s]) {
    into = x;
    from = s;
    fresh_from = fresh_s;
    sym_[x] = sym_[s];
  }
  const bool a = into == a_class_[col];
  std::vector<relabel>* log = logged_[col] ? &log_[col] : nullptr;
  if (log && (into == s ? fresh_s : fresh_x))
    log->push_back({nodes_[into].row, alone});
  std::uint32_t n = from;
  do {
    nodes_[n].root = into;
    if (log) log->push_back({nodes_[n].row, fresh_from ? alone : from});
    if (a && ++a_count_[nodes_[n].row] == cols()) ++complete_rows_;
    n = nodes_[n].next;
  } while (n != from);
  std::swap(nodes_[into].next, nodes_[from].next);
  size_[into] += size_[from];
  return true;
}

void tableau::forget_relabels(std::size_t col) {
  log_base_[col] += log_[col].size();
  log_[col].clear();
}
