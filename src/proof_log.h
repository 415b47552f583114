// What the chase records for explaining its verdict (explain.h): every
// identification, handed as it is made to a watcher that may read the
// tableau as it stands just before, or kept column by column in a compact
// form from which the steps a complete row needs are found afterwards. The
// chase writes it (chase.h); the explanation reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "prefetch.h"

class tableau;

// One identification of the chase: in the application of deps[dep] in pass
// `pass` (from 1), the rows `row` and `source` agreed on the dependency's
// left side, and the symbol of row's cell in column `col` gave way to the
// symbol of source's cell there, in every cell of the column that held it.
struct step {
  std::size_t pass;
  std::uint32_t dep;
  std::uint32_t row, source, col;
};

class proof_log {
 public:
  // Told of each identification just before it is made.
  using watcher = std::function<void(const tableau& t, const step& s)>;

  // A log that keeps every identification of a tableau of `cols` columns,
  // for column_steps: a few bytes each, less where a column's steps follow
  // one another closely.
  explicit proof_log(std::size_t cols);

  // A log that keeps nothing and hands every identification to `watch`.
  explicit proof_log(watcher watch);

  // The chase starts the application of deps[dep] in pass `pass`.
  void begin(std::size_t pass, std::size_t dep) {
    pass_ = pass;
    dep_ = static_cast<std::uint32_t>(dep);
  }

  // The chase is about to identify the symbol of the cell of `row` in `col`
  // with that of the cell of `source`, which holds another symbol; `t` is
  // the tableau before the identification.
  void identify(const tableau& t, std::uint32_t col, std::uint32_t row, std::uint32_t source);

  // Hints that identifications of `col` will soon be noted: fetch_column
  // asks for what says where the column's notes are, and once that has
  // arrived fetch_end for where its next note goes.
  void fetch_column(std::uint32_t col) const {
    if (cols_.empty()) return;
    const char* at = reinterpret_cast<const char*>(&cols_[col]);
    prefetch(at);
    prefetch(at + sizeof(column_log) - 1);
  }
  void fetch_end(std::uint32_t col) const {
    if (!cols_.empty()) prefetch(cols_[col].bytes.data() + cols_[col].bytes.size());
  }

  // The identifications so far.
  std::size_t size() const { return size_; }

  // The kept identifications of column `col`, in the order made, into
  // `steps` (which is emptied first); none for a log that keeps nothing.
  void column_steps(std::uint32_t col, std::vector<step>& steps) const;

 private:
  // A column's identifications, each its row's change from the one before,
  // flags for what else changed and the changes of those, in base-128
  // words.
  struct column_log {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    std::uint32_t row = 0, source = 0, dep = 0;  // of its last identification
    std::size_t pass = 0;
  };

  std::size_t pass_ = 0, size_ = 0;
  std::uint32_t dep_ = 0;
  std::vector<column_log> cols_;  // empty for a log that keeps nothing
  watcher watch_;
};
