// Coverage-guided fuzzing of a whole run: any bytes as the input file.
//
// Besides the sanitizers' reports, every input is checked against what a run
// must give, with plain code of its own where it can be written independently:
// - the result text echoes the input line for line (a byte-at-a-time reading
//   of the line rules below) and ends with the verdict;
// - the reader's schemes, attributes and dependencies are those of a plain
//   reading of the blocks, after a UTF-8 byte-order mark at the start;
// - a dependency naming an attribute that no scheme holds ends the chase with
//   that line and name whenever there are no schemes or two or more, and
//   nothing else does;
// - a lossless verdict has an all-distinguished row and only then;
// - on a small problem, the tableau, the pass count and the verdict equal the
//   literal chase's, the verdict that of the textbook chase, and the dumps
//   print the literal tableau;
// - the dumps write every name with its bytes below 0x20 and 0x7F escaped.
// A failed check prints what failed and aborts, which libFuzzer reports.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "decomposition.h"
#include "escaped_bytes.h"
#include "literal_chase.h"
#include "text_fields.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "lossless_fuzz: check failed: %s\n", what);
  std::abort();
}

// The lines of the input: the data ends at the first 0x1A, a line feed ends a
// line and a carriage return right before it belongs to the break.
std::vector<std::string> lines_of(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t k = 0; k < bytes.size() && bytes[k] != '\x1a'; ++k) {
    if (bytes[k] == '\n') {
      std::string& line = lines.back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.emplace_back();
    } else {
      lines.back() += bytes[k];
    }
  }
  return lines;
}

// `text` split at every non-overlapping `sep`, left to right.
std::vector<std::string> fields_of(const std::string& text, const std::string& sep) {
  std::vector<std::string> fields(1);
  for (std::size_t k = 0; k < text.size();) {
    if (text.compare(k, sep.size(), sep) == 0) {
      fields.emplace_back();
      k += sep.size();
    } else {
      fields.back() += text[k++];
    }
  }
  return fields;
}

void check_echo(const std::vector<std::string>& lines, std::string_view input) {
  for (bool lossless : {false, true}) {
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    expected += "\r\n";
    expected += lossless ? "vesztes\xe9"
                           "gmentes"
                         : "nem vesztes\xe9"
                           "gmentes";
    check(result_text(text_lines(input), lossless) == expected, "the result text echoes the input");
  }
}

void check_reader(const std::vector<std::string>& lines, const decomposition& c) {
  std::vector<name_list> schemes;
  std::set<std::string> attributes;
  std::size_t n = 0;
  for (; n < lines.size() && !lines[n].empty(); ++n) {
    name_list names = fields_of(lines[n], ",");
    attributes.insert(names.begin(), names.end());
    std::sort(names.begin(), names.end());
    schemes.push_back(names);
  }
  check(c.schemes == schemes, "the schemes are the sorted fields of the first block");
  check(c.attributes == name_list(attributes.begin(), attributes.end()),
        "the attributes are the distinct scheme names, sorted");

  std::size_t d = 0;
  for (++n; n < lines.size() && !lines[n].empty(); ++n, ++d) {
    const std::vector<std::string> sides = fields_of(lines[n], "->");
    check(d < c.deps.size(), "every dependency line is read");
    check(c.deps[d].lhs == fields_of(sides[0], ","), "a left side is the fields before ->");
    check(c.deps[d].rhs == fields_of(sides.size() > 1 ? sides[1] : sides[0], ","),
          "a right side is the fields after the first ->");
    check(c.deps[d].line == n + 1, "a dependency knows its line");
  }
  check(c.deps.size() == d, "no dependency beyond the block");
}

// The unknown name that must end the chase, if any.
std::optional<unknown_name> expected_unknown(const decomposition& c) {
  const std::size_t rows = c.schemes.size();
  if (rows == 1 || c.deps.empty()) return std::nullopt;
  if (rows == 0) return unknown_name{c.deps[0].line, c.deps[0].rhs[0]};
  const std::set<std::string> known(c.attributes.begin(), c.attributes.end());
  for (const dependency& f : c.deps) {
    for (const name_list* side : {&f.lhs, &f.rhs})
      for (const std::string& name : *side)
        if (!known.count(name)) return unknown_name{f.line, name};
  }
  return std::nullopt;
}

std::string cell_text(const cell& x) {
  std::string text(1, x.sym);
  if (x.sym == 'b') text += std::to_string(x.row + 1);
  return text + std::to_string(x.col + 1);
}

void check_against_literal(const decomposition& c, const std::optional<unknown_name>& bad) {
  const literal_outcome literal = literal_chase(c);
  check(literal.unknown.has_value() == bad.has_value(),
        "the literal chase ends where the chase does");
  if (bad) {
    check(literal.unknown->line == bad->line && literal.unknown->name == bad->name,
          "the literal chase ends on the same name");
    return;
  }
  check(literal.lossless == c.is_lossless(), "the verdict is the literal chase's");
  check(textbook_lossless(c) == c.is_lossless(), "the verdict is the textbook chase's");
  check(literal.passes == c.passes(), "the passes are the literal chase's");
  for (std::size_t j = 0; j < c.table.cols(); ++j)
    for (std::size_t i = 0; i < c.table.rows(); ++i)
      check(c.table.get(i, j) == literal.table[j][i], "the tableau is the literal chase's");

  std::string expected;
  for (const std::string& name : c.attributes) expected += escaped_bytes(name) + "\t";
  expected += "\r\n";
  for (std::size_t i = 0; i < c.table.rows(); ++i) {
    for (std::size_t j = 0; j < c.table.cols(); ++j)
      expected += cell_text(literal.table[j][i]) + "\t";
    expected += "\r\n";
  }
  std::ostringstream dump;
  c.print_table(dump);
  check(dump.str() == expected, "the tableau dump prints the literal tableau");
}

bool small(const decomposition& c) {
  if (c.schemes.size() > 10 || c.attributes.size() > 10 || c.deps.size() > 10) return false;
  for (const dependency& f : c.deps)
    if (f.lhs.size() > 10 || f.rhs.size() > 10) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = lines_of(input);
  check_echo(lines, input);

  decomposition c(input);
  const std::string_view mark = "\xef\xbb\xbf";
  check_reader(input.substr(0, mark.size()) == mark ? lines_of(input.substr(mark.size())) : lines,
               c);
  std::string deps_text;
  for (const dependency& f : c.deps) {
    for (const std::string& name : f.lhs) deps_text += escaped_bytes(name) + " ";
    deps_text += "->";
    for (const std::string& name : f.rhs) deps_text += escaped_bytes(name) + " ";
    deps_text += "\r\n";
  }
  std::ostringstream deps_dump;
  c.print_deps(deps_dump);
  check(deps_dump.str() == deps_text, "the dependency dump prints every dependency");

  std::optional<unknown_name> bad;
  if (const std::optional<failure> f = c.build_table()) bad = unknown_name{f->line, *f->name};
  c.chase();
  const std::optional<unknown_name> expected = expected_unknown(c);
  check(bad.has_value() == expected.has_value(), "the chase ends exactly on an unknown name");
  if (bad) {
    check(bad->line == expected->line && bad->name == expected->name,
          "the chase names the first unknown name");
  }

  if (!bad && c.table.rows() * c.table.cols() <= 100000) {
    bool complete_row = false;
    for (std::size_t i = 0; i < c.table.rows() && !complete_row; ++i) {
      bool all_a = true;
      for (std::size_t j = 0; j < c.table.cols() && all_a; ++j)
        all_a = c.table.get(i, j).sym == 'a';
      complete_row = all_a;
    }
    check(complete_row == c.is_lossless(), "lossless exactly when some row is all a");
    std::ostringstream table_dump;
    c.print_table(table_dump);
  }

  if (small(c)) check_against_literal(c, bad);
  return 0;
}
