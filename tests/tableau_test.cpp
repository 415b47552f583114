// The tableau on its own: its cells, classes and lookups against a plain
// model, its count of complete rows, and rows crowded into one slot of a
// hashed column under one seed, which another seed spreads out; and the
// pool of blocks its columns keep their nodes and slots in, against plain
// vectors.

#include "tableau.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "block_pool.h"
#include "decomposition.h"
#include "helpers.h"

namespace {

// Three columns; row 0 holds columns 0 and 1, row 1 holds column 2.
tableau two_rows() { return tableau(column_lists({{0, 1}, {2}}), 3); }

TEST(tableau, a_cell_identified_with_itself_changes_nothing) {
  tableau t = two_rows();
  EXPECT_FALSE(t.identify(0, 2, 0));
  EXPECT_EQ(t.class_of(0, 2), tableau::alone);
  EXPECT_EQ(t.member_count(2), 1u);
  EXPECT_EQ(t.merges(), 0u);

  // Once it takes the a of row 1 the row is complete, counted once.
  EXPECT_TRUE(t.identify(0, 2, 1));
  EXPECT_TRUE(t.is_a(0, 2));
  EXPECT_TRUE(t.is_complete(0));
  EXPECT_TRUE(t.has_complete_row());
  EXPECT_EQ(t.merges(), 1u);
}

// Whether some row holds a's only, read cell by cell.
bool all_a_row(const tableau& t) {
  for (std::size_t i = 0; i < t.rows(); ++i) {
    bool all_a = true;
    for (std::size_t j = 0; j < t.cols(); ++j) all_a = all_a && t.get(i, j).sym == 'a';
    if (all_a) return true;
  }
  return false;
}

// Groups whose first row is their source: each such row took part in its own
// merge twice, and row 1 was counted complete with b14 still in it.
TEST(tableau, complete_rows_follow_the_cells_through_a_chase) {
  decomposition d{std::string_view("Q,R\nP,S,Z\nP,Q,S\nP,R,Y,Z\n\nP,S->Y\nQ->Y\nY->Z\nR,Z->Y,P\n")};
  ASSERT_FALSE(d.build_table());
  d.chase();
  EXPECT_EQ(rows_text(d),
            "a1 a2 a3 b14 a5 a6\na1 b22 b23 a4 a5 a6\na1 a2 b33 a4 a5 a6\na1 b42 a3 b44 a5 a6\n");
  EXPECT_FALSE(all_a_row(d.table));
  EXPECT_FALSE(d.is_lossless());
  for (std::size_t i = 0; i < d.table.rows(); ++i)
    EXPECT_FALSE(d.table.is_complete(i)) << "row " << i;
}

// The tableau against a plain model: per column, the symbol of every row's
// cell, as a row number (the b made for that row) or `a_symbol`. Identifying
// two cells gives every cell holding the target's symbol the source's.
class column_model {
 public:
  static constexpr std::int64_t a_symbol = -1;

  column_model(std::size_t rows, const std::vector<std::uint32_t>& held)
      : sym_(rows), holders_(rows + 1, 1) {
    for (std::size_t i = 0; i < rows; ++i) sym_[i] = static_cast<std::int64_t>(i);
    for (std::uint32_t i : held) {
      sym_[i] = a_symbol;
      holders_[i + 1] = 0;
    }
    holders_[0] = held.size();
  }

  bool identify(std::size_t row, std::size_t source) {
    const std::int64_t was = sym_[row], now = sym_[source];
    if (was == now) return false;
    for (std::int64_t& s : sym_)
      if (s == was) s = now;
    holders_[now + 1] += holders_[was + 1];
    holders_[was + 1] = 0;
    return true;
  }

  bool is_a(std::size_t row) const { return sym_[row] == a_symbol; }
  std::int64_t symbol(std::size_t row) const { return sym_[row]; }

  // Whether the cell shares its symbol with no other and holds a b.
  bool alone(std::size_t row) const { return !is_a(row) && holders_[sym_[row] + 1] == 1; }

  std::string cell_text(std::size_t col, std::size_t row) const {
    return is_a(row) ? "a" + std::to_string(col + 1)
                     : "b" + std::to_string(sym_[row] + 1) + std::to_string(col + 1);
  }

 private:
  std::vector<std::int64_t> sym_;
  std::vector<std::size_t> holders_;  // per symbol, a first: the cells that hold it
};

// Every way of asking about a column agrees with the model: the cells, the
// classes (equal exactly when the symbols are), the places, the members and
// the count of them.
void expect_column(const tableau& t, std::size_t col, const column_model& m,
                   const std::string& step) {
  // Only spelled out when a check fails.
  auto at = [&](std::size_t r) {
    return step + ", column " + std::to_string(col) + ", row " + std::to_string(r);
  };
  std::map<std::int64_t, tableau::class_id> class_of_symbol;
  std::set<tableau::class_id> b_classes;
  std::size_t stored = 0;
  for (std::size_t r = 0; r < t.rows(); ++r) {
    ASSERT_EQ(cell_text(t.get(r, col)), m.cell_text(col, r)) << at(r);
    const tableau::class_id k = t.class_of(r, col);
    ASSERT_EQ(t.class_at(col, t.locate(r, col)), k) << at(r);
    ASSERT_EQ(t.is_a(r, col), m.is_a(r)) << at(r);
    ASSERT_EQ(t.locate(r, col) == tableau::nowhere, m.alone(r)) << at(r);
    if (m.is_a(r)) {
      ASSERT_EQ(k, tableau::a_class) << at(r);
    } else if (m.alone(r)) {
      ASSERT_EQ(k, tableau::alone) << at(r);
    } else {
      ASSERT_LT(k, tableau::a_class) << at(r);
      const auto [it, fresh] = class_of_symbol.emplace(m.symbol(r), k);
      ASSERT_EQ(it->second, k) << at(r) << ": two classes for one symbol";
      if (fresh) {
        ASSERT_TRUE(b_classes.insert(k).second) << at(r) << ": one class for two symbols";
      }
    }
    if (k != tableau::alone) ++stored;
  }
  ASSERT_EQ(t.member_count(col), stored) << step << ", column " << col;
  std::vector<int> seen(t.rows(), 0);
  t.for_each_member(col, [&](std::uint32_t r, tableau::class_id k) {
    ASSERT_LT(r, t.rows()) << step;
    ++seen[r];
    EXPECT_EQ(k, t.class_of(r, col)) << at(r) << ", as a member";
  });
  for (std::size_t r = 0; r < t.rows(); ++r)
    ASSERT_EQ(seen[r], m.alone(r) ? 0 : 1) << at(r) << ": times met as a member";
}

// The cells whose class changed, as moved() must note them: for each row its
// relabels in order, from the class before to the class after.
void expect_moves(const tableau& t, std::size_t col, const std::vector<tableau::class_id>& before,
                  const std::string& step) {
  std::map<std::uint32_t, std::vector<tableau::relabel>> by_row;
  for (const tableau::relabel& r : t.moved()) by_row[r.row].push_back(r);
  for (std::uint32_t r = 0; r < t.rows(); ++r) {
    const tableau::class_id after = t.class_of(r, col);
    const auto it = by_row.find(r);
    if (before[r] == after) {
      EXPECT_TRUE(it == by_row.end()) << step << ": row " << r << " noted without a change";
      continue;
    }
    ASSERT_TRUE(it != by_row.end()) << step << ": row " << r << " changed class unnoted";
    const std::vector<tableau::relabel>& chain = it->second;
    EXPECT_EQ(chain.front().was, before[r]) << step << ": row " << r;
    for (std::size_t k = 1; k < chain.size(); ++k)
      EXPECT_EQ(chain[k].was, chain[k - 1].now) << step << ": row " << r;
    EXPECT_EQ(chain.back().now, after) << step << ": row " << r;
  }
}

// A column is searched by scanning while it stores at most eight cells, by
// hashing after that, and through an array over all rows, four bytes a cell
// for so few rows, once its hash table and nodes take as much room or a
// quarter of the rows are stored. Random identifications, one at a time and
// in groups, take three columns of 200 rows across those limits (from 2, 20
// and 60 stored cells at the start), and after every one each column must still
// answer as the model does. Half the cells picked are already stored, so
// that classes merge with classes in every mode, not only fresh cells.
TEST(tableau, columns_agree_with_a_plain_model_through_every_lookup) {
  constexpr std::size_t rows = 200;
  std::vector<std::vector<std::uint32_t>> held_by_col = {{17, 150}, {}, {}};
  for (std::uint32_t i = 0; i < 20; ++i) held_by_col[1].push_back(i * 10 + 3);
  for (std::uint32_t i = 0; i < 60; ++i) held_by_col[2].push_back(i * 3 + 1);
  std::vector<std::vector<std::uint32_t>> held(rows);
  for (std::uint32_t j = 0; j < held_by_col.size(); ++j)
    for (std::uint32_t i : held_by_col[j]) held[i].push_back(j);

  for (unsigned trial = 1; trial <= 30 && !HasFailure(); ++trial) {
    tableau t(column_lists(held), held_by_col.size(), trial);
    std::vector<column_model> models;
    for (const auto& h : held_by_col) models.emplace_back(rows, h);
    for (std::size_t j = 0; j < models.size(); ++j) t.watch(j);
    std::mt19937 rng(trial);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::size_t merges = 0;

    for (int step = 0; step < 250 && !HasFailure(); ++step) {
      const std::size_t col = below(models.size());
      column_model& m = models[col];
      std::vector<std::uint32_t> stored;
      for (std::uint32_t r = 0; r < rows; ++r)
        if (!m.alone(r)) stored.push_back(r);
      auto pick = [&] {
        return below(2) == 0 ? static_cast<std::uint32_t>(below(rows))
                             : stored[below(stored.size())];
      };
      std::vector<tableau::class_id> before(rows);
      for (std::size_t r = 0; r < rows; ++r) before[r] = t.class_of(r, col);
      t.clear_moved();

      std::string what = "trial " + std::to_string(trial) + ", step " + std::to_string(step) + ", ";
      bool changed = false, expected = false;
      if (step % 3 != 2) {
        std::size_t row = pick(), source = pick();
        if (m.is_a(row)) std::swap(row, source);
        what += "identify(" + std::to_string(row) + ", " + std::to_string(col) + ", " +
                std::to_string(source) + ")";
        changed = t.identify(row, col, source);
        expected = m.identify(row, source);
        merges += expected ? 1 : 0;
      } else {
        // Two to five distinct rows; the source holds an a if any of them does.
        std::vector<std::uint32_t> group;
        for (std::size_t n = 2 + below(4); group.size() < n;) {
          const std::uint32_t r = pick();
          if (std::find(group.begin(), group.end(), r) == group.end()) group.push_back(r);
        }
        std::size_t source = below(group.size());
        for (std::size_t k = 0; k < group.size(); ++k)
          if (m.is_a(group[k])) source = k;
        what += "identify_all in column " + std::to_string(col) + " of rows";
        for (std::uint32_t r : group) what += " " + std::to_string(r);
        what += " with row " + std::to_string(group[source]);
        std::vector<tableau::place> places(group.size());
        const bool some_a = t.locate_all(col, group.data(), places.data(), group.size());
        EXPECT_EQ(some_a, m.is_a(group[source])) << what << ": whether one holds the a";
        for (std::size_t k = 0; k < group.size(); ++k)
          EXPECT_EQ(places[k], t.locate(group[k], col)) << what << ": locate_all for " << group[k];
        changed = t.identify_all(col, group.data(), places.data(), group.size(), source);
        for (std::size_t k = 0; k < group.size(); ++k) {
          if (k == source) continue;
          const bool c = m.identify(group[k], group[source]);
          expected = expected || c;
          merges += c ? 1 : 0;
        }
        for (std::size_t k = 0; k < group.size(); ++k)
          EXPECT_EQ(places[k], t.locate(group[k], col)) << what << ": the place of " << group[k];
      }
      EXPECT_EQ(changed, expected) << what;
      EXPECT_EQ(t.merges(), merges) << what;
      expect_moves(t, col, before, what);
      expect_column(t, col, m, what);
      bool some_complete = false;
      for (std::size_t r = 0; r < rows; ++r) {
        bool complete = true;
        for (const column_model& each : models) complete = complete && each.is_a(r);
        EXPECT_EQ(t.is_complete(r), complete) << what << ", row " << r;
        some_complete = some_complete || complete;
      }
      EXPECT_EQ(t.has_complete_row(), some_complete) << what;
    }
    // The trial took every column past a quarter of its rows, and left each
    // as the model has it.
    for (std::size_t j = 0; j < models.size(); ++j) {
      EXPECT_GE(4 * t.member_count(j), rows) << "trial " << trial << ", column " << j;
      expect_column(t, j, models[j], "trial " + std::to_string(trial) + " at its end");
    }
  }
}

// With 2^15 - 2 rows or more a flat column takes a word per code and per link,
// and its head codes run far past those of a narrow one. Column 0 is flat
// from the start; column 1, held by two rows, is taken through hashing into
// an array by identifications of groups of up to 600 rows, and both then
// answer as the model does.
TEST(tableau, columns_of_many_rows_agree_with_the_model) {
  constexpr std::size_t rows = 40000;
  std::vector<std::vector<std::uint32_t>> held_by_col = {{}, {5, 39999}};
  for (std::uint32_t i = 0; i < 11000; ++i) held_by_col[0].push_back(i * 3 + 2);
  std::vector<std::vector<std::uint32_t>> held(rows);
  for (std::uint32_t j = 0; j < held_by_col.size(); ++j)
    for (std::uint32_t i : held_by_col[j]) held[i].push_back(j);
  tableau t(column_lists(held), held_by_col.size(), 1);
  std::vector<column_model> models;
  for (const auto& h : held_by_col) models.emplace_back(rows, h);
  t.watch(0);
  t.watch(1);
  std::mt19937 rng(1);
  for (int step = 0; step < 160 && !HasFailure(); ++step) {
    const std::size_t col = step % 2;
    column_model& m = models[col];
    std::vector<std::uint32_t> group;
    for (std::size_t n = 2 + rng() % (col == 0 ? 20 : 600); group.size() < n;) {
      // One row in four from the high end, where head codes and rows would
      // meet if they were narrow.
      const std::uint32_t r = rng() % 4 == 0 ? rows - 1 - rng() % 64 : rng() % rows;
      if (std::find(group.begin(), group.end(), r) == group.end()) group.push_back(r);
    }
    std::size_t source = rng() % group.size();
    for (std::size_t k = 0; k < group.size(); ++k)
      if (m.is_a(group[k])) source = k;
    std::vector<tableau::class_id> before(rows);
    for (std::size_t r = 0; r < rows; ++r) before[r] = t.class_of(r, col);
    t.clear_moved();
    std::vector<tableau::place> places(group.size());
    for (std::size_t k = 0; k < group.size(); ++k) places[k] = t.locate(group[k], col);
    const bool changed = t.identify_all(col, group.data(), places.data(), group.size(), source);
    bool expected = false;
    for (std::size_t k = 0; k < group.size(); ++k)
      if (k != source) expected = m.identify(group[k], group[source]) || expected;
    const std::string what = "step " + std::to_string(step) + ", column " + std::to_string(col);
    EXPECT_EQ(changed, expected) << what;
    expect_moves(t, col, before, what);
    expect_column(t, col, m, what);
  }
  EXPECT_GE(4 * t.member_count(1), rows);
}

// Around the most rows that two-byte codes can take: a class of the first
// and last rows, whose head codes lie next to the a's and to the rows, and
// a larger class that takes the symbol of a smaller one, flat from the
// start where codes are narrow and after a first merge where they are not.
TEST(tableau, codes_hold_at_the_edge_of_two_bytes) {
  for (const std::size_t rows : {0x7FFDu, 0x7FFEu, 0x7FFFu}) {
    const auto last = static_cast<std::uint32_t>(rows - 1);
    std::vector<std::vector<std::uint32_t>> held(rows, {0});
    for (std::uint32_t r : {0u, 1u, 2u, 4u, last}) held[r].clear();
    tableau t(column_lists(held), 1, 1);
    const std::string at = std::to_string(rows) + " rows";
    auto b_of = [&](std::uint32_t r) { return "b" + std::to_string(r + 1) + "1"; };
    EXPECT_TRUE(t.identify(1, 0, 0)) << at;
    EXPECT_EQ(cell_text(t.get(1, 0)), b_of(0)) << at;
    EXPECT_TRUE(t.identify(2, 0, last)) << at;
    EXPECT_TRUE(t.identify(4, 0, last)) << at;
    EXPECT_EQ(cell_text(t.get(2, 0)), b_of(last)) << at;
    // The class of three takes the symbol of the class of two.
    EXPECT_TRUE(t.identify(last, 0, 1)) << at;
    for (std::uint32_t r : {0u, 1u, 2u, 4u, last}) {
      EXPECT_EQ(cell_text(t.get(r, 0)), b_of(0)) << at << ", row " << r;
      EXPECT_EQ(t.class_of(r, 0), t.class_of(0, 0)) << at << ", row " << r;
    }
    EXPECT_LT(t.class_of(0, 0), tableau::a_class) << at;
    EXPECT_TRUE(t.is_a(3, 0)) << at;
    EXPECT_EQ(t.member_count(0), rows) << at;
  }
}

// A tableau of `rows` rows and two columns whose rows in `col0` hold
// column 0; column 1 is held by nobody.
tableau two_columns(std::size_t rows, const std::vector<std::uint32_t>& col0, std::uint64_t seed) {
  std::vector<std::vector<std::uint32_t>> held(rows);
  for (std::uint32_t r : col0) held[r].push_back(0);
  return tableau(column_lists(held), 2, seed);
}

// `count` rows, ascending, that share their home slot in column 0 when it
// holds that many rows of 2048 under `seed`: of the slots that column then
// hashes rows into, the one most rows of all share.
std::vector<std::uint32_t> crowded_rows(std::uint64_t seed, std::size_t count) {
  std::vector<std::uint32_t> first(count);
  for (std::uint32_t r = 0; r < count; ++r) first[r] = r;
  const tableau t = two_columns(2048, first, seed);
  std::map<std::size_t, std::vector<std::uint32_t>> by_home;
  for (std::uint32_t r = 0; r < t.rows(); ++r) by_home[t.home_slot(r, 0)].push_back(r);
  std::vector<std::uint32_t> most;
  for (const auto& [home, rows] : by_home)
    if (rows.size() > most.size()) most = rows;
  most.resize(std::min(most.size(), count));
  return most;
}

// Everything a tableau answers: per cell its text, class and place, per
// column its members in the order for_each_member meets them and their
// count, then the merges and the complete rows.
std::string answers(const tableau& t) {
  std::string text;
  for (std::size_t j = 0; j < t.cols(); ++j) {
    for (std::size_t r = 0; r < t.rows(); ++r)
      text += cell_text(t.get(r, j)) + "/" + std::to_string(t.class_of(r, j)) + "/" +
              std::to_string(t.locate(r, j)) + " ";
    text += "\nmembers " + std::to_string(t.member_count(j)) + ":";
    t.for_each_member(j, [&](std::uint32_t r, tableau::class_id k) {
      text += " " + std::to_string(r) + "/" + std::to_string(k);
    });
    text += "\n";
  }
  text += "merges " + std::to_string(t.merges()) + ", complete";
  for (std::size_t r = 0; r < t.rows(); ++r)
    if (t.is_complete(r)) text += " " + std::to_string(r);
  return text;
}

// Under the seed they were found for, 24 rows holding column 0 fill one run
// of its 64 slots, the k-th in k probes, 300 in all; under another seed
// they spread out. Either way, and through the same identifications, which
// store more cells in both columns, the tableaux answer alike.
TEST(tableau, rows_crowded_under_one_seed_spread_under_another) {
  constexpr std::uint64_t crowding = 3, other = 4;
  const std::vector<std::uint32_t> rows = crowded_rows(crowding, 24);
  ASSERT_EQ(rows.size(), 24u);
  tableau crowded = two_columns(2048, rows, crowding), spread = two_columns(2048, rows, other);

  std::set<std::size_t> homes;
  std::size_t probes = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(crowded.home_slot(rows[k], 0), crowded.home_slot(rows[0], 0)) << "row " << rows[k];
    EXPECT_EQ(crowded.probe_length(rows[k], 0), k + 1) << "row " << rows[k];
    homes.insert(spread.home_slot(rows[k], 0));
    probes += spread.probe_length(rows[k], 0);
  }
  EXPECT_GE(homes.size(), 16u);
  EXPECT_LE(probes, 2 * rows.size());

  ASSERT_EQ(answers(crowded), answers(spread));
  std::mt19937 rng(1);
  for (int step = 0; step < 100; ++step) {
    const std::size_t col = rng() % 2;
    // Mostly rows of the crowd, so that classes form among them too.
    auto pick = [&] { return rng() % 4 != 0 ? rows[rng() % rows.size()] : rng() % 2048; };
    std::size_t row = pick(), source = pick();
    if (crowded.is_a(row, col)) std::swap(row, source);
    const bool changed = crowded.identify(row, col, source);
    ASSERT_EQ(spread.identify(row, col, source), changed) << "step " << step;
    ASSERT_EQ(answers(crowded), answers(spread)) << "step " << step;
  }
  EXPECT_GT(crowded.member_count(0), rows.size());
  EXPECT_GT(crowded.member_count(1), 8u);
}

// Tableaux made without a seed draw their own: two of them place 4096 rows
// in the same slots of 64 only by a chance of 1 in 2^24000 or so.
TEST(tableau, each_tableau_draws_its_own_seed) {
  std::vector<std::vector<std::uint32_t>> held(4096);
  for (std::uint32_t r = 0; r < 40; ++r) held[r].push_back(0);
  const tableau first(column_lists(held), 1), second(column_lists(held), 1);
  ASSERT_GT(first.probe_length(0, 0), 0u) << "column 0 is hashed";
  std::size_t alike = 0;
  for (std::uint32_t r = 0; r < 4096; ++r)
    if (first.home_slot(r, 0) == second.home_slot(r, 0)) ++alike;
  EXPECT_LT(alike, 4096u);
}

// Many lists of one pool grow, a value or a run of values at a time, and
// are emptied, keeping their block or not, in a random order, through the
// small classes and past them into slabs of their own: every list holds
// what a vector given the same steps holds, so no two blocks overlap and a
// block that moves takes its values along.
TEST(block_pool, lists_hold_what_vectors_hold) {
  for (const unsigned pooled : {0u, 3u, 6u}) {
    block_pool<std::uint64_t> pool(pooled);
    constexpr std::size_t count = 40;
    std::vector<block_pool<std::uint64_t>::list> lists(count);
    std::vector<std::vector<std::uint64_t>> models(count);
    std::mt19937 rng(pooled + 1);
    std::uint64_t next = 1;
    for (int step = 0; step < 20000 && !HasFailure(); ++step) {
      const std::size_t k = rng() % count;
      const unsigned what = rng() % 16;
      if (what == 0) {
        const int keep = static_cast<int>(rng() % 4) - 1;
        pool.clear(lists[k], keep);
        models[k].clear();
      } else if (what < 4) {
        // A run, now and then long enough for a slab of its own.
        const std::size_t n = rng() % 8 == 0 ? 1000 + rng() % 5000 : rng() % 20;
        std::uint64_t* to = pool.extend(lists[k], n);
        for (std::size_t q = 0; q < n; ++q) {
          to[q] = next;
          models[k].push_back(next++);
        }
      } else {
        pool.push(lists[k], next);
        models[k].push_back(next++);
      }
      ASSERT_EQ(lists[k].size, models[k].size());
      ASSERT_GE(lists[k].capacity(), models[k].size());
      if (step % 97 != 0) continue;
      for (std::size_t j = 0; j < count; ++j) {
        const std::uint64_t* held = pool.data(lists[j]);
        ASSERT_EQ(lists[j].size, models[j].size()) << "list " << j << ", step " << step;
        EXPECT_TRUE(std::equal(models[j].begin(), models[j].end(), held))
            << "list " << j << ", step " << step << ", pooled " << pooled;
      }
    }
  }
}

TEST(block_pool, classes_are_the_powers_of_two_that_hold_a_count) {
  const struct {
    std::size_t n;
    unsigned c;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {4096, 12}, {4097, 13}};
  for (const auto& c : cases) EXPECT_EQ(block_pool<int>::class_for(c.n), c.c) << c.n << " values";
}

}  // namespace
