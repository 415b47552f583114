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
  // A class of one column; `alone` for a cell that no other shares and that
  // holds a b. Ids are never reused: a class merged into another is gone.
  using class_id = std::uint32_t;
  static constexpr class_id alone = UINT32_MAX;

  // A cell of a column that moved to another class: its row and the class it
  // was in before (`alone` for a cell that had its own b).
  struct relabel {
    std::uint32_t row;
    class_id was;
  };

  tableau() = default;

  // The starting tableau of held.size() rows and `cols` columns: held[i] lists
  // the columns of row i's scheme, ascending and without repeats. Rows and
  // columns must number fewer than 2^31.
  tableau(const std::vector<std::vector<std::uint32_t>>& held, std::size_t cols);

  std::size_t rows() const { return a_count_.size(); }
  std::size_t cols() const { return a_class_.size(); }

  // The symbol at (row, col), with its mark clear.
  cell get(std::size_t row, std::size_t col) const;

  // The class of the cell at (row, col), or `alone`. Two cells of a column hold
  // equal symbols exactly when their classes are equal and not `alone`.
  class_id class_of(std::size_t row, std::size_t col) const;

  // Whether the cell at (row, col) holds the distinguished symbol.
  bool is_a(std::size_t row, std::size_t col) const;

  // The rows whose cell in `col` is not `alone`, in no particular order.
  const std::vector<std::uint32_t>& members(std::size_t col) const { return members_[col]; }

  // Identifies the symbols of (row, col) and (source, col) throughout the
  // column; the source's symbol survives. Returns whether anything changed.
  // The source must hold an a whenever the target does.
  bool identify(std::size_t row, std::size_t col, std::size_t source);

  // From now on, record in `col` every cell that changes class. The records
  // are relabels(col) from position relabel_base(col) on; forget_relabels
  // drops those made so far and moves the base past them.
  void keep_relabels(std::size_t col) { logged_[col] = true; }
  const std::vector<relabel>& relabels(std::size_t col) const { return log_[col]; }
  std::size_t relabel_base(std::size_t col) const { return log_base_[col]; }
  void forget_relabels(std::size_t col);

  // Whether some row holds only distinguished symbols.
  bool has_complete_row() const { return complete_rows_ > 0; }
  bool is_complete(std::size_t row) const { return a_count_[row] == cols(); }

  // The number of identifications made so far that changed a symbol.
  std::size_t merges() const { return merges_; }

 private:
  static constexpr std::uint32_t none = UINT32_MAX;

  // A stored cell. Its id is also the id of the class it heads, if it does.
  struct node {
    std::uint32_t row;
    std::uint32_t col;
    class_id root;       // its class, kept direct
    std::uint32_t next;  // the next cell of its class, in a ring
  };

  std::uint32_t find(std::size_t row, std::size_t col) const;
  std::uint32_t add_node(std::size_t row, std::size_t col);
  void grow_index();

  std::vector<std::size_t> a_count_;  // per row: columns holding an a
  std::size_t complete_rows_ = 0;
  std::size_t merges_ = 0;

  std::vector<node> nodes_;
  std::vector<std::uint32_t> size_;  // per class: its cells
  std::vector<std::int32_t> sym_;    // per class: the row its b was made for; -1 for the a
  std::vector<class_id> a_class_;    // per column: the class of its a, or `alone`
  std::vector<std::vector<std::uint32_t>> members_;  // per column: rows with a stored cell

  // Stored cells by (row, col): open addressing with linear probing over
  // node ids, `none` in an empty slot.
  std::vector<std::uint32_t> index_;
  std::size_t index_mask_ = 0;

  std::vector<bool> logged_;                  // per column: relabels are recorded
  std::vector<std::vector<relabel>> log_;     // per column
  std::vector<std::size_t> log_base_;         // per column: relabels forgotten
};
