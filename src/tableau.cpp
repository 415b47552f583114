#include "tableau.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

tableau::tableau(std::vector<std::vector<std::uint32_t>> held, std::size_t cols)
    : held_(std::move(held)), a_class_(cols, alone), stored_(cols) {
  a_count_.reserve(held_.size());
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::uint32_t j : held_[i]) {
      if (a_class_[j] == alone) {
        a_class_[j] = static_cast<class_id>(root_.size());
        root_.push_back(a_class_[j]);
        node_row_.push_back(UINT32_MAX);
        symbol_.emplace_back('a', -1, static_cast<std::int32_t>(j));
        size_.push_back(0);
        nodes_.emplace_back();
      }
      ++size_[a_class_[j]];
      stored_[j].push_back(static_cast<std::uint32_t>(i));
    }
    a_count_.push_back(held_[i].size());
    if (a_count_.back() == cols) ++complete_rows_;
  }
}

bool tableau::holds(std::size_t row, std::size_t col) const {
  const auto& h = held_[row];
  return std::binary_search(h.begin(), h.end(), static_cast<std::uint32_t>(col));
}

tableau::class_id tableau::class_of(std::size_t row, std::size_t col) const {
  if (holds(row, col)) return a_class_[col];
  auto it = node_of_.find(key(row, col));
  return it == node_of_.end() ? alone : root_[it->second];
}

bool tableau::is_a(std::size_t row, std::size_t col) const {
  class_id c = class_of(row, col);
  return c != alone && c == a_class_[col];
}

cell tableau::get(std::size_t row, std::size_t col) const {
  class_id c = class_of(row, col);
  if (c == alone) return cell('b', static_cast<std::int32_t>(row), static_cast<std::int32_t>(col));
  return cell(symbol_[c].sym, symbol_[c].row, symbol_[c].col);
}

tableau::class_id tableau::add_node(std::size_t row, std::size_t col) {
  if (root_.size() >= alone) throw std::bad_alloc();
  auto id = static_cast<class_id>(root_.size());
  node_of_.emplace(key(row, col), id);
  root_.push_back(id);
  node_row_.push_back(static_cast<std::uint32_t>(row));
  symbol_.emplace_back('b', static_cast<std::int32_t>(row), static_cast<std::int32_t>(col));
  size_.push_back(1);
  nodes_.push_back({id});
  stored_[col].push_back(static_cast<std::uint32_t>(row));
  return id;
}

bool tableau::identify(std::size_t row, std::size_t col, std::size_t source) {
  if (row == source) return false;
  class_id x = class_of(row, col);
  class_id s = class_of(source, col);
  if (x != alone && x == s) return false;
  if (s == alone) s = add_node(source, col);
  if (x == alone) x = add_node(row, col);
  assert(x != a_class_[col] && "an a is never replaced");
  ++merges_;

  class_id into = s;
  if (s == a_class_[col]) {
    for (std::uint32_t n : nodes_[x])
      if (++a_count_[node_row_[n]] == cols()) ++complete_rows_;
  } else if (nodes_[x].size() > nodes_[s].size()) {
    into = x;
    symbol_[x] = symbol_[s];
  }
  class_id from = into == s ? x : s;
  for (std::uint32_t n : nodes_[from]) root_[n] = into;
  if (into != a_class_[col])  // an a-class absorbs for good and needs no node list
    nodes_[into].insert(nodes_[into].end(), nodes_[from].begin(), nodes_[from].end());
  size_[into] += size_[from];
  std::vector<std::uint32_t>().swap(nodes_[from]);
  return true;
}
