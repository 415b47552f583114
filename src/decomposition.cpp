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
//
// Where only the verdict is wanted the chase may stop once some row holds
// a's only, or not start when every row lacks an attribute that no right-hand
// side names: whether a row ends all-distinguished does not depend on the
// order of the steps.

#include "decomposition.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <new>
#include <numeric>
#include <cstdint>
#include <functional>
#include <utility>

#include "prefetch.h"
#include "text_fields.h"

namespace {

name_list to_names(const std::vector<std::string_view>& fields) {
  return name_list(fields.begin(), fields.end());
}

// The first eight bytes of a name, zero-padded, read in byte order so that
// comparing heads compares names by their first eight bytes.
std::uint64_t head_of(std::string_view name) {
  std::uint64_t head = 0;
  for (std::size_t k = 0; k < 8; ++k)
    head = (head << 8) | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
  return head;
}

// Distinct names numbered in the order first met, found by hashing: open
// addressing whose slots keep each name's length and head, so that most
// probes, and every match of a name of up to eight bytes, stay in the slot.
// The names are views that must outlive the table.
class name_table {
 public:
  // The number of `name`, which is added when it is new.
  std::uint32_t add(std::string_view name) {
    if (2 * (names_.size() + 1) > slots_.size()) grow();
    const std::uint64_t head = head_of(name);
    slot& e = slots_[probe(name, head)];
    if (e.number == empty) {
      e = {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), head};
      names_.push_back(name);
    }
    return e.number;
  }

  // The number of `name`, if it is there.
  std::optional<std::uint32_t> find(std::string_view name) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t n = slots_[probe(name, head_of(name))].number;
    if (n == empty) return std::nullopt;
    return n;
  }

  // The numbers of `names` in turn, as add and find give them (find's
  // misses as `absent`); the slot of each name is asked for a few names
  // before it is probed, so that the probes' waits for memory overlap.
  static constexpr std::uint32_t absent = UINT32_MAX;
  std::vector<std::uint32_t> add_all(const std::vector<std::string_view>& names) {
    reserve(names_.size() + names.size());
    return each_ahead(names, [&](std::string_view name) { return add(name); });
  }
  std::vector<std::uint32_t> find_all(const std::vector<std::string_view>& names) const {
    return each_ahead(names, [&](std::string_view name) { return find(name).value_or(absent); });
  }

  const std::vector<std::string_view>& names() const { return names_; }

  // Makes room for `n` names in all without growing again.
  void reserve(std::size_t n) {
    if (2 * n > slots_.size()) grow(2 * n);
    names_.reserve(n);
  }

 private:
  static constexpr std::uint32_t empty = UINT32_MAX;

  template <class Lookup>
  std::vector<std::uint32_t> each_ahead(const std::vector<std::string_view>& names,
                                        Lookup lookup) const {
    constexpr std::size_t ahead = 16;
    std::vector<std::uint32_t> numbers(names.size());
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k + ahead < names.size() && !slots_.empty())
        prefetch(&slots_[hash(head_of(names[k + ahead]), names[k + ahead]) & mask]);
      numbers[k] = lookup(names[k]);
    }
    return numbers;
  }

  struct slot {
    std::uint32_t number;
    std::uint32_t size;
    std::uint64_t head;
  };

  // Every bit of the head reaches the low bits, which pick the slot: names
  // such as A1, A2, ... differ only in a few bytes of it.
  static std::size_t hash(std::uint64_t head, std::string_view name) {
    std::uint64_t h = head ^ name.size();
    if (name.size() > 8) h ^= std::hash<std::string_view>()(name.substr(8));
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdu;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53u;
    return static_cast<std::size_t>(h ^ (h >> 33));
  }

  std::size_t probe(std::string_view name, std::uint64_t head) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash(head, name) & mask;; s = (s + 1) & mask) {
      const slot& e = slots_[s];
      if (e.number == empty) return s;
      if (e.head == head && e.size == name.size() &&
          (name.size() <= 8 || names_[e.number].substr(8) == name.substr(8)))
        return s;
    }
  }

  void grow(std::size_t least = 0) {
    std::size_t size = slots_.empty() ? 64 : 2 * slots_.size();
    while (size < least) size *= 2;
    std::vector<slot> old(size, slot{empty, 0, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const slot& e : old) {
      if (e.number == empty) continue;
      std::size_t s = hash(e.head, names_[e.number]) & mask;
      while (slots_[s].number != empty) s = (s + 1) & mask;
      slots_[s] = e;
    }
  }

  std::vector<slot> slots_;
  std::vector<std::string_view> names_;
};

// A set of positions below a bound, as bits with a summary bit per word,
// taken out smallest first.
class position_set {
 public:
  static constexpr std::size_t none = SIZE_MAX;

  explicit position_set(std::size_t bound)
      : words_((bound + 63) / 64), summary_((words_.size() + 63) / 64) {}

  bool empty() const { return count_ == 0; }
  bool contains(std::size_t i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }

  void insert(std::size_t i) {
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
    summary_[i / 4096] |= std::uint64_t{1} << (i / 64 % 64);
    ++count_;
  }

  // The smallest position at or after `from`, or none.
  std::size_t peek_from(std::size_t from) const {
    std::size_t w = from / 64;
    if (w >= words_.size()) return none;
    std::uint64_t bits = words_[w] & (~std::uint64_t{0} << (from % 64));
    if (bits == 0) {
      w = next_word(w + 1);
      if (w == none) return none;
      bits = words_[w];
    }
    return w * 64 + lowest(bits);
  }

  // Removes and returns the smallest position at or after `from`, or none.
  std::size_t take_from(std::size_t from) {
    const std::size_t i = peek_from(from);
    if (i == none) return none;
    const std::size_t w = i / 64;
    words_[w] &= ~(std::uint64_t{1} << (i % 64));
    if (words_[w] == 0) summary_[w / 64] &= ~(std::uint64_t{1} << (w % 64));
    --count_;
    return i;
  }

 private:
  // The position of the lowest set bit of x, which is not 0: isolated, the
  // bit times a de Bruijn sequence has a different top six bits for each
  // position.
  static std::size_t lowest(std::uint64_t x) {
    static constexpr unsigned char position[64] = {
        0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,
        62, 55, 59, 36, 53, 51, 43, 22, 45, 39, 33, 30, 24, 18, 12, 5,
        63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21, 44, 32, 23, 11,
        46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6};
    return position[((x & (~x + 1)) * 0x03f79d71b4cb0a89u) >> 58];
  }

  // The first word at or after w with a bit set, or none.
  std::size_t next_word(std::size_t w) const {
    for (std::size_t s = w / 64; s < summary_.size(); ++s) {
      std::uint64_t bits = summary_[s];
      if (s == w / 64) bits &= ~std::uint64_t{0} << (w % 64);
      if (bits != 0) return s * 64 + lowest(bits);
    }
    return none;
  }

  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> summary_;
  std::size_t count_ = 0;
};

}  // namespace

decomposition::decomposition(std::istream& in)
    : decomposition(std::string(std::istreambuf_iterator<char>(in), {})) {}

decomposition::decomposition(std::string_view text) {
  const std::vector<std::string_view> lines = text_lines(text);
  std::size_t n = 0;

  // Names are numbered as met, then ranked in byte order; each scheme is
  // sorted through the ranks.
  name_table seen;
  std::size_t fields = 0;
  for (std::size_t k = 0; k < lines.size() && !lines[k].empty(); ++k)
    fields += 1 + static_cast<std::size_t>(std::count(lines[k].begin(), lines[k].end(), ','));
  std::vector<std::string_view> flat;
  flat.reserve(fields);
  std::vector<std::size_t> ends;
  for (; n < lines.size() && !lines[n].empty(); ++n) {
    const std::vector<std::string_view> line = split(lines[n], ",");
    flat.insert(flat.end(), line.begin(), line.end());
    ends.push_back(flat.size());
  }
  const std::vector<std::uint32_t> numbers = seen.add_all(flat);
  std::vector<std::vector<std::uint32_t>> held(ends.size());
  for (std::size_t i = 0, k = 0; i < ends.size(); k = ends[i++])
    held[i].assign(numbers.begin() + k, numbers.begin() + ends[i]);
  const std::vector<std::string_view>& names = seen.names();
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted;
  sorted.reserve(names.size());
  for (std::uint32_t k = 0; k < names.size(); ++k) sorted.emplace_back(head_of(names[k]), k);
  std::sort(sorted.begin(), sorted.end(), [&](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : names[x.second] < names[y.second];
  });
  // The names are met in sorted order, all over the text: each is asked for
  // a few steps before it is copied.
  constexpr std::size_t ahead = 16;
  std::vector<std::uint32_t> rank(sorted.size());
  attributes.reserve(sorted.size());
  for (std::uint32_t k = 0; k < sorted.size(); ++k) {
    if (k + ahead < sorted.size()) {
      prefetch(&names[sorted[k + ahead].second]);
      prefetch(&rank[sorted[k + ahead].second]);
      prefetch(names[sorted[k + ahead / 2].second].data());
    }
    rank[sorted[k].second] = k;
    attributes.emplace_back(names[sorted[k].second]);
  }
  schemes.reserve(held.size());
  for (std::vector<std::uint32_t>& h : held) {
    for (std::size_t k = 0; k < h.size(); ++k) {
      if (k + ahead < h.size()) prefetch(&rank[h[k + ahead]]);
      h[k] = rank[h[k]];
    }
    std::sort(h.begin(), h.end());
    schemes.emplace_back();
    schemes.back().reserve(h.size());
    for (std::size_t k = 0; k < h.size(); ++k) {
      if (k + ahead < h.size()) prefetch(&attributes[h[k + ahead]]);
      schemes.back().push_back(attributes[h[k]]);
    }
  }

  for (++n; n < lines.size() && !lines[n].empty(); ++n) {
    dependency f;
    f.lhs = to_names(split(field(lines[n], "->", 0), ","));
    f.rhs = to_names(split(field(lines[n], "->", 1), ","));
    f.line = n + 1;
    deps.push_back(std::move(f));
  }
}

std::optional<std::uint32_t> decomposition::index_of(std::string_view name) const {
  auto it = std::lower_bound(attributes.begin(), attributes.end(), name);
  if (it == attributes.end() || *it != name) return std::nullopt;
  return static_cast<std::uint32_t>(it - attributes.begin());
}

void decomposition::build_table() {
  constexpr std::size_t limit = INT32_MAX;
  if (schemes.size() > limit || attributes.size() > limit) throw std::bad_alloc();
  name_table position;
  std::vector<std::string_view> flat(attributes.begin(), attributes.end());
  position.add_all(flat);
  flat.clear();
  for (const name_list& s : schemes) flat.insert(flat.end(), s.begin(), s.end());
  std::vector<std::uint32_t> numbers = position.find_all(flat);
  std::vector<std::vector<std::uint32_t>> held(schemes.size());
  for (std::size_t i = 0, k = 0; i < schemes.size(); k += schemes[i++].size()) {
    held[i].assign(numbers.begin() + k, numbers.begin() + k + schemes[i].size());
    held[i].erase(std::unique(held[i].begin(), held[i].end()), held[i].end());
  }
  table = tableau(held, attributes.size());

  // Every name is looked up in a dependency's first application, so the
  // first unknown one ends the chase before it starts. With no rows the first
  // application looks up its first right-hand name and nothing else; with one
  // row it looks up nothing.
  unknown_.reset();
  state_.assign(deps.size(), {});
  if (table.rows() == 0 && !deps.empty()) unknown_ = unknown_name{deps[0].line, deps[0].rhs[0]};
  flat.clear();
  for (const dependency& f : deps) {
    flat.insert(flat.end(), f.lhs.begin(), f.lhs.end());
    flat.insert(flat.end(), f.rhs.begin(), f.rhs.end());
  }
  numbers = position.find_all(flat);
  auto number = numbers.begin();
  for (std::size_t i = 0; i < deps.size(); ++i) {
    std::optional<unknown_name> bad;
    auto resolve = [&](const name_list& side, std::vector<std::uint32_t>& cols) {
      for (const std::string& name : side) {
        const std::uint32_t j = *number++;
        if (j != name_table::absent)
          cols.push_back(j);
        else if (!bad)
          bad = unknown_name{deps[i].line, name};
      }
    };
    dep_state& d = state_[i];
    resolve(deps[i].lhs, d.cols);
    std::sort(d.cols.begin(), d.cols.end());
    d.cols.erase(std::unique(d.cols.begin(), d.cols.end()), d.cols.end());
    d.width = d.cols.size();
    resolve(deps[i].rhs, d.cols);
    if (!bad) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> right;
      for (std::size_t q = 0; q + d.width < d.cols.size(); ++q)
        right.emplace_back(d.cols[d.width + q], static_cast<std::uint32_t>(q));
      std::sort(right.begin(), right.end());
      for (std::size_t k = 1; k < right.size(); ++k)
        if (right[k].first == right[k - 1].first) d.repeats.push_back(right[k].second);
      std::sort(d.repeats.begin(), d.repeats.end());
      continue;
    }
    d = dep_state{};
    if (!unknown_ && table.rows() > 1) unknown_ = bad;
  }

  watch_.assign(attributes.size(), {});
  std::vector<bool> named(attributes.size());
  std::size_t named_count = 0;
  for (const dep_state& d : state_) {
    for (std::size_t p = 0; p < d.width; ++p) ++watch_[d.cols[p]].end;
    for (std::size_t p = d.width; p < d.cols.size(); ++p) {
      if (named[d.cols[p]]) continue;
      named[d.cols[p]] = true;
      ++named_count;
    }
  }
  std::uint32_t at = 0;
  for (watch& c : watch_) {
    c.begin = at;
    at += c.end;
    c.end = c.begin;
  }
  watch_list_.resize(at);
  for (std::size_t i = 0; i < state_.size(); ++i)
    for (std::size_t p = 0; p < state_[i].width; ++p) {
      const std::uint32_t c = state_[i].cols[p];
      watch_list_[watch_[c].end++] = static_cast<std::uint32_t>(i);
      table.watch(c);
    }
  can_complete_ = false;
  for (const std::vector<std::uint32_t>& h : held) {
    std::size_t unnamed = 0;
    for (std::uint32_t j : h) unnamed += named[j] ? 0 : 1;
    can_complete_ = can_complete_ || named_count + unnamed == attributes.size();
  }

  work_ = scratch{};
  work_.stamp.assign(table.rows(), 0);
  work_.place.assign(table.rows(), 0);
  passes_ = applications_ = 0;
}

std::optional<unknown_name> decomposition::chase(
    const std::function<void(std::size_t, std::size_t)>& on_change) {
  return run_chase(on_change, false);
}

std::optional<unknown_name> decomposition::chase_verdict() { return run_chase({}, true); }

std::optional<unknown_name> decomposition::run_chase(
    const std::function<void(std::size_t, std::size_t)>& on_change, bool verdict_only) {
  passes_ = applications_ = 0;
  if (unknown_) return unknown_;
  if (table.rows() < 2) return std::nullopt;
  if (verdict_only && (table.has_complete_row() || !can_complete_)) return std::nullopt;

  // Pending applications: the positions due in this pass and in the next.
  // A dependency that watches a changed column is due again in this pass
  // when it comes later in the list, and in the next pass otherwise.
  position_set now(deps.size()), later(deps.size());
  for (std::size_t i = 0; i < deps.size(); ++i) now.insert(i);
  for (std::size_t pass = 1, from = 0;;) {
    const std::size_t i = now.take_from(from);
    if (i == position_set::none) {
      if (later.empty()) break;
      std::swap(now, later);
      ++pass;
      from = 0;
      continue;
    }
    from = i + 1;
    ++applications_;
    // Each of the next six pending applications has one more link of what
    // it will read fetched: the sixth its first link, the next one its last.
    for (std::size_t stage = 0, next = from; stage < 6; ++stage) {
      next = now.peek_from(next);
      if (next == position_set::none) break;
      fetch_ahead(next++, stage);
    }
    if (!apply(i)) continue;
    passes_ = pass;
    if (verdict_only && table.has_complete_row()) break;
    for (std::uint32_t j : changed_cols_)
      for (std::uint32_t k = watch_[j].begin; k < watch_[j].end; ++k) {
        const std::uint32_t w = watch_list_[k];
        if (!now.contains(w) && !later.contains(w)) (w > i ? now : later).insert(w);
      }
    if (on_change) on_change(pass, i);
  }
  return std::nullopt;
}

namespace {

constexpr std::uint32_t none = UINT32_MAX;
constexpr tableau::class_id unset = tableau::a_class - 1;  // no class has this id

// Open addressing with linear probing over a flat array of slots, each
// `width` classes, the key, followed by two values. An empty slot starts
// with `alone`, which no key holds. The slot count is a power of two.
class key_table {
 public:
  key_table(std::vector<std::uint32_t>& slots, std::size_t& count, std::size_t width)
      : slots_(slots), count_(count), width_(width), stride_(width + 2) {}

  // Empties the table and makes room for `n` keys.
  void reset(std::size_t n) {
    std::size_t capacity = 8;
    while (capacity < 2 * n) capacity *= 2;
    slots_.assign(capacity * stride_, 0);
    for (std::size_t s = 0; s < capacity; ++s) slots_[s * stride_] = tableau::alone;
    count_ = 0;
  }

  // The two values kept with `key`, or nullptr.
  std::uint32_t* find(const tableau::class_id* key) {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() / stride_ - 1;
    for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      std::uint32_t* slot = &slots_[s * stride_];
      if (slot[0] == tableau::alone) return nullptr;
      if (same(key, slot)) return slot + width_;
    }
  }

  // Adds `key`, which must be absent, with its two values.
  void insert(const tableau::class_id* key, std::uint32_t v0, std::uint32_t v1) {
    if (2 * (count_ + 1) > slots_.size() / stride_) grow();
    std::uint32_t* slot = free_slot(key);
    std::copy(key, key + width_, slot);
    slot[width_] = v0;
    slot[width_ + 1] = v1;
    ++count_;
  }

  // Removes the key whose values `find` gave, moving later keys of its run
  // back so that every key stays reachable from its home slot.
  void erase(std::uint32_t* values) {
    const std::size_t mask = slots_.size() / stride_ - 1;
    std::size_t hole = static_cast<std::size_t>(values - width_ - slots_.data()) / stride_;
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
    std::uint64_t h = 0x243f6a8885a308d3u;
    for (std::size_t p = 0; p < width_; ++p) {
      h = (h ^ key[p]) * 0x9e3779b97f4a7c15u;
      h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
  }

  std::uint32_t* free_slot(const tableau::class_id* key) {
    const std::size_t mask = slots_.size() / stride_ - 1;
    std::size_t s = hash(key) & mask;
    while (slots_[s * stride_] != tableau::alone) s = (s + 1) & mask;
    return &slots_[s * stride_];
  }

  void grow() {
    std::vector<std::uint32_t> old;
    old.swap(slots_);
    const std::size_t n = count_;
    reset(old.empty() ? 4 : old.size() / stride_);
    count_ = n;
    for (std::size_t s = 0; s < old.size(); s += stride_)
      if (old[s] != tableau::alone) std::copy(&old[s], &old[s] + stride_, free_slot(&old[s]));
  }

  std::vector<std::uint32_t>& slots_;
  std::size_t& count_;
  std::size_t width_, stride_;
};

}  // namespace

// Asks for what deps[i]'s application will read, `stage` applications
// before it, one link of the chain of memory that leads there at a time:
// its state, the lists it holds, its right-hand columns and who watches
// them, those columns' cells and the watchers' state, and what the watchers
// hold.
void decomposition::fetch_ahead(std::size_t i, std::size_t stage) const {
  const dep_state& d = state_[i];
  const std::size_t right = std::min(d.cols.size(), d.width + 8);
  // The first two watchers of each right-hand column, by their place in
  // watch_list_.
  auto each_watcher = [&](auto f) {
    for (std::size_t p = d.width; p < right; ++p) {
      const watch& c = watch_[d.cols[p]];
      for (std::uint32_t k = c.begin; k < c.end && k < c.begin + 2; ++k) f(k);
    }
  };
  // A first application reads all left-hand columns; later ones, what
  // the inbox says.
  const std::size_t first = d.applied ? d.width : 0;
  switch (stage) {
    case 5:
      prefetch(&d);
      prefetch(reinterpret_cast<const char*>(&d) + 64);
      break;
    case 4:
      prefetch(d.cols.data());
      prefetch(d.inbox.data());
      prefetch(d.groups.data());
      break;
    case 3:
      for (std::size_t p = first; p < right; ++p) table.fetch_column(d.cols[p]);
      for (std::size_t p = d.width; p < right; ++p) prefetch(&watch_[d.cols[p]]);
      break;
    case 2:
      for (std::size_t p = first; p < right; ++p) table.fetch_cells(d.cols[p]);
      each_watcher([&](std::uint32_t k) { prefetch(&watch_list_[k]); });
      break;
    case 1:
      each_watcher([&](std::uint32_t k) {
        const dep_state& w = state_[watch_list_[k]];
        prefetch(&w);
        prefetch(reinterpret_cast<const char*>(&w) + 64);
      });
      break;
    default:
      each_watcher([&](std::uint32_t k) {
        const dep_state& w = state_[watch_list_[k]];
        prefetch(w.cols.data());
        prefetch(w.inbox.data() + w.inbox.size());
      });
      break;
  }
}

// Hands the cells of `col` that the last identifications moved to every
// dependency watching the column that has been applied; the others start
// afresh at their first application.
void decomposition::pass_on(std::uint32_t col) {
  const std::vector<tableau::relabel>& moved = table.moved();
  for (std::uint32_t k = watch_[col].begin; k < watch_[col].end; ++k) {
    dep_state& d = state_[watch_list_[k]];
    if (!d.applied) continue;
    std::uint32_t p = 0;
    if (d.width > 1)
      while (d.cols[p] != col) ++p;
    for (const tableau::relabel& m : moved) d.inbox.push_back({m.row, m.was, m.now, p});
  }
  table.clear_moved();
}

// Collects in work_.rows the rows whose class in some left-hand column has
// changed since d's last application, and in work_.was and work_.now their
// classes then and now; at the first application every row with a stored
// cell in the left-hand column with the fewest, as if it had none before.
void decomposition::gather(dep_state& d) {
  scratch& w = work_;
  const std::size_t width = d.width;
  w.rows.clear();
  w.was.clear();
  w.now.clear();
  if (!d.applied) {
    std::uint32_t pivot = d.cols[0];
    for (std::size_t p = 0; p < width; ++p)
      if (table.member_count(d.cols[p]) < table.member_count(pivot)) pivot = d.cols[p];
    table.for_each_member(pivot, [&](std::uint32_t r, tableau::class_id k) {
      w.rows.push_back(r);
      for (std::size_t p = 0; p < width; ++p)
        w.now.push_back(d.cols[p] == pivot ? k : table.class_of(r, d.cols[p]));
    });
    w.was.assign(w.now.size(), tableau::alone);
    d.applied = true;
    return;
  }

  if (++w.epoch == 0) {
    std::fill(w.stamp.begin(), w.stamp.end(), 0);
    w.epoch = 1;
  }
  for (const change& m : d.inbox) {
    if (w.stamp[m.row] != w.epoch) {
      w.stamp[m.row] = w.epoch;
      w.place[m.row] = static_cast<std::uint32_t>(w.rows.size());
      w.rows.push_back(m.row);
      w.was.resize(w.was.size() + width, unset);
      w.now.resize(w.now.size() + width, unset);
    }
    const std::size_t at = w.place[m.row] * width + m.p;
    if (w.was[at] == unset) w.was[at] = m.was;
    w.now[at] = m.now;
  }
  if (d.inbox.capacity() > 1024)
    std::vector<change>().swap(d.inbox);
  else
    d.inbox.clear();
  for (std::size_t q = 0; q < w.rows.size(); ++q)
    for (std::size_t p = 0; p < width; ++p)
      if (w.was[q * width + p] == unset)
        w.was[q * width + p] = w.now[q * width + p] = table.class_of(w.rows[q], d.cols[p]);
}

// Sorts the gathered rows into the groups they belong to now, each made of
// parts: the group's rows that agreed at d's last application (taken out of
// d.groups) and each gathered row that agreed with none then. Every part
// agrees on the right-hand columns already.
void decomposition::regroup(dep_state& d) {
  scratch& w = work_;
  const std::size_t width = d.width;
  key_table groups(d.groups, d.group_count, width);
  key_table index(w.index, w.index_count, width);
  index.reset(w.rows.size());
  w.keys.clear();
  w.groups.clear();
  w.parts.clear();

  auto add_part = [&](std::uint32_t g, std::uint32_t first, std::uint32_t some) {
    w.parts.push_back({first, some, w.groups[g].head});
    w.groups[g].head = static_cast<std::uint32_t>(w.parts.size() - 1);
    ++w.groups[g].count;
    w.groups[g].first = std::min(w.groups[g].first, first);
  };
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
      w.groups.push_back({none, none, 0});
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
  std::sort(w.order.begin(), w.order.end(), [&](std::uint32_t x, std::uint32_t y) {
    return w.groups[x].first < w.groups[y].first;
  });
}

bool decomposition::apply(std::size_t i) {
  changed_cols_.clear();
  dep_state& d = state_[i];
  if (table.rows() < 2 || d.width == 0) return false;
  table.clear_moved();
  gather(d);
  regroup(d);

  // A group whose rows all agreed before agrees on the right already. In the
  // others, per right-hand column: the source is the first row holding an a,
  // or else the source of an earlier column, or else the group's first row,
  // and its symbol goes to every part.
  scratch& w = work_;
  key_table groups(d.groups, d.group_count, d.width);
  for (std::uint32_t g : w.order) {
    const scratch::group& group = w.groups[g];
    if (group.count > 1) {
      // Parts stand for their rows: each part's cells share one class, and
      // the source row is the first row of some part.
      w.somes.clear();
      w.firsts.clear();
      for (std::uint32_t k = group.head; k != none; k = w.parts[k].next) {
        w.somes.push_back(w.parts[k].some);
        w.firsts.push_back(w.parts[k].first);
      }
      const std::size_t n = w.somes.size();
      const std::size_t leader =
          static_cast<std::size_t>(std::min_element(w.firsts.begin(), w.firsts.end()) - w.firsts.begin());
      // In a small group all cells are looked up before any is identified,
      // so that the lookups need not wait for one another; a column named
      // twice on the right is looked up again when its turn comes.
      const std::size_t width = d.width, right = d.cols.size() - width;
      const bool ahead = n * right <= 4096;
      w.places.resize(ahead ? n * right : n);
      for (std::size_t q = 0; ahead && q < right; ++q)
        for (std::size_t k = 0; k < n; ++k) table.fetch_cell(w.somes[k], d.cols[width + q]);
      for (std::size_t q = 0; ahead && q < right; ++q)
        for (std::size_t k = 0; k < n; ++k) {
          const std::uint32_t j = d.cols[width + q];
          w.places[q * n + k] = table.locate(w.somes[k], j);
          table.fetch_class(j, w.places[q * n + k]);
        }
      std::size_t source = none;
      auto repeat = d.repeats.begin();
      for (std::size_t q = 0; q < right; ++q) {
        const std::uint32_t j = d.cols[width + q];
        tableau::place* places = &w.places[ahead ? q * n : 0];
        const bool again = repeat != d.repeats.end() && *repeat == q;
        if (again) ++repeat;
        if (!ahead || again)
          for (std::size_t k = 0; k < n; ++k) places[k] = table.locate(w.somes[k], j);
        std::size_t a_part = none;
        for (std::size_t k = 0; k < n; ++k)
          if ((a_part == none || w.firsts[k] < w.firsts[a_part]) &&
              table.class_at(j, places[k]) == tableau::a_class)
            a_part = k;
        if (a_part != none) source = a_part;
        if (table.identify_all(j, w.somes.data(), places, n, source != none ? source : leader))
          changed_cols_.push_back(j);
        if (!table.moved().empty()) pass_on(j);
      }
    }
    groups.insert(&w.keys[g * d.width], group.first, w.parts[group.head].some);
  }

  std::sort(changed_cols_.begin(), changed_cols_.end());
  changed_cols_.erase(std::unique(changed_cols_.begin(), changed_cols_.end()), changed_cols_.end());
  return !changed_cols_.empty();
}

void decomposition::print_table(std::ostream& out) const {
  for (const std::string& name : attributes) out << name << '\t';
  out << line_break;
  for (std::size_t i = 0; i < table.rows(); ++i) {
    for (std::size_t j = 0; j < table.cols(); ++j) {
      cell x = table.get(i, j);
      out << x.sym;
      if (x.sym == 'b') out << x.row + 1;
      out << x.col + 1 << '\t';
    }
    out << line_break;
  }
}

void decomposition::print_deps(std::ostream& out) const {
  for (std::size_t i = 0; i < deps.size(); ++i) print_dep(i, out);
}

void decomposition::print_dep(std::size_t i, std::ostream& out) const {
  for (const std::string& name : deps[i].lhs) out << name << ' ';
  out << "->";
  for (const std::string& name : deps[i].rhs) out << name << ' ';
  out << line_break;
}
