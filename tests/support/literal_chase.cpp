/*
 * Decides losslessness in two ways that share no code, so that one can check the other.
 * literal_chase copies the problem into a `literal`, which must build its table before chasing it
 * and chase it before asking for the verdict. A name that cannot be found leaves the chase as an
 * exception, which literal_chase turns into the outcome's unknown name. textbook_lossless instead
 * resolves names to column numbers once, keeps symbols as plain integers and merges them until
 * nothing changes.
 */
#include "literal_chase.h"

#include <string>

namespace {

// What index_of throws for a name that is not in the list.
struct missing_name {
  std::string name;
};

// Holds its own copies of the problem's lists, so the caller's decomposition is untouched. The
// table is the state that the methods share.
class literal {
 public:
  explicit literal(const decomposition& p)
      : schemes(p.schemes), attributes(p.attributes), deps(p.deps) {}

  bool contains(const name_list& list, const std::string& name) const {
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k] == name) return true;
    return false;
  }

  std::size_t index_of(const name_list& list, const std::string& name) const {
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k] == name) return k;
    throw missing_name{name};
  }

  void build_table() {
    table.assign(attributes.size(), std::vector<cell>(schemes.size()));
    for (std::size_t i = 0; i < schemes.size(); ++i)
      for (std::size_t j = 0; j < attributes.size(); ++j) {
        // The a's of one column are built alike, with row -1, so rows that hold the attribute
        // agree there from the start. A b carries its row and so differs from the others in its
        // column.
        if (contains(schemes[i], attributes[j]))
          table[j][i] = cell('a', -1, static_cast<std::int32_t>(j));
        else
          table[j][i] = cell('b', static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
      }
  }

  // Marks last for one application of a dependency: a cell assigned in it is not assigned again by
  // a later group of the same application.
  void reset_marks() {
    for (std::vector<cell>& column : table)
      for (cell& x : column) x.changed = false;
  }

  // Assigns y to column[i]; when that changes the symbol, every other cell of
  // the column that held the old symbol takes the new one, keeping its mark.
  static bool assign(std::vector<cell>& column, std::size_t i, const cell y) {
    // The old symbol must be copied before the cell is overwritten, because the sweep below
    // searches for it. For the same reason y is taken by value: a caller passes a cell of this
    // very column.
    const cell old = column[i];
    column[i] = y;
    if (old == y) return false;
    for (std::size_t k = 0; k < column.size(); ++k) {
      if (k == i || column[k] != old) continue;
      // The cell keeps its own mark, so one reached only through its old symbol can still be
      // assigned later in the same application.
      const bool mark = column[k].changed;
      column[k] = y;
      column[k].changed = mark;
    }
    return true;
  }

  bool apply(std::vector<std::vector<cell>>& tableau, const dependency& dep) {
    reset_marks();
    const std::size_t rows = schemes.size();
    if (rows == 1) return false;
    if (rows == 0) {
      // Called for its exception alone: with no rows the loops below would look up no name, and an
      // unknown one would go unreported.
      index_of(attributes, dep.rhs[0]);
      return false;
    }
    bool changed = false;
    // Stops before the last row, which has no later row to form a group with. Written as a sum,
    // the test cannot wrap below zero.
    for (std::size_t r1 = 0; r1 + 2 <= rows; ++r1) {
      std::vector<std::size_t> equals{r1};
      for (std::size_t r2 = r1 + 1; r2 < rows; ++r2) {
        // The loop goes on after a mismatch, so that an unknown name further along the left side
        // is still looked up and throws.
        bool agrees = true;
        for (const std::string& name : dep.lhs) {
          const std::size_t j = index_of(attributes, name);
          if (!(tableau[j][r1] == tableau[j][r2])) agrees = false;
        }
        if (agrees) equals.push_back(r2);
      }
      // Declared outside the loop over right-hand names on purpose: once a row has supplied an a,
      // it remains the source for later names in which the group holds none.
      bool found = false;
      std::size_t a_place = 0;
      for (const std::string& name : dep.rhs) {
        const std::size_t j = index_of(attributes, name);
        for (std::size_t k = 0; k < equals.size(); ++k) {
          // For P,Q and Q,R with Q->R, the rows are a1 a2 b13 and b21 a2 a3. They agree on Q, the
          // first a in column R is at place 1, and row 0 takes a3, which completes it.
          if (tableau[j][equals[k]].sym == 'a') {
            found = true;
            a_place = k;
            break;
          }
        }
        if (found) {
          for (std::size_t k = 0; k < equals.size(); ++k)
            if (!tableau[j][equals[k]].changed)
              changed |= assign(tableau[j], equals[k], tableau[j][equals[a_place]]);
        } else {
          // Starts at 1 because the group's first row is the source here.
          for (std::size_t k = 1; k < equals.size(); ++k)
            if (!tableau[j][equals[k]].changed)
              changed |= assign(tableau[j], equals[k], tableau[j][equals[0]]);
        }
      }
    }
    return changed;
  }

  // Passes over every dependency until one changes nothing; returns the
  // number of passes that changed a symbol and records in `changes` each
  // application that did.
  std::size_t chase() {
    // Counts only passes that changed something. The final idle pass is left out: the P,Q and Q,R
    // example changes in its first pass, not in its second, and gives 1.
    std::size_t passes = 0;
    if (deps.empty()) return passes;
    for (;;) {
      bool changed = false;
      for (std::size_t i = 0; i < deps.size(); ++i) {
        // Set before the call, so that literal_chase can report the line of the dependency when a
        // lookup throws.
        current = &deps[i];
        if (!apply(table, deps[i])) continue;
        changed = true;
        changes.emplace_back(passes + 1, i);
      }
      if (!changed) return passes;
      ++passes;
    }
  }

  // Without rows the answer is false; without attributes any row counts as complete.
  bool is_lossless() const {
    for (std::size_t i = 0; i < schemes.size(); ++i) {
      bool all_a = true;
      for (std::size_t j = 0; j < attributes.size(); ++j)
        if (table[j][i].sym == 'b') all_a = false;
      if (all_a) return true;
    }
    return false;
  }

  std::vector<name_list> schemes;
  name_list attributes;
  std::vector<dependency> deps;
  std::vector<std::vector<cell>> table;
  const dependency* current = nullptr;  // the dependency being applied
  std::vector<std::pair<std::size_t, std::size_t>> changes;
};

}  // namespace

literal_outcome literal_chase(const decomposition& problem) {
  literal c(problem);
  literal_outcome outcome;
  c.build_table();
  try {
    outcome.passes = c.chase();
    outcome.lossless = c.is_lossless();
  } catch (const missing_name& m) {
    outcome.unknown = unknown_name{c.current->line, m.name};
  }
  // Copied after an exception too, so the outcome shows the tableau as it stood when the unknown
  // name was met, with passes still 0 and lossless false.
  outcome.table = c.table;
  outcome.changes = c.changes;
  return outcome;
}

bool textbook_lossless(const decomposition& problem) {
  const std::vector<name_list>& schemes = problem.schemes;
  const name_list& attributes = problem.attributes;
  auto position = [&](const std::string& name) -> std::optional<std::size_t> {
    for (std::size_t j = 0; j < attributes.size(); ++j)
      if (attributes[j] == name) return j;
    return std::nullopt;
  };

  struct fd {
    std::vector<std::size_t> lhs, rhs;
  };
  std::vector<fd> fds;
  for (const dependency& dep : problem.deps) {
    fd f;
    bool known = true;
    auto resolve = [&](const name_list& side, std::vector<std::size_t>& cols) {
      for (const std::string& name : side) {
        if (auto j = position(name))
          cols.push_back(*j);
        else
          known = false;
      }
    };
    resolve(dep.lhs, f.lhs);
    resolve(dep.rhs, f.rhs);
    // One unknown name on either side drops the whole dependency; keeping the known part would
    // make it a different rule.
    if (known) fds.push_back(f);
  }

  // sym[j][i]: 0 for the distinguished symbol, i + 1 for the one made for row i.
  const std::size_t rows = schemes.size();
  std::vector<std::vector<std::size_t>> sym(attributes.size(), std::vector<std::size_t>(rows));
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < attributes.size(); ++j) {
      bool held = false;
      for (const std::string& name : schemes[i]) held = held || name == attributes[j];
      sym[j][i] = held ? 0 : i + 1;
    }

  // Ends because each identification removes one symbol from a column for good, and there are
  // finitely many.
  for (bool changed = true; changed;) {
    changed = false;
    for (const fd& f : fds)
      for (std::size_t r1 = 0; r1 < rows; ++r1)
        for (std::size_t r2 = r1 + 1; r2 < rows; ++r2) {
          bool agree = true;
          for (std::size_t j : f.lhs) agree = agree && sym[j][r1] == sym[j][r2];
          if (!agree) continue;
          for (std::size_t j : f.rhs) {
            // Copies, since the sweep overwrites both cells' column while it compares against
            // them.
            const std::size_t x = sym[j][r1], y = sym[j][r2];
            if (x == y) continue;
            // The smaller number survives, so 0, the distinguished symbol, wins over any b. With 1
            // and 0 in a column, each 1 becomes 0.
            const std::size_t keep = x < y ? x : y, drop = x < y ? y : x;
            for (std::size_t& s : sym[j])
              if (s == drop) s = keep;
            changed = true;
          }
        }
  }

  for (std::size_t i = 0; i < rows; ++i) {
    bool all_a = true;
    for (std::size_t j = 0; j < attributes.size(); ++j) all_a = all_a && sym[j][i] == 0;
    if (all_a) return true;
  }
  return false;
}
