// Blocks of values of one type, each of 2^c values for its class c, for the
// many short lists that grow while the chase runs (a column's nodes, a
// dependency's groups). Blocks of the small classes, up to `pooled`, are cut
// from slabs that never move and given back to a stack of free blocks per
// class, so that a list that grows, or is freed and made again elsewhere,
// costs no call of the allocator once there are slabs enough; a larger
// block has a slab of its own, freed when the block is given back, so that
// the memory of a list that has grown past the small classes can serve any
// other. A block is named by a ref, its slab and its place there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

template <class T>
class block_pool {
 public:
  using ref = std::uint32_t;
  static constexpr ref none = UINT32_MAX;

  // Blocks of class `pooled` at most are kept for reuse; it is below 12.
  explicit block_pool(unsigned pooled = 6) : pooled_(pooled) {}

  // The class of the smallest block that holds n values.
  static unsigned class_for(std::size_t n) {
    if (n <= 1) return 0;
#if defined(__GNUC__) || defined(__clang__)
    return 64 - static_cast<unsigned>(__builtin_clzll(static_cast<unsigned long long>(n - 1)));
#else
    unsigned c = 1;
    while ((std::size_t{1} << c) < n) ++c;
    return c;
#endif
  }

  // A block of class c; what it holds is what the block last held, or T().
  // A block past the small classes holds `n` values when n is given, which
  // its class must hold, and 2^c otherwise. Throws std::bad_alloc when a slab
  // does not fit.
  ref take(unsigned c, std::size_t n = 0) {
    if (c > pooled_) {
      const std::size_t slab = new_slab();
      slabs_[slab].resize(n > 0 ? n : std::size_t{1} << c);
      return static_cast<ref>(slab << slab_bits);
    }
    if (c < free_.size() && !free_[c].empty()) {
      const ref r = free_[c].back();
      free_[c].pop_back();
      return r;
    }
    n = std::size_t{1} << c;
    if (carved_ == none || tail_ + n > slab_size) {
      // What is left of the slab goes to the free blocks, largest first.
      for (unsigned k = pooled_; carved_ != none && tail_ < slab_size; --k)
        while (tail_ + (std::size_t{1} << k) <= slab_size) {
          give(static_cast<ref>((carved_ << slab_bits) + tail_), k);
          tail_ += std::size_t{1} << k;
        }
      carved_ = static_cast<ref>(new_slab());
      slabs_[carved_].resize(slab_size);
      tail_ = 0;
    }
    const auto r = static_cast<ref>((carved_ << slab_bits) + tail_);
    tail_ += n;
    return r;
  }

  // Gives back block r of class c.
  void give(ref r, unsigned c) {
    if (c > pooled_) {
      std::vector<T>().swap(slabs_[r >> slab_bits]);
      free_slabs_.push_back(r >> slab_bits);
      return;
    }
    if (free_.size() <= c) free_.resize(c + 1);
    free_[c].push_back(r);
  }

  T* at(ref r) { return slabs_[r >> slab_bits].data() + (r & (slab_size - 1)); }
  const T* at(ref r) const { return slabs_[r >> slab_bits].data() + (r & (slab_size - 1)); }

  // A list of values in one block of 2^room of them; no block while room
  // is `no_room`.
  static constexpr std::uint8_t no_room = UINT8_MAX;
  struct list {
    ref block = none;
    std::uint32_t size = 0;
    std::uint8_t room = no_room;
    std::size_t capacity() const { return room == no_room ? 0 : std::size_t{1} << room; }
  };
  T* data(const list& l) { return l.room == no_room ? nullptr : at(l.block); }
  const T* data(const list& l) const { return l.room == no_room ? nullptr : at(l.block); }

  // Adds v at the end of l, moving l to a block twice as large when its own
  // is full.
  void push(list& l, const T& v) { *extend(l, 1) = v; }

  // Makes room for n more values at the end of l and returns where they go.
  T* extend(list& l, std::size_t n) {
    if (n == 0) return l.room == no_room ? nullptr : at(l.block) + l.size;
    const std::size_t size = l.size + n;
    if (size > l.capacity()) {
      const auto c = static_cast<std::uint8_t>(class_for(size));
      const ref block = take(c);
      if (l.room != no_room) {
        const T* from = at(l.block);
        std::copy(from, from + l.size, at(block));
        give(l.block, l.room);
      }
      l.block = block;
      l.room = c;
    }
    T* end = at(l.block) + l.size;
    l.size = static_cast<std::uint32_t>(size);
    return end;
  }

  // Empties l and gives its block back, or keeps it when it has room for at
  // most 2^keep values.
  void clear(list& l, int keep = -1) {
    l.size = 0;
    if (l.room == no_room || static_cast<int>(l.room) <= keep) return;
    give(l.block, l.room);
    l.block = none;
    l.room = no_room;
  }

 private:
  static constexpr unsigned slab_bits = 12;
  static constexpr std::size_t slab_size = std::size_t{1} << slab_bits;  // values

  // An empty slab, one given back if there is one.
  std::size_t new_slab() {
    if (!free_slabs_.empty()) {
      const std::size_t slab = free_slabs_.back();
      free_slabs_.pop_back();
      return slab;
    }
    if (slabs_.size() >= (std::size_t{1} << (32 - slab_bits)))
      throw std::bad_alloc();  // no ref left
    slabs_.emplace_back();
    return slabs_.size() - 1;
  }

  unsigned pooled_;
  ref carved_ = none;  // the slab that small blocks are cut from
  std::vector<std::vector<T>> slabs_;
  std::vector<std::size_t> free_slabs_;
  std::size_t tail_ = slab_size;        // the first value of that slab not cut yet
  std::vector<std::vector<ref>> free_;  // per class
};
