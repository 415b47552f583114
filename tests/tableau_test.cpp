#include "tableau.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decomposition.h"
#include "helpers.h"

namespace {

// Three columns; row 0 holds columns 0 and 1, row 1 holds column 2.
tableau two_rows() { return tableau({{0, 1}, {2}}, 3); }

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
  d.build_table();
  ASSERT_FALSE(d.chase());
  EXPECT_EQ(rows_text(d),
            "a1 a2 a3 b14 a5 a6\na1 b22 b23 a4 a5 a6\na1 a2 b33 a4 a5 a6\na1 b42 a3 b44 a5 a6\n");
  EXPECT_FALSE(all_a_row(d.table));
  EXPECT_FALSE(d.is_lossless());
  for (std::size_t i = 0; i < d.table.rows(); ++i) EXPECT_FALSE(d.table.is_complete(i)) << "row " << i;
}

}  // namespace
