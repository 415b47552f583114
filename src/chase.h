// The chase of a tableau: the schedule of applications in passes, and the
// application of one dependency to the rows that moved since its last one.
// decomposition (decomposition.h) runs it; nothing else needs to. What the
// chase keeps between applications is its own (chase_engine.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "column_lists.h"

class chase_engine;
class proof_log;
class tableau;

class chase_state {
 public:
  // Called after each application of dependency i that changed a symbol,
  // passes counting from 1.
  using on_change_fn = std::function<void(std::size_t pass, std::size_t i)>;

  chase_state();
  ~chase_state();
  chase_state(const chase_state& other);
  chase_state& operator=(const chase_state& other);
  chase_state(chase_state&& other) noexcept;
  chase_state& operator=(chase_state&& other) noexcept;

  // Readies the chase of `table`, a tableau as built and not yet changed, by
  // the dependencies whose left-hand and right-hand columns are lhs[i] and
  // rhs[i], in list order. A dependency with an empty left side is never
  // carried out. From here on `table` notes the changes of every left-hand
  // column for the chase.
  void prepare(tableau& table, const column_lists& lhs, const column_lists& rhs);

  // Applies the dependencies in passes, each pass taking every dependency in
  // list order, until a pass changes no symbol. An application that cannot
  // change anything (no left-hand column has changed since its last one) is
  // skipped. With `verdict_only` the chase stops as soon as some row holds
  // distinguished symbols only, and does not start when no row can ever do
  // so; its passes take the dependencies in the order of their flow, each
  // before the ones that read what it writes, as far as cycles allow, since
  // the verdict does not depend on the order, and then neither the tableau
  // nor the passes are those of the list order. With a `log`, every
  // application and identification is noted there. Call prepare first.
  void run(tableau& table, const on_change_fn& on_change, bool verdict_only,
           proof_log* log = nullptr);

  // Applies dependency i once and returns whether it changed a symbol. Call
  // prepare first.
  bool apply(tableau& table, std::size_t i);

  // Counts of the last run: passes that changed a symbol and applications
  // carried out, changing or not.
  std::size_t passes() const;
  std::size_t applications() const;

 private:
  std::unique_ptr<chase_engine> engine_;
};
