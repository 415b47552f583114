// Building the tableau of a decomposition from the columns the reader
// resolved, running its chase, and the verdict in the result file's words.

#include "decomposition.h"

#include <cstdint>

#include "text_fields.h"

// Rejects an oversized problem before any tableau is built. Otherwise it builds the tableau,
// readies the chase on it, and only then returns what the reader found, so the dumps work even
// when a run ends here.
std::optional<failure> decomposition::build_table() {
  constexpr std::size_t limit = INT32_MAX;
  for (const auto& [count, what] :
       {std::pair{schemes.size(), "schemes"}, std::pair{attributes.size(), "attributes"}})
    if (count > limit) {
      failure f;
      f.lead = std::string("more than 2^31 - 1 ") + what;
      return f;
    }
  // prepare expects a tableau as built, so nothing may change it between these two steps.
  table = tableau(scheme_cols, attributes.size());
  chase_.prepare(table, lhs_cols, rhs_cols);
  return unknown_;
}

void decomposition::chase(const chase_state::on_change_fn& on_change, proof_log* log) {
  run_chase(on_change, false, log);
}

void decomposition::chase_verdict() { run_chase({}, true, nullptr); }

void decomposition::run_chase(const chase_state::on_change_fn& on_change, bool verdict_only,
                              proof_log* log) {
  // A name that no scheme holds leaves the tableau in its starting state.
  if (unknown_) return;
  chase_.run(table, on_change, verdict_only, log);
}

std::string_view verdict_text(bool lossless) {
  return lossless ? "vesztes\xe9"
                    "gmentes"
                  : "nem vesztes\xe9"
                    "gmentes";
}

std::string result_text(const std::vector<std::string_view>& lines, bool lossless) {
  // Two bytes per line for its CR LF; the 32 covers the closing break and the longer verdict, 2 +
  // 19 bytes.
  std::size_t size = 2 * lines.size() + 32;
  for (std::string_view line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (std::string_view line : lines) {
    text += line;
    text += line_break;
  }
  // Leaves an empty line between the input's lines and the verdict.
  text += line_break;
  text += verdict_text(lossless);
  return text;
}
