// Explaining a verdict. Every explanation is read back from its text alone
// and replayed as a student would: from the tableau as printed, each printed
// step identifies its two symbols in every cell of its column, and each
// step's claims must hold when it comes (its rows agree on the left side,
// the changed cell holds the old symbol, the other row the new one, the
// rows said to change with it are those holding the old symbol); the
// complete row and the final tableau must be what the replay leaves. The
// steps are checked against the chase as well, and the texts of a few cases
// in full, in English and in Hungarian.

#include "explain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decomposition.h"
#include "generate.h"
#include "helpers.h"

namespace {

// The chase of `text` with its explanation.
struct explained {
  explicit explained(const std::string& text) : c(text) {
    c.build_table();
    e = explain(c);
  }
  decomposition c;
  explanation e;
};

std::string text_of(decomposition& c, const explanation& e, language lang, bool all,
                    table_format f = table_format::text) {
  std::ostringstream out;
  print_explanation(out, c, e, lang, all, f);
  return out.str();
}

// --- Reading an explanation back --------------------------------------------

std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(by, start)) != std::string::npos; start = at + by.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> list;
  for (std::string w; in >> w;) list.push_back(w);
  return list;
}

bool starts_with(const std::string& text, const std::string& lead) {
  return text.compare(0, lead.size(), lead) == 0;
}

// A cell as the text names it: its row, from 1, and its column's name.
using place = std::pair<int, std::string>;

struct printed_step {
  std::string line;
  int pass = 0;
  std::string dep;
  std::vector<std::string> lhs;
  int row = 0, source = 0;
  std::string col, before, after;
  std::vector<int> also;
  std::size_t more = 0;  // rows that change too but are not named
};

// What an explanation says, read from its text alone.
struct reading {
  std::map<place, std::string> built;  // the cells the tables show as built
  bool whole = false;                  // the tables show every row and column
  std::size_t columns = 0;             // of the tableau, for a whole one
  std::vector<printed_step> steps;
  std::size_t steps_left_out = 0;
  std::optional<int> complete_row;
  std::map<place, std::string> final_cells;  // as the last table shows them, marks kept
  bool lossless = false;
  std::string size_line;
};

// The patterns of one language.
struct patterns {
  std::string lossless_lead, from_start, lossy_lead, no_steps, sparse_lead, size_lead, left_out,
      legend, final_lossless, final_lossy, more_steps, lossless_end, lossy_end;
  std::regex step, also_list, sparse_row, more_number, start_row;
  std::string row_word_and;  // how rows are joined in a list
};

const patterns& english() {
  static const patterns p = {
      "The steps the verdict needs",
      "holds distinguished symbols only from the start",
      "The steps of the chase",
      "No dependency changes a symbol",
      "The tableau as built has ",
      "This explanation shows every",
      "Left out: ",
      "a1, a2, ...",
      " now holds distinguished symbols only",
      "Once the chase has ended",
      "... and ",
      "So the decomposition is lossless.",
      "So the decomposition is not lossless.",
      std::regex("pass (\\d+), (\\S+): rows (\\d+) and (\\d+) agree on (\\S*); row (\\d+), "
                 "column (\\S+): (\\S+) becomes (\\S+)(?: \\(also in (.*)\\))?"),
      std::regex("rows? (.*)"),
      std::regex("row (\\d+) \\(.*?\\):  (.*)"),
      std::regex("\\.\\.\\. and (\\d+) more steps.*"),
      std::regex("Row (\\d+) \\(.*"),
      " and ",
  };
  return p;
}

const patterns& hungarian() {
  static const patterns p = {
      "A döntéshez szükséges lépések",
      "kezdettől fogva csak",
      "Az eljárás lépései",
      "Egyetlen függőség sem",
      "A kiinduló táblának ",
      "Ez a magyarázat",
      "Kihagyva ",
      "a1, a2, ...",
      "Az alábbi sor most már csak",
      "Az eljárás végén",
      "... és még ",
      "A felbontás tehát veszteségmentes.",
      "A felbontás tehát nem veszteségmentes.",
      std::regex("(\\d+)\\. menet, (\\S+): (\\d+)\\. és (\\d+)\\. sor megegyezik a bal oldalon "
                 "\\((\\S*)\\); (\\d+)\\. sor, (\\S+) oszlop: (\\S+) helyére (\\S+) kerül(?: "
                 "\\(még: (.*)\\))?"),
      std::regex("(.*) sor"),
      std::regex("(\\d+)\\. sor \\(.*?\\):  (.*)"),
      std::regex("\\.\\.\\. és még (\\d+) lépés.*"),
      std::regex(".*: (\\d+)\\. sor \\(.*"),
      " és ",
  };
  return p;
}

// The rows of a step's "also" list: "3", "1, 4 and 7", "1, 4 and 12 more"
// (or their Hungarian forms, "1., 4. és még 12").
void read_also(const std::string& list, const patterns& p, printed_step& s) {
  std::smatch m;
  ASSERT_TRUE(std::regex_match(list, m, p.also_list)) << s.line;
  std::string items = m[1];
  for (const std::string& part : split(items, ", ")) {
    for (std::string item : split(part, p.row_word_and)) {
      if (starts_with(item, "még ")) {
        s.more = std::stoul(item.substr(5));
      } else if (item.size() > 5 && item.substr(item.size() - 5) == " more") {
        s.more = std::stoul(item);
      } else {
        if (!item.empty() && item.back() == '.') item.pop_back();
        s.also.push_back(std::stoi(item));
      }
    }
  }
}

// Reads a table's lines (an aligned table or a line per row) into `cells`.
void read_table(const std::vector<std::string>& lines, std::size_t& at, const patterns& p,
                std::map<place, std::string>& cells, std::size_t* columns = nullptr) {
  ASSERT_LT(at, lines.size());
  std::smatch m;
  if (std::regex_match(lines[at], m, p.sparse_row)) {
    for (; at < lines.size() && std::regex_match(lines[at], m, p.sparse_row); ++at)
      for (const std::string& entry : split(m[2], "  ")) {
        const std::size_t eq = entry.rfind('=');
        ASSERT_NE(eq, std::string::npos) << lines[at];
        cells[{std::stoi(m[1]), entry.substr(0, eq)}] = entry.substr(eq + 1);
      }
    return;
  }
  const std::vector<std::string> names = words(lines[at++]);
  if (columns) *columns = names.size();
  for (; at < lines.size() && !lines[at].empty(); ++at) {
    const std::vector<std::string> entries = words(lines[at]);
    ASSERT_GE(entries.size(), names.size() + 1) << lines[at];
    const int row = std::stoi(entries[0]);
    for (std::size_t k = 0; k < names.size(); ++k)
      cells[{row, names[k]}] = entries[entries.size() - names.size() + k];
  }
}

// The paragraph starting at `at`, its lines joined, and `at` past it and the
// empty line after it.
std::string paragraph(const std::vector<std::string>& lines, std::size_t& at) {
  std::string text;
  for (; at < lines.size() && !lines[at].empty(); ++at)
    text += (text.empty() ? "" : " ") + lines[at];
  ++at;
  return text;
}

reading read_back(const std::string& text, const patterns& p) {
  reading r;
  std::vector<std::string> lines = split(text, "\r\n");
  EXPECT_TRUE(lines.back().empty()) << "the text ends with a line break";
  for (const std::string& line : lines)
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF: " << line;
  std::size_t at = 0;
  std::string lead = paragraph(lines, at);
  if (starts_with(lead, p.size_lead)) {
    r.size_line = lead;
    lead = paragraph(lines, at);
  }
  r.whole = !starts_with(lead, p.sparse_lead);
  read_table(lines, at, p, r.built, &r.columns);
  ++at;
  if (at < lines.size() && starts_with(lines[at], p.left_out)) {
    r.whole = false;
    paragraph(lines, at);
  }
  EXPECT_TRUE(at < lines.size() && starts_with(lines[at], p.legend)) << "a legend under the table";
  paragraph(lines, at);
  lead = paragraph(lines, at);
  auto read_steps = [&] {
    for (std::smatch m; at < lines.size() && !lines[at].empty(); ++at) {
      if (starts_with(lines[at], p.more_steps)) {
        std::string more;
        for (; at < lines.size() && !lines[at].empty(); ++at) more += lines[at] + " ";
        more.pop_back();
        EXPECT_TRUE(std::regex_match(more, m, p.more_number)) << more;
        if (!m.empty()) r.steps_left_out = std::stoul(m[1]);
        break;
      }
      printed_step s;
      s.line = lines[at];
      EXPECT_TRUE(std::regex_match(lines[at], m, p.step)) << "a step: " << lines[at];
      if (m.empty()) continue;
      s.pass = std::stoi(m[1]);
      s.dep = m[2];
      s.row = std::stoi(m[3]);
      s.source = std::stoi(m[4]);
      s.lhs = split(m[5], ",");
      EXPECT_EQ(std::stoi(m[6]), s.row) << s.line;
      s.col = m[7];
      s.before = m[8];
      s.after = m[9];
      if (m[10].matched) read_also(m[10], p, s);
      r.steps.push_back(s);
    }
    ++at;
  };
  std::smatch m;
  if (starts_with(lead, p.lossless_lead)) {
    r.lossless = true;
    read_steps();
    const std::string final_lead = paragraph(lines, at);
    EXPECT_NE(final_lead.find(p.final_lossless), std::string::npos) << final_lead;
    read_table(lines, at, p, r.final_cells);
    ++at;
    if (r.final_cells.empty()) return r;
    r.complete_row = r.final_cells.begin()->first.first;
  } else if (lead.find(p.from_start) != std::string::npos) {
    r.lossless = true;
    EXPECT_TRUE(std::regex_match(lead, m, p.start_row)) << lead;
    if (!m.empty()) r.complete_row = std::stoi(m[1]);
  } else if (starts_with(lead, p.lossy_lead)) {
    read_steps();
    const std::string final_lead = paragraph(lines, at);
    EXPECT_TRUE(starts_with(final_lead, p.final_lossy)) << final_lead;
    read_table(lines, at, p, r.final_cells);
    ++at;
    if (at < lines.size() && starts_with(lines[at], p.left_out)) paragraph(lines, at);
  } else {
    EXPECT_TRUE(starts_with(lead, p.no_steps)) << lead;
  }
  const std::string last = paragraph(lines, at);
  EXPECT_NE(last.find(r.lossless ? p.lossless_end : p.lossy_end), std::string::npos) << last;
  EXPECT_EQ(at, lines.size()) << "nothing after the verdict";
  return r;
}

bool distinguished(const std::string& symbol) { return !symbol.empty() && symbol[0] == 'a'; }

std::string unmarked(std::string symbol) {
  if (!symbol.empty() && symbol.back() == '*') symbol.pop_back();
  return symbol;
}

// Replays what `text` says, from its text alone, and checks every claim.
reading replay_text(const std::string& text, const patterns& p, const std::string& name) {
  const reading r = read_back(text, p);
  std::map<std::string, std::map<int, std::string>> now;  // per column, per row
  for (const auto& [cell_at, symbol] : r.built) now[cell_at.second][cell_at.first] = symbol;
  auto known = [&](int row, const std::string& col) -> const std::string* {
    const auto column = now.find(col);
    if (column == now.end()) return nullptr;
    const auto it = column->second.find(row);
    return it == column->second.end() ? nullptr : &it->second;
  };
  for (std::size_t k = 0; k < r.steps.size(); ++k) {
    const printed_step& s = r.steps[k];
    const std::string where = name + ": step " + std::to_string(k + 1) + ": " + s.line;
    std::string lhs;
    for (const std::string& l : s.lhs) lhs += (lhs.empty() ? "" : ",") + l;
    EXPECT_EQ(s.dep.substr(0, s.dep.find("->")), lhs) << where << ": the dependency's left side";
    for (const std::string& l : s.lhs) {
      const std::string *x = known(s.row, l), *y = known(s.source, l);
      if (!x || !y) {
        ADD_FAILURE() << where << ": the text does not show the rows' cells in " << l;
        continue;
      }
      EXPECT_EQ(*x, *y) << where << ": the rows disagree on " << l;
    }
    const std::string *x = known(s.row, s.col), *y = known(s.source, s.col);
    if (!x || !y) {
      ADD_FAILURE() << where << ": the text does not show the step's cells";
      continue;
    }
    EXPECT_EQ(*x, s.before) << where << ": the changed cell holds another symbol";
    EXPECT_EQ(*y, s.after) << where << ": the other row holds another symbol";
    EXPECT_NE(s.before, s.after) << where;
    EXPECT_FALSE(distinguished(s.before)) << where << ": an a never gives way";
    // The rows said to change with it, against the cells shown.
    std::map<int, std::string>& column = now[s.col];
    std::set<int> holding;
    for (const auto& [row, symbol] : column)
      if (row != s.row && symbol == s.before) holding.insert(row);
    const std::set<int> named(s.also.begin(), s.also.end());
    EXPECT_EQ(named.size(), s.also.size()) << where << ": a row named twice";
    EXPECT_TRUE(std::is_sorted(s.also.begin(), s.also.end())) << where;
    for (int row : named) {
      EXPECT_NE(row, s.row) << where;
      if (const std::string* z = known(row, s.col)) {
        EXPECT_EQ(*z, s.before) << where << ": row " << row;
      }
    }
    if (s.more == 0) {
      for (int row : holding)
        EXPECT_TRUE(named.count(row)) << where << ": row " << row << " unnamed";
    } else {
      EXPECT_GE(named.size() + s.more, holding.size()) << where;
    }
    if (r.whole) {
      EXPECT_EQ(named.size() + s.more, holding.size()) << where;
    }
    for (auto& [row, symbol] : column)
      if (symbol == s.before) symbol = s.after;
  }
  // What the replay leaves is what the last table shows, marks included,
  // unless steps were left out.
  if (r.steps_left_out == 0)
    for (const auto& [cell_at, shown] : r.final_cells) {
      const std::string where =
          name + ": final row " + std::to_string(cell_at.first) + ", column " + cell_at.second;
      const std::string* replayed = known(cell_at.first, cell_at.second);
      const auto built = r.built.find(cell_at);
      if (!replayed || built == r.built.end()) {
        ADD_FAILURE() << where << ": not in the tableau as built";
        continue;
      }
      EXPECT_EQ(unmarked(shown), *replayed) << where;
      EXPECT_EQ(shown.back() == '*', *replayed != built->second) << where << ": mark";
    }
  if (r.complete_row) {
    std::size_t cells = 0;
    for (const auto& [col, column] : now) {
      const auto it = column.find(*r.complete_row);
      if (it == column.end()) continue;
      EXPECT_TRUE(distinguished(it->second)) << name << ": row " << *r.complete_row << ", column "
                                             << col << " ends with " << it->second;
      ++cells;
    }
    if (r.whole) {
      EXPECT_EQ(cells, r.columns) << name << ": the complete row, whole";
    }
  }
  if (!r.lossless && r.whole && r.steps_left_out == 0) {
    // No row of the final tableau is complete.
    std::map<int, std::size_t> a_cells;
    for (const auto& [col, column] : now)
      for (const auto& [row, symbol] : column) a_cells[row] += distinguished(symbol);
    for (const auto& [row, count] : a_cells)
      EXPECT_LT(count, r.columns) << name << ": row " << row << " ends complete";
  }
  return r;
}

// --- Checking against the chase ---------------------------------------------

bool cells_agree(const decomposition& d, const dependency& f, std::size_t x, std::size_t y) {
  for (const std::string& name : f.lhs)
    if (d.table.get(x, *d.index_of(name)) != d.table.get(y, *d.index_of(name))) return false;
  return true;
}

// Whether rows agreeing on a dependency's left side agree on its right, for
// every dependency and every two rows.
bool satisfies_every_dependency(const decomposition& d) {
  for (const dependency& f : d.deps)
    for (std::size_t x = 0; x < d.table.rows(); ++x)
      for (std::size_t y = x + 1; y < d.table.rows(); ++y)
        if (cells_agree(d, f, x, y))
          for (const std::string& name : f.rhs)
            if (d.table.get(x, *d.index_of(name)) != d.table.get(y, *d.index_of(name)))
              return false;
  return true;
}

// Replays the chase of `text` application by application, in full passes,
// and checks the explanation's steps on the way: at the application of each
// step its two rows agree on the left side and differ in the step's column,
// which they share afterwards.
void check_claims(const std::string& text, const explanation& e, const std::string& name) {
  decomposition d(text);
  d.build_table();
  std::size_t next = 0;
  for (std::size_t pass = 1;; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < d.deps.size(); ++i) {
      const std::size_t first = next;
      while (next < e.steps.size() && e.steps[next].pass == pass && e.steps[next].dep == i) ++next;
      for (std::size_t k = first; k < next; ++k) {
        const step& s = e.steps[k];
        EXPECT_TRUE(cells_agree(d, d.deps[i], s.row, s.source)) << name << ": step " << k;
        EXPECT_NE(d.table.get(s.row, s.col), d.table.get(s.source, s.col))
            << name << ": step " << k;
      }
      changed |= d.apply(i);
      for (std::size_t k = first; k < next; ++k) {
        const step& s = e.steps[k];
        EXPECT_EQ(d.table.get(s.row, s.col), d.table.get(s.source, s.col))
            << name << ": step " << k;
      }
    }
    if (!changed) break;
  }
  EXPECT_EQ(next, e.steps.size()) << name << ": steps the chase never made, or out of order";
}

// Applies the steps' dependencies alone, in the explanation's order.
void check_steps_suffice(const std::string& text, const explanation& e, const std::string& name) {
  decomposition d(text);
  d.build_table();
  for (const step& s : e.steps) d.apply(s.dep);
  EXPECT_TRUE(d.table.is_complete(*e.row))
      << name << ": the steps alone leave row " << *e.row + 1 << " incomplete";
}

// Checks the explanation of `text` against the chase, and its texts, bounded
// and whole, in both languages, by replaying them. `all` also replays the
// whole text, which for a large tableau is long.
void check(const std::string& text, const std::string& name, bool all = true) {
  explained x(text);
  ASSERT_EQ(x.e.row.has_value(), x.c.is_lossless()) << name;
  if (x.e.row) {
    for (std::uint32_t i = 0; i < *x.e.row; ++i)
      EXPECT_FALSE(x.c.table.is_complete(i)) << name << ": row " << i + 1 << " is complete first";
    EXPECT_TRUE(x.c.table.is_complete(*x.e.row)) << name;
    check_steps_suffice(text, x.e, name);
  } else {
    EXPECT_TRUE(satisfies_every_dependency(x.c)) << name;
    EXPECT_EQ(x.e.steps.size(), std::min(x.e.made, lossy_steps_shown)) << name;
  }
  EXPECT_EQ(x.e.made, x.c.merges()) << name;
  check_claims(text, x.e, name);
  const std::string final_rows = rows_text(x.c);
  for (bool whole : {false, true}) {
    if (whole && !all) continue;
    for (language lang : {language::en, language::hu}) {
      const std::string case_name =
          name + (whole ? ", all" : "") + (lang == language::hu ? ", in Hungarian" : "");
      const reading r = replay_text(text_of(x.c, x.e, lang, whole),
                                    lang == language::hu ? hungarian() : english(), case_name);
      EXPECT_EQ(r.lossless, x.c.is_lossless()) << case_name;
      if (x.e.row) {
        EXPECT_EQ(r.complete_row, static_cast<int>(*x.e.row) + 1) << case_name;
      }
      const std::size_t shown = r.steps.size() + r.steps_left_out;
      EXPECT_EQ(shown, x.e.row ? x.e.steps.size() : x.e.made) << case_name;
      if (whole) {
        EXPECT_EQ(r.steps_left_out, 0u) << case_name;
      }
      // A text that leaves nothing out holds the tableau the chase ends with.
      EXPECT_EQ(rows_text(x.c), final_rows) << case_name << ": the chase made again differs";
      if (whole && !x.e.row && x.c.table.rows() > 0) {
        std::map<place, std::string> chased;
        for (std::uint32_t i = 0; i < x.c.table.rows(); ++i)
          for (std::uint32_t j = 0; j < x.c.table.cols(); ++j)
            chased[{static_cast<int>(i) + 1, x.c.attributes[j]}] = cell_text(x.c.table.get(i, j));
        std::map<place, std::string> printed;
        for (const auto& [at, symbol] : r.steps.empty() ? r.built : r.final_cells)
          printed[at] = unmarked(symbol);
        EXPECT_EQ(printed, chased) << case_name << ": the final tableau is the chase's";
      }
    }
  }
}

// Textbook problems: lossless and lossy ones, with groups, several passes,
// sides sharing names, and symbols equated outside their group.
const std::vector<std::string> problems = {
    "P,Q\nQ,R\n\nQ->R\n",
    "P,Q\nQ,R\n\nR->Q\n",
    "A,B\nB,C\nC,D\n\nC->D\nB->C\n",
    "P\nP,Q\nR\n\nP->Q,R\n",
    "P,T,U\nQ,S,T\nP,Q,R\n\nQ,T->R,S\nS->Q\nP->T,S\n",
    "Q,R\nP,S,Z\nP,Q,S,W\nP,R,Y,Z\n\nP,S->Y\nQ->W,Y\nY->Z\nR,Z->Y,P\nY->S\n",
    "Q,R\nP,S,Z\nP,Q,S\nP,R,Y,Z\n\nP,S->Y\nQ->Y\nY->Z\nR,Z->Y,P\nY->S\n",
    "P,Q\nP,Q,R\nP\n\nP,Q->Q,R\n",
    "A,B,C\nC,D\nB,D,E\n\nA->B\nC->D\nD->E\nE->A\n",
    "A,B\nB,C\nA,C\n\nA->B\nB->C\n",
    "B\nB,C\nA,C\n\nB->A\nC->A\n",
    "A,X\nB,X\nC,X\nD\n\nX->D\nD->A\n",
    "A,B\nC,D\nA,C\nB,D\n\nA->B\nC->D\nB->C\n",
    "P,Q\nP,Q\n\n",
    "P,Q\nP\n\n",
    "",
};

TEST(explain, replays_from_its_own_text_on_textbook_problems) {
  for (const std::string& p : problems) check(p, "'" + p + "'");
}

// Each family at sizes on both sides of a screen: the largest show only the
// rows and columns their steps touch, as a table or a line per row.
TEST(explain, replays_from_its_own_text_on_generated_problems) {
  for (family f : all_families())
    for (double scale : {0.001, 0.003, 0.01, 0.03})
      for (std::uint64_t seed = 1; seed <= 4; ++seed)
        check(generate(f, scale, seed),
              std::string(family_name(f)) + " at " + std::to_string(scale) + ", seed " +
                  std::to_string(seed),
              scale <= 0.003);
}

// A random problem of up to `rows` schemes over up to `cols` attributes,
// every dependency's names held by some scheme.
std::string random_problem(std::mt19937& rng, int rows, int cols, int deps) {
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int k = 2 + below(cols - 1);
  std::string text;
  for (int i = 1 + below(rows); i > 0; --i) {
    std::string line;
    for (int w = 1 + below(3); w > 0; --w)
      line += (line.empty() ? "" : ",") + std::string(1, 'A' + below(k));
    text += line + "\n";
  }
  decomposition held(text + "\n");
  text += "\n";
  auto side = [&] {
    std::string names;
    for (int w = 1 + below(2); w > 0; --w)
      names += (names.empty() ? "" : ",") +
               held.attributes[below(static_cast<int>(held.attributes.size()))];
    return names;
  };
  for (int d = below(deps + 1); d > 0; --d) text += side() + "->" + side() + "\n";
  return text;
}

TEST(explain, replays_from_its_own_text_on_random_problems) {
  std::mt19937 rng(20240611);
  for (int t = 0; t < 3000 && !HasFailure(); ++t) {
    const std::string text = random_problem(rng, 6, 6, 5);
    check(text, "random problem " + std::to_string(t) + ": '" + text + "'");
  }
  for (int t = 0; t < 60 && !HasFailure(); ++t) {
    const std::string text = random_problem(rng, 60, 26, 30);
    check(text, "larger random problem " + std::to_string(t) + ": '" + text + "'");
  }
}

struct text_case {
  const char* name;
  std::string input;
  language lang;
  std::string text;
};

const std::string legend_en =
    "a1, a2, ...    distinguished symbols: aj stands in column j of each row whose\r\n"
    "               scheme has that column's attribute\r\n"
    "b12, b13, ...  the other symbols, each at first in one cell: bij in row i,\r\n"
    "               column j\r\n"
    "*              the cell holds another symbol than it was built with\r\n";

const std::string legend_hu =
    "a1, a2, ...    megkülönböztetett szimbólumok: aj a j. oszlopban áll minden\r\n"
    "               olyan sorban, amelynek sémája tartalmazza az oszlop\r\n"
    "               attribútumát\r\n"
    "b12, b13, ...  a többi szimbólum, kezdetben mind egy cellában: bij az i. sor\r\n"
    "               j. oszlopában\r\n"
    "*              a cella már nem azt a szimbólumot tartalmazza, mint kezdetben\r\n";

const std::string rule_en =
    "Each applies a\r\n"
    "dependency to two rows that agree on its left side and makes them agree in a\r\n"
    "column of its right side: the old symbol becomes the new one in every cell\r\n"
    "of that column that holds it.\r\n";

TEST(explain, reads_at_a_glance) {
  const text_case cases[] = {
      {"lossless", "P,Q\nQ,R\n\nQ->R\n", language::en,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "       P    Q   R\r\n"
       "1 P,Q  a1   a2  b13\r\n"
       "2 Q,R  b21  a2  a3\r\n"
       "\r\n" +
           legend_en +
           "\r\n"
           "The steps the verdict needs, in the order of the chase. " +
           rule_en +
           "\r\n"
           "pass 1, Q->R: rows 1 and 2 agree on Q; row 1, column R: b13 becomes a3\r\n"
           "\r\n"
           "Row 1 (P,Q) now holds distinguished symbols only:\r\n"
           "\r\n"
           "       P   Q   R\r\n"
           "1 P,Q  a1  a2  a3*\r\n"
           "\r\n"
           "So the decomposition is lossless.\r\n"},
      // The step left out (B->A, which made b21 into b11 in the chase)
      // leaves row 2 with the b21 it was built with.
      {"a step the verdict does not need", "B\nB,C\nA,C\n\nB->A\nC->A\n", language::en,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "       A    B    C\r\n"
       "1 B    b11  a2   b13\r\n"
       "2 B,C  b21  a2   a3\r\n"
       "3 A,C  a1   b32  a3\r\n"
       "\r\n" +
           legend_en +
           "\r\n"
           "The steps the verdict needs, in the order of the chase. " +
           rule_en +
           "\r\n"
           "pass 1, C->A: rows 2 and 3 agree on C; row 2, column A: b21 becomes a1\r\n"
           "\r\n"
           "Row 2 (B,C) now holds distinguished symbols only:\r\n"
           "\r\n"
           "       A    B   C\r\n"
           "2 B,C  a1*  a2  a3\r\n"
           "\r\n"
           "So the decomposition is lossless.\r\n"},
      {"lossy, with the rows that change too", "A,X\nB,X\nC,X\nD\n\nX->D\nD->A\n", language::en,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "       A    B    C    D    X\r\n"
       "1 A,X  a1   b12  b13  b14  a5\r\n"
       "2 B,X  b21  a2   b23  b24  a5\r\n"
       "3 C,X  b31  b32  a3   b34  a5\r\n"
       "4 D    b41  b42  b43  a4   b45\r\n"
       "\r\n" +
           legend_en +
           "\r\n"
           "The steps of the chase, in its order. Each applies a dependency to two rows\r\n"
           "that agree on its left side and makes them agree in a column of its right\r\n"
           "side: the old symbol becomes the new one in every cell of that column that\r\n"
           "holds it.\r\n"
           "\r\n"
           "pass 1, X->D: rows 3 and 1 agree on X; row 3, column D: b34 becomes b14\r\n"
           "pass 1, X->D: rows 2 and 1 agree on X; row 2, column D: b24 becomes b14\r\n"
           "pass 1, D->A: rows 2 and 1 agree on D; row 2, column A: b21 becomes a1\r\n"
           "pass 1, D->A: rows 3 and 1 agree on D; row 3, column A: b31 becomes a1\r\n"
           "\r\n"
           "Once the chase has ended no row holds distinguished symbols only. Read as a\r\n"
           "relation r, a tuple per row, the final tableau satisfies every dependency:\r\n"
           "\r\n"
           "       A    B    C    D     X\r\n"
           "1 A,X  a1   b12  b13  b14   a5\r\n"
           "2 B,X  a1*  a2   b23  b14*  a5\r\n"
           "3 C,X  a1*  b32  a3   b14*  a5\r\n"
           "4 D    b41  b42  b43  a4    b45\r\n"
           "\r\n"
           "The projections of r onto the schemes join back to a relation that holds the\r\n"
           "row a1 a2 a3 a4 a5, which r lacks. So the decomposition is not lossless.\r\n"},
      {"lossy, no step", "P,Q\nQ,R\n\nR->Q\n", language::en,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "       P    Q   R\r\n"
       "1 P,Q  a1   a2  b13\r\n"
       "2 Q,R  b21  a2  a3\r\n"
       "\r\n" +
           legend_en +
           "\r\n"
           "No dependency changes a symbol: the tableau as built is also the final one,\r\n"
           "and no row holds distinguished symbols only. Read as a relation r, a tuple\r\n"
           "per row, it satisfies every dependency.\r\n"
           "\r\n"
           "The projections of r onto the schemes join back to a relation that holds the\r\n"
           "row a1 a2 a3, which r lacks. So the decomposition is not lossless.\r\n"},
      {"complete from the start", "P,Q\nP\n\n", language::en,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "       P   Q\r\n"
       "1 P,Q  a1  a2\r\n"
       "2 P    a1  b22\r\n"
       "\r\n" +
           legend_en +
           "\r\n"
           "Row 1 (P,Q) holds distinguished symbols only from the start.\r\n"
           "\r\n"
           "So the decomposition is lossless.\r\n"},
      {"lossless, in Hungarian", "A,B\nB,C\nC,D\n\nC->D\nB->C\n", language::hu,
       "A kiinduló tábla, sémánként egy sor:\r\n"
       "\r\n"
       "       A    B    C    D\r\n"
       "1 A,B  a1   a2   b13  b14\r\n"
       "2 B,C  b21  a2   a3   b24\r\n"
       "3 C,D  b31  b32  a3   a4\r\n"
       "\r\n" +
           legend_hu +
           "\r\n"
           "A döntéshez szükséges lépések, az "
           "eljárás sorrendjében. Mindegyik egy\r\n"
           "függőséget alkalmaz két olyan sorra, amelyek a bal "
           "oldalán megegyeznek, és a\r\n"
           "jobb oldal egy oszlopában is egyezővé teszi őket: a régi "
           "szimbólum helyére\r\n"
           "az új kerül az oszlop minden cellájában, amely a régit tartalmazza.\r\n"
           "\r\n"
           "1. menet, B->C: 1. és 2. sor megegyezik a bal oldalon (B); 1. sor, C "
           "oszlop: b13 helyére a3 kerül\r\n"
           "2. menet, C->D: 1. és 3. sor megegyezik a bal oldalon (C); 1. sor, D "
           "oszlop: b14 helyére a4 kerül\r\n"
           "\r\n"
           "Az alábbi sor most már csak megkülönböztetett szimbólumokat tartalmaz:\r\n"
           "\r\n"
           "       A   B   C    D\r\n"
           "1 A,B  a1  a2  a3*  a4*\r\n"
           "\r\n"
           "A felbontás tehát veszteségmentes.\r\n"},
      {"lossy, in Hungarian", "A,X\nB,X\nC\n\nX->C\n", language::hu,
       "A kiinduló tábla, sémánként egy sor:\r\n"
       "\r\n"
       "       A    B    C    X\r\n"
       "1 A,X  a1   b12  b13  a4\r\n"
       "2 B,X  b21  a2   b23  a4\r\n"
       "3 C    b31  b32  a3   b34\r\n"
       "\r\n" +
           legend_hu +
           "\r\n"
           "Az eljárás lépései, sorrendben. Mindegyik egy "
           "függőséget alkalmaz két olyan\r\n"
           "sorra, amelyek a bal oldalán megegyeznek, és a jobb oldal egy "
           "oszlopában is\r\n"
           "egyezővé teszi őket: a régi szimbólum "
           "helyére az új kerül az oszlop minden\r\n"
           "cellájában, amely a régit tartalmazza.\r\n"
           "\r\n"
           "1. menet, X->C: 2. és 1. sor megegyezik a bal oldalon (X); 2. sor, C "
           "oszlop: b23 helyére b13 kerül\r\n"
           "\r\n"
           "Az eljárás végén egyetlen sor sem tartalmaz csak megkülönböztetett\r\n"
           "szimbólumokat. Relációként olvasva (r, soronként egy rekord) a végső tábla\r\n"
           "minden függőséget kielégít:\r\n"
           "\r\n"
           "       A    B    C     X\r\n"
           "1 A,X  a1   b12  b13   a4\r\n"
           "2 B,X  b21  a2   b13*  a4\r\n"
           "3 C    b31  b32  a3    b34\r\n"
           "\r\n"
           "Az r sémákra vett vetületeinek összekapcsolása "
           "tartalmazza az a1 a2 a3 a4\r\n"
           "sort, amely r-ben nincs meg. A felbontás tehát nem "
           "veszteségmentes.\r\n"},
  };
  for (const text_case& t : cases) {
    explained x(t.input);
    EXPECT_EQ(text_of(x.c, x.e, t.lang, false), t.text) << t.name;
  }
}

// A step names the other rows whose cells change with its own, all of them
// or, in a long list, the first few and how many more.
TEST(explain, names_the_rows_that_change_with_a_step) {
  // Rows 2 to n share a b in column A by B->A, and then take a1 from row 1
  // by Z->A in one step; Y, which no other row holds, keeps every row short.
  auto problem = [](int n) {
    std::string text = "A,Y,Z\n";
    for (int i = 2; i <= n; ++i) text += "B,Z\n";
    return text + "\nB->A\nZ->A\n";
  };
  struct also_case {
    int rows;
    bool all;
    std::size_t named, more;
  };
  const also_case cases[] = {{4, false, 2, 0}, {12, false, 8, 2}, {12, true, 10, 0}};
  for (const also_case& t : cases) {
    explained x(problem(t.rows));
    const std::string text = text_of(x.c, x.e, language::en, t.all);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        text, m,
        std::regex("Z->A: rows (\\d+) and 1 agree on Z; row \\d+, column A: b21 becomes "
                   "a1 \\(also in rows ([^)]*)\\)\r\n")))
        << text;
    const int row = std::stoi(m[1]);
    std::string expected;
    std::size_t named = 0;
    for (int r = 2; r <= t.rows && named < t.named; ++r) {
      if (r == row) continue;
      ++named;
      expected += (expected.empty()                  ? ""
                   : named == t.named && t.more == 0 ? " and "
                                                     : ", ") +
                  std::to_string(r);
    }
    if (t.more > 0) expected += " and " + std::to_string(t.more) + " more";
    EXPECT_EQ(m[2].str(), expected) << text;
  }
  explained x(problem(3));
  const std::string text = text_of(x.c, x.e, language::hu, false);
  EXPECT_TRUE(
      std::regex_search(text, std::regex("b21 helyére a1 kerül \\(még: [23]\\. sor\\)\r\n")))
      << text;
}

// A tableau larger than a screen shows the rows and columns its steps touch,
// and says how many it leaves out; with more columns than a screen holds, a
// line per row with the cells the steps read.
TEST(explain, shows_a_large_tableau_by_what_its_steps_touch) {
  // 50 rows, of which the steps touch rows 1, 2 and 3, over 4 columns.
  std::string tall = "A,B\nB,C\nC,D\n";
  for (int i = 4; i <= 50; ++i) tall += "D\n";
  tall += "\nB->C\nC->D\n";
  explained x(tall);
  const std::string text = text_of(x.c, x.e, language::en, false);
  EXPECT_NE(
      text.find("\r\n\r\nLeft out: 47 of the 50 rows, which the steps shown do not touch.\r\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("\r\n4 D"), std::string::npos) << text;
  const std::string whole = text_of(x.c, x.e, language::en, true);
  EXPECT_NE(whole.find("\r\n50 D "), std::string::npos);
  EXPECT_EQ(whole.find("Left out"), std::string::npos);

  // A path over 30 columns, whose steps touch them all: the cells the steps
  // read, a line per row.
  explained y(generate(family::path, 0.03));
  const std::string lines = text_of(y.c, y.e, language::en, false);
  EXPECT_TRUE(starts_with(lines,
                          "The tableau as built has 29 rows and 30 columns, more than a "
                          "screen holds.\r\n"))
      << lines;
  EXPECT_NE(lines.find("Below are the 29 rows that the steps touch"), std::string::npos) << lines;
  EXPECT_TRUE(std::regex_search(lines, std::regex("\r\n\r\nrow 1 \\(P1,P2\\):  P10=b12  ")))
      << lines;
}

// The explanation of a long chain shows its links and one row of the
// tableau for each, not a tableau per step.
TEST(explain, grows_with_the_steps_it_shows) {
  std::string schemes = "Z,A0\n", deps;
  std::string chain = "A0";
  for (int k = 1; k <= 2000; ++k) {
    chain += ",A" + std::to_string(k);
    deps = "A" + std::to_string(k - 1) + "->A" + std::to_string(k) + "\n" + deps;
  }
  const std::string text = schemes + chain + "\n\n" + deps;
  explained x(text);
  ASSERT_TRUE(x.e.row.has_value());
  EXPECT_EQ(*x.e.row, 0u);
  EXPECT_EQ(x.e.steps.size(), 2000u);
  EXPECT_LT(text_of(x.c, x.e, language::en, false).size(), 400000u);
  check_steps_suffice(text, x.e, "chain");
}

// With nothing left out the first line says how large the text is, in each
// format: to the byte, but for a lossy chase of more steps than a cut
// explanation shows, whose steps it counts as long as the first ones.
TEST(explain, says_how_large_a_whole_explanation_is) {
  const std::string inputs[] = {problems[0], problems[4], problems[11], problems[14],
                                generate(family::tall, 0.01), generate(family::random, 0.03),
                                generate(family::wide, 0.003),
                                // Names of two bytes a character, in a column but the last.
                                "\xc3\xa9,B\nB,\xc5\x91\n\nB->\xc5\x91\n"};
  for (const std::string& input : inputs)
    for (language lang : {language::en, language::hu})
      for (table_format f : {table_format::text, table_format::markdown, table_format::latex}) {
        explained x(input);
        const std::string text = text_of(x.c, x.e, lang, true, f);
        const std::string first = text.substr(0, text.find("\r\n\r\n"));
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(first, m, std::regex("(about |körülbelül )?(\\d+) (bytes|bájt)")))
            << first;
        const double said = std::stod(m[2]), real = static_cast<double>(text.size());
        if (x.e.row || x.e.made <= lossy_steps_shown) {
          EXPECT_FALSE(m[1].matched) << first;
          EXPECT_EQ(said, real) << first;
        } else {
          EXPECT_TRUE(m[1].matched) << first;
          EXPECT_NEAR(said, real, real / 4) << first;
        }
      }
}

// Names reach the text escaped, as error lines write them.
TEST(explain, escapes_names) {
  explained x(std::string("A\x1b[2J,B\nB,C\x01\n\nB->C\x01\n"));
  const std::string text = text_of(x.c, x.e, language::en, false);
  EXPECT_NE(text.find("pass 1, B->C\\x01: rows 1 and 2 agree on B; row 1, column C\\x01: b13 "
                      "becomes a3\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1 A\\x1b[2J,B  a1"), std::string::npos) << text;
  for (char ch : text)
    EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 || ch == '\r' || ch == '\n') << int(ch);
}

// --- Markdown and LaTeX -------------------------------------------------------

// A word of LaTeX as the text writes it: symbols as text ("$b_{13}$" as
// "b13", a bold one with the text's mark), the arrow as "->" and what names
// escape as the characters they stand for.
std::string latex_word(const std::string& word) {
  static const std::pair<std::string, std::string> commands[] = {
      {"$\\rightarrow$", "->"},    {"$\\$$", "$"},
      {"\\textbackslash{}", "\\"}, {"\\textless{}", "<"},
      {"\\textgreater{}", ">"},    {"\\textbar{}", "|"},
      {"\\textasciitilde{}", "~"}, {"\\textasciicircum{}", "^"}};
  std::string text;
  for (std::size_t k = 0; k < word.size();) {
    const std::string rest = word.substr(k);
    bool done = false;
    for (const auto& [command, ch] : commands)
      if (starts_with(rest, command)) {
        text += ch;
        k += command.size();
        done = true;
        break;
      }
    if (done) continue;
    const bool bold = starts_with(rest, "$\\mathbf{");
    const std::size_t sym = bold ? 9 : 1;
    if (rest[0] == '$' && rest.size() > sym + 2 && rest.compare(sym + 1, 2, "_{") == 0) {
      const std::size_t end = rest.find('}', sym + 3);
      text += rest[sym] + rest.substr(sym + 3, end - sym - 3) + (bold ? "*" : "");
      k += end + (bold ? 3 : 2);
    } else if (rest[0] == '\\' && rest.size() > 1 &&
               std::string("&#%_{}").find(rest[1]) != std::string::npos) {
      text += rest[1];
      k += 2;
    } else if (std::string("-`',!?").find(rest[0]) != std::string::npos &&
               starts_with(rest.substr(1), "{}")) {
      text += rest[0];
      k += 3;
    } else {
      text += rest[0];
      ++k;
    }
  }
  return text;
}

// The words of an explanation, a word each, as its text form has them: the
// markup of Markdown and LaTeX taken out and their escapes undone, a bold
// cell written as the text marks it ("a3*"), and the legend, which says in
// each format how the format marks a cell, and the size line, which counts
// the format's bytes, left out.
std::vector<std::string> words_of(const std::string& text, table_format f) {
  const char* const legend_start = f == table_format::text       ? "a1, a2, ..."
                                   : f == table_format::markdown ? "- a1, a2, ..."
                                                                 : "$a_{1}$, $a_{2}$, ...";
  std::vector<std::string> list;
  for (const std::string& block : split(text, "\r\n\r\n")) {
    if (starts_with(block, legend_start) || starts_with(block, "This explanation shows every") ||
        starts_with(block, "Ez a magyarázat"))
      continue;
    for (std::string line : split(block, "\r\n")) {
      if (f == table_format::markdown && starts_with(line, "- ")) line.erase(0, 2);
      for (std::string w : words(line)) {
        if (f == table_format::markdown) {
          if (w == "|" || (w.size() > 2 && w.find_first_not_of("|-") == std::string::npos))
            continue;
          // A backslash escapes the next character; "**" opens and closes
          // the bold.
          std::string plain;
          bool bold = false;
          for (std::size_t k = 0; k < w.size(); ++k) {
            if (w.compare(k, 2, "**") == 0) {
              if (bold) plain += '*';
              bold = !bold;
              ++k;
            } else if (w[k] != '\\' || ++k < w.size()) {
              plain += w[k];
            }
          }
          w = plain;
        } else if (f == table_format::latex) {
          if (w == "&" || w == "\\\\" || w == "\\hline" || w == "\\end{tabular}" ||
              starts_with(w, "\\noindent\\begin{tabular}"))
            continue;
          if (w.size() >= 4 && w.compare(w.size() - 4, 4, "\\par") == 0) w.erase(w.size() - 4);
          w = latex_word(w);
        }
        list.push_back(w);
      }
    }
  }
  return list;
}

// Markdown and LaTeX say what the text says, word for word, whatever the
// verdict, the size of the tableau and the language.
TEST(explain, says_the_same_in_markdown_and_latex) {
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const std::string& p : problems) inputs.emplace_back(p, "'" + p + "'");
  // At 0.03 the tableaux are larger than a screen.
  for (family f : all_families())
    for (double scale : {0.003, 0.03})
      inputs.emplace_back(generate(f, scale),
                          std::string(family_name(f)) + " at " + std::to_string(scale));
  std::mt19937 rng(20250101);
  for (int t = 0; t < 200; ++t) {
    const std::string text = random_problem(rng, 8, 8, 6);
    inputs.emplace_back(text, "random problem '" + text + "'");
  }
  inputs.emplace_back("A&B,x_1,#n\nx_1,50%,{a},c\x1b\\d\n~t^,<>|,--q,$v\n\nx_1->50%\n",
                      "names to escape");
  for (const auto& [input, name] : inputs)
    for (language lang : {language::en, language::hu})
      for (bool all : {false, true}) {
        if (all && input.size() > 2000) continue;  // whole, a large one says nothing new
        explained x(input);
        const auto text = words_of(text_of(x.c, x.e, lang, all), table_format::text);
        for (table_format f : {table_format::markdown, table_format::latex}) {
          const std::string formatted = text_of(x.c, x.e, lang, all, f);
          ASSERT_EQ(words_of(formatted, f), text)
              << name << (f == table_format::latex ? " in LaTeX" : " in Markdown")
              << (lang == language::hu ? ", Hungarian" : "") << (all ? ", all" : "") << ":\n"
              << formatted;
        }
      }
}

struct format_case {
  const char* name;
  std::string input;
  language lang;
  table_format format;
  std::string text;
};

const std::string legend_markdown =
    "- a1, a2, ... — distinguished symbols: aj stands in column j of each row whose scheme has "
    "that column's attribute\r\n"
    "- b12, b13, ... — the other symbols, each at first in one cell: bij in row i, column j\r\n"
    "- **bold** — the cell holds another symbol than it was built with\r\n";

const std::string legend_latex =
    "$a_{1}$, $a_{2}$, ... --- distinguished symbols: $a_{j}$ stands in column j of each row "
    "whose scheme has that column's attribute\\par\r\n"
    "$b_{12}$, $b_{13}$, ... --- the other symbols, each at first in one cell: $b_{ij}$ in row i, "
    "column j\\par\r\n"
    "\\textbf{bold} --- the cell holds another symbol than it was built with\\par\r\n";

const std::string rule_line =
    "Each applies a dependency to two rows that agree on its left side and makes them agree in a "
    "column of its right side: the old symbol becomes the new one in every cell of that column "
    "that holds it.\r\n";

// The whole text in Markdown and LaTeX: tables with the columns lined up,
// changed cells in bold, paragraphs and steps a line each, names escaped.
TEST(explain, reads_as_markdown_and_latex) {
  const format_case cases[] = {
      {"lossless, in Markdown", "P,Q\nQ,R\n\nQ->R\n", language::en, table_format::markdown,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "|       | P   | Q  | R   |\r\n"
       "|-------|-----|----|-----|\r\n"
       "| 1 P,Q | a1  | a2 | b13 |\r\n"
       "| 2 Q,R | b21 | a2 | a3  |\r\n"
       "\r\n" +
           legend_markdown +
           "\r\n"
           "The steps the verdict needs, in the order of the chase. " +
           rule_line +
           "\r\n"
           "- pass 1, Q->R: rows 1 and 2 agree on Q; row 1, column R: b13 becomes a3\r\n"
           "\r\n"
           "Row 1 (P,Q) now holds distinguished symbols only:\r\n"
           "\r\n"
           "|       | P  | Q  | R      |\r\n"
           "|-------|----|----|--------|\r\n"
           "| 1 P,Q | a1 | a2 | **a3** |\r\n"
           "\r\n"
           "So the decomposition is lossless.\r\n"},
      {"lossy, in LaTeX", "A,X\nB,X\nC\n\nX->C\n", language::en, table_format::latex,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "\\noindent\\begin{tabular}{l|cccc}\r\n"
       "      & A        & B        & C        & X        \\\\\r\n"
       "\\hline\r\n"
       "1 A,X & $a_{1}$  & $b_{12}$ & $b_{13}$ & $a_{4}$  \\\\\r\n"
       "2 B,X & $b_{21}$ & $a_{2}$  & $b_{23}$ & $a_{4}$  \\\\\r\n"
       "3 C   & $b_{31}$ & $b_{32}$ & $a_{3}$  & $b_{34}$ \\\\\r\n"
       "\\end{tabular}\r\n"
       "\r\n" +
           legend_latex +
           "\r\n"
           "The steps of the chase, in its order. " +
           rule_line +
           "\r\n"
           "pass 1, X$\\rightarrow$C: rows 2 and 1 agree on X; row 2, column C: $b_{23}$ becomes "
           "$b_{13}$\\par\r\n"
           "\r\n"
           "Once the chase has ended no row holds distinguished symbols only. Read as a relation "
           "r, a tuple per row, the final tableau satisfies every dependency:\r\n"
           "\r\n"
           "\\noindent\\begin{tabular}{l|cccc}\r\n"
           "      & A        & B        & C                 & X        \\\\\r\n"
           "\\hline\r\n"
           "1 A,X & $a_{1}$  & $b_{12}$ & $b_{13}$          & $a_{4}$  \\\\\r\n"
           "2 B,X & $b_{21}$ & $a_{2}$  & $\\mathbf{b_{13}}$ & $a_{4}$  \\\\\r\n"
           "3 C   & $b_{31}$ & $b_{32}$ & $a_{3}$           & $b_{34}$ \\\\\r\n"
           "\\end{tabular}\r\n"
           "\r\n"
           "The projections of r onto the schemes join back to a relation that holds the row "
           "$a_{1}$ $a_{2}$ $a_{3}$ $a_{4}$, which r lacks. So the decomposition is not "
           "lossless.\r\n"},
      // A step's line starts with its pass, "1.", which must not start a
      // numbered list inside the list of steps.
      {"lossless, in Hungarian Markdown", "A,B\nB,C\nC,D\n\nC->D\nB->C\n", language::hu,
       table_format::markdown,
       "A kiinduló tábla, sémánként egy sor:\r\n"
       "\r\n"
       "|       | A   | B   | C   | D   |\r\n"
       "|-------|-----|-----|-----|-----|\r\n"
       "| 1 A,B | a1  | a2  | b13 | b14 |\r\n"
       "| 2 B,C | b21 | a2  | a3  | b24 |\r\n"
       "| 3 C,D | b31 | b32 | a3  | a4  |\r\n"
       "\r\n"
       "- a1, a2, ... — megkülönböztetett szimbólumok: aj a j. oszlopban áll minden olyan "
       "sorban, amelynek sémája tartalmazza az oszlop attribútumát\r\n"
       "- b12, b13, ... — a többi szimbólum, kezdetben mind egy cellában: bij az i. sor j. "
       "oszlopában\r\n"
       "- **félkövér** — a cella már nem azt a szimbólumot tartalmazza, mint kezdetben\r\n"
       "\r\n"
       "A döntéshez szükséges lépések, az eljárás sorrendjében. Mindegyik egy függőséget "
       "alkalmaz két olyan sorra, amelyek a bal oldalán megegyeznek, és a jobb oldal egy "
       "oszlopában is egyezővé teszi őket: a régi szimbólum helyére az új kerül az oszlop minden "
       "cellájában, amely a régit tartalmazza.\r\n"
       "\r\n"
       "- 1\\. menet, B->C: 1. és 2. sor megegyezik a bal oldalon (B); 1. sor, C oszlop: b13 "
       "helyére a3 kerül\r\n"
       "- 2\\. menet, C->D: 1. és 3. sor megegyezik a bal oldalon (C); 1. sor, D oszlop: b14 "
       "helyére a4 kerül\r\n"
       "\r\n"
       "Az alábbi sor most már csak megkülönböztetett szimbólumokat tartalmaz:\r\n"
       "\r\n"
       "|       | A  | B  | C      | D      |\r\n"
       "|-------|----|----|--------|--------|\r\n"
       "| 1 A,B | a1 | a2 | **a3** | **a4** |\r\n"
       "\r\n"
       "A felbontás tehát veszteségmentes.\r\n"},
      // A Latin-2 "ő" (0xF5) as UTF-8, a control byte as the text escapes
      // it, and what each format reads as markup escaped.
      {"names to escape, in Markdown", "A&B,x_1\nx_1,c|d\xf5\x1b\n\nx_1->c|d\xf5\x1b\n",
       language::en, table_format::markdown,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "|                   | A\\&B | c\\|d\xc5\x91\\\\x1b | x\\_1 |\r\n"
       "|-------------------|------|------------|------|\r\n"
       "| 1 A\\&B,x\\_1       | a1   | b12        | a3   |\r\n"
       "| 2 c\\|d\xc5\x91\\\\x1b,x\\_1 | b21  | a2         | a3   |\r\n"
       "\r\n" +
           legend_markdown +
           "\r\n"
           "The steps the verdict needs, in the order of the chase. " +
           rule_line +
           "\r\n"
           "- pass 1, x\\_1->c\\|d\xc5\x91\\\\x1b: rows 1 and 2 agree on x\\_1; row 1, column "
           "c\\|d\xc5\x91\\\\x1b: b12 becomes a2\r\n"
           "\r\n"
           "Row 1 (A\\&B,x\\_1) now holds distinguished symbols only:\r\n"
           "\r\n"
           "|             | A\\&B | c\\|d\xc5\x91\\\\x1b | x\\_1 |\r\n"
           "|-------------|------|------------|------|\r\n"
           "| 1 A\\&B,x\\_1 | a1   | **a2**     | a3   |\r\n"
           "\r\n"
           "So the decomposition is lossless.\r\n"},
      // The tableau as built: "{c}..." sorts after "x_1".
      {"names to escape, in LaTeX", "A&B,x_1\nx_1,{c}|d\xf5\x1b\n\nx_1->{c}|d\xf5\x1b\n",
       language::en, table_format::latex,
       "The tableau as built, a row per scheme:\r\n"
       "\r\n"
       "\\noindent\\begin{tabular}{l|ccc}\r\n"
       "                                            & A\\&B     & x\\_1    & "
       "\\{c\\}\\textbar{}d\xc5\x91\\textbackslash{}x1b \\\\\r\n"
       "\\hline\r\n"
       "1 A\\&B,x\\_1                                 & $a_{1}$  & $a_{2}$ & $b_{13}$       "
       "                      \\\\\r\n"
       "2 x\\_1,\\{c\\}\\textbar{}d\xc5\x91\\textbackslash{}x1b & $b_{21}$ & $a_{2}$ & $a_{3}$    "
       "                          \\\\\r\n"
       "\\end{tabular}\r\n"},
  };
  for (const format_case& t : cases) {
    explained x(t.input);
    const std::string text = text_of(x.c, x.e, t.lang, false, t.format);
    EXPECT_EQ(text.substr(0, t.text.size()), t.text) << t.name;
  }
}

}  // namespace
