// Reading a problem: the text becomes the schemes, the attributes and the
// dependencies of a decomposition, and, once, the column numbers of every
// name, which is all the tableau and the chase read.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "decomposition.h"
#include "input_checks.h"
#include "name_table.h"
#include "prefetch.h"
#include "radix_sort.h"
#include "text_fields.h"

namespace {

constexpr std::string_view arrow = "->";

// The sides of the dependency line `line`: the text before its first "->",
// and the text after it up to the second "->" or the end. A line without
// "->" is both sides.
std::pair<std::string_view, std::string_view> sides_of(std::string_view line) {
  const std::size_t first = line.find(arrow);
  if (first == std::string_view::npos) return {line, line};
  const std::size_t right = first + arrow.size();
  const std::size_t second = line.find(arrow, right);
  return {line.substr(0, first),
          line.substr(right, second == std::string_view::npos ? second : second - right)};
}

// How many names lines[from..to) hold, split at commas.
std::size_t field_total(const std::vector<std::string_view>& lines, std::size_t from,
                        std::size_t to) {
  std::size_t fields = 0;
  for (std::size_t k = from; k < to; ++k) fields += 1 + byte_count(lines[k], ',');
  return fields;
}

// The names of the scheme lines lines[from..to), a list per line. The
// names are written into room made for them all beforehand: appended one at
// a time, each view would be put together in memory and then copied from
// there, a load that must wait for the two stores before it.
field_lists scheme_names(const std::vector<std::string_view>& lines, std::size_t from,
                         std::size_t to) {
  field_lists block;
  block.fields.resize(field_total(lines, from, to));
  block.ends.reserve(to - from);
  std::string_view* const first = block.fields.data();
  std::string_view* name = first;
  for (std::size_t n = from; n < to; ++n) {
    for_each_field(lines[n], ",", [&](std::string_view field) { *name++ = field; });
    block.ends.push_back(static_cast<std::size_t>(name - first));
  }
  return block;
}

// The names of the dependency lines lines[from..to), a list per side, written
// as scheme_names writes them. A line holds one name more than it has commas
// on each side of its arrow; one without an arrow is both sides, and makes
// room for its names twice.
field_lists dependency_names(const std::vector<std::string_view>& lines, std::size_t from,
                             std::size_t to) {
  field_lists block;
  block.fields.resize(field_total(lines, from, to) + (to - from));
  block.ends.reserve(2 * (to - from));
  std::size_t used = 0;
  for (std::size_t n = from; n < to; ++n) {
    const auto [left, right] = sides_of(lines[n]);
    if (left.data() == right.data())
      block.fields.resize(block.fields.size() + byte_count(left, ','));
    std::string_view* const first = block.fields.data();
    std::string_view* name = first + used;
    for (std::string_view side : {left, right}) {
      for_each_field(side, ",", [&](std::string_view field) { *name++ = field; });
      block.ends.push_back(static_cast<std::size_t>(name - first));
    }
    used = static_cast<std::size_t>(name - first);
  }
  block.fields.resize(used);
  return block;
}

// The numbers of `names` in byte order of the names: sorted by their first
// eight bytes, then each run of names that share them by the whole name.
std::vector<std::uint32_t> sorted_numbers(const std::vector<std::string_view>& names) {
  struct headed {
    std::uint64_t head;
    std::uint32_t number;
  };
  std::vector<headed> sorted(names.size()), room(names.size());
  for (std::uint32_t k = 0; k < names.size(); ++k) sorted[k] = {head_of(names[k]), k};
  radix_sort(sorted.data(), sorted.data() + sorted.size(), room.data(),
             [](const headed& x) { return x.head; });
  for (auto run = sorted.begin(); run != sorted.end();) {
    const auto end =
        std::find_if(run + 1, sorted.end(), [&](const headed& x) { return x.head != run->head; });
    if (end - run > 1)
      std::sort(run, end, [&](const headed& x, const headed& y) {
        return names[x.number] < names[y.number];
      });
    run = end;
  }
  std::vector<std::uint32_t> numbers(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) numbers[k] = sorted[k].number;
  return numbers;
}

// Turns numbers that the table of names gave into columns, in place, through
// the rank of each number; name_table::absent stays. The ranks are met all
// over their array: each is asked for a few names before it is read.
void number_to_column(std::vector<std::uint32_t>& numbers, const std::vector<std::uint32_t>& rank) {
  constexpr std::size_t ahead = 16;
  const std::size_t n = numbers.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + ahead < n && numbers[k + ahead] != name_table::absent)
      prefetch(&rank[numbers[k + ahead]]);
    if (numbers[k] != name_table::absent) numbers[k] = rank[numbers[k]];
  }
}

// A name of a scheme line: its column and its place in the line.
struct placed {
  std::uint32_t col;
  std::uint32_t at;
};

// Sorts the names of a scheme line by column: by insertion where the line is
// very short, as most are, and by radix where it is long.
void sort_by_column(std::vector<placed>& line, std::vector<placed>& room) {
  constexpr std::size_t few = 8, short_line = 256;
  if (line.size() <= few) {
    for (std::size_t k = 1; k < line.size(); ++k)
      for (std::size_t i = k; i > 0 && line[i].col < line[i - 1].col; --i)
        std::swap(line[i], line[i - 1]);
    return;
  }
  if (line.size() <= short_line) {
    std::sort(line.begin(), line.end(),
              [](const placed& x, const placed& y) { return x.col < y.col; });
    return;
  }
  room.resize(line.size());
  radix_sort(line.data(), line.data() + line.size(), room.data(),
             [](const placed& x) { return x.col; });
}

// The lines of the text with a UTF-8 byte-order mark at its start left out,
// in `stripped` where there is one.
const std::vector<std::string_view>& without_mark(const std::vector<std::string_view>& lines,
                                                  std::vector<std::string_view>& stripped) {
  constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
  if (lines.empty() || lines[0].substr(0, byte_order_mark.size()) != byte_order_mark) return lines;
  stripped = lines;
  stripped[0].remove_prefix(byte_order_mark.size());
  return stripped;
}

}  // namespace

decomposition::decomposition(std::istream& in)
    : decomposition(std::string(std::istreambuf_iterator<char>(in), {})) {}

decomposition::decomposition(std::string_view text) : decomposition(text_lines(text)) {}

decomposition::decomposition(const std::vector<std::string_view>& text) {
  std::vector<std::string_view> stripped;
  const std::vector<std::string_view>& lines = without_mark(text, stripped);
  std::size_t end_of_schemes = 0;
  while (end_of_schemes < lines.size() && !lines[end_of_schemes].empty()) ++end_of_schemes;
  const std::size_t first_dep = std::min(end_of_schemes + 1, lines.size());
  std::size_t end_of_deps = first_dep;
  while (end_of_deps < lines.size() && !lines[end_of_deps].empty()) ++end_of_deps;

  // Each block of names, and the table of names, goes as soon as it has
  // been read, so that what is copied next can take its memory.
  std::vector<std::uint32_t> rank, dep_columns;
  field_lists dep_block;
  {
    name_table seen;
    {
      const field_lists scheme_block = scheme_names(lines, 0, end_of_schemes);
      rank = read_schemes(scheme_block, seen);
      check_schemes(lines, scheme_block);
    }
    dep_block = dependency_names(lines, first_dep, end_of_deps);
    dep_columns = seen.find_all(dep_block.fields);
  }
  number_to_column(dep_columns, rank);
  read_deps(dep_block, dep_columns, first_dep + 1);
  check_deps(lines, dep_block, end_of_schemes, end_of_deps);
}

// Reads the schemes from the names of their lines and returns the rank of
// every name `seen` numbers, its position in `attributes`. Names are
// numbered as met, then ranked in byte order; each scheme is sorted through
// the ranks.
std::vector<std::uint32_t> decomposition::read_schemes(const field_lists& block, name_table& seen) {
  const std::vector<std::string_view>& names_met = block.fields;
  const std::vector<std::size_t>& ends = block.ends;
  const std::vector<std::uint32_t> numbers = seen.add_all(names_met);
  std::vector<std::uint32_t> rank;
  const std::vector<std::string_view>& names = seen.names();

  // The names are met in sorted order, all over the text: each is asked for
  // a few steps before it is copied.
  constexpr std::size_t ahead = 16;
  const std::vector<std::uint32_t> order = sorted_numbers(names);
  rank.resize(order.size());
  attributes.reserve(order.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) {
    if (k + ahead < order.size()) {
      prefetch(&names[order[k + ahead]]);
      prefetch(&rank[order[k + ahead]]);
      prefetch(names[order[k + ahead / 2]].data());
    }
    rank[order[k]] = k;
    attributes.emplace_back(names[order[k]]);
  }

  // Each scheme's names are copied from its line, which is near in memory,
  // in the order of their columns. The ranks are asked for a few names
  // ahead, in this line or the lines after it, as most lines are short.
  schemes.reserve(ends.size());
  scheme_cols.reserve(ends.size(), numbers.size());
  std::vector<placed> line, room;
  for (std::size_t i = 0, from = 0; i < ends.size(); from = ends[i++]) {
    line.resize(ends[i] - from);
    for (std::uint32_t k = 0; k < line.size(); ++k) {
      if (from + k + ahead < numbers.size()) prefetch(&rank[numbers[from + k + ahead]]);
      line[k] = {rank[numbers[from + k]], k};
    }
    sort_by_column(line, room);
    name_list& scheme = schemes.emplace_back();
    scheme.reserve(line.size());
    for (std::size_t k = 0; k < line.size(); ++k) {
      scheme.emplace_back(names_met[from + line[k].at]);
      if (k == 0 || line[k - 1].col != line[k].col) scheme_cols.push_back(line[k].col);
    }
    scheme_cols.end_list();
  }
  return rank;
}

// Reads the dependencies, the first on input line `first_line`, from the
// names of their sides and the names' columns (name_table::absent where no
// scheme holds the name). A dependency that names what no scheme holds has
// no columns, and the first such name ends the chase where there are two
// schemes or more; with none at all the chase ends on the first right-hand
// name.
void decomposition::read_deps(const field_lists& block, const std::vector<std::uint32_t>& cols,
                              std::size_t first_line) {
  const std::vector<std::string_view>& names = block.fields;
  const std::vector<std::size_t>& ends = block.ends;
  const std::size_t count = ends.size() / 2;
  deps.reserve(count);
  lhs_cols.reserve(count, cols.size());
  rhs_cols.reserve(count, cols.size());
  std::optional<unknown> first_unknown;
  const std::string_view* const name = names.data();
  const std::uint32_t* const col = cols.data();
  for (std::size_t i = 0, from = 0; i < count; from = ends[2 * i + 1], ++i) {
    const std::size_t middle = ends[2 * i], to = ends[2 * i + 1];
    dependency& f = deps.emplace_back();
    f.lhs.assign(name + from, name + middle);
    f.rhs.assign(name + middle, name + to);
    f.line = first_line + i;
    const std::uint32_t* const absent = std::find(col + from, col + to, name_table::absent);
    if (absent == col + to) {
      for (std::size_t k = from; k < middle; ++k) lhs_cols.push_back(col[k]);
      for (std::size_t k = middle; k < to; ++k) rhs_cols.push_back(col[k]);
    } else if (!first_unknown) {
      const auto k = static_cast<std::size_t>(absent - col);
      first_unknown = unknown{f.line, name[k], k < middle};
    }
    lhs_cols.end_list();
    rhs_cols.end_list();
  }
  if (schemes.empty() && !deps.empty())
    unknown_ = unknown_failure({deps[0].line, deps[0].rhs[0], false});
  else if (schemes.size() > 1 && first_unknown)
    unknown_ = unknown_failure(*first_unknown);
}

namespace {

// The names of list k of a block.
std::pair<std::vector<std::string_view>::const_iterator,
          std::vector<std::string_view>::const_iterator>
names_of(const field_lists& block, std::size_t k) {
  const auto first = block.fields.begin();
  return {first + static_cast<std::ptrdiff_t>(k == 0 ? 0 : block.ends[k - 1]),
          first + static_cast<std::ptrdiff_t>(block.ends[k])};
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Whether `name` begins or ends with a blank, which most names do not.
bool blank_at_an_end(std::string_view name) {
  return !name.empty() && (is_blank(name.front()) || is_blank(name.back()));
}

// How `name`, which blank_at_an_end holds for, begins or ends.
std::string odd_end(std::string_view name) {
  const char* blank[] = {"a space", "a tab"};
  if (is_blank(name.front())) return std::string(" begins with ") + blank[name.front() == '\t'];
  return std::string(" ends with ") + blank[name.back() == '\t'];
}

}  // namespace

// Notes a warning about lines[n], input line n + 1.
void decomposition::warn(std::size_t n, std::string lead, std::optional<std::string_view> name,
                         std::string tail) {
  warnings.push_back({n + 1, std::move(lead),
                      name ? std::optional<std::string>(*name) : std::nullopt, std::move(tail)});
}

// Notes what is likely a mistake, a warning per finding. In the scheme
// block: a line of blanks only, a line that starts with "#", a name holding
// "->", blanks at a name's ends, empty names and names that differ only in
// case (input_checks.h), and an input with no schemes. The names are those
// the block was read into, a list per line.
void decomposition::check_schemes(const std::vector<std::string_view>& lines,
                                  const field_lists& scheme_block) {
  if (schemes.empty())
    warn(0, lines.size() == 1 ? "no schemes: the input is empty"
                              : "no schemes: the first line is empty");

  const std::size_t end_of_schemes = scheme_block.ends.size();
  for (std::size_t n = 0; n < end_of_schemes; ++n) {
    const std::string_view line = lines[n];
    if (std::all_of(line.begin(), line.end(), is_blank)) {
      warn(n,
           "scheme line holds only blanks; is it meant to be the empty line before the "
           "dependencies?");
      continue;
    }
    if (line.front() == '#') {
      warn(n, "scheme line starts with \"#\"; comments are not part of the input format");
      continue;
    }
    const bool has_arrow = line.find(arrow) != std::string_view::npos;
    const auto [first, last] = names_of(scheme_block, n);
    for (auto name = first; name != last; ++name) {
      if (has_arrow && name->find(arrow) != std::string_view::npos)
        warn(n, "scheme name ", *name,
             " holds \"->\"; is the empty line before the dependencies missing?");
      else if (name->empty())
        warn(n, "empty name in a scheme (a trailing or doubled comma?)");
      else if (blank_at_an_end(*name))
        warn(n, "name ", *name, odd_end(*name));
    }
  }
  // Those about case are in the order of their own lines, merged in.
  std::vector<input_warning> in_case = case_warnings(attributes, scheme_block);
  if (!in_case.empty()) {
    const auto middle = warnings.insert(warnings.end(), std::make_move_iterator(in_case.begin()),
                                        std::make_move_iterator(in_case.end()));
    std::inplace_merge(
        warnings.begin(), middle, warnings.end(),
        [](const input_warning& x, const input_warning& y) { return x.line < y.line; });
  }
}

// Notes what is likely a mistake in the dependency block, on lines
// lines[end_of_schemes + 1..end_of_deps): a line without "->" or with two,
// and blanks at a name's ends; an empty name in a dependency where it is not
// an error anyway (the chase ends on it when no scheme holds it and there is
// not exactly one scheme); and the first line after the block that holds
// "->". The names are those the block was read into, a list per side.
void decomposition::check_deps(const std::vector<std::string_view>& lines,
                               const field_lists& dep_block, std::size_t end_of_schemes,
                               std::size_t end_of_deps) {
  const bool empty_is_known =
      schemes.size() == 1 || std::binary_search(attributes.begin(), attributes.end(), "");
  for (std::size_t n = end_of_schemes + 1; n < end_of_deps; ++n) {
    const std::string_view line = lines[n];
    // The sides as sides_of cut them, told by where their names lie in the
    // line: the right side starts at the line's start only where there is
    // no arrow, and ends before the line's end only at a second arrow.
    const std::size_t k = 2 * (n - end_of_schemes - 1);
    const auto [right_first, right_end] = names_of(dep_block, k + 1);
    const std::string_view right_last = *(right_end - 1);
    if (right_first->data() == line.data()) {
      warn(n, "dependency line has no \"->\"; the whole line is read as both sides");
      continue;
    }
    if (right_last.data() + right_last.size() < line.data() + line.size())
      warn(n, "dependency holds \"->\" twice; its right side ends at the second");
    for (std::size_t s = 0; s < 2; ++s) {
      const auto [first, last] = names_of(dep_block, k + s);
      for (auto name = first; name != last; ++name) {
        if (name->empty() && empty_is_known)
          warn(n, std::string("empty name on the ") + (s == 0 ? "left" : "right") + " side");
        else if (blank_at_an_end(*name))
          warn(n, "name ", *name, odd_end(*name));
      }
    }
  }

  for (std::size_t n = end_of_deps + 1; n < lines.size(); ++n)
    if (lines[n].find(arrow) != std::string_view::npos) {
      warn(n, "line holds \"->\" after the empty line " + std::to_string(end_of_deps + 1) +
                  " that ends the dependencies; it is not read");
      break;
    }
}

std::optional<std::uint32_t> decomposition::index_of(std::string_view name) const {
  auto it = std::lower_bound(attributes.begin(), attributes.end(), name);
  if (it == attributes.end() || *it != name) return std::nullopt;
  return static_cast<std::uint32_t>(it - attributes.begin());
}

namespace {

// What a scheme holds that `name` may have been meant as, or what else is
// wrong with it, as the end of its error line: the name up to blanks at its
// ends or up to case, another kind of arrow, an empty side, or names written
// without commas between them (input_checks.h).
std::string hint(const name_list& attributes, const std::vector<name_list>& schemes,
                 std::string_view name, bool on_left) {
  if (name.empty()) return std::string("; the ") + (on_left ? "left" : "right") + " side is empty";
  for (const char* other : {"\xe2\x86\x92", "\xe2\x9f\xb6", "\xe2\x87\x92", "=>"})
    if (name.find(other) != std::string_view::npos) return "; dependencies are written with \"->\"";
  auto key = [](std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    text = text.substr(0, text.find_last_not_of(" \t") + 1);
    std::string folded(text);
    for (char& ch : folded)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return folded;
  };
  const std::string wanted = key(name);
  for (const std::string& held : attributes)
    if (key(held) == wanted) return "; did you mean " + in_quotes(held) + "?";
  return separator_hint(schemes, name);
}

}  // namespace

failure decomposition::unknown_failure(const unknown& bad) const {
  failure f;
  f.line = bad.line;
  f.lead = "dependency names ";
  f.name = std::string(bad.name);
  f.tail = ", which no scheme holds" + hint(attributes, schemes, bad.name, bad.on_left);
  return f;
}
