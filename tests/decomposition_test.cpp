// What the decomposition's own source holds besides the reader and the chase:
// building the tableau, its failures, and the verdict's words in the result
// file.

#include "decomposition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text_fields.h"

namespace {

const std::string lossless_text =
    "vesztes\xe9"
    "gmentes";
const std::string lossy_text =
    "nem vesztes\xe9"
    "gmentes";

struct text_case {
  const char* name;
  std::string input;
  bool lossless;
  std::string expected;
};

TEST(result_text, echoes_every_line_then_the_verdict) {
  const text_case cases[] = {
      {"empty input", "", false, "\r\n\r\n" + lossy_text},
      {"worked example", "P,Q\nQ,R\n\nQ->R\n", true,
       "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\n\r\n" + lossless_text},
      {"cr lf breaks", "P,Q\r\n\r\nQ->P\r\n", false, "P,Q\r\n\r\nQ->P\r\n\r\n\r\n" + lossy_text},
      {"no final break", "P\nQ", true, "P\r\nQ\r\n\r\n" + lossless_text},
      {"lone cr is a byte", "P\rQ\n", true, "P\rQ\r\n\r\n\r\n" + lossless_text},
      {"cr cr lf", "P\r\r\n", true, "P\r\r\n\r\n\r\n" + lossless_text},
      {"cr before the end of data", "P\r\x1a", true, "P\r\r\n\r\n" + lossless_text},
      {"0x1a ends the data",
       "P\nQ\x1a"
       "R\nS\n",
       false, "P\r\nQ\r\n\r\n" + lossy_text},
      {"0x1a first", "\x1aP\n", false, "\r\n\r\n" + lossy_text},
      {"only a line break", "\n", false, "\r\n\r\n\r\n" + lossy_text},
      {"nul and high bytes", std::string("P\0\xff\n", 4), true,
       std::string("P\0\xff\r\n\r\n\r\n", 9) + lossless_text},
      {"lines after the dependencies", "P\n\nP->P\n\nignored\n", true,
       "P\r\n\r\nP->P\r\n\r\nignored\r\n\r\n\r\n" + lossless_text},
  };
  for (const text_case& c : cases)
    EXPECT_EQ(result_text(text_lines(c.input), c.lossless), c.expected) << c.name;
}

TEST(verdict_text, is_the_result_file_s_words) {
  EXPECT_EQ(verdict_text(true), lossless_text);
  EXPECT_EQ(verdict_text(false), lossy_text);
}

// The name that ends the run comes with its line, as read, and the words of
// the error; the driver adds the file.
TEST(build_table, gives_the_name_that_ends_the_run) {
  decomposition c(std::string_view("P,Q\nQ,R\n\nQ->R\nQ->r\n"));
  const std::optional<failure> bad = c.build_table();
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->line, 5u);
  EXPECT_EQ(bad->name, "r");
  EXPECT_EQ(message(*bad), "dependency names 'r', which no scheme holds; did you mean 'R'?");
}

}  // namespace
