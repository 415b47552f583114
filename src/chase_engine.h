// The chase's own state: the schedule's tables, each dependency's groups of
// its last application and the working space of an application. Only the
// chase's sources and its tests include this header; everyone else reads
// chase.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "block_pool.h"
#include "chase.h"
#include "column_lists.h"
#include "tableau.h"

class proof_log;

// What the chase's hash tables of classes share: the key they hash under,
// drawn at prepare and the same for every table, as the slots one fills
// are read by later ones; and room for a table's slots while it grows.
struct class_table_room {
  std::uint64_t start = 0, mul = 1;  // the multiplier is odd
  std::vector<std::uint32_t> spare;
};

class chase_engine {
 public:
  // As chase_state's operations of the same names.
  void prepare(tableau& table, const column_lists& lhs, const column_lists& rhs);
  void run(tableau& table, const chase_state::on_change_fn& on_change, bool verdict_only,
           proof_log* log);
  bool apply(tableau& table, std::size_t i);
  std::size_t passes() const { return passes_; }
  std::size_t applications() const { return applications_; }

 private:
  // A cell of a left-hand column that changed class since the dependency's
  // last application: its row and its classes then and now. With more than
  // one name on the left an inbox holds the changes of a column in a run
  // after a mark, a change whose row is `column_mark` and whose `was` is the
  // column's place on the left; rows are below 2^31.
  struct change {
    change() {}  // unset: the room made for changes is written before it is read
    change(std::uint32_t row, tableau::class_id was, tableau::class_id now)
        : row(row), was(was), now(now) {}
    std::uint32_t row;
    tableau::class_id was, now;
  };
  static constexpr std::uint32_t column_mark = UINT32_MAX;

  // What the chase keeps of a dependency between its applications, what an
  // application reads first coming first. It is under a cache line long (56
  // bytes in a 64-bit build) and not aligned to one, so it touches two at
  // most; fetch_ahead asks for every line it touches.
  struct dep_state {
    bool applied = false;   // applied since prepare
    std::size_t width = 0;  // left-hand columns; 0 for one never carried out
    // Where its columns are in dep_cols_, and how many: the left-hand
    // columns, ascending and without repeats, then the right-hand ones in
    // the order written.
    std::size_t first = 0;
    std::uint32_t count = 0;
    block_pool<change>::list inbox;  // in inboxes_, in the order made
    // The groups of the last application, one per combination of left-hand
    // classes that some row has: open addressing over group_capacity slots in
    // a block of group_slots_, each slot the classes, the group's first row and
    // one more of its rows.
    block_pool<std::uint32_t>::ref groups = block_pool<std::uint32_t>::none;
    std::size_t group_capacity = 0;
    std::size_t group_count = 0;
  };

  // The columns of one dependency.
  struct col_span {
    const std::uint32_t* first;
    std::size_t count;
    const std::uint32_t* data() const { return first; }
    std::size_t size() const { return count; }
    std::uint32_t operator[](std::size_t p) const { return first[p]; }
  };
  col_span cols_of(const dep_state& d) const { return {dep_cols_.data() + d.first, d.count}; }

  // Per column: its watchers, the dependencies with it on the left, as a
  // range of watch_list_.
  struct watch {
    std::uint32_t begin = 0, end = 0;
  };

  // Working space of apply, kept from one application to the next.
  struct scratch {
    struct group {
      std::uint32_t first;  // its first row
      std::uint32_t head;   // its first part in `parts`
      std::uint32_t tail;   // its last part
      std::uint32_t count;  // its parts
    };
    struct part {
      part(std::uint32_t first, std::uint32_t some, std::uint32_t next)
          : first(first), some(some), next(next) {}
      std::uint32_t first;  // the part's first row
      std::uint32_t some;   // any row of the part
      std::uint32_t next;   // the group's next part
    };
    // Per row, and one more for the a's, side by side so that one look
    // finds both: the application that last met it (stamp) and, then, the
    // row's position in `rows` where gathering, or, for one name on the left,
    // the group of the class with that id (class ids are rows) (seat). An
    // application does one or the other, so they share.
    struct mark {
      std::uint32_t stamp, seat;
    };
    std::vector<mark> marks;
    std::uint32_t epoch = 0;
    std::vector<std::uint32_t> rows;  // rows whose left-hand classes changed
    // Their classes then and now, a row's left-hand columns at a time; what
    // lies past the rows gathered is room, unset.
    std::vector<tableau::class_id> was, now;
    std::vector<std::uint32_t> index;  // open addressing: classes -> group
    std::size_t index_slots = 0, index_count = 0;
    std::vector<tableau::class_id> keys;  // per group: its classes
    std::vector<group> groups;
    std::vector<part> parts;
    std::vector<std::uint32_t> order;          // groups by first row
    std::vector<std::uint32_t> somes, firsts;  // per part of one group: a row, the first
    std::vector<tableau::place> places;        // where the rows' cells are
    std::vector<change> joined;                // a first application's cells, as changes
    class_table_room tables;
  };

  void set_columns(const column_lists& lhs, const column_lists& rhs);
  void set_watchers(tableau& table);
  void find_whether_complete(const tableau& table);
  void find_flow();
  void gather(const tableau& table, dep_state& d);
  void regroup(dep_state& d);
  void regroup_merged(const tableau& table, dep_state& d, const change* changes, std::size_t n);
  void add_part(std::uint32_t g, std::uint32_t first, std::uint32_t some);
  void sort_groups();
  void apply_one(tableau& table, dep_state& d, std::size_t p, const change& m);
  void fetch_parts(const tableau& table, const dep_state& d, const scratch::group& group) const;
  void identify_group(tableau& table, const dep_state& d, const scratch::group& group);
  void identify_parts(tableau& table, const dep_state& d, const std::uint32_t* somes,
                      const std::uint32_t* firsts, std::size_t n);
  bool identify_logged(tableau& table, std::uint32_t col, const std::uint32_t* rows, std::size_t n,
                       std::size_t source);
  void pass_on(tableau& table, std::uint32_t col);
  void fetch_ahead(const tableau& table, const std::size_t* ahead, std::size_t n);

  std::vector<dep_state> state_;         // per dependency
  std::vector<std::uint32_t> dep_cols_;  // every dependency's columns, one after another
  std::vector<watch> watch_;             // per column
  std::vector<std::uint32_t> watch_list_;
  bool can_complete_ = false;  // some row lacks only attributes that right-hand sides name
  // The columns the last apply changed, each once but where its one group's
  // right side names a column twice.
  std::vector<std::uint32_t> changed_cols_;
  // The order of application where only the verdict counts, by position, and
  // each dependency's position in it; empty until the first such run.
  std::vector<std::uint32_t> flow_, flow_position_;
  std::size_t passes_ = 0;
  std::size_t applications_ = 0;
  proof_log* log_ = nullptr;    // where the running chase notes what it does, if anywhere
  block_pool<change> inboxes_;  // every dependency's inbox
  block_pool<std::uint32_t> group_slots_;  // every dependency's groups
  scratch work_;
};
