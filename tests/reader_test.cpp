// Reading a problem: schemes, attributes and dependencies as the text gives
// them, from a string and from a stream alike.

#include "decomposition.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "generate.h"
#include "helpers.h"

namespace {

using namespace std::string_literals;

struct read_dep {
  name_list lhs;
  name_list rhs;
  std::size_t line;
};

struct read_case {
  const char* name;
  std::string text;
  std::vector<name_list> schemes;
  name_list attributes;
  std::vector<read_dep> deps;
};

const std::vector<read_case> read_cases = {
    {"empty input", "", {}, {}, {}},
    {"a byte-order mark is not part of the first name",
     "\xef\xbb\xbfP,Q\nQ\n",
     {{"P", "Q"}, {"Q"}},
     {"P", "Q"},
     {}},
    {"schemes are sorted, attributes are their sorted union",
     "R,P\nQ\n",
     {{"P", "R"}, {"Q"}},
     {"P", "Q", "R"},
     {}},
    {"a space after a comma starts a name",
     "P, Q\nQ\n",
     {{" Q", "P"}, {"Q"}},
     {" Q", "P", "Q"},
     {}},
    {"two commas give the empty name, first of all",
     "P,,Q\n",
     {{"", "P", "Q"}},
     {"", "P", "Q"},
     {}},
    {"repeats stay in the scheme", "Q,P,Q\nQ\n", {{"P", "Q", "Q"}, {"Q"}}, {"P", "Q"}, {}},
    {"names are case-sensitive, a prefix sorts first",
     "p,PQ,P\n",
     {{"P", "PQ", "p"}},
     {"P", "PQ", "p"},
     {}},
    {"bytes 0x80 to 0xFF sort after ASCII",
     "\xe9,z,\x80,A\n",
     {{"A", "z", "\x80", "\xe9"}},
     {"A", "z", "\x80", "\xe9"},
     {}},
    // Names are told apart and ordered by their first eight bytes and their
    // length before the rest is compared.
    {"long names that share their first eight bytes stay apart",
     "ABCDEFGH2,ABCDEFGHIK\nABCDEFGHIJ,ABCDEFGH,ABCDEFGH1,ABCDEFGH2\n\nABCDEFGH1->ABCDEFGHIK\n",
     {{"ABCDEFGH2", "ABCDEFGHIK"}, {"ABCDEFGH", "ABCDEFGH1", "ABCDEFGH2", "ABCDEFGHIJ"}},
     {"ABCDEFGH", "ABCDEFGH1", "ABCDEFGH2", "ABCDEFGHIJ", "ABCDEFGHIK"},
     {{{"ABCDEFGH1"}, {"ABCDEFGHIK"}, 4}}},
    {"a name and the same name with NULs after it",
     "P\0\0,P,P\0\n"s,
     {{"P", "P\0"s, "P\0\0"s}},
     {"P", "P\0"s, "P\0\0"s},
     {}},
    {"decomposition block to the end without a line break",
     "P,Q\nQ,R",
     {{"P", "Q"}, {"Q", "R"}},
     {"P", "Q", "R"},
     {}},
    {"dependency sides keep order and repeats",
     "P,Q\n\nQ,P->R,Q,R\n",
     {{"P", "Q"}},
     {"P", "Q"},
     {{{"Q", "P"}, {"R", "Q", "R"}, 3}}},
    {"arrow twice: the right side ends at the second",
     "P\n\nQ->R->P\n",
     {{"P"}},
     {"P"},
     {{{"Q"}, {"R"}, 3}}},
    {"no arrow: the whole line on both sides",
     "P\n\nQ,R\n",
     {{"P"}},
     {"P"},
     {{{"Q", "R"}, {"Q", "R"}, 3}}},
    {"lines without an arrow among others, each with its names twice",
     "P\n\nA,B,C,D\nP->Q\nE,F,G\nH\n",
     {{"P"}},
     {"P"},
     {{{"A", "B", "C", "D"}, {"A", "B", "C", "D"}, 3},
      {{"P"}, {"Q"}, 4},
      {{"E", "F", "G"}, {"E", "F", "G"}, 5},
      {{"H"}, {"H"}, 6}}},
    {"empty sides give one empty name",
     "P\n\n->R\nQ->\n",
     {{"P"}},
     {"P"},
     {{{""}, {"R"}, 3}, {{"Q"}, {""}, 4}}},
    {"names only in dependencies are not attributes",
     "P\n\nX->Y\n",
     {{"P"}},
     {"P"},
     {{{"X"}, {"Y"}, 3}}},
    {"two empty lines: no dependencies", "P\n\n\nQ->R\n", {{"P"}}, {"P"}, {}},
    {"the block after the dependencies is not read",
     "P\n\nQ->R\n\nS->T\n",
     {{"P"}},
     {"P"},
     {{{"Q"}, {"R"}, 3}}},
    {"first line empty: no schemes",
     "\nP->Q\nQ->P\n",
     {},
     {},
     {{{"P"}, {"Q"}, 2}, {{"Q"}, {"P"}, 3}}},
    {"CR LF",
     "R,P\r\nQ\r\n\r\nQ->R\r\n",
     {{"P", "R"}, {"Q"}},
     {"P", "Q", "R"},
     {{{"Q"}, {"R"}, 4}}},
    {"a lone CR belongs to the name",
     "P\r,Q\n\nP\r->Q\n",
     {{"P\r", "Q"}},
     {"P\r", "Q"},
     {{{"P\r"}, {"Q"}, 3}}},
    {"0x1A ends a scheme line and the input", "P\x1a,Q\nR\n", {{"P"}}, {"P"}, {}},
    {"0x1A ends the dependency block",
     "P\n\nQ->R\n\x1aS->T\n",
     {{"P"}},
     {"P"},
     {{{"Q"}, {"R"}, 3}}},
    {"NUL is a byte like any other", "P\0Q,P\n"s, {{"P", "P\0Q"s}}, {"P", "P\0Q"s}, {}},
};

void expect_read(const decomposition& c, const read_case& k, const char* how) {
  EXPECT_EQ(c.schemes, k.schemes) << k.name << how;
  EXPECT_EQ(c.attributes, k.attributes) << k.name << how;
  ASSERT_EQ(c.deps.size(), k.deps.size()) << k.name << how;
  for (std::size_t i = 0; i < k.deps.size(); ++i) {
    EXPECT_EQ(c.deps[i].lhs, k.deps[i].lhs) << k.name << how << ": dependency " << i;
    EXPECT_EQ(c.deps[i].rhs, k.deps[i].rhs) << k.name << how << ": dependency " << i;
    EXPECT_EQ(c.deps[i].line, k.deps[i].line) << k.name << how << ": dependency " << i;
  }
}

TEST(reader, reads_schemes_attributes_and_dependencies) {
  for (const read_case& k : read_cases) {
    expect_read(decomposition(k.text), k, "");
    std::istringstream in(k.text, std::ios::binary);
    expect_read(decomposition(in), k, " (from a stream)");
  }
}

TEST(reader, index_of_finds_each_attribute_and_nothing_else) {
  const decomposition c("ABCDEFGH2,ABCDEFGHIK\nABCDEFGHIJ,ABCDEFGH,P,P\0\n"s);
  const name_list expected = {"ABCDEFGH", "ABCDEFGH2", "ABCDEFGHIJ", "ABCDEFGHIK", "P", "P\0"s};
  ASSERT_EQ(c.attributes, expected);
  for (std::uint32_t j = 0; j < expected.size(); ++j)
    EXPECT_EQ(c.index_of(expected[j]), j) << expected[j];
  for (const std::string& miss :
       {"ABCDEFGH1"s, "ABCDEFGHI"s, "ABCDEFGHIL"s, "ABCDEFG"s, "P\0\0"s, ""s, "Q"s})
    EXPECT_EQ(c.index_of(miss), std::nullopt) << miss;
}

// Thousands of names with one head, written in a scrambled order: every one
// is an attribute of its own, and the dependency finds its own two.
TEST(reader, many_long_names_sharing_a_head_stay_apart) {
  constexpr int n = 3000;
  std::vector<std::string> names;
  for (int k = 0; k < n; ++k) names.push_back("SAMEHEAD" + std::to_string(k));
  std::string scheme;
  for (int k = 0; k < n; ++k) scheme += (k > 0 ? "," : "") + names[(k * 1237) % n];
  const decomposition c(scheme + "\n\nSAMEHEAD12->SAMEHEAD1\n");
  name_list sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(c.attributes, sorted);
  ASSERT_EQ(c.schemes.size(), 1u);
  EXPECT_EQ(c.schemes[0], sorted);
  ASSERT_EQ(c.deps.size(), 1u);
  EXPECT_EQ(c.deps[0].lhs, name_list{"SAMEHEAD12"});
  EXPECT_EQ(c.deps[0].rhs, name_list{"SAMEHEAD1"});
}

// Schemes of names of every length, with repeats, in a scrambled order, as
// long as each way of sorting a line takes (very short, short, long): the
// attributes and the scheme are those a plain sort gives, and every column
// list names the attributes it stands for.
TEST(reader, resolves_long_schemes_and_dependencies_to_their_columns) {
  for (const int length : {5, 8, 9, 200, 1500}) {
    SCOPED_TRACE("a scheme of " + std::to_string(length) + " names");
    std::mt19937 rng(11);
    std::vector<std::string> written;
    for (int k = 0; k < length; ++k) {
      const std::uint32_t n = rng() % (length / 2 + 1);
      written.push_back(std::string(1 + n % 11, static_cast<char>('A' + n % 26)) +
                        std::to_string(n));
    }
    std::string text;
    for (std::size_t k = 0; k < written.size(); ++k) text += (k > 0 ? "," : "") + written[k];
    text +=
        "\nQ," + written[3] + "\n\n" + written[4] + "," + written[2] + "->Q," + written[4] + "\n";
    const decomposition c(text);

    name_list sorted(written.begin(), written.end());
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(c.schemes.size(), 2u);
    EXPECT_EQ(c.schemes[0], sorted);
    name_list distinct = sorted;
    distinct.push_back("Q");
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    ASSERT_EQ(c.attributes, distinct);

    auto names_of = [&](column_lists::range cols) {
      name_list names;
      for (std::uint32_t j : cols) names.push_back(c.attributes[j]);
      return names;
    };
    name_list held = sorted;
    held.erase(std::unique(held.begin(), held.end()), held.end());
    EXPECT_EQ(names_of(c.scheme_cols[0]), held);
    EXPECT_EQ(names_of(c.scheme_cols[1]), (c.schemes[1]));
    ASSERT_EQ(c.lhs_cols.size(), 1u);
    EXPECT_EQ(names_of(c.lhs_cols[0]), c.deps[0].lhs);
    EXPECT_EQ(names_of(c.rhs_cols[0]), c.deps[0].rhs);
  }
}

// Well-formed problems give no warning: the bundled examples, the worked
// examples and every generated family.
TEST(decomposition, well_formed_input_gives_no_warning) {
  std::vector<std::pair<std::string, std::string>> inputs = {{"worked", worked_input},
                                                             {"lossy", lossy_input}};
  for (const auto& e : std::filesystem::directory_iterator(build_path(LOSSLESS_EXAMPLES)))
    inputs.emplace_back(e.path().filename().string(), read_bytes(e.path()));
  for (family f : all_families())
    for (double scale : {0.001, 0.01})
      inputs.emplace_back(std::string(family_name(f)) + " at " + std::to_string(scale),
                          generate(f, scale));
  ASSERT_GT(inputs.size(), 2u + all_families().size());
  for (const auto& [name, text] : inputs) {
    const decomposition c(text);
    for (const input_warning& w : c.warnings)
      ADD_FAILURE() << name << ":" << w.line << ": " << w.lead << (w.name ? *w.name : "") << w.tail;
  }
}

// A name with a blank at one end, or an empty one, is found wherever it
// stands in a line of clean names, in a scheme or on a dependency's side,
// short lines and long: one warning, on its line, about that name. Blanks
// inside a name are no mistake.
TEST(reader, warns_of_an_odd_name_wherever_it_stands) {
  struct odd_case {
    std::string name;
    std::string lead;  // of the warning in a scheme line
    bool named;        // whether the warning quotes the name
    std::string tail;
  };
  const odd_case odd_cases[] = {
      {" Q", "name ", true, " begins with a space"},
      {"Q ", "name ", true, " ends with a space"},
      {"\tQ", "name ", true, " begins with a tab"},
      {"Q\t", "name ", true, " ends with a tab"},
      {"  ", "name ", true, " begins with a space"},
      {"", "empty name in a scheme (a trailing or doubled comma?)", false, ""},
  };
  auto expect_one = [](const decomposition& c, std::size_t line, const std::string& lead,
                       std::optional<std::string> name, const std::string& tail,
                       const std::string& where) {
    ASSERT_EQ(c.warnings.size(), 1u) << where;
    EXPECT_EQ(c.warnings[0].line, line) << where;
    EXPECT_EQ(c.warnings[0].lead, lead) << where;
    EXPECT_EQ(c.warnings[0].name, name) << where;
    EXPECT_EQ(c.warnings[0].tail, tail) << where;
  };
  for (const odd_case& k : odd_cases)
    for (std::size_t count : {1, 2, 3, 7, 16, 17, 40})
      for (std::size_t at = 0; at < count; ++at) {
        std::string names;
        for (std::size_t n = 0; n < count; ++n)
          names += (n > 0 ? "," : "") + (n == at ? k.name : "N" + std::to_string(n));
        const std::string where =
            "'" + k.name + "' as name " + std::to_string(at) + " of " + std::to_string(count);
        const std::optional<std::string> name =
            k.named ? std::optional<std::string>(k.name) : std::nullopt;
        // A scheme line that is empty or all blanks is another finding.
        if (names.find_first_not_of(" \t") != std::string::npos)
          expect_one(decomposition("N0\n" + names + "\n"), 2, k.lead, name, k.tail,
                     "in a scheme, " + where);
        // With one scheme an empty name on a side is worth a warning too.
        expect_one(decomposition("N0\n\n" + names + "->N0\n"), 3,
                   k.named ? k.lead : "empty name on the left side", name, k.tail,
                   "on the left, " + where);
        expect_one(decomposition("N0\n\nN0->" + names + "\n"), 3,
                   k.named ? k.lead : "empty name on the right side", name, k.tail,
                   "on the right, " + where);
      }
  for (const std::string clean : {"N 1,N\t2,N  3", "A-B,C>D,E-F", "P"}) {
    const decomposition c(clean + "\n\n" + clean + "->" + clean + "\n");
    EXPECT_TRUE(c.warnings.empty()) << clean;
  }
}

// A dependency line is checked as it is read: its left side up to the first
// "->" and its right side up to the second, if there is one; a line without
// "->" only for that. One scheme, so that empty names are worth a warning.
TEST(reader, checks_a_dependency_line_up_to_its_second_arrow) {
  struct dep_line_case {
    std::string line;
    std::vector<std::string> warnings;  // lead, name in quotes if any, tail
  };
  const std::string twice = "dependency holds \"->\" twice; its right side ends at the second";
  const std::string no_arrow =
      "dependency line has no \"->\"; the whole line is read as both sides";
  const dep_line_case cases[] = {
      {"P->Q", {}},
      {"P ->Q", {"name 'P ' ends with a space"}},
      {"P-> Q", {"name ' Q' begins with a space"}},
      {"P->Q ->R", {twice, "name 'Q ' ends with a space"}},
      {"P->Q-> R", {twice}},
      {"P->Q->R,", {twice}},
      {"P->,Q->R", {twice, "empty name on the right side"}},
      {" P->Q->R->S", {twice, "name ' P' begins with a space"}},
      {"->", {"empty name on the left side", "empty name on the right side"}},
      {"P->->", {twice, "empty name on the right side"}},
      {"P,->Q", {"empty name on the left side"}},
      {" P,Q ", {no_arrow}},
      {"P-Q>R", {no_arrow}},
  };
  for (const dep_line_case& k : cases) {
    const decomposition c("P\n\n" + k.line + "\n");
    std::vector<std::string> found;
    for (const input_warning& w : c.warnings) {
      EXPECT_EQ(w.line, 3u) << k.line;
      found.push_back(w.lead + (w.name ? "'" + *w.name + "'" : "") + w.tail);
    }
    EXPECT_EQ(found, k.warnings) << k.line;
  }
}

// A line per warning: its line number, then its words as an error line
// shows them after "warning: ".
std::vector<std::string> warning_texts(const decomposition& c) {
  std::vector<std::string> found;
  for (const input_warning& w : c.warnings)
    found.push_back(std::to_string(w.line) + ": " + in_words(w.lead, w.name, w.tail));
  return found;
}

// A scheme line that starts with "#" is a comment to its writer; a "#"
// anywhere else is part of a name.
TEST(reader, warns_of_a_comment_line_among_the_schemes) {
  struct comment_case {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;
  };
  const std::string comment =
      "scheme line starts with \"#\"; comments are not part of the input format";
  const comment_case cases[] = {
      {"at the top", "# exercise 1\nA,B\nB,C\n\nB->C\n", {"1: " + comment}},
      {"after a byte-order mark", "\xef\xbb\xbf#1\nA\n", {"1: " + comment}},
      {"between schemes, with commas and blanks in it", "A,B\n#  b, c \nB,C\n", {"2: " + comment}},
      {"two of them", "#\n#x\nA\n", {"1: " + comment, "2: " + comment}},
      {"inside a name", "A#,B\nB,#C\n", {}},
      {"after a blank", " #x\n", {"1: name ' #x' begins with a space"}},
      {"in the dependencies", "A\n\n#A->A\n", {}},
  };
  for (const comment_case& k : cases)
    EXPECT_EQ(warning_texts(decomposition(k.text)), k.warnings) << k.name;
}

// Names that differ only in ASCII case: a warning per group, about the
// name the scheme lines meet second, on its line, naming the others where
// they first stand, in line order among the other warnings. Bytes that
// differ by the case bit but are not both letters are no such names.
TEST(reader, warns_of_names_that_differ_only_in_case) {
  struct case_case {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;
  };
  const std::string sensitive = "; names are case-sensitive";
  const case_case cases[] = {
      {"two lines",
       "A,B\nb,C\n\nB->C\n",
       {"2: name 'b' differs only in case from 'B' on line 1" + sensitive}},
      {"one line", "P,p\n", {"1: name 'p' differs only in case from 'P' on line 1" + sensitive}},
      {"where a name first stands, not where it stands again",
       "x,Ab\nAB,x\nAb,AB\n",
       {"2: name 'AB' differs only in case from 'Ab' on line 1" + sensitive}},
      {"a group of three in the order met",
       "ab,x\nAB\naB\n",
       {"2: name 'AB' differs only in case from 'ab' on line 1 and 'aB' on line 3" + sensitive}},
      {"a large group is named up to a few",
       "abc,abC,aBc\naBC,Abc,ABC\n",
       {"1: name 'abC' differs only in case from 'abc' on line 1, 'aBc' on line 1, 'aBC' on "
        "line 2, 'Abc' on line 2 and 1 more" +
        sensitive}},
      {"two groups in the order of their second names",
       "Q,p\nP\nq\n",
       {"2: name 'P' differs only in case from 'p' on line 1" + sensitive,
        "3: name 'q' differs only in case from 'Q' on line 1" + sensitive}},
      {"among the other warnings, in line order",
       "A, x\nb\nB,\nC \n\nB\n",
       {"1: name ' x' begins with a space",
        "3: empty name in a scheme (a trailing or doubled comma?)",
        "3: name 'B' differs only in case from 'b' on line 2" + sensitive,
        "4: name 'C ' ends with a space",
        "6: dependency line has no \"->\"; the whole line is read as both sides"}},
      {"the one small letter past the first word",
       "ABCDEFGHIJ,X\nABCDEFGHIj\n",
       {"2: name 'ABCDEFGHIj' differs only in case from 'ABCDEFGHIJ' on line 1" + sensitive}},
      {"long names, the difference past the first word",
       "ABCDEFGHIJKLMNOPQRS,x\nABCDEFGHIJKLMNOPQRs\nABCDEFGHIJKLMNOPQRT,abcdefghijklmnopqrt\n",
       {"2: name 'ABCDEFGHIJKLMNOPQRs' differs only in case from 'ABCDEFGHIJKLMNOPQRS' on line 1" +
            sensitive,
        "3: name 'abcdefghijklmnopqrt' differs only in case from 'ABCDEFGHIJKLMNOPQRT' on line 3" +
            sensitive}},
      {"names that differ in more than case",
       "ABCDEFGHIJKLMNOPQRS,abcdefghijklmnopqrT\nAb,aB \nA1,a2\n",
       {"2: name 'aB ' ends with a space"}},
      {"bytes next to the letters",
       "@,`\n[,{\n],}\n^,~\nZ0,z0\n",
       {"5: name 'z0' differs only in case from 'Z0' on line 5" + sensitive}},
      {"bytes above ASCII", "\xc1,\xe1\n\xc3\x81,\xc3\xa1\n", {}},
      {"names of dependencies are not compared", "A,B\n\na->b\n", {}},
  };
  for (const case_case& k : cases)
    EXPECT_EQ(warning_texts(decomposition(k.text)), k.warnings) << k.name;
}

// Many names of a few letters in both cases, scattered over many lines: the
// warnings are those a plain grouping by the small-letter form gives.
TEST(reader, finds_every_group_of_names_that_differ_only_in_case) {
  std::mt19937 rng(23);
  std::size_t groups = 0;
  for (int round = 0; round < 20; ++round) {
    std::string text;
    std::vector<std::vector<std::string>> lines(1 + rng() % 300);
    for (std::vector<std::string>& line : lines) {
      for (std::size_t n = 1 + rng() % 12; n > 0; --n) {
        std::string name = "N";
        for (std::size_t len = rng() % 4; len > 0; --len) name += "aAbB1"[rng() % 5];
        line.push_back(name);
      }
      for (std::size_t k = 0; k < line.size(); ++k) text += (k > 0 ? "," : "") + line[k];
      text += "\n";
    }

    // The names by their small-letter form, each with the line it first
    // stands on, in the order met.
    std::map<std::string, std::vector<std::pair<std::string, std::size_t>>> forms;
    std::set<std::string> met;
    for (std::size_t n = 0; n < lines.size(); ++n)
      for (const std::string& name : lines[n])
        if (met.insert(name).second) {
          std::string form = name;
          for (char& ch : form)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          forms[form].emplace_back(name, n + 1);
        }
    std::vector<std::pair<std::size_t, std::string>> expected;  // by the place the second is met
    std::map<std::string, std::size_t> order;
    std::size_t place = 0;
    for (const std::vector<std::string>& line : lines)
      for (const std::string& name : line) order.emplace(name, place++);
    for (const auto& [form, names] : forms) {
      if (names.size() < 2) continue;
      std::string words = std::to_string(names[1].second) + ": name '" + names[1].first +
                          "' differs only in case from ";
      std::vector<std::pair<std::string, std::size_t>> others = {names[0]};
      others.insert(others.end(), names.begin() + 2, names.end());
      const std::size_t shown = std::min<std::size_t>(others.size(), 4);
      for (std::size_t k = 0; k < shown; ++k) {
        if (k > 0) words += k + 1 < shown || others.size() > shown ? ", " : " and ";
        words += "'" + others[k].first + "' on line " + std::to_string(others[k].second);
      }
      if (others.size() > shown) words += " and " + std::to_string(others.size() - shown) + " more";
      expected.emplace_back(order.at(names[1].first), words + "; names are case-sensitive");
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> texts;
    for (const auto& e : expected) texts.push_back(e.second);
    groups += texts.size();
    EXPECT_EQ(warning_texts(decomposition(text)), texts) << "round " << round;
  }
  EXPECT_GT(groups, 200u);
}

}  // namespace
