// Lists of column numbers kept one after another in one array, as the reader
// resolves the schemes and the dependencies: no allocation per list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class column_lists {
 public:
  // The columns of one list, in order.
  struct range {
    const std::uint32_t* first;
    const std::uint32_t* last;
    const std::uint32_t* begin() const { return first; }
    const std::uint32_t* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    bool empty() const { return first == last; }
  };

  column_lists() = default;

  // The lists `lists`, in order.
  explicit column_lists(const std::vector<std::vector<std::uint32_t>>& lists) {
    for (const std::vector<std::uint32_t>& list : lists) {
      cols_.insert(cols_.end(), list.begin(), list.end());
      end_list();
    }
  }

  // The number of lists, and list i.
  std::size_t size() const { return ends_.size(); }
  range operator[](std::size_t i) const {
    const std::uint32_t* all = cols_.data();
    return {all + (i == 0 ? 0 : ends_[i - 1]), all + ends_[i]};
  }

  // Building: the columns of the list being made are appended, then the list
  // is ended.
  void reserve(std::size_t lists, std::size_t cols) {
    ends_.reserve(lists);
    cols_.reserve(cols);
  }
  void push_back(std::uint32_t col) { cols_.push_back(col); }
  // Lists hold fewer than 2^32 columns in all, which is far more than fits
  // in memory with the names they come from.
  void end_list() {
    if (cols_.size() > UINT32_MAX) throw std::bad_alloc();
    ends_.push_back(static_cast<std::uint32_t>(cols_.size()));
  }

 private:
  std::vector<std::uint32_t> cols_;
  std::vector<std::uint32_t> ends_;  // where each list ends in cols_
};
