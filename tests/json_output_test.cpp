// The run as JSON: what was read, the verdict, the starting tableau and the
// failure, each parsed back with a JSON parser.

#include "json_output.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decomposition.h"
#include "explain.h"
#include "failure.h"
#include "generate.h"

namespace {

using nlohmann::json;

// The object print_json writes for `text` read from the file "in.txt",
// with the trace where `trace`, and the line it wrote.
json decided(const std::string& text, bool trace = false, std::string* line = nullptr) {
  decomposition c(text);
  EXPECT_FALSE(c.build_table());
  const explanation e = explain(c);
  std::ostringstream out;
  print_json(out, "in.txt", c, e, trace);
  if (line) *line = out.str();
  return json::parse(out.str());
}

TEST(print_json, gives_the_problem_the_verdict_and_the_starting_tableau) {
  std::string line;
  const json j = decided("P,Q\nQ,R\n\nQ->R\n", false, &line);
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, ended by CR LF";
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  const json expected = json::parse(R"({
    "input": "in.txt",
    "verdict": "lossless",
    "verdict_text": "vesztes\u00e9gmentes",
    "attributes": ["P", "Q", "R"],
    "schemes": [{"line": 1, "names": ["P", "Q"], "columns": [1, 2]},
                {"line": 2, "names": ["Q", "R"], "columns": [2, 3]}],
    "dependencies": [{"line": 4, "lhs": ["Q"], "rhs": ["R"]}],
    "tableau": {"rows": 2, "columns": 3,
                "cells": [["a1", "a2", "b13"], ["b21", "a2", "a3"]]},
    "explanation": {"complete_row": 1, "identifications": 1,
                    "steps": [{"pass": 1, "dependency": 1, "rows": [1, 2], "column": 3,
                               "old": "b13", "new": "a3", "also": []}],
                    "steps_left_out": 0},
    "warnings": [],
    "error": null
  })");
  EXPECT_EQ(j, expected);
}

TEST(print_json, lists_the_verdict_and_the_warnings_of_a_lossy_problem) {
  const json j = decided("A,B \nC\n\nA->C\n");
  EXPECT_EQ(j["verdict"], "lossy");
  EXPECT_EQ(j["verdict_text"], "nem vesztes\u00e9gmentes");
  EXPECT_EQ(j["warnings"], json::parse(R"([{"line": 1, "text": "name 'B ' ends with a space"}])"));
}

TEST(print_json, reads_names_that_are_not_utf8_as_latin2) {
  // "tű" and "ár" in Latin-2, and "é" in UTF-8.
  const json j = decided("t\xfb,\xe1r\n\xc3\xa9,t\xfb\n\nt\xfb->\xc3\xa9\n");
  EXPECT_EQ(j["attributes"], json::parse(R"(["t\u0171", "\u00e9", "\u00e1r"])"))
      << "sorted by their bytes: 't' 0x74, 0xc3 and 0xe1";
  EXPECT_EQ(j["dependencies"][0]["rhs"], json::parse(R"(["\u00e9"])"));
}

TEST(print_json, writes_cells_only_up_to_the_limit) {
  // 100 schemes of one name each: 100 x 100 cells, at the limit; one more
  // scheme passes it.
  for (int n : {100, 101}) {
    std::string text;
    for (int k = 0; k < n; ++k) text += "N" + std::to_string(k) + "\n";
    const json j = decided(text);
    EXPECT_EQ(j["tableau"]["rows"], n);
    EXPECT_EQ(j["tableau"]["columns"], n);
    EXPECT_EQ(j["tableau"].contains("cells"), n * n <= static_cast<int>(json_cell_limit)) << n;
    EXPECT_EQ(j["schemes"][n - 1]["columns"].size(), 1u);
  }
}

TEST(print_json_failure, gives_what_went_wrong_where) {
  decomposition read("A\nB\n\nA->B \n");
  const std::optional<failure> f = read.build_table();
  ASSERT_TRUE(f);
  failure at = *f;
  at.file = "in.txt";
  std::ostringstream out;
  print_json_failure(out, "in.txt", &read, at);
  const json expected = json::parse(R"({
    "input": "in.txt",
    "verdict": null,
    "warnings": [{"line": 4, "text": "name 'B ' ends with a space"}],
    "error": {"message": "in.txt:4: dependency names 'B ', which no scheme holds; did you mean 'B'?",
              "what": "dependency names 'B ', which no scheme holds; did you mean 'B'?",
              "file": "in.txt", "line": 4, "name": "B ", "reason": null, "status": 1}
  })");
  EXPECT_EQ(json::parse(out.str()), expected);

  failure unreadable;
  unreadable.file = "gone.txt";
  unreadable.lead = "cannot read the input file";
  unreadable.why = std::make_error_code(std::errc::no_such_file_or_directory);
  std::ostringstream none;
  print_json_failure(none, "gone.txt", nullptr, unreadable);
  const json j = json::parse(none.str());
  EXPECT_EQ(j["warnings"], json::array());
  EXPECT_EQ(j["error"]["line"], nullptr);
  EXPECT_EQ(j["error"]["name"], nullptr);
  EXPECT_EQ(j["error"]["reason"],
            std::make_error_code(std::errc::no_such_file_or_directory).message());
}

}  // namespace

// The issue's worked lossy problem: the chase's steps with the rows that
// change along, and the final tableau as the counterexample.
TEST(print_json, shows_how_a_counterexample_came_about) {
  const json j = decided("B\nB,C\nA,C,D\n\nB->A\nC->A\n", true);
  const json steps = json::parse(R"([
    {"pass": 1, "dependency": 1, "rows": [2, 1], "column": 1, "old": "b21", "new": "b11",
     "also": []},
    {"pass": 1, "dependency": 2, "rows": [2, 3], "column": 1, "old": "b11", "new": "a1",
     "also": [1]}])");
  EXPECT_EQ(j["explanation"]["complete_row"], nullptr);
  EXPECT_EQ(j["explanation"]["steps"], steps);
  EXPECT_EQ(j["explanation"]["steps_left_out"], 0);
  EXPECT_EQ(j["explanation"]["counterexample"], json::parse(R"({"rows": 3, "columns": 4,
    "cells": [["a1", "a2", "b13", "b14"], ["a1", "a2", "a3", "b24"], ["a1", "b32", "a3", "a4"]]})"));
  EXPECT_EQ(j["trace"], steps) << "the chase makes no other identification";
}

// Every step read back from the object alone, from the starting tableau:
// its two rows agree on its dependency's left side, its row holds the old
// symbol and the other row the new one, the old symbol stands in exactly
// its row and the rows named with it, and is replaced by the new one there.
// The explanation's steps end with the complete row distinguished; the
// trace's with the counterexample, where it is written out.
void replay(const json& j, const std::string& name) {
  const json& deps = j["dependencies"];
  std::map<std::string, int> column;
  for (std::size_t k = 0; k < j["attributes"].size(); ++k)
    column[j["attributes"][k].get<std::string>()] = static_cast<int>(k);
  using table = std::vector<std::vector<std::string>>;
  auto run = [&](const json& steps, table cells) -> table {
    for (const json& s : steps) {
      const int r = s["rows"][0].get<int>() - 1, o = s["rows"][1].get<int>() - 1;
      const int col = s["column"].get<int>() - 1;
      const json& d = deps[s["dependency"].get<int>() - 1];
      for (const json& lhs : d["lhs"]) {
        const int k = column.at(lhs.get<std::string>());
        EXPECT_EQ(cells[r][k], cells[o][k]) << name << ": rows agree on the left side";
      }
      EXPECT_EQ(cells[r][col], s["old"]) << name;
      EXPECT_EQ(cells[o][col], s["new"]) << name;
      std::vector<int> holding;
      for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i][col] == s["old"] && static_cast<int>(i) != r)
          holding.push_back(static_cast<int>(i) + 1);
      EXPECT_EQ(json(holding), s["also"]) << name << ": the rows that change along";
      for (auto& row : cells)
        if (row[col] == s["old"]) row[col] = s["new"].get<std::string>();
    }
    return cells;
  };
  const auto start = j["tableau"]["cells"].get<table>();
  const json& e = j["explanation"];
  const auto explained = run(e["steps"], start);
  if (!e["complete_row"].is_null()) {
    for (const std::string& x : explained[e["complete_row"].get<int>() - 1])
      EXPECT_EQ(x[0], 'a') << name << ": the complete row ends distinguished";
  }
  const auto traced = run(j["trace"], start);
  if (e["complete_row"].is_null()) {
    EXPECT_EQ(json(traced), e["counterexample"]["cells"]) << name;
    EXPECT_EQ(e["steps_left_out"].get<std::size_t>() + e["steps"].size(),
              e["identifications"].get<std::size_t>())
        << name;
  }
  EXPECT_EQ(j["trace"].size(), e["identifications"].get<std::size_t>()) << name;
}

TEST(print_json, replays_from_the_object_alone) {
  for (family f : all_families())
    for (std::uint64_t seed = 1; seed <= 3; ++seed)
      replay(decided(generate(f, 0.002, seed), true),
             std::string(family_name(f)) + ", seed " + std::to_string(seed));
  std::mt19937 rng(7);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int k = 0; k < 400; ++k) {
    std::string text;
    const int names = 2 + below(5);
    for (int i = 1 + below(6); i > 0; --i) {
      std::string line;
      for (int w = 1 + below(3); w > 0; --w)
        line += (line.empty() ? "" : ",") + std::string(1, 'A' + below(names));
      text += line + "\n";
    }
    const decomposition held(text);
    text += "\n";
    auto side = [&] {
      return held
          .attributes[static_cast<std::size_t>(below(static_cast<int>(held.attributes.size())))];
    };
    for (int d = below(6); d > 0; --d) text += side() + "," + side() + "->" + side() + "\n";
    replay(decided(text, true), "random problem " + std::to_string(k) + ":\n" + text);
  }
}

// Past the limit the counterexample lists the cells the chase changed, and
// the starting tableau none.
TEST(print_json, lists_a_large_counterexample_by_its_changed_cells) {
  std::string text = "K,X\nK,Y\n";
  for (int k = 0; k < 120; ++k) text += "N" + std::to_string(k) + "\n";
  text += "\nK->X\n";
  const json j = decided(text);
  EXPECT_FALSE(j["tableau"].contains("cells"));
  EXPECT_EQ(j["verdict"], "lossy");
  const json& c = j["explanation"]["counterexample"];
  EXPECT_FALSE(c.contains("cells"));
  // Columns: K, N0..N119 in byte order, X, Y; row 2's X becomes a.
  const int x = 1 + 120 + 1;
  EXPECT_EQ(c["changed"], json::parse("[{\"row\": 2, \"column\": " + std::to_string(x) +
                                      ", \"symbol\": \"a" + std::to_string(x) + "\"}]"));
}
