#include "tableau.h"

#include <cassert>
#include <new>
#include <utility>

#include "prefetch.h"
#include "seed.h"

namespace {

// A column with at most this many stored cells is searched without an index;
// the first index it gets has room for four times as many, past the blocks
// that the pool of slots keeps for reuse (see block_pool.h).
constexpr std::size_t scan_limit = 16;
}  // namespace

tableau::tableau(const column_lists& held, std::size_t cols) : tableau(held, cols, drawn_seed()) {}

tableau::tableau(const column_lists& held, std::size_t cols, std::uint64_t seed)
    : a_count_(held.size()), rows_(held.size()), narrow_(held.size() < 0x7FFE) {
  row_key_ = split_mix(seed);
  row_mul0_ = split_mix(seed) | 1;
  row_mul1_ = split_mix(seed) | 1;
  // Each column's rows, counted and then placed, column after column in
  // native_: the places are kept apart from the columns, in an array small
  // enough to stay in the cache while the rows scatter over it.
  std::vector<std::uint32_t> at(cols + 1, 0);
  for (std::size_t i = 0; i < held.size(); ++i)
    for (std::uint32_t j : held[i]) ++at[j + 1];
  for (std::size_t j = 0; j < cols; ++j) at[j + 1] += at[j];
  native_.resize(at[cols]);
  for (std::size_t i = 0; i < held.size(); ++i) {
    const column_lists::range h = held[i];
    for (std::uint32_t j : h) native_[at[j]++] = static_cast<std::uint32_t>(i);
    a_count_[i] = static_cast<std::uint32_t>(h.size());
    if (a_count_[i] == cols) ++complete_rows_;
  }
  // The columns are made in one pass, each written once.
  cols_.reserve(cols);
  for (std::size_t j = 0; j < cols; ++j) {
    column& c = cols_.emplace_back();
    c.native_begin = j == 0 ? 0 : at[j - 1];
    c.native_end = at[j];
    c.stored = c.native_end - c.native_begin;
    if (c.stored <= scan_limit) continue;
    if (quarter_stored(c))
      make_flat(c);
    else
      index_all(c);
  }
}

std::uint32_t tableau::find_sparse(const column& c, std::size_t row) const {
  if (c.mode == lookup::scanned) {
    for (std::uint32_t k = c.native_begin; k < c.native_end; ++k)
      if (native_[k] == row) return a_cell;
    const std::uint32_t* a = slots_of(c);
    for (std::uint32_t k = 0; k < c.slots.size; ++k)
      if (a[k] == row) return a_cell;
    const node* nodes = nodes_of(c);
    for (std::uint32_t n = 0; n < c.nodes.size; ++n)
      if (nodes[n].row == row) return n;
    return none;
  }
  const std::uint32_t* slots = slots_of(c);
  const std::size_t mask = c.slots.size / 2 - 1;
  for (std::size_t s = home(row, mask);; s = (s + 1) & mask) {
    if (slots[2 * s] == row) return slots[2 * s + 1];
    if (slots[2 * s + 1] == none) return none;
  }
}

// The node of the head of class k, of which `member` is a node.
std::uint32_t tableau::head_node(const column& c, class_id k, std::uint32_t member) const {
  return nodes_of(c)[member].row == k ? member : find(c, k);
}

void tableau::put(column& c, std::uint32_t row, std::uint32_t ref) {
  std::uint32_t* slots = slots_of(c);
  const std::size_t mask = c.slots.size / 2 - 1;
  std::size_t s = home(row, mask);
  while (slots[2 * s + 1] != none) s = (s + 1) & mask;
  slots[2 * s] = row;
  slots[2 * s + 1] = ref;
}

// Builds the column's hash table afresh from what it holds, with room to
// grow.
void tableau::index_all(column& c) {
  block_pool<std::uint32_t>::list old = c.slots;
  const bool was_hashed = c.mode == lookup::hashed;
  std::size_t slots = 4 * scan_limit;
  while (10 * c.stored > 7 * slots) slots *= 2;
  c.slots = {};
  std::fill_n(slot_pool_.extend(c.slots, 2 * slots), 2 * slots, none);
  c.mode = lookup::hashed;
  const std::uint32_t* from = slot_pool_.data(old);
  if (was_hashed) {
    for (std::size_t s = 0; s < old.size; s += 2)
      if (from[s + 1] != none) put(c, from[s], from[s + 1]);
  } else {
    for (std::uint32_t k = c.native_begin; k < c.native_end; ++k) put(c, native_[k], a_cell);
    for (std::uint32_t k = 0; k < old.size; ++k) put(c, from[k], a_cell);
    const node* nodes = nodes_of(c);
    for (std::uint32_t n = 0; n < c.nodes.size; ++n) put(c, nodes[n].row, n);
  }
  slot_pool_.clear(old);
}

// Whether a hashed column should become flat: once it would take no more
// room so, or, where a flat cell takes four bytes, once a quarter of its
// rows are stored.
bool tableau::flat_enough(const column& c) const {
  const std::size_t flat = rows() * (narrow_ ? 4 : 8);  // bytes
  const std::size_t sparse =
      c.slots.capacity() * sizeof(std::uint32_t) + c.nodes.capacity() * sizeof(node);
  return flat <= sparse || quarter_stored(c);
}

// Whether a flat cell takes four bytes and a quarter of the column's rows
// are stored: flat then, whatever the column takes hashed.
bool tableau::quarter_stored(const column& c) const {
  return narrow_ && 4 * static_cast<std::size_t>(c.stored) >= rows();
}

// Turns the column flat: a code and a link for every row, from the native
// cells, the other a's and the nodes, which are then freed.
void tableau::make_flat(column& c) {
  std::vector<std::uint32_t> cells(narrow_ ? rows() : 2 * rows(), UINT32_MAX);
  for (std::uint32_t k = c.native_begin; k < c.native_end; ++k) set_code(cells, native_[k], a_cell);
  const std::uint32_t* slots = slots_of(c);
  if (c.mode == lookup::hashed) {
    for (std::size_t s = 0; s < c.slots.size; s += 2)
      if (slots[s + 1] == a_cell) set_code(cells, slots[s], a_cell);
  } else {
    for (std::uint32_t k = 0; k < c.slots.size; ++k) set_code(cells, slots[k], a_cell);
  }
  slot_pool_.clear(c.slots);
  const node* nodes = nodes_of(c);
  for (std::uint32_t k = 0; k < c.nodes.size; ++k) {
    const node& n = nodes[k];
    if (n.root == a_class) {
      set_code(cells, n.row, a_cell);
      continue;
    }
    set_code(cells, n.row, n.row == n.root ? head_code(n.sym) : n.root);
    set_link(cells, n.row, nodes[n.next].row);
  }
  c.index.swap(cells);
  node_pool_.clear(c.nodes);
  c.mode = lookup::flat;
}

// Records that the cell at (row, c) is stored, as the a's when `ref` is
// a_cell and as node `ref` otherwise; the node must be in place already.
void tableau::store(column& c, std::size_t row, std::uint32_t ref) {
  const auto r = static_cast<std::uint32_t>(row);
  ++c.stored;
  if (c.mode == lookup::scanned) {
    if (ref == a_cell) slot_pool_.push(c.slots, r);
    if (c.stored > scan_limit) index_all(c);
    return;
  }
  if (10 * c.stored > 7 * (c.slots.size / 2)) index_all(c);
  put(c, r, ref);
}

std::size_t tableau::home_slot(std::size_t row, std::size_t col) const {
  const column& c = cols_[col];
  return c.mode == lookup::hashed ? home(row, c.slots.size / 2 - 1) : 0;
}

std::size_t tableau::probe_length(std::size_t row, std::size_t col) const {
  const column& c = cols_[col];
  if (c.mode != lookup::hashed) return 0;
  const std::uint32_t* slots = slots_of(c);
  const std::size_t mask = c.slots.size / 2 - 1;
  std::size_t length = 1;
  for (std::size_t s = home(row, mask); slots[2 * s] != row && slots[2 * s + 1] != none;
       s = (s + 1) & mask)
    ++length;
  return length;
}

bool tableau::is_a(std::size_t row, std::size_t col) const { return class_of(row, col) == a_class; }

cell tableau::get(std::size_t row, std::size_t col) const {
  const column& c = cols_[col];
  const class_id k = class_at(c, find(c, row));
  if (k == a_class) return cell('a', -1, static_cast<std::int32_t>(col));
  std::uint32_t r = static_cast<std::uint32_t>(row);
  if (k != alone)
    r = c.mode == lookup::flat ? sym_of(code(c.index, k)) : nodes_of(c)[find(c, k)].sym;
  return cell('b', static_cast<std::int32_t>(r), static_cast<std::int32_t>(col));
}

void tableau::count_a(std::size_t row) {
  if (++a_count_[row] == cols()) ++complete_rows_;
}

bool tableau::identify(std::size_t row, std::size_t col, std::size_t source) {
  if (row == source) return false;
  column& c = cols_[col];
  std::uint32_t xr = find(c, row), sr = find(c, source);
  return merge(c, row, xr, source, sr);
}

bool tableau::identify_all(std::size_t col, const std::uint32_t* rows, place* places, std::size_t n,
                           std::size_t source) {
  column& c = cols_[col];
  if (c.mode == lookup::flat) return identify_flat(c, rows, places, n, source);
  bool changed = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (k == source) continue;
    const lookup before = c.mode;
    changed |= merge(c, rows[k], places[k], rows[source], places[source]);
    if (c.mode != before)  // the column became flat: its cells have new places
      for (std::size_t q = 0; q < n; ++q) places[q] = find(c, rows[q]);
  }
  return changed;
}

// identify_all for a flat column, where a cell's place is its row once it
// is stored: the source's class is looked up again only after a merge that
// may have changed it, and the cells already in it cost a lookup each.
bool tableau::identify_flat(column& c, const std::uint32_t* rows, place* places, std::size_t n,
                            std::size_t source) {
  const std::uint32_t sr = rows[source];
  class_id s = decoded(code(c.index, sr), sr);
  bool changed = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t r = rows[k];
    const class_id x = decoded(code(c.index, r), r);
    if ((x != alone && x == s) || k == source) continue;
    assert(x != a_class && "an a is never replaced");
    ++merges_;
    changed = true;
    places[k] = r;
    if (s == a_class) {
      // The commonest merge of all, called straight: through join_flat_a it
      // pays for the registers of that one's ring walk.
      if (x == alone)
        flat_alone_takes_a(c, r);
      else
        join_flat_a(c, r, x);
    } else {
      join_flat_classes(c, r, x, sr, s);
      s = decoded(code(c.index, sr), sr);
    }
  }
  if (changed) places[source] = sr;
  return changed;
}

// Identifies the cell of `row`, found at xr, with that of `source`, found at
// sr; both follow their cells when the merge stores them. A column that now
// stores enough cells (see flat_enough) becomes flat after the merge, so
// that the nodes a merge works on stay where they are while it runs.
bool tableau::merge(column& c, std::size_t row, std::uint32_t& xr, std::size_t source,
                    std::uint32_t& sr) {
  const class_id x = class_at(c, xr), s = class_at(c, sr);
  if (x != alone && x == s) return false;
  assert(x != a_class && "an a is never replaced");
  ++merges_;
  if (c.mode == lookup::flat) {
    if (s == a_class)
      join_flat_a(c, row, x);
    else
      join_flat_classes(c, row, x, source, s);
  } else {
    if (s == a_class)
      join_a(c, row, xr, x);
    else
      join_classes(c, row, xr, x, source, sr, s);
    if (c.mode == lookup::scanned || !flat_enough(c)) return true;
    make_flat(c);
  }
  xr = static_cast<std::uint32_t>(row);
  sr = static_cast<std::uint32_t>(source);
  return true;
}

// The two ways a column keeps its classes' rings, for move_ring and
// join_rings: through nodes, a cell being its node's index, and flat, a cell
// being its row.
struct tableau::node_ring {
  column& c;
  const tableau& t;
  node* nodes;
  node_ring(column& c, tableau& t) : c(c), t(t), nodes(t.nodes_of(c)) {}
  std::uint32_t next(std::uint32_t n) const { return nodes[n].next; }
  std::uint32_t row(std::uint32_t n) const { return nodes[n].row; }
  void set_class(std::uint32_t n, class_id k) const { nodes[n].root = k; }
  void splice(std::uint32_t x, std::uint32_t y) const { std::swap(nodes[x].next, nodes[y].next); }
  // Class x, of which xr is a cell, takes the symbol of class s, of sr.
  void take_symbol(std::uint32_t xr, class_id x, std::uint32_t sr, class_id s) const {
    nodes[t.head_node(c, x, xr)].sym = nodes[t.head_node(c, s, sr)].sym;
  }
};

struct tableau::flat_ring {
  column& c;
  const tableau& t;
  std::uint32_t next(std::uint32_t r) const { return t.link(c.index, r); }
  std::uint32_t row(std::uint32_t r) const { return r; }
  // The a's code is its class, and a member's code its head, the class.
  void set_class(std::uint32_t r, class_id k) const { t.set_code(c.index, r, k); }
  void splice(std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t next_x = t.link(c.index, x);
    t.set_link(c.index, x, t.link(c.index, y));
    t.set_link(c.index, y, next_x);
  }
  // The heads are the classes' rows; x's takes the code of s's.
  void take_symbol(std::uint32_t, class_id x, std::uint32_t, class_id s) const {
    t.set_code(c.index, x, t.code(c.index, s));
  }
};

// Every cell of the ring through `first` leaves class `was` for `now`, noted
// in `log` if there is one; a cell that takes the a counts towards its row.
template <class Ring>
void tableau::move_ring(const Ring& ring, std::uint32_t first, class_id was, class_id now,
                        std::vector<relabel>* log) {
  std::uint32_t n = first;
  do {
    const std::uint32_t next = ring.next(n), r = ring.row(n);
    ring.set_class(n, now);
    if (now == a_class) count_a(r);
    if (log) log->emplace_back(r, was, now);
    n = next;
  } while (n != first);
}

// Joins the b classes x, of cell xr, and s, of cell sr, which differ; a
// class `fresh` has just been made of its one cell. The larger class keeps
// its id, found by walking both rings in step, and the cells of the other
// change class; the source's symbol survives.
template <class Ring>
void tableau::join_rings(const Ring& ring, std::uint32_t xr, class_id x, bool fresh_x,
                         std::uint32_t sr, class_id s, bool fresh_s, std::vector<relabel>* log) {
  std::uint32_t px = xr, ps = sr;
  do {
    px = ring.next(px);
    ps = ring.next(ps);
  } while (px != xr && ps != sr);
  class_id into = s, from = x;
  std::uint32_t first = xr;  // a cell of the class that changes
  bool fresh_from = fresh_x;
  if (px != xr) {
    into = x;
    from = s;
    first = sr;
    fresh_from = fresh_s;
    ring.take_symbol(xr, x, sr, s);
  }
  if (log && (into == s ? fresh_s : fresh_x)) log->emplace_back(into, alone, into);
  move_ring(ring, first, fresh_from ? alone : from, into, log);
  ring.splice(xr, sr);
}

// The cell of `row`, found at xr in class x, and every cell of its class
// take the a.
void tableau::join_a(column& c, std::size_t row, std::uint32_t& xr, class_id x) {
  std::vector<relabel>* log = c.watched ? &moved_ : nullptr;
  if (x != alone) {
    move_ring(node_ring{c, *this}, xr, x, a_class, log);
    return;
  }
  xr = a_cell;
  store(c, row, a_cell);
  count_a(row);
  if (log) log->emplace_back(static_cast<std::uint32_t>(row), alone, a_class);
}

// Joins the b classes x of `row` and s of `source`, found at xr and sr, which
// differ; a cell alone so far first gets a node, and heads a class of its
// own. The source's symbol survives.
void tableau::join_classes(column& c, std::size_t row, std::uint32_t& xr, class_id x,
                           std::size_t source, std::uint32_t& sr, class_id s) {
  auto add_node = [&](std::size_t r) {
    const auto n = c.nodes.size, at = static_cast<std::uint32_t>(r);
    node_pool_.push(c.nodes, {at, at, n, at});
    store(c, r, n);
    return n;
  };
  const bool fresh_s = s == alone, fresh_x = x == alone;
  if (fresh_s) {
    sr = add_node(source);
    s = static_cast<class_id>(source);
  }
  if (fresh_x) {
    xr = add_node(row);
    x = static_cast<class_id>(row);
  }
  join_rings(node_ring{c, *this}, xr, x, fresh_x, sr, s, fresh_s, c.watched ? &moved_ : nullptr);
}

// join_a for a flat column, where a cell's place is its row.
void tableau::join_flat_a(column& c, std::size_t row, class_id x) {
  if (x != alone)
    move_ring(flat_ring{c, *this}, static_cast<std::uint32_t>(row), x, a_class,
              c.watched ? &moved_ : nullptr);
  else
    flat_alone_takes_a(c, row);
}

// The alone cell of `row` in flat column c takes the a.
void tableau::flat_alone_takes_a(column& c, std::size_t row) {
  set_code(c.index, row, a_cell);
  ++c.stored;
  count_a(row);
  if (c.watched) moved_.emplace_back(static_cast<std::uint32_t>(row), alone, a_class);
}

// join_classes for a flat column: a cell alone so far heads a class of one,
// its own row.
void tableau::join_flat_classes(column& c, std::size_t row, class_id x, std::size_t source,
                                class_id s) {
  const auto xr = static_cast<std::uint32_t>(row), sr = static_cast<std::uint32_t>(source);
  if (x == alone && s != alone) {
    // Joining a class, an alone cell is the smaller: it takes the class's
    // code and a place in its ring next to the source, with no rings walked.
    set_code(c.index, xr, s);
    set_link(c.index, xr, link(c.index, sr));
    set_link(c.index, sr, xr);
    ++c.stored;
    if (c.watched) moved_.emplace_back(xr, alone, s);
    return;
  }
  auto head_alone = [&](std::uint32_t r) {
    set_code(c.index, r, head_code(r));
    set_link(c.index, r, r);
    ++c.stored;
    return r;
  };
  const bool fresh_s = s == alone, fresh_x = x == alone;
  if (fresh_s) s = head_alone(sr);
  if (fresh_x) x = head_alone(xr);
  join_rings(flat_ring{c, *this}, xr, x, fresh_x, sr, s, fresh_s, c.watched ? &moved_ : nullptr);
}
