// Blocks of values of one type, each of 2^c values for its class c, for the
// many short lists that grow while the chase runs (a column's nodes, a
// dependency's groups): they are cut from slabs that never move and given
// back to a stack of free blocks per class, so that a list that grows, or is
// freed and made again elsewhere, costs no call of the allocator once there
// are slabs enough. A block is named by a ref, its slab and its place there.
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

  // The class of the smallest block that holds n values.
  static unsigned class_for(std::size_t n) {
    unsigned c = 0;
    while ((std::size_t{1} << c) < n) ++c;
    return c;
  }

  // A block of class c; what it holds is what the block last held, or T().
  // Throws std::bad_alloc when a slab does not fit.
  ref take(unsigned c) {
    if (c < free_.size() && !free_[c].empty()) {
      const ref r = free_[c].back();
      free_[c].pop_back();
      return r;
    }
    const std::size_t n = std::size_t{1} << c;
    if (slabs_.size() >= (std::size_t{1} << (32 - slab_bits)))
      throw std::bad_alloc();  // no ref left
    if (n > slab_size) {       // a slab of its own
      slabs_.emplace_back(n);
      return static_cast<ref>((slabs_.size() - 1) << slab_bits);
    }
    if (slabs_.empty() || tail_ + n > slab_size) {
      // What is left of the last slab goes to the free blocks, largest first.
      for (unsigned k = slab_bits; tail_ < slab_size; --k)
        while (tail_ + (std::size_t{1} << k) <= slab_size) {
          give(static_cast<ref>(((slabs_.size() - 1) << slab_bits) + tail_), k);
          tail_ += std::size_t{1} << k;
        }
      slabs_.emplace_back(slab_size);
      tail_ = 0;
    }
    const auto r = static_cast<ref>(((slabs_.size() - 1) << slab_bits) + tail_);
    tail_ += n;
    return r;
  }

  // Gives back block r of class c.
  void give(ref r, unsigned c) {
    if (free_.size() <= c) free_.resize(c + 1);
    free_[c].push_back(r);
  }

  T* at(ref r) { return slabs_[r >> slab_bits].data() + (r & (slab_size - 1)); }
  const T* at(ref r) const { return slabs_[r >> slab_bits].data() + (r & (slab_size - 1)); }

  // A list of values in one block, with room for `size` rounded up to a
  // power of two; no block while it is empty.
  struct list {
    ref block = none;
    std::uint32_t size = 0;
    std::size_t capacity() const { return size == 0 ? 0 : std::size_t{1} << class_for(size); }
  };
  T* data(const list& l) { return l.size == 0 ? nullptr : at(l.block); }
  const T* data(const list& l) const { return l.size == 0 ? nullptr : at(l.block); }

  // Adds v at the end of l, moving l to a block twice as large when its own
  // is full.
  void push(list& l, const T& v) {
    if ((l.size & (l.size - 1)) == 0) {  // 0 or a power of two: full
      const unsigned c = class_for(l.size + 1);
      const ref block = take(c);
      if (l.size > 0) {
        const T* from = at(l.block);
        std::copy(from, from + l.size, at(block));
        give(l.block, c - 1);
      }
      l.block = block;
    }
    at(l.block)[l.size++] = v;
  }

  // Empties l and gives its block back.
  void clear(list& l) {
    if (l.size > 0) give(l.block, class_for(l.size));
    l = list{};
  }

 private:
  static constexpr unsigned slab_bits = 12;
  static constexpr std::size_t slab_size = std::size_t{1} << slab_bits;  // values

  std::vector<std::vector<T>> slabs_;
  std::size_t tail_ = slab_size;        // the first value of the last slab not cut yet
  std::vector<std::vector<ref>> free_;  // per class
};
