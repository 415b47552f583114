/*
 * Streams one JSON object per run, with keys, commas and brackets written as literals and text
 * from the input passed through `as_utf8` and the JSON library for quoting and escaping. A
 * finished run gives its verdict, the problem, the starting tableau and the warnings, then a null
 * error; a failed one gives a null verdict, the warnings and an error object. The helpers for
 * these parts begin with a comma, so each must follow a member already written.
 */
#include "json_output.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "decomposition.h"
#include "failure.h"
#include "text_encoding.h"
#include "text_fields.h"

namespace {

using json = nlohmann::ordered_json;

// `bytes` as a JSON string. (Not named quoted: std::quoted would win for a
// std::string.)
std::string json_string(std::string_view bytes) { return json(as_utf8(bytes)).dump(); }

// `items` as a JSON array, each item written by `write`.
template <class Items, class Write>
void write_array(std::ostream& out, const Items& items, Write write) {
  out << '[';
  bool first = true;
  for (const auto& item : items) {
    // The comma goes before every item but the first, so an empty list gives `[]`.
    if (!first) out << ',';
    first = false;
    write(item);
  }
  out << ']';
}

void write_names(std::ostream& out, const name_list& names) {
  write_array(out, names, [&](const std::string& name) { out << json_string(name); });
}

// A symbol as the explanation writes it: "a" and its column, or "b", the row
// it was made for and its column.
std::string symbol(const cell& x) {
  // Rows and columns are held from 0 and shown from 1: row 0, column 2 gives "b13", or "a3" where
  // the symbol is 'a'.
  return x.sym == 'a' ? "a" + std::to_string(x.col + 1)
                      : "b" + std::to_string(x.row + 1) + std::to_string(x.col + 1);
}

void write_warnings(std::ostream& out, const decomposition* read) {
  out << ",\"warnings\":";
  // A failure may come before the problem was read; the member is still written, as an empty
  // array.
  if (!read) {
    out << "[]";
    return;
  }
  write_array(out, read->warnings, [&](const input_warning& w) {
    out << "{\"line\":" << w.line << ",\"text\":" << json_string(in_words(w.lead, w.name, w.tail))
        << '}';
  });
}

void write_problem(std::ostream& out, const decomposition& c) {
  out << ",\"attributes\":";
  write_names(out, c.attributes);
  out << ",\"schemes\":[";
  for (std::size_t i = 0; i < c.schemes.size(); ++i) {
    // A scheme's line is its index plus one, while a dependency carries its own line.
    out << (i > 0 ? "," : "") << "{\"line\":" << i + 1 << ",\"names\":";
    write_names(out, c.schemes[i]);
    out << ",\"columns\":";
    write_array(out, c.scheme_cols[i], [&](std::uint32_t j) { out << j + 1; });
    out << '}';
  }
  out << "],\"dependencies\":";
  write_array(out, c.deps, [&](const dependency& d) {
    out << "{\"line\":" << d.line << ",\"lhs\":";
    write_names(out, d.lhs);
    out << ",\"rhs\":";
    write_names(out, d.rhs);
    out << '}';
  });
}

// The starting tableau: its size, and its cells where there are few enough.
void write_start(std::ostream& out, const decomposition& c) {
  const std::size_t rows = c.schemes.size(), cols = c.attributes.size();
  out << ",\"tableau\":{\"rows\":" << rows << ",\"columns\":" << cols;
  // The limit is inclusive: 100 by 100 is written out, 101 by 100 gives only its size.
  if (rows * cols <= json_cell_limit) {
    out << ",\"cells\":[";
    std::vector<bool> held(cols);
    for (std::size_t i = 0; i < rows; ++i) {
      for (std::uint32_t j : c.scheme_cols[i]) held[j] = true;
      out << (i > 0 ? "," : "") << '[';
      for (std::size_t j = 0; j < cols; ++j) {
        const cell x = held[j]
                           ? cell{'a', -1, static_cast<std::int32_t>(j)}
                           : cell{'b', static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
        out << (j > 0 ? "," : "") << '"' << symbol(x) << '"';
      }
      out << ']';
      // `held` serves every row, so this row's columns are cleared or the next row would show them
      // as 'a'.
      for (std::uint32_t j : c.scheme_cols[i]) held[j] = false;
    }
    out << ']';
  }
  out << '}';
}

}  // namespace

void print_json(std::ostream& out, std::string_view input, const decomposition& c) {
  const bool lossless = c.is_lossless();
  out << "{\"input\":" << json_string(input) << ",\"verdict\":\""
      << (lossless ? "lossless" : "lossy")
      << "\",\"verdict_text\":" << json_string(verdict_text(lossless));
  write_problem(out, c);
  write_start(out, c);
  write_warnings(out, &c);
  out << ",\"error\":null}" << line_break;
}

void print_json_failure(std::ostream& out, std::optional<std::string_view> input,
                        const decomposition* read, const failure& f) {
  out << "{\"input\":" << (input ? json_string(*input) : "null") << ",\"verdict\":null";
  write_warnings(out, read);
  json error = {
      {"message", as_utf8(message(f))},
      {"what", as_utf8(in_words(f.lead, f.name, f.tail))},
      {"file", f.file.empty() ? json(nullptr) : json(as_utf8(f.file))},
      {"line", f.line > 0 ? json(f.line) : json(nullptr)},
      {"name", f.name ? json(as_utf8(*f.name)) : json(nullptr)},
      {"reason", f.why ? json(as_utf8(f.why.message())) : json(nullptr)},
      {"status", static_cast<int>(f.status)},
  };
  out << ",\"error\":" << error.dump() << '}' << line_break;
}
