// What the chase records for explaining its verdict: every identification,
// and for each column a forest whose paths say which identifications made two
// cells equal. The chase writes it (chase.h); the explanation reads it
// (explain.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tableau.h"

// One identification of the chase: in application `pass`, `dep` the rows
// `row` and `source` agreed on the dependency's left side, and the cell of
// `row` in column `col` took the symbol of the cell of `source` there.
struct step {
  std::size_t pass;  // from 1
  std::size_t dep;   // the dependency's position in deps
  std::uint32_t row, source, col;
  cell before, after;  // the cell of `row` before and after
};

// What the chase did, kept as a forest per column: a cell is a node, the
// distinguished symbol of a column one more, linked to every cell that holds
// it from the start, and every identification an edge between the two cells
// it was made for. Two cells of a column hold the same symbol exactly when a
// path joins them, and that path is made of the identifications that made
// them equal, all older than any step that found them equal.
class proof_log {
 public:
  // The chase starts application `dep` of pass `pass`.
  void begin(std::size_t pass, std::size_t dep) {
    pass_ = pass;
    dep_ = dep;
  }

  // The chase made the cell of `row` in `col` take the symbol of the cell of
  // `source`: `before` is what the first held, `after` what the second held
  // and both hold now. The two held different symbols.
  void identify(std::uint32_t col, std::uint32_t row, std::uint32_t source, const cell& before,
                const cell& after);

  // Every identification so far, in the order made.
  const std::vector<step>& steps() const { return steps_; }

  // The positions in steps() of the identifications that made the cells of
  // rows x and y in `col` equal, which they must be; none when they are one
  // cell or both have held the column's a from the start.
  std::vector<std::size_t> path(std::uint32_t col, std::uint32_t x, std::uint32_t y) const;

  // The same for the cell of row x in `col` and the column's a, which the
  // cell must hold.
  std::vector<std::size_t> path_to_a(std::uint32_t col, std::uint32_t x) const;

 private:
  static constexpr std::uint32_t none = UINT32_MAX;
  static constexpr std::uint32_t given = UINT32_MAX - 1;  // the link of an a held from the start

  struct node {
    std::uint32_t parent = none;
    std::uint32_t link = none;  // the step joining it to its parent, or `given`
    std::uint32_t size = 1;     // of its tree, kept at the root
  };

  std::uint32_t node_of(std::uint32_t col, std::uint32_t row, bool holds_a);
  std::uint32_t find(std::uint32_t col, std::uint32_t row) const;
  std::uint32_t a_node(std::uint32_t col);
  std::uint32_t root(std::uint32_t n) const;
  void reroot(std::uint32_t n);
  std::vector<std::size_t> links_between(std::uint32_t col, std::uint32_t u, std::uint32_t v) const;

  std::size_t pass_ = 0, dep_ = 0;
  std::vector<step> steps_;
  std::vector<node> nodes_;
  std::unordered_map<std::uint64_t, std::uint32_t> cells_;  // (col, row) -> node
  std::unordered_map<std::uint32_t, std::uint32_t> a_;      // col -> the node of its a
};
