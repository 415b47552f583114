// Explaining a verdict: which steps of the chase a complete row needs, and
// for a lossy decomposition the counterexample its final tableau is.
//
// A run that explains its verdict chases with a proof_log (proof_log.h),
// then asks explain for the steps and print_explanation for the text:
//
//   proof_log log;
//   c.build_table();
//   c.chase({}, &log);
//   print_explanation(out, c, explain(c, log));
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "proof_log.h"

class decomposition;

// The steps a verdict needs. For a lossless decomposition, `row` is the first
// row that ends with distinguished symbols only, and `steps` the
// identifications that put them there and, in turn, those that made the rows
// of each agree where its dependency's left side needed it, in the order the
// chase made them. For a lossy one there is no row and no step.
struct explanation {
  std::optional<std::uint32_t> row;
  std::vector<step> steps;
};

// The explanation of c's verdict; c must have been chased to its end with
// `log`.
explanation explain(const decomposition& c, const proof_log& log);

// The explanation for people, every line ended with CR LF: for a lossless
// verdict the starting tableau, the steps, the complete row and the verdict;
// for a lossy one the final tableau as a relation that satisfies every
// dependency and lacks the all-distinguished row, and the verdict. Tableaux
// are aligned, each row labelled with its number and scheme, and a cell
// whose symbol the chase changed is marked with '*'.
void print_explanation(std::ostream& out, const decomposition& c, const explanation& e);
