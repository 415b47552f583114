// The run as JSON: what was read, the verdict, the starting tableau and the
// failure, each parsed back with a JSON parser.

#include "json_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "decomposition.h"
#include "failure.h"

namespace {

using nlohmann::json;

// The object print_json writes for `text` read from the file `input`,
// chased to its end, and the line it wrote.
json decided(const std::string& text, std::string* line = nullptr) {
  decomposition c(text);
  EXPECT_FALSE(c.build_table());
  c.chase();
  std::ostringstream out;
  print_json(out, "in.txt", c);
  if (line) *line = out.str();
  return json::parse(out.str());
}

TEST(print_json, gives_the_problem_the_verdict_and_the_starting_tableau) {
  std::string line;
  const json j = decided("P,Q\nQ,R\n\nQ->R\n", &line);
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
