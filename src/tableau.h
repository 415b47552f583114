// The tableau of a decomposition, stored sparsely.
//
// Row i stands for scheme i and column j for attribute j. A cell holds the
// distinguished symbol a(j+1) when row i's scheme holds attribute j, and
// otherwise a subscripted symbol b(i+1)(j+1) made for that cell alone. Applying
// dependencies only ever identifies two symbols of one column, after which
// every cell that held either holds the surviving one. So each column is a
// partition of its rows into classes of cells with equal symbols, kept as a
// union-find whose classes know their rows. Cells still alone with the symbol
// they were made with, nearly all of a large tableau, are not stored: memory
// grows with the schemes and the identifications, not with rows x columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// One tableau entry: a symbol and the change mark of the application that
// last wrote it.
struct cell {
  char sym = 'b';          // 'a' distinguished, 'b' subscripted
  std::int32_t row = -1;   // for 'b': the row the symbol was made for; -1 for 'a'
  std::int32_t col = 0;    // the column the symbol was made for
  bool changed = false;    // set by every assignment; nothing else sets it

  cell() = default;
  cell(char s, std::int32_t r, std::int32_t c) : sym(s), row(r), col(c) {}
  cell(const cell&) = default;

  // Takes y's symbol and marks this cell changed; y's own mark is not copied.
  cell& operator=(const cell& y) {
    sym = y.sym;
    row = y.row;
    col = y.col;
    changed = true;
    return *this;
  }

  // Equal symbols: two a's of the same column, or two b's made for the same
  // cell. Marks are not compared.
  bool operator==(const cell& y) const {
    if (sym == 'a') return y.sym == 'a' && col == y.col;
    return sym == y.sym && row == y.row && col == y.col;
  }
  bool operator!=(const cell& y) const { return !(*this == y); }
};

class tableau {
 public:
  // A class handle within one column; `alone` for a cell that no other shares.
  using class_id = std::uint32_t;
  static constexpr class_id alone = UINT32_MAX;

  tableau() = default;

  // The starting tableau of held.size() rows and `cols` columns: held[i] lists
  // the columns of row i's scheme, ascending and without repeats. Rows and
  // columns must number fewer than 2^31. Throws std::bad_alloc when the
  // tableau does not fit in memory.
  tableau(std::vector<std::vector<std::uint32_t>> held, std::size_t cols);

  std::size_t rows() const { return held_.size(); }
  std::size_t cols() const { return a_class_.size(); }

  // The symbol at (row, col), with its mark clear.
  cell get(std::size_t row, std::size_t col) const;

  // The class of the cell at (row, col), or `alone`. Two cells of a column hold
  // equal symbols exactly when their classes are equal and not `alone`.
  class_id class_of(std::size_t row, std::size_t col) const;

  // The number of cells in a class (an a-class may have just one).
  std::size_t class_size(class_id c) const { return size_[c]; }

  // Whether the cell at (row, col) holds the distinguished symbol.
  bool is_a(std::size_t row, std::size_t col) const;

  // The rows whose cell in `col` belongs to a class, in no particular order:
  // every row that can share its symbol in `col` with another row is here.
  const std::vector<std::uint32_t>& members(std::size_t col) const { return stored_[col]; }

  // Identifies the symbols of (row, col) and (source, col) throughout the
  // column; the source's symbol survives. Returns whether anything changed;
  // a cell identified with itself changes nothing. The source must hold an a
  // whenever the target does. Throws std::bad_alloc
  // when the cells the identification stores do not fit, after which the
  // tableau may only be destroyed.
  bool identify(std::size_t row, std::size_t col, std::size_t source);

  // Whether some row holds only distinguished symbols.
  bool has_complete_row() const { return complete_rows_ > 0; }
  bool is_complete(std::size_t row) const { return a_count_[row] == cols(); }

  // The number of identifications made so far that changed a symbol.
  std::size_t merges() const { return merges_; }

 private:
  static std::uint64_t key(std::size_t row, std::size_t col) {
    return (static_cast<std::uint64_t>(row) << 32) | col;
  }
  bool holds(std::size_t row, std::size_t col) const;
  class_id add_node(std::size_t row, std::size_t col);

  std::vector<std::vector<std::uint32_t>> held_;  // per row: the columns its scheme holds
  std::vector<std::size_t> a_count_;              // per row: columns holding an a
  std::size_t complete_rows_ = 0;
  std::size_t merges_ = 0;

  // Classes and the nodes of stored b cells share one id space. An a-class has
  // no nodes of its own: its rows are those whose scheme holds the column and
  // those whose nodes point at it.
  std::vector<class_id> a_class_;                   // per column: its a-class, or `alone`
  std::vector<std::vector<std::uint32_t>> stored_;  // per column: rows with a class
  std::unordered_map<std::uint64_t, std::uint32_t> node_of_;  // key(row, col) -> node
  std::vector<class_id> root_;                      // per node: its class, kept direct
  std::vector<std::uint32_t> node_row_;             // per node: its row
  std::vector<cell> symbol_;                        // per class: the symbol it holds
  std::vector<std::size_t> size_;                   // per class: its cells
  std::vector<std::vector<std::uint32_t>> nodes_;   // per b-class: its nodes
};
