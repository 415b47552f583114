#include "proof_log.h"

#include <cassert>

void proof_log::identify(std::uint32_t col, std::uint32_t row, std::uint32_t source,
                         const cell& before, const cell& after) {
  const std::uint32_t x = node_of(col, row, before.sym == 'a');
  const std::uint32_t s = node_of(col, source, after.sym == 'a');
  const auto k = static_cast<std::uint32_t>(steps_.size());
  steps_.push_back({pass_, dep_, row, source, col, before, after});
  // The smaller tree hangs from the other, turned to hang from its end of
  // the new edge.
  const std::uint32_t rx = root(x), rs = root(s);
  assert(rx != rs && "cells with different symbols are in different trees");
  const bool x_smaller = nodes_[rx].size <= nodes_[rs].size;
  const std::uint32_t from = x_smaller ? x : s, to = x_smaller ? s : x;
  const std::uint32_t size = nodes_[x_smaller ? rx : rs].size;
  reroot(from);
  nodes_[from].parent = to;
  nodes_[from].link = k;
  nodes_[root(to)].size += size;
}

std::vector<std::size_t> proof_log::path(std::uint32_t col, std::uint32_t x,
                                         std::uint32_t y) const {
  if (x == y) return {};
  return links_between(col, find(col, x), find(col, y));
}

std::vector<std::size_t> proof_log::path_to_a(std::uint32_t col, std::uint32_t x) const {
  return links_between(col, find(col, x), none);
}

// The steps on the path between nodes u and v of col's forest, a node of
// `none` standing for the column's a.
std::vector<std::size_t> proof_log::links_between(std::uint32_t col, std::uint32_t u,
                                                  std::uint32_t v) const {
  if (u == none && v == none) return {};
  const auto a = a_.find(col);
  if (a == a_.end()) return {};
  if (u == none) u = a->second;
  if (v == none) v = a->second;
  // The ancestors of u, then v's up to the first of them.
  std::unordered_map<std::uint32_t, std::size_t> above_u;
  for (std::uint32_t n = u, depth = 0; n != none; n = nodes_[n].parent) above_u.emplace(n, depth++);
  std::vector<std::size_t> links;
  std::uint32_t meet = v;
  for (; above_u.find(meet) == above_u.end(); meet = nodes_[meet].parent) {
    assert(nodes_[meet].parent != none && "equal cells share a tree");
    if (nodes_[meet].link != given) links.push_back(nodes_[meet].link);
  }
  for (std::uint32_t n = u; n != meet; n = nodes_[n].parent)
    if (nodes_[n].link != given) links.push_back(nodes_[n].link);
  return links;
}

std::uint32_t proof_log::find(std::uint32_t col, std::uint32_t row) const {
  const auto it = cells_.find(static_cast<std::uint64_t>(col) << 32 | row);
  return it == cells_.end() ? none : it->second;
}

// A cell met for the first time has taken part in no identification, so
// when it holds the a it has held it from the start.
std::uint32_t proof_log::node_of(std::uint32_t col, std::uint32_t row, bool holds_a) {
  const auto [it, added] = cells_.emplace(static_cast<std::uint64_t>(col) << 32 | row,
                                          static_cast<std::uint32_t>(nodes_.size()));
  if (!added) return it->second;
  const std::uint32_t n = it->second;
  nodes_.emplace_back();
  if (holds_a) {
    const std::uint32_t a = a_node(col);
    nodes_[n].parent = a;
    nodes_[n].link = given;
    ++nodes_[root(a)].size;
  }
  return n;
}

std::uint32_t proof_log::a_node(std::uint32_t col) {
  const auto [it, added] = a_.emplace(col, static_cast<std::uint32_t>(nodes_.size()));
  if (added) nodes_.emplace_back();
  return it->second;
}

std::uint32_t proof_log::root(std::uint32_t n) const {
  while (nodes_[n].parent != none) n = nodes_[n].parent;
  return n;
}

// Makes n the root of its tree, turning every edge on its way up.
void proof_log::reroot(std::uint32_t n) {
  const std::uint32_t top = n, size = nodes_[root(n)].size;
  std::uint32_t child = none, link = none;
  while (n != none) {
    const std::uint32_t parent = nodes_[n].parent, up = nodes_[n].link;
    nodes_[n].parent = child;
    nodes_[n].link = link;
    child = n;
    link = up;
    n = parent;
  }
  nodes_[top].size = size;
}
