// The chase: the schedule of applications and the application of one
// dependency, with the tables it keeps between applications. The method is
// explained below, next to the code that carries it out.
#include "chase.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "chase_engine.h"
#include "prefetch.h"
#include "proof_log.h"
#include "seed.h"

namespace {

constexpr std::uint32_t none = UINT32_MAX;
// An inbox that has been read keeps its block for up to 2^kept_inbox changes.
constexpr int kept_inbox = 6;
constexpr tableau::class_id unset = tableau::a_class - 1;  // no class has this id

// A set of positions below a bound, taken out smallest first: a bit per
// position, and above them levels of summary bits, one per word of the level
// below that has a bit set, up to a level of one word. Finding the next
// position climbs to the first level with a bit set after the start and
// comes down again, so that it costs the levels, not the distance, however
// sparse the set.
class position_set {
 public:
  static constexpr std::size_t none = SIZE_MAX;

  explicit position_set(std::size_t bound) {
    std::size_t words = (bound + 63) / 64;
    do {
      levels_.emplace_back(std::max<std::size_t>(words, 1));
      words = (words + 63) / 64;
    } while (levels_.back().size() > 1);
  }

  bool empty() const { return count_ == 0; }
  bool contains(std::size_t i) const { return (levels_[0][i / 64] >> (i % 64) & 1) != 0; }

  void insert(std::size_t i) {
    ++count_;
    for (std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[i / 64];
      const bool had_some = word != 0;
      word |= std::uint64_t{1} << (i % 64);
      if (had_some) return;  // the levels above know the word already
      i /= 64;
    }
  }

  // The smallest position at or after `from`, or none.
  std::size_t peek_from(std::size_t from) const {
    if (count_ == 0 || from / 64 >= levels_[0].size()) return none;
    if (const std::uint64_t bits = levels_[0][from / 64] & (~std::uint64_t{0} << (from % 64)))
      return from / 64 * 64 + lowest(bits);
    std::size_t l = 1, p = from / 64 + 1;
    for (;; ++l) {
      if (l == levels_.size() || p / 64 >= levels_[l].size()) return none;
      const std::uint64_t bits = levels_[l][p / 64] & (~std::uint64_t{0} << (p % 64));
      if (bits != 0) {
        p = p / 64 * 64 + lowest(bits);
        break;
      }
      p = p / 64 + 1;  // the next word of this level, as a position of the next
    }
    for (; l > 0; --l) p = p * 64 + lowest(levels_[l - 1][p]);
    return p;
  }

  // Puts up to n of the smallest positions at or after `from` in `out`,
  // smallest first, and returns how many it put.
  std::size_t peek_some(std::size_t from, std::size_t* out, std::size_t n) const {
    std::size_t got = 0;
    for (std::size_t p = peek_from(from); p != none; p = peek_from((p / 64 + 1) * 64)) {
      // Every position of p's word, before looking for the next word.
      for (std::uint64_t bits = levels_[0][p / 64] & (~std::uint64_t{0} << (p % 64)); bits != 0;
           bits &= bits - 1) {
        out[got++] = p / 64 * 64 + lowest(bits);
        if (got == n || got == count_) return got;  // enough, or all there are
      }
    }
    return got;
  }

  // Removes and returns the smallest position at or after `from`, or none.
  std::size_t take_from(std::size_t from) {
    const std::size_t i = peek_from(from);
    if (i == none) return none;
    --count_;
    std::size_t p = i;
    for (std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[p / 64];
      word &= ~(std::uint64_t{1} << (p % 64));
      if (word != 0) break;  // the levels above still count the word
      p /= 64;
    }
    return i;
  }

 private:
  // The position of the lowest set bit of x, which is not 0: one
  // instruction where the compiler has it, or else, isolated, the bit times
  // a de Bruijn sequence has a different top six bits for each position.
  static std::size_t lowest(std::uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<std::size_t>(__builtin_ctzll(static_cast<unsigned long long>(x)));
#else
    static constexpr unsigned char position[64] = {
        0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,  62, 55, 59, 36, 53, 51,
        43, 22, 45, 39, 33, 30, 24, 18, 12, 5,  63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21,
        44, 32, 23, 11, 46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6};
    return position[((x & (~x + 1)) * 0x03f79d71b4cb0a89u) >> 58];
#endif
  }

  std::vector<std::vector<std::uint64_t>> levels_;  // the bits, then each level of summary
  std::size_t count_ = 0;
};

// Open addressing with linear probing over a flat array of slots, each
// `width` classes, the key, followed by two values. An empty slot starts
// with `alone`, which no key holds. The slot count is a power of two. The
// classes of a key are the input's choice, so keys are hashed under the
// room's key. The slots are kept in a Store (vector_slots or pooled_slots
// below), and a table that grows copies them through the room's spare
// first.
template <class Store>
class key_table {
 public:
  key_table(Store store, std::size_t& count, std::size_t width, class_table_room& room)
      : store_(store), slots_(store.data()), count_(count), width_(width), stride_(width + 2),
        capacity_(store.slots()), spare_(room.spare), start_(room.start), mul_(room.mul) {}

  // Empties the table and makes room for `n` keys.
  void reset(std::size_t n) {
    std::size_t capacity = 2;
    while (capacity < 2 * n) capacity *= 2;
    slots_ = store_.renew(capacity, stride_);
    for (std::size_t s = 0; s < capacity; ++s) slots_[s * stride_] = tableau::alone;
    capacity_ = capacity;
    count_ = 0;
  }

  std::uint32_t* find(const tableau::class_id* key) {
    if (capacity_ == 0) return nullptr;
    const std::size_t mask = capacity_ - 1;
    for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      std::uint32_t* slot = &slots_[s * stride_];
      if (slot[0] == tableau::alone) return nullptr;
      if (same(key, slot)) return slot + width_;
    }
  }

  // Makes room for n keys in all, so that adding up to that many grows the
  // table at most here.
  void reserve(std::size_t n) {
    if (2 * n > capacity_) grow(n);
  }

  // Adds `key`, which must be absent, with its two values.
  void insert(const tableau::class_id* key, std::uint32_t v0, std::uint32_t v1) {
    if (2 * (count_ + 1) > capacity_) grow(std::max(count_ + 1, capacity_));
    std::uint32_t* slot = free_slot(key);
    std::copy(key, key + width_, slot);
    slot[width_] = v0;
    slot[width_ + 1] = v1;
    ++count_;
  }

  // Removes the key whose values `find` gave, moving later keys of its run
  // back so that every key stays reachable from its home slot.
  void erase(std::uint32_t* values) {
    const std::size_t mask = capacity_ - 1;
    std::size_t hole = static_cast<std::size_t>(values - width_ - slots_) / stride_;
    for (std::size_t s = (hole + 1) & mask;; s = (s + 1) & mask) {
      std::uint32_t* slot = &slots_[s * stride_];
      if (slot[0] == tableau::alone) break;
      const std::size_t home = hash(slot) & mask;
      const bool stays = hole <= s ? hole < home && home <= s : hole < home || home <= s;
      if (stays) continue;
      std::copy(slot, slot + stride_, &slots_[hole * stride_]);
      hole = s;
    }
    slots_[hole * stride_] = tableau::alone;
    --count_;
  }

 private:
  // Keys are short, mostly a single class: a loop beats a call of memcmp.
  bool same(const tableau::class_id* x, const std::uint32_t* y) const {
    for (std::size_t p = 0; p < width_; ++p)
      if (x[p] != y[p]) return false;
    return true;
  }

  std::size_t hash(const tableau::class_id* key) const {
    std::uint64_t h = start_;
    for (std::size_t p = 0; p < width_; ++p) {
      h = (h ^ key[p]) * mul_;
      h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
  }

  std::uint32_t* free_slot(const tableau::class_id* key) {
    const std::size_t mask = capacity_ - 1;
    std::size_t s = hash(key) & mask;
    while (slots_[s * stride_] != tableau::alone) s = (s + 1) & mask;
    return &slots_[s * stride_];
  }

  // Moves the keys to slots enough for `keys` of them.
  void grow(std::size_t keys) {
    std::vector<std::uint32_t>& old = spare_;
    old.assign(slots_, slots_ + capacity_ * stride_);
    const std::size_t n = count_;
    reset(keys);
    count_ = n;
    for (std::size_t s = 0; s < old.size(); s += stride_)
      if (old[s] != tableau::alone) std::copy(&old[s], &old[s] + stride_, free_slot(&old[s]));
  }

  Store store_;
  std::uint32_t* slots_;
  std::size_t& count_;
  std::size_t width_, stride_;
  std::size_t capacity_;  // slots, a power of two, or 0 before the first reset
  std::vector<std::uint32_t>& spare_;
  std::uint64_t start_, mul_;  // the key of hash()
};

// The slots of a key_table in the first `count` slots of a vector of
// words, which keeps its room.
struct vector_slots {
  std::vector<std::uint32_t>& words;
  std::size_t& count;
  std::uint32_t* data() const { return words.data(); }
  std::size_t slots() const { return count; }
  std::uint32_t* renew(std::size_t n, std::size_t stride) {
    if (words.size() < n * stride) words.resize(n * stride);
    count = n;
    return words.data();
  }
};

// The `count` slots of a key_table in a block of a pool; renew gives the
// block back and takes one of the size asked for.
struct pooled_slots {
  block_pool<std::uint32_t>& pool;
  block_pool<std::uint32_t>::ref& block;
  std::size_t& count;
  std::size_t stride;
  std::uint32_t* data() const { return count == 0 ? nullptr : pool.at(block); }
  std::size_t slots() const { return count; }
  std::uint32_t* renew(std::size_t n, std::size_t) {
    using pool_type = block_pool<std::uint32_t>;
    if (count > 0) pool.give(block, pool_type::class_for(count * stride));
    block = pool.take(pool_type::class_for(n * stride), n * stride);
    count = n;
    return pool.at(block);
  }
};

}  // namespace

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
//
// Where only the verdict is wanted the chase may stop once some row holds
// a's only, or not start when every row lacks an attribute that no right-hand
// side names: whether a row ends all-distinguished does not depend on the
// order of the steps.

void chase_engine::prepare(tableau& table, const column_lists& lhs, const column_lists& rhs) {
  set_columns(lhs, rhs);
  set_watchers(table);
  find_whether_complete(table);
  flow_.clear();
  flow_position_.clear();
  work_ = scratch{};
  // Each chase hashes the classes of its tables under a key of its own.
  std::uint64_t seed = drawn_seed();
  work_.tables.start = split_mix(seed);
  work_.tables.mul = split_mix(seed) | 1;
  inboxes_ = block_pool<change>{};
  group_slots_ = block_pool<std::uint32_t>{};
  work_.marks.assign(table.rows() + 1, {0, 0});
  passes_ = applications_ = 0;
}

// The left-hand columns of each dependency ascending and without repeats,
// then its right-hand ones.
void chase_engine::set_columns(const column_lists& lhs, const column_lists& rhs) {
  state_.assign(lhs.size(), {});
  std::size_t total = 0;
  for (std::size_t i = 0; i < lhs.size(); ++i)
    if (!lhs[i].empty()) total += lhs[i].size() + rhs[i].size();
  dep_cols_.clear();
  dep_cols_.reserve(total);
  for (std::size_t i = 0; i < lhs.size(); ++i) {
    dep_state& d = state_[i];
    if (lhs[i].empty()) continue;
    const auto left = dep_cols_.end() - dep_cols_.begin();
    for (std::uint32_t j : lhs[i]) dep_cols_.push_back(j);
    // Most left sides hold one name, or are written in order.
    const auto first = dep_cols_.begin() + left;
    if (!std::is_sorted(first, dep_cols_.end())) std::sort(first, dep_cols_.end());
    dep_cols_.erase(std::unique(first, dep_cols_.end()), dep_cols_.end());
    d.width = dep_cols_.size() - static_cast<std::size_t>(left);
    for (std::uint32_t j : rhs[i]) dep_cols_.push_back(j);
    d.first = static_cast<std::size_t>(left);
    d.count = static_cast<std::uint32_t>(dep_cols_.size() - static_cast<std::size_t>(left));
  }
}

// For each column the dependencies with it on the left, in list order, laid
// out one column after another; the tableau notes those columns' changes.
void chase_engine::set_watchers(tableau& table) {
  watch_.assign(table.cols(), {});
  for (const dep_state& d : state_)
    for (std::size_t p = 0; p < d.width; ++p) ++watch_[cols_of(d)[p]].end;
  // The columns are told in their order, which the tableau stores them in.
  std::uint32_t at = 0;
  for (std::size_t j = 0; j < watch_.size(); ++j) {
    watch& c = watch_[j];
    if (c.end > 0) table.watch(j);
    c.begin = at;
    at += c.end;
    c.end = c.begin;
  }
  watch_list_.resize(at);
  for (std::size_t i = 0; i < state_.size(); ++i)
    for (std::size_t p = 0; p < state_[i].width; ++p)
      watch_list_[watch_[cols_of(state_[i])[p]].end++] = static_cast<std::uint32_t>(i);
}

// Whether some row can ever hold a's only: it must hold, from the start,
// every attribute that no right-hand side names.
void chase_engine::find_whether_complete(const tableau& table) {
  // A byte per column rather than a bit: each costs one load or store.
  std::vector<unsigned char> named(table.cols());
  std::size_t named_count = 0;
  for (const dep_state& d : state_) {
    const col_span cols = cols_of(d);
    for (std::size_t p = d.width; p < cols.size(); ++p) {
      named_count += named[cols[p]] == 0;
      named[cols[p]] = 1;
    }
  }
  // The rows holding each named column, the columns taken in order.
  std::vector<std::size_t> held_named(table.rows());
  for (std::size_t j = 0; j < table.cols(); ++j)
    if (named[j])
      for (const std::uint32_t* r = table.holders_begin(j); r != table.holders_end(j); ++r)
        ++held_named[*r];
  can_complete_ = false;
  for (std::size_t i = 0; i < table.rows(); ++i)
    can_complete_ = can_complete_ || table.a_count(i) - held_named[i] + named_count == table.cols();
}

void chase_engine::run(tableau& table, const chase_state::on_change_fn& on_change,
                       bool verdict_only, proof_log* log) {
  passes_ = applications_ = 0;
  log_ = log;
  struct unset_log {
    proof_log*& log;
    ~unset_log() { log = nullptr; }
  } unset{log_};
  if (table.rows() < 2) return;
  if (verdict_only && (table.has_complete_row() || !can_complete_)) return;

  // Pending applications: the positions due in this pass and in the next.
  // A dependency that watches a changed column is due again in this pass
  // when it comes later, and in the next pass otherwise. Positions follow
  // the list, or the flow of the dependencies where only the verdict counts.
  if (verdict_only && flow_.empty() && !state_.empty()) find_flow();
  const bool flowing = verdict_only && !flow_.empty();
  auto dep_at = [&](std::size_t at) -> std::size_t { return flowing ? flow_[at] : at; };
  auto flow_position = [&](std::uint32_t i) -> std::size_t {
    return flowing ? flow_position_[i] : i;
  };
  position_set now(state_.size()), later(state_.size());
  for (std::size_t i = 0; i < state_.size(); ++i) now.insert(i);
  for (std::size_t pass = 1, from = 0;;) {
    const std::size_t at = now.take_from(from);
    if (at == position_set::none) {
      if (later.empty()) break;
      std::swap(now, later);
      ++pass;
      from = 0;
      continue;
    }
    from = at + 1;
    const std::size_t i = dep_at(at);
    ++applications_;
    // Each of the next six pending applications, in this pass and then in
    // the next, has one more link of what it will read fetched: the sixth
    // its first link, the next one its last.
    std::size_t ahead[6];
    std::size_t coming = now.peek_some(from, ahead, 6);
    if (coming < 6) coming += later.peek_some(0, ahead + coming, 6 - coming);
    for (std::size_t stage = 0; stage < coming; ++stage) ahead[stage] = dep_at(ahead[stage]);
    fetch_ahead(table, ahead, coming);
    if (log_) log_->begin(pass, i);
    if (!apply(table, i)) continue;
    passes_ = pass;
    if (verdict_only && table.has_complete_row()) break;
    for (std::uint32_t j : changed_cols_)
      for (std::uint32_t k = watch_[j].begin; k < watch_[j].end; ++k) {
        const std::size_t w = flow_position(watch_list_[k]);
        if (!now.contains(w) && !later.contains(w)) (w > at ? now : later).insert(w);
      }
    if (on_change) on_change(pass, i);
  }
}

// Orders the dependencies for the verdict: each before those with a
// left-hand column that its right side names, as far as cycles allow. That
// is the reverse of the order in which a depth-first search, from each
// dependency to its right-hand columns and from a column to its watchers,
// finishes them; each column's watchers are met once.
void chase_engine::find_flow() {
  struct frame {
    std::uint32_t dep;
    std::uint32_t p;  // the next right-hand column's place in cols
    std::uint32_t k;  // the next watcher of that column in watch_list_, or none
  };
  std::vector<bool> met(state_.size()), opened(watch_.size());
  std::vector<frame> stack;
  flow_.clear();
  flow_.reserve(state_.size());
  for (std::uint32_t start = 0; start < state_.size(); ++start) {
    if (met[start]) continue;
    met[start] = true;
    stack.push_back({start, static_cast<std::uint32_t>(state_[start].width), none});
    while (!stack.empty()) {
      frame& f = stack.back();
      const dep_state& d = state_[f.dep];
      const col_span cols = cols_of(d);
      if (f.k != none) {
        if (f.k < watch_[cols[f.p]].end) {
          const std::uint32_t w = watch_list_[f.k++];
          if (met[w]) continue;
          met[w] = true;
          stack.push_back({w, static_cast<std::uint32_t>(state_[w].width), none});
          continue;
        }
        f.k = none;
        ++f.p;
      } else if (f.p < cols.size()) {
        const std::uint32_t col = cols[f.p];
        if (opened[col]) {
          ++f.p;
        } else {
          opened[col] = true;
          f.k = watch_[col].begin;
        }
      } else {
        flow_.push_back(f.dep);
        stack.pop_back();
      }
    }
  }
  std::reverse(flow_.begin(), flow_.end());
  flow_position_.assign(state_.size(), 0);
  for (std::uint32_t at = 0; at < flow_.size(); ++at) flow_position_[flow_[at]] = at;
}

// Asks, for each pending application ahead[stage] (a dependency) of the
// next n, for what it will read, `stage` applications before it, one link of
// the chain of memory that leads there at a time: its state, the lists it
// holds, its right-hand columns and who watches them, those columns' cells,
// the watchers' state and the right-hand cells of the rows its inbox names
// first, and what the watchers hold; and where the log, if the chase keeps
// one, notes its right-hand columns' identifications. The stages share one
// call, as each asks for little beside what a call of its own costs, and
// each reads only what the stage before it asked for.
void chase_engine::fetch_ahead(const tableau& table, const std::size_t* ahead, std::size_t n) {
  // Every cache line of a dependency's state: no longer than a line, it
  // touches two at most.
  static_assert(sizeof(dep_state) <= 64, "a state within two cache lines");
  auto fetch_state = [](const dep_state& s) {
    const char* at = reinterpret_cast<const char*>(&s);
    prefetch(at);
    prefetch(at + sizeof(dep_state) - 1);
  };
  // The right-hand columns looked at, the first eight, after the left-hand
  // ones.
  auto right_end = [](const dep_state& d) { return std::min<std::size_t>(d.count, d.width + 8); };
  // The first two watchers of each right-hand column, by their place in
  // watch_list_.
  auto each_watcher = [&](const dep_state& d, auto f) {
    const col_span cols = cols_of(d);
    for (std::size_t p = d.width, right = right_end(d); p < right; ++p) {
      const watch& c = watch_[cols[p]];
      for (std::uint32_t k = c.begin; k < c.end && k < c.begin + 2; ++k) f(k);
    }
  };
  // A first application reads all left-hand columns; later ones, what the
  // inbox says.
  auto first_read = [](const dep_state& d) { return d.applied ? d.width : 0; };
  switch (n) {
    default:  // more than six: the first six
    case 6:
      fetch_state(state_[ahead[5]]);  // only asked for: reading any of it here would wait for it
      [[fallthrough]];
    case 5: {
      const dep_state& d = state_[ahead[4]];
      prefetch(dep_cols_.data() + d.first);
      if (d.inbox.size > 0) prefetch(inboxes_.data(d.inbox));
      if (d.group_capacity > 0) {
        const std::uint32_t* slots = group_slots_.at(d.groups);
        prefetch(slots);
        prefetch(slots + d.group_capacity * (d.width + 2) - 1);
      }
    }
      [[fallthrough]];
    case 4: {
      const dep_state& d = state_[ahead[3]];
      const col_span cols = cols_of(d);
      const std::size_t right = right_end(d);
      for (std::size_t p = first_read(d); p < right; ++p) table.fetch_column(cols[p]);
      for (std::size_t p = d.width; p < right; ++p) prefetch(&watch_[cols[p]]);
      if (log_)
        for (std::size_t p = d.width; p < right; ++p) log_->fetch_column(cols[p]);
    }
      [[fallthrough]];
    case 3: {
      const dep_state& d = state_[ahead[2]];
      const col_span cols = cols_of(d);
      const std::size_t right = right_end(d);
      for (std::size_t p = first_read(d); p < right; ++p) table.fetch_cells(cols[p]);
      each_watcher(d, [&](std::uint32_t k) { prefetch(&watch_list_[k]); });
      if (log_)
        for (std::size_t p = d.width; p < right; ++p) log_->fetch_end(cols[p]);
    }
      [[fallthrough]];
    case 2: {
      dep_state& d = state_[ahead[1]];
      const col_span cols = cols_of(d);
      const std::size_t right = right_end(d);
      each_watcher(d, [&](std::uint32_t k) { fetch_state(state_[watch_list_[k]]); });
      // The right-hand cells of the first two rows the inbox names, which
      // the application will most likely look up.
      const change* inbox = inboxes_.data(d.inbox);
      const std::size_t looked = std::min<std::size_t>(d.inbox.size, 3);
      for (std::size_t q = 0, rows = 0; q < looked && rows < 2; ++q) {
        if (inbox[q].row == column_mark) continue;
        ++rows;
        for (std::size_t p = d.width; p < right; ++p) table.fetch_cell(inbox[q].row, cols[p]);
      }
      // With one name on the left, also those of a row of the group the
      // first change joins, as it was at the last application.
      if (d.width == 1 && d.inbox.size > 0 && d.group_capacity > 0) {
        key_table<pooled_slots> groups({group_slots_, d.groups, d.group_capacity, 3}, d.group_count,
                                       1, work_.tables);
        if (const std::uint32_t* v = groups.find(&inbox[0].now))
          for (std::size_t p = d.width; p < right; ++p) table.fetch_cell(v[1], cols[p]);
      }
    }
      [[fallthrough]];
    case 1:
      each_watcher(state_[ahead[0]], [&](std::uint32_t k) {
        const dep_state& w = state_[watch_list_[k]];
        prefetch(dep_cols_.data() + w.first);
        if (const change* inbox = inboxes_.data(w.inbox)) prefetch(inbox + w.inbox.size);
      });
      [[fallthrough]];
    case 0: break;
  }
}

// Nor does an application look at more than what changed. The groups of a
// dependency's last application agree on its right-hand columns ever since,
// as identifications only merge symbols. A group now is made of such parts
// and of rows whose left-hand cells have changed class since, which the
// tableau hands over as they move; a group with no such row is left alone.
// A part stands for all its rows: it holds one symbol in each right-hand
// column, and the first row of the group holding an a there is the first row
// of a part holding it. So an application costs about the rows that moved and
// the parts they meet, not the rows of its groups, while groups are still
// taken by their first rows and every symbol is the one the schedule gives.

bool chase_engine::apply(tableau& table, std::size_t i) {
  changed_cols_.clear();
  dep_state& d = state_[i];
  const col_span cols = cols_of(d);
  if (table.rows() < 2 || d.width == 0) return false;
  table.clear_moved();
  // One change in the inbox, after its column's mark where there are more
  // names on the left: one row, or one class, moved.
  const change* inbox = inboxes_.data(d.inbox);
  if (d.applied &&
      (d.width == 1 ? d.inbox.size == 1 : d.inbox.size == 2 && inbox[1].row != column_mark)) {
    // Copied out first: clearing may give the inbox's block back.
    const change m = inbox[d.inbox.size - 1];
    const std::size_t p = d.width == 1 ? 0 : inbox[0].was;
    inboxes_.clear(d.inbox, kept_inbox);
    apply_one(table, d, p, m);
    // One group names a column once, or as often as the right side does,
    // which the schedule takes as once.
    return !changed_cols_.empty();
  }
  if (d.width == 1) {
    if (d.applied) {
      regroup_merged(table, d, inboxes_.data(d.inbox), d.inbox.size);
      inboxes_.clear(d.inbox, kept_inbox);
    } else {
      // At the first application every stored cell joins its class.
      work_.joined.resize(table.member_count(cols[0]));
      change* joined = work_.joined.data();
      table.for_each_member(cols[0], [&](std::uint32_t r, tableau::class_id k) {
        change& m = *joined++;
        m.row = r;
        m.was = tableau::alone;
        m.now = k;
      });
      d.applied = true;
      regroup_merged(table, d, work_.joined.data(), work_.joined.size());
    }
  } else {
    gather(table, d);
    regroup(d);
  }
  // A group whose rows all agreed before agrees on the right already; the
  // others are made to agree. Either way the group is kept for next time.
  key_table<pooled_slots> groups({group_slots_, d.groups, d.group_capacity, d.width + 2},
                                 d.group_count, d.width, work_.tables);
  groups.reserve(d.group_count + work_.order.size());
  const std::vector<std::uint32_t>& order = work_.order;
  if (!order.empty()) fetch_parts(table, d, work_.groups[order[0]]);
  for (std::size_t o = 0; o < order.size(); ++o) {
    // The next group's cells are on their way while this one is carried out.
    if (o + 1 < order.size()) fetch_parts(table, d, work_.groups[order[o + 1]]);
    const scratch::group& group = work_.groups[order[o]];
    if (group.count > 1) identify_group(table, d, group);
    groups.insert(&work_.keys[order[o] * d.width], group.first, work_.parts[group.head].some);
  }
  // Several groups may have changed the same column.
  if (changed_cols_.size() > 1) {
    std::sort(changed_cols_.begin(), changed_cols_.end());
    changed_cols_.erase(std::unique(changed_cols_.begin(), changed_cols_.end()),
                        changed_cols_.end());
  }
  return !changed_cols_.empty();
}

// An application whose inbox holds a single change m, of the left-hand
// column at place p, as when one row or one class moves at a time: a cell
// that was alone joining a class, or a class merging into another. The one
// group to carry out is that of the row's classes now, of at most two parts:
// its group of then, and the cell or the group of the row's classes then.
// These are the parts that regroup_merged, or regroup for more names on the
// left, would find, and whatever their order one identification per
// right-hand column makes them one, the same. The group's slot is kept where
// it is when the classes now were a group then, and any row of a part
// stands for it.
void chase_engine::apply_one(tableau& table, dep_state& d, std::size_t p, const change& m) {
  const std::size_t width = d.width;
  key_table<pooled_slots> groups({group_slots_, d.groups, d.group_capacity, width + 2},
                                 d.group_count, width, work_.tables);
  // The row's classes now and at the last application: with one name on
  // the left the change's, and with more the table's but in column p.
  const tableau::class_id *now = &m.now, *was = &m.was;
  if (width > 1) {
    const col_span cols = cols_of(d);
    if (work_.now.size() < width) {
      work_.now.resize(width);
      work_.was.resize(width);
    }
    tableau::class_id *const classes_now = work_.now.data(), *const classes_was = work_.was.data();
    for (std::size_t q = 0; q < width; ++q)
      classes_now[q] = classes_was[q] = q == p ? m.now : table.class_of(m.row, cols[q]);
    classes_was[p] = m.was;
    // A row with a cell alone is in no group.
    if (std::find(classes_now, classes_now + width, tableau::alone) != classes_now + width) return;
    now = classes_now;
    was = classes_was;
  }
  // The part that moved: the cell, or the group of its classes then, taken
  // out.
  std::uint32_t moved_first = m.row, moved_some = m.row;
  bool moved = m.was == tableau::alone;
  if (!moved)
    if (std::uint32_t* from = groups.find(was)) {
      moved_first = from[0];
      moved_some = from[1];
      moved = true;
      groups.erase(from);
    }
  std::uint32_t* const into = groups.find(now);
  if (!into) {
    if (moved) groups.insert(now, moved_first, moved_some);
    return;
  }
  if (!moved) return;
  const std::uint32_t somes[2] = {into[1], moved_some}, firsts[2] = {into[0], moved_first};
  identify_parts(table, d, somes, firsts, 2);
  into[0] = std::min(into[0], moved_first);
}

// Collects in work_.rows the rows whose class in some left-hand column has
// changed since d's last application, and in work_.was and work_.now their
// classes then and now; at the first application every row with a stored
// cell in the left-hand column with the fewest, as if it had none before.
void chase_engine::gather(const tableau& table, dep_state& d) {
  const col_span cols = cols_of(d);
  scratch& w = work_;
  const std::size_t width = d.width;
  w.rows.clear();
  if (!d.applied) {
    w.was.clear();
    w.now.clear();
    std::uint32_t pivot = cols[0];
    for (std::size_t p = 0; p < width; ++p)
      if (table.member_count(cols[p]) < table.member_count(pivot)) pivot = cols[p];
    table.for_each_member(pivot, [&](std::uint32_t r, tableau::class_id k) {
      w.rows.push_back(r);
      for (std::size_t p = 0; p < width; ++p)
        w.now.push_back(cols[p] == pivot ? k : table.class_of(r, cols[p]));
    });
    w.was.assign(w.now.size(), tableau::alone);
    d.applied = true;
    return;
  }

  if (++w.epoch == 0) {
    for (scratch::mark& k : w.marks) k.stamp = 0;
    w.epoch = 1;
  }
  // Room for every row the inbox can name, which is at most every row. It is
  // kept from one application to the next, unwritten: only the rows
  // gathered are read.
  const std::size_t most = std::min<std::size_t>(d.inbox.size, table.rows());
  if (w.now.size() < most * width) {
    w.was.resize(most * width);
    w.now.resize(most * width);
  }
  const change* inbox = inboxes_.data(d.inbox);
  std::size_t p = 0;
  for (std::size_t k = 0; k < d.inbox.size; ++k) {
    const change& m = inbox[k];
    if (m.row == column_mark) {
      p = m.was;
      continue;
    }
    if (w.marks[m.row].stamp != w.epoch) {
      w.marks[m.row].stamp = w.epoch;
      const std::size_t q = w.rows.size();
      w.marks[m.row].seat = static_cast<std::uint32_t>(q);
      w.rows.push_back(m.row);
      std::fill_n(&w.was[q * width], width, unset);
      std::fill_n(&w.now[q * width], width, unset);
    }
    const std::size_t at = w.marks[m.row].seat * width + p;
    if (w.was[at] == unset) w.was[at] = m.was;
    w.now[at] = m.now;
  }
  inboxes_.clear(d.inbox, kept_inbox);
  // The classes of the cells that did not move, each asked for a few rows
  // ahead of its lookup.
  constexpr std::size_t ahead = 8;
  auto fetch = [&](std::size_t q) {
    for (std::size_t p = 0; p < width; ++p)
      if (w.was[q * width + p] == unset) table.fetch_cell(w.rows[q], cols[p]);
  };
  for (std::size_t q = 0; q < ahead && q < w.rows.size(); ++q) fetch(q);
  for (std::size_t q = 0; q < w.rows.size(); ++q) {
    if (q + ahead < w.rows.size()) fetch(q + ahead);
    for (std::size_t p = 0; p < width; ++p)
      if (w.was[q * width + p] == unset)
        w.was[q * width + p] = w.now[q * width + p] = table.class_of(w.rows[q], cols[p]);
  }
}

// Sorts the gathered rows into the groups they belong to now, each made of
// parts: the group's rows that agreed at d's last application (taken out of
// d.groups) and each gathered row that agreed with none then. Every part
// agrees on the right-hand columns already.
void chase_engine::regroup(dep_state& d) {
  scratch& w = work_;
  const std::size_t width = d.width;
  key_table<pooled_slots> groups({group_slots_, d.groups, d.group_capacity, width + 2},
                                 d.group_count, width, w.tables);
  key_table<vector_slots> index({w.index, w.index_slots}, w.index_count, width, w.tables);
  index.reset(w.rows.size());
  w.keys.clear();
  w.groups.clear();
  w.parts.clear();

  auto take_part = [&](std::uint32_t g, const tableau::class_id* key) {
    if (std::uint32_t* v = groups.find(key)) {
      add_part(g, v[0], v[1]);
      groups.erase(v);
    }
  };

  for (std::size_t q = 0; q < w.rows.size(); ++q) {
    const std::uint32_t r = w.rows[q];
    const tableau::class_id* now = &w.now[q * width];
    if (std::find(now, now + width, tableau::alone) != now + width) continue;
    std::uint32_t g;
    if (std::uint32_t* v = index.find(now)) {
      g = v[0];
    } else {
      g = static_cast<std::uint32_t>(w.groups.size());
      w.groups.push_back({none, none, none, 0});
      w.keys.insert(w.keys.end(), now, now + width);
      index.insert(now, g, 0);
      take_part(g, now);
    }
    const tableau::class_id* was = &w.was[q * width];
    if (std::find(was, was + width, tableau::alone) == was + width)
      take_part(g, was);  // the whole part moves at once; later rows of it find nothing
    else
      add_part(g, r, r);
  }

  w.order.resize(w.groups.size());
  std::iota(w.order.begin(), w.order.end(), 0u);
  sort_groups();
}

inline void chase_engine::add_part(std::uint32_t g, std::uint32_t first, std::uint32_t some) {
  scratch& w = work_;
  scratch::group& group = w.groups[g];
  w.parts.emplace_back(first, some, group.head);
  group.head = static_cast<std::uint32_t>(w.parts.size() - 1);
  if (group.count++ == 0) group.tail = group.head;
  group.first = std::min(group.first, first);
}

// Puts work_.order, the groups to carry out, in the order of their first rows.
void chase_engine::sort_groups() {
  scratch& w = work_;
  if (w.order.size() < 2) return;
  std::sort(w.order.begin(), w.order.end(), [&](std::uint32_t x, std::uint32_t y) {
    return w.groups[x].first < w.groups[y].first;
  });
}

// gather and regroup for a dependency with one name on the left, whose
// first application takes every stored cell of that column as joining its
// class. Its groups are the classes of that column, so what moved is
// classes: a cell that was alone joining one, or one class merging into
// another, which the inbox notes once per merge (see pass_on). Taken in the
// order made, each cell that joins a class is a part of that class's group,
// and a class that merges into another brings the parts gathered for it so
// far and, if it was a group at d's last application, that group as one
// part; each group that is left takes its own group of then. The parts are
// those regroup finds, so the symbols are too. Class ids are rows, or the
// a's, so the classes' groups are found in an array over the rows.
void chase_engine::regroup_merged(const tableau& table, dep_state& d, const change* changes,
                                  std::size_t n) {
  scratch& w = work_;
  key_table<pooled_slots> groups({group_slots_, d.groups, d.group_capacity, 3}, d.group_count, 1,
                                 w.tables);
  w.keys.clear();
  w.groups.clear();
  w.parts.clear();
  w.order.clear();
  if (++w.epoch == 0) {
    for (scratch::mark& k : w.marks) k.stamp = 0;
    w.epoch = 1;
  }
  // The slot of class k in marks, whose seat holds its group in this
  // application, or none for a class gone.
  auto slot = [&](tableau::class_id k) -> std::size_t {
    return k == tableau::a_class ? table.rows() : k;
  };
  auto take_part = [&](std::uint32_t g, tableau::class_id k) {
    if (std::uint32_t* v = groups.find(&k)) {
      add_part(g, v[0], v[1]);
      groups.erase(v);
    }
  };
  auto group_of = [&](tableau::class_id k) {
    const std::size_t at = slot(k);
    if (w.marks[at].stamp != w.epoch) {
      w.marks[at].stamp = w.epoch;
      w.marks[at].seat = static_cast<std::uint32_t>(w.groups.size());
      w.groups.push_back({none, none, none, 0});
      w.keys.push_back(k);
    }
    return w.marks[at].seat;
  };

  for (const change* c = changes; c != changes + n; ++c) {
    const change& m = *c;
    const std::uint32_t g = group_of(m.now);
    if (m.was == tableau::alone) {
      add_part(g, m.row, m.row);
      continue;
    }
    const std::size_t at = slot(m.was);
    if (w.marks[at].stamp == w.epoch && w.marks[at].seat != none) {
      scratch::group& from = w.groups[w.marks[at].seat];
      scratch::group& into = w.groups[g];
      if (from.count > 0) {
        w.parts[from.tail].next = into.head;
        into.head = from.head;
        if (into.count == 0) into.tail = from.tail;
        into.count += from.count;
        into.first = std::min(into.first, from.first);
        from = {none, none, none, 0};
      }
    }
    w.marks[at].stamp = w.epoch;
    w.marks[at].seat = none;
    take_part(g, m.was);
  }
  for (std::uint32_t g = 0; g < w.groups.size(); ++g) {
    if (w.marks[slot(w.keys[g])].seat != g) continue;  // merged into another
    take_part(g, w.keys[g]);
    if (w.groups[g].count > 0) w.order.push_back(g);
  }
  sort_groups();
}

// Hints that the right-hand cells of the first parts of `group` will soon
// be looked up, where it has more than one part: the parts' rows are
// anywhere in the columns, and each is a wait of its own unless asked for
// ahead. A large group's lookups overlap by themselves, and its cells would
// not all stay in the cache until they are read.
void chase_engine::fetch_parts(const tableau& table, const dep_state& d,
                               const scratch::group& group) const {
  if (group.count < 2) return;
  const col_span cols = cols_of(d);
  constexpr std::size_t most = 16;
  std::size_t fetched = 0;
  for (std::uint32_t k = group.head; k != none && fetched < most;
       k = work_.parts[k].next, ++fetched)
    for (std::size_t p = d.width; p < cols.size(); ++p)
      table.fetch_cell(work_.parts[k].some, cols[p]);
}

// Makes the parts of `group` agree on d's right-hand columns, which the
// parts stand for: each part's cells share one class, and the source row is
// the first row of some part. Per column the source is the first row holding
// an a, or else the source of an earlier column, or else the group's first
// row, and its symbol goes to every part.
void chase_engine::identify_group(tableau& table, const dep_state& d, const scratch::group& group) {
  scratch& w = work_;
  // Room for the group's parts, which only grows.
  const std::size_t n = group.count;
  if (w.somes.size() < n) {
    w.somes.resize(n);
    w.firsts.resize(n);
  }
  std::uint32_t* const somes = w.somes.data();
  std::uint32_t* const firsts = w.firsts.data();
  for (std::uint32_t k = group.head, at = 0; k != none; k = w.parts[k].next, ++at) {
    somes[at] = w.parts[k].some;
    firsts[at] = w.parts[k].first;
  }
  identify_parts(table, d, somes, firsts, n);
}

// Makes the n parts whose rows are somes[k] and firsts[k] agree on d's
// right-hand columns, as identify_group says.
void chase_engine::identify_parts(tableau& table, const dep_state& d, const std::uint32_t* somes,
                                  const std::uint32_t* firsts, std::size_t n) {
  const col_span cols = cols_of(d);
  scratch& w = work_;
  if (w.places.size() < n) w.places.resize(n);
  const auto leader = static_cast<std::size_t>(std::min_element(firsts, firsts + n) - firsts);
  const std::size_t width = d.width, right = cols.size() - width;
  std::size_t source = none;
  for (std::size_t q = 0; q < right; ++q) {
    const std::uint32_t j = cols[width + q];
    tableau::place* places = w.places.data();
    std::size_t a_part = none;
    if (table.locate_all(j, somes, places, n))
      for (std::size_t k = 0; k < n; ++k)
        if ((a_part == none || firsts[k] < firsts[a_part]) &&
            table.class_at(j, places[k]) == tableau::a_class)
          a_part = k;
    if (a_part != none) source = a_part;
    const std::size_t from = source != none ? source : leader;
    if (log_ ? identify_logged(table, j, somes, n, from)
             : table.identify_all(j, somes, places, n, from))
      changed_cols_.push_back(j);
    if (!table.moved().empty()) pass_on(table, j);
  }
}

// What identify_all does for the parts of a group, one identification at a
// time, each that changes a symbol noted in the log just before it is made.
bool chase_engine::identify_logged(tableau& table, std::uint32_t col, const std::uint32_t* rows,
                                   std::size_t n, std::size_t source) {
  bool changed = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (k == source) continue;
    const tableau::class_id x = table.class_of(rows[k], col);
    if (x != tableau::alone && x == table.class_of(rows[source], col)) continue;
    log_->identify(table, col, rows[k], rows[source]);
    table.identify(rows[k], col, rows[source]);
    changed = true;
  }
  return changed;
}

// Hands the cells of `col` that the last identifications moved to every
// dependency watching the column that has been applied; the others start
// afresh at their first application.
void chase_engine::pass_on(tableau& table, std::uint32_t col) {
  const std::vector<tableau::relabel>& moved = table.moved();
  // For one name on the left, one change per class that merged:
  // regroup_merged needs no more. `merged` counts them once.
  auto repeats = [](const tableau::relabel& m, const tableau::relabel& before) {
    return m.was != tableau::alone && m.was == before.was && m.now == before.now;
  };
  std::size_t merged = 0;
  for (std::uint32_t k = watch_[col].begin; k < watch_[col].end; ++k) {
    dep_state& d = state_[watch_list_[k]];
    if (!d.applied) continue;
    if (d.width == 1) {
      if (merged == 0)
        for (std::size_t q = 0; q < moved.size(); ++q)
          merged += q == 0 || !repeats(moved[q], moved[q - 1]);
      change* to = inboxes_.extend(d.inbox, merged);
      for (std::size_t q = 0; q < moved.size(); ++q)
        if (q == 0 || !repeats(moved[q], moved[q - 1]))
          *to++ = change(moved[q].row, moved[q].was, moved[q].now);
      continue;
    }
    const col_span cols = cols_of(d);
    std::uint32_t p = 0;
    while (cols[p] != col) ++p;
    change* to = inboxes_.extend(d.inbox, moved.size() + 1);
    *to++ = change(column_mark, p, 0);
    for (const tableau::relabel& m : moved) *to++ = change(m.row, m.was, m.now);
  }
  table.clear_moved();
}

// --- chase_state, the chase as callers see it ------------------------------

chase_state::chase_state() : engine_(std::make_unique<chase_engine>()) {}
chase_state::~chase_state() = default;
chase_state::chase_state(const chase_state& other)
    : engine_(std::make_unique<chase_engine>(*other.engine_)) {}
chase_state& chase_state::operator=(const chase_state& other) {
  if (this != &other) engine_ = std::make_unique<chase_engine>(*other.engine_);
  return *this;
}
chase_state::chase_state(chase_state&& other) noexcept = default;
chase_state& chase_state::operator=(chase_state&& other) noexcept = default;

void chase_state::prepare(tableau& table, const column_lists& lhs, const column_lists& rhs) {
  engine_->prepare(table, lhs, rhs);
}

void chase_state::run(tableau& table, const on_change_fn& on_change, bool verdict_only,
                      proof_log* log) {
  engine_->run(table, on_change, verdict_only, log);
}

bool chase_state::apply(tableau& table, std::size_t i) { return engine_->apply(table, i); }

std::size_t chase_state::passes() const { return engine_->passes(); }
std::size_t chase_state::applications() const { return engine_->applications(); }
