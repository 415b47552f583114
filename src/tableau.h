// The tableau of a decomposition, stored sparsely.
//
// Row i stands for scheme i and column j for attribute j. A cell holds the
// distinguished symbol a(j+1) when row i's scheme holds attribute j, and
// otherwise a subscripted symbol b(i+1)(j+1) made for that cell alone. Applying
// dependencies only ever identifies two symbols of one column, after which
// every cell that held either holds the surviving one. So each column is a
// partition of its rows into classes of cells with equal symbols, kept as
// rings of cells that know their class. Cells still alone with the symbol
// they were made with, nearly all of a large tableau, are not stored while
// their column has few others: memory grows with the schemes and the
// identifications, not with rows x columns. A column with many stored cells
// becomes flat, an array over all its rows of four or eight bytes a cell as
// the rows allow, about what it took to store its cells one by one or less.
// Columns between the two find their cells by hashing rows, keyed from a
// seed, so that without the seed no input can be written whose stored rows
// crowd into a few slots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "block_pool.h"
#include "column_lists.h"
#include "prefetch.h"

// One tableau entry: a symbol and a change mark. Within one application of a
// dependency the mark keeps a cell from being written twice; since the cells
// a group writes all end up with the group's symbol whatever the order, the
// marks never change an outcome, and the tableau below keeps none: the cells
// it hands out have the mark clear.
struct cell {
  char sym = 'b';         // 'a' distinguished, 'b' subscripted
  std::int32_t row = -1;  // for 'b': the row the symbol was made for; -1 for 'a'
  std::int32_t col = 0;   // the column the symbol was made for
  bool changed = false;   // set by every assignment; nothing else sets it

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
  // A class of one column: `a_class` for the cells holding the a, `alone`
  // for a cell that no other shares and that holds a b, and for a b held by
  // several cells the row of one of them, its head. Ids are never reused
  // within a column: a class merged into another is gone, and its head stays
  // a member of the one it joined.
  using class_id = std::uint32_t;
  static constexpr class_id alone = UINT32_MAX;
  static constexpr class_id a_class = UINT32_MAX - 1;

  // A cell of a column that moved to another class: its row, the class it
  // was in before (`alone` for a cell that had its own b) and the one it
  // joined, which stays its class until a later relabel of the cell.
  struct relabel {
    relabel(std::uint32_t row, class_id was, class_id now) : row(row), was(was), now(now) {}
    std::uint32_t row;
    class_id was;
    class_id now;
  };

  tableau() = default;

  // The starting tableau of held.size() rows and `cols` columns: held[i] lists
  // the columns of row i's scheme, ascending and without repeats. Rows and
  // columns must number fewer than 2^31. Throws std::bad_alloc when the
  // tableau does not fit in memory. Its row hashing is keyed from a seed
  // drawn from std::random_device.
  tableau(const column_lists& held, std::size_t cols);

  // The same, keyed from `seed`: tableaux of one seed store their cells
  // alike. Nothing a tableau answers depends on the seed, but for
  // home_slot and probe_length.
  tableau(const column_lists& held, std::size_t cols, std::uint64_t seed);

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_.size(); }

  // The symbol at (row, col), with its mark clear.
  cell get(std::size_t row, std::size_t col) const;

  // The class of the cell at (row, col), or `alone`. Two cells of a column hold
  // equal symbols exactly when their classes are equal and not `alone`.
  class_id class_of(std::size_t row, std::size_t col) const;

  // Whether the cell at (row, col) holds the distinguished symbol.
  bool is_a(std::size_t row, std::size_t col) const;

  // The number of cells of `col` that are not `alone`, and a call of
  // f(row, class) for each of them, in an order that follows from the
  // identifications made so far alone, whatever the seed.
  std::size_t member_count(std::size_t col) const { return cols_[col].stored; }
  template <class F>
  void for_each_member(std::size_t col, F f) const;

  // A call of f(r) for every row r whose cell in `col` holds the b that the
  // cell at (row, col) holds, `row` first; the cell must not hold the a.
  template <class F>
  void for_each_sharing(std::size_t row, std::size_t col, F f) const;

  // The rows whose schemes hold `col`, ascending: the cells that hold its a
  // from the start.
  const std::uint32_t* holders_begin(std::size_t col) const {
    return native_.data() + cols_[col].native_begin;
  }
  const std::uint32_t* holders_end(std::size_t col) const {
    return native_.data() + cols_[col].native_end;
  }

  // Identifies the symbols of (row, col) and (source, col) throughout the
  // column; the source's symbol survives. Returns whether anything changed;
  // a cell identified with itself changes nothing. The source must hold an a
  // whenever the target does. Throws std::bad_alloc
  // when the cells the identification stores do not fit, after which the
  // tableau may only be destroyed.
  bool identify(std::size_t row, std::size_t col, std::size_t source);

  // Where a cell of a column is stored, or `nowhere` for an alone cell. A
  // stored cell keeps its place until its column becomes flat, which only
  // identify and identify_all do; an alone cell gets one when it is first
  // identified with another.
  using place = std::uint32_t;
  static constexpr place nowhere = UINT32_MAX;
  place locate(std::size_t row, std::size_t col) const { return find(cols_[col], row); }
  class_id class_at(std::size_t col, place p) const { return class_at(cols_[col], p); }
  // The places of the cells of rows[0..n) in `col`, into places[0..n), and
  // whether any of those cells holds the a.
  bool locate_all(std::size_t col, const std::uint32_t* rows, place* places, std::size_t n) const;

  // Identifies the cell of each of rows[0..n) in `col`, found at places[k],
  // with the cell of rows[source], in turn, as identify does; keeps the
  // places up to date. Returns whether anything changed. Once the column is
  // flat, allocates nothing but room for moved() to grow.
  bool identify_all(std::size_t col, const std::uint32_t* rows, place* places, std::size_t n,
                    std::size_t source);

  // From now on, note in moved() every cell of `col` that changes class,
  // in the order of the changes, until clear_moved().
  void watch(std::size_t col) { cols_[col].watched = true; }
  const std::vector<relabel>& moved() const { return moved_; }
  void clear_moved() { moved_.clear(); }

  // Hints that `col` will soon be looked up: fetch_column asks for what
  // says where its cells are, and once that has arrived fetch_cells for them.
  void fetch_column(std::size_t col) const;
  void fetch_cells(std::size_t col) const;
  // Hints that the cell at (row, col) will soon be looked up, where its
  // column is flat or hashed.
  void fetch_cell(std::size_t row, std::size_t col) const;

  // Whether some row holds only distinguished symbols.
  bool has_complete_row() const { return complete_rows_ > 0; }
  bool is_complete(std::size_t row) const { return a_count_[row] == cols(); }
  // The columns where `row` holds an a.
  std::size_t a_count(std::size_t row) const { return a_count_[row]; }

  // The number of identifications made so far that changed a symbol.
  std::size_t merges() const { return merges_; }

  // For seeing how rows spread over a column that is hashed, which the
  // lookups do not need: the slot where a lookup of `row` starts, and the
  // slots it looks at, from that one to the one holding the row or the empty
  // one that ends the search. Both change as the column grows; a column
  // that is not hashed (see `column` below) gives 0 for both.
  std::size_t home_slot(std::size_t row, std::size_t col) const;
  std::size_t probe_length(std::size_t row, std::size_t col) const;

 private:
  static constexpr std::uint32_t none = nowhere;
  static constexpr std::uint32_t a_cell = UINT32_MAX - 1;  // in a slot: the cell holds the a

  // A stored cell, of a column that is not flat, that held a b shared with
  // others. The symbol counts only for a class's head. Once its class has
  // merged into the a it stays, with root `a_class`.
  struct node {
    std::uint32_t row;
    class_id root;       // its class, kept direct
    std::uint32_t next;  // the next cell of its class, in a ring
    std::uint32_t sym;   // for a head: the row the class's b was made for
  };

  // The stored cells of one column. While there are a few (`scanned`) they
  // are found by scanning the rows whose scheme holds the column (in
  // native_), then `slots`, the rows of the a's other cells, then the nodes.
  // Later (`hashed`) `slots` is an open-addressing table of (row, node or
  // `a_cell`) pairs, with `none` in an empty one. Once that takes as much room as a code and a ring link per
  // row, or, with two-byte codes, a quarter of the rows are stored (see
  // flat_enough), the column is `flat`: `index` holds those (see code()), and
  // there are no nodes and no slots. Columns start on cache lines and fill
  // one.
  enum class lookup : std::uint8_t { scanned, hashed, flat };
  struct alignas(64) column {
    std::uint32_t native_begin = 0, native_end = 0;
    std::uint32_t stored = 0;
    lookup mode = lookup::scanned;
    bool watched = false;  // its relabels go to moved_
    std::vector<std::uint32_t> index;
    block_pool<node>::list nodes;           // in node_pool_
    block_pool<std::uint32_t>::list slots;  // in slot_pool_
  };
  node* nodes_of(column& c) { return node_pool_.data(c.nodes); }
  const node* nodes_of(const column& c) const { return node_pool_.data(c.nodes); }
  std::uint32_t* slots_of(column& c) { return slot_pool_.data(c.slots); }
  const std::uint32_t* slots_of(const column& c) const { return slot_pool_.data(c.slots); }

  // A flat column's cell of `row`: its code, which is `none` when alone,
  // `a_cell` for the a, the head's row for a member of a b class and
  // head_code(sym) for the head; and its link, the next row of its class's
  // ring. With fewer than 2^15 - 2 rows (narrow_) the code takes the low
  // half of the row's word and the link the high half; otherwise each takes
  // a word of its own. Narrow codes widen by their top bit: rows are below
  // 2^15, head codes and the two marks above.
  std::uint32_t code(const std::vector<std::uint32_t>& cells, std::size_t row) const {
    if (!narrow_) return cells[2 * row];
    return ((cells[row] & 0xFFFFu) ^ 0x8000u) - 0x8000u;
  }
  void set_code(std::vector<std::uint32_t>& cells, std::size_t row, std::uint32_t v) const {
    if (narrow_)
      cells[row] = (cells[row] & 0xFFFF0000u) | (v & 0xFFFFu);
    else
      cells[2 * row] = v;
  }
  std::uint32_t link(const std::vector<std::uint32_t>& cells, std::size_t row) const {
    return narrow_ ? cells[row] >> 16 : cells[2 * row + 1];
  }
  void set_link(std::vector<std::uint32_t>& cells, std::size_t row, std::uint32_t next) const {
    if (narrow_)
      cells[row] = (cells[row] & 0xFFFFu) | next << 16;
    else
      cells[2 * row + 1] = next;
  }
  static std::uint32_t head_code(std::uint32_t sym) { return UINT32_MAX - 2 - sym; }
  static std::uint32_t sym_of(std::uint32_t head_code) { return UINT32_MAX - 2 - head_code; }
  // The class of `row`, whose code is v: the codes of the a and of an alone
  // cell are their classes.
  static_assert(a_cell == a_class && none == alone, "codes that are classes");
  class_id decoded(std::uint32_t v, std::size_t row) const {
    if (v < rows() || v >= a_cell) return v;  // a member, the a or alone
    return static_cast<class_id>(row);        // a head
  }

  std::size_t home(std::size_t row, std::size_t mask) const;
  std::uint32_t find(const column& c, std::size_t row) const;
  std::uint32_t find_sparse(const column& c, std::size_t row) const;
  void fetch_hashed(const column& c, std::size_t row) const;
  bool merge(column& c, std::size_t row, std::uint32_t& xr, std::size_t source, std::uint32_t& sr);
  void join_a(column& c, std::size_t row, std::uint32_t& xr, class_id x);
  void join_classes(column& c, std::size_t row, std::uint32_t& xr, class_id x, std::size_t source,
                    std::uint32_t& sr, class_id s);
  bool identify_flat(column& c, const std::uint32_t* rows, place* places, std::size_t n,
                     std::size_t source);
  void join_flat_a(column& c, std::size_t row, class_id x);
  void flat_alone_takes_a(column& c, std::size_t row);
  void join_flat_classes(column& c, std::size_t row, class_id x, std::size_t source, class_id s);
  struct node_ring;
  struct flat_ring;
  template <class Ring>
  void move_ring(const Ring& ring, std::uint32_t first, class_id was, class_id now,
                 std::vector<relabel>* log);
  template <class Ring>
  void join_rings(const Ring& ring, std::uint32_t xr, class_id x, bool fresh_x, std::uint32_t sr,
                  class_id s, bool fresh_s, std::vector<relabel>* log);
  std::uint32_t head_node(const column& c, class_id k, std::uint32_t member) const;
  class_id class_at(const column& c, std::uint32_t ref) const;
  void store(column& c, std::size_t row, std::uint32_t ref);
  void put(column& c, std::uint32_t row, std::uint32_t ref);
  void index_all(column& c);
  bool flat_enough(const column& c) const;
  bool quarter_stored(const column& c) const;
  void make_flat(column& c);
  void count_a(std::size_t row);

  std::vector<std::uint32_t> a_count_;  // per row: columns holding an a
  std::size_t rows_ = 0;                // kept apart: the lookups of cells ask for it
  std::size_t complete_rows_ = 0;
  std::size_t merges_ = 0;
  bool narrow_ = true;  // flat columns take two-byte codes and links
  std::vector<column> cols_;
  std::vector<std::uint32_t> native_;    // per column in turn: the rows holding it
  block_pool<node> node_pool_;           // the nodes of every column
  block_pool<std::uint32_t> slot_pool_;  // the slots of every hashed column
  // for_each_member's rows of a hashed column, kept from one call to the next
  mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> held_;
  std::vector<relabel> moved_;
  // The key of home(), from the seed; the multipliers are odd.
  std::uint64_t row_key_ = 0, row_mul0_ = 1, row_mul1_ = 1;
};

// The lookups of flat columns are written here, where every caller sees
// them: they are most of what the chase asks of the tableau.
inline std::uint32_t tableau::find(const column& c, std::size_t row) const {
  if (c.mode != lookup::flat) return find_sparse(c, row);
  return code(c.index, row) == none ? none : static_cast<std::uint32_t>(row);
}

inline tableau::class_id tableau::class_at(const column& c, std::uint32_t ref) const {
  if (ref == none) return alone;
  if (c.mode == lookup::flat) return decoded(code(c.index, ref), ref);
  return ref == a_cell ? a_class : nodes_of(c)[ref].root;
}

inline bool tableau::locate_all(std::size_t col, const std::uint32_t* rows, place* places,
                                std::size_t n) const {
  const column& c = cols_[col];
  bool a = false;
  if (c.mode == lookup::flat) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t v = code(c.index, rows[k]);
      places[k] = v == none ? none : rows[k];
      a |= v == a_cell;
    }
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      places[k] = find_sparse(c, rows[k]);
      a |= class_at(c, places[k]) == a_class;
    }
  }
  return a;
}

inline tableau::class_id tableau::class_of(std::size_t row, std::size_t col) const {
  const column& c = cols_[col];
  if (c.mode == lookup::flat) return decoded(code(c.index, row), row);
  return class_at(c, find_sparse(c, row));
}

inline void tableau::fetch_cell(std::size_t row, std::size_t col) const {
  const column& c = cols_[col];
  if (c.mode == lookup::flat)
    prefetch(&c.index[narrow_ ? row : 2 * row]);
  else if (c.mode == lookup::hashed)
    fetch_hashed(c, row);
}

// The slot of a hashed column where the search for `row` starts. The rows a
// column stores are the input's choice, so they are mixed under the key:
// every bit of the row and of the key reaches the bits that pick the slot.
inline std::size_t tableau::home(std::size_t row, std::size_t mask) const {
  std::uint64_t h = (static_cast<std::uint64_t>(row) ^ row_key_) * row_mul0_;
  h = (h ^ (h >> 32)) * row_mul1_;
  return static_cast<std::size_t>(h >> 32) & mask;
}

inline void tableau::fetch_column(std::size_t col) const { prefetch(&cols_[col]); }

inline void tableau::fetch_cells(std::size_t col) const {
  const column& c = cols_[col];
  if (c.mode == lookup::scanned) {
    prefetch(native_.data() + c.native_begin);
    if (c.slots.size > 0) prefetch(slots_of(c));
    if (c.nodes.size > 0) prefetch(nodes_of(c));
  } else if (c.mode == lookup::hashed) {
    prefetch(slots_of(c));
  } else {
    prefetch(c.index.data());
  }
}

inline void tableau::fetch_hashed(const column& c, std::size_t row) const {
  prefetch(slots_of(c) + 2 * home(row, c.slots.size / 2 - 1));
}

template <class F>
void tableau::for_each_member(std::size_t col, F f) const {
  const column& c = cols_[col];
  if (c.mode == lookup::flat) {
    for (std::size_t r = 0; r < rows(); ++r) {
      const std::uint32_t v = code(c.index, r);
      if (v != none) f(static_cast<std::uint32_t>(r), decoded(v, r));
    }
  } else if (c.mode == lookup::hashed) {
    // By row, as the slots' order depends on the seed.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& held = held_;  // row, node or a_cell
    held.clear();
    const std::uint32_t* slots = slots_of(c);
    for (std::size_t s = 0; s < c.slots.size; s += 2)
      if (slots[s + 1] != none) held.emplace_back(slots[s], slots[s + 1]);
    std::sort(held.begin(), held.end());
    for (const auto& [row, ref] : held) f(row, class_at(c, ref));
  } else {
    for (std::uint32_t k = c.native_begin; k < c.native_end; ++k) f(native_[k], a_class);
    const std::uint32_t* a = slots_of(c);
    for (std::uint32_t k = 0; k < c.slots.size; ++k) f(a[k], a_class);
    const node* nodes = nodes_of(c);
    for (std::uint32_t n = 0; n < c.nodes.size; ++n) f(nodes[n].row, nodes[n].root);
  }
}

template <class F>
void tableau::for_each_sharing(std::size_t row, std::size_t col, F f) const {
  const column& c = cols_[col];
  const auto first = static_cast<std::uint32_t>(row);
  if (c.mode == lookup::flat) {
    if (code(c.index, first) == none) {
      f(first);
      return;
    }
    std::uint32_t r = first;
    do {
      f(r);
      r = link(c.index, r);
    } while (r != first);
    return;
  }
  const std::uint32_t ref = find_sparse(c, row);
  if (ref == none) {
    f(first);
    return;
  }
  const node* const nodes = nodes_of(c);
  std::uint32_t n = ref;
  do {
    f(nodes[n].row);
    n = nodes[n].next;
  } while (n != ref);
}
