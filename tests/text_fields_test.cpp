/*
 * Checks the functions that cut a text at a separator or a line break, and the byte search, each
 * against expected pieces or positions. Two constant tables hold the cases for fields and for
 * lines, and a loop in each test runs every row through the functions and names the row on
 * failure. The byte search has no table of answers: a plain loop works them out. The tests change
 * no shared state, so they can run in any order.
 */
#include "text_fields.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct fields_case {
  const char* name;
  // Rows with a NUL need the s suffix on the literal, or the string would end there.
  std::string text;
  // May be longer than one byte. It is matched from the left without overlap: "aa" in "aaaaa" is
  // found at 0 and 2, which leaves the "a" at 4.
  std::string sep;
  // Must hold at least one entry, since the test calls back() on it. A text with n separators has
  // n + 1 fields, so even the empty text has one, the empty field.
  std::vector<std::string> fields;
};

const std::vector<fields_case> fields_cases = {
    {"empty text", "", ",", {""}},
    {"one name", "P", ",", {"P"}},
    {"two names", "P,Q", ",", {"P", "Q"}},
    {"empty first", ",P", ",", {"", "P"}},
    {"empty last", "P,", ",", {"P", ""}},
    {"only separators", ",,", ",", {"", "", ""}},
    {"spaces and tabs belong to names", " P , Q\t", ",", {" P ", " Q\t"}},
    {"arrow", "P,Q->R", "->", {"P,Q", "R"}},
    {"arrow twice", "Q->R->P", "->", {"Q", "R", "P"}},
    {"no arrow", "Q,R", "->", {"Q,R"}},
    {"empty left side", "->R", "->", {"", "R"}},
    {"empty right side", "Q->", "->", {"Q", ""}},
    {"extra dash", "Q-->R", "->", {"Q-", "R"}},
    {"extra angle", "Q->>R", "->", {"Q", ">R"}},
    {"occurrences do not overlap", "aaaaa", "aa", {"", "", "a"}},
    {"bytes 0x80 to 0xFF", "\xe9,\x80\xff", ",", {"\xe9", "\x80\xff"}},
    {"NUL byte", "P\0,Q"s, ",", {"P\0"s, "Q"}},
    {"CR is an ordinary byte", "P\r,Q", ",", {"P\r", "Q"}},
    // Separators are found eight bytes at a time: these put them at both
    // ends of a word, several in one, none in a long run, and next to
    // bytes that differ from "," only in the top bit or by a carry.
    {"separators at the ends of words",
     ",abcdef,,ghijklm,",
     ",",
     {"", "abcdef", "", "ghijklm", ""}},
    {"many in one word", "a,b,c,d,e,f,g,h,i", ",", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
    {"long names",
     "abcdefghijklmnopq,rstuvwxyz0123456789",
     ",",
     {"abcdefghijklmnopq", "rstuvwxyz0123456789"}},
    {"near bytes",
     "\xac-+\x2d\xad,\x2b\x2c\xac\x0c\x6c",
     ",",
     {"\xac-+-\xad", "+", "\xac\x0c\x6c"}},
    {"one byte other than a comma", "abcdefghi;jklmnop;", ";", {"abcdefghi", "jklmnop", ""}},
};

TEST(text_fields, field_field_count_and_split_agree) {
  for (const fields_case& c : fields_cases) {
    const int count = static_cast<int>(c.fields.size());
    EXPECT_EQ(field_count(c.text, c.sep), count) << c.name;
    for (int n = 0; n < count; ++n)
      EXPECT_EQ(field(c.text, c.sep, n), c.fields[n]) << c.name << ": field " << n;
    // An index past the end gives the last field again, not an empty one: for "P,Q" the count is
    // 2, and fields 2 and 9 are both "Q".
    EXPECT_EQ(field(c.text, c.sep, count), c.fields.back()) << c.name << ": beyond the last";
    EXPECT_EQ(field(c.text, c.sep, count + 7), c.fields.back()) << c.name << ": far beyond";
    // The views own no bytes, so split gets the table's own string, which outlives them.
    std::vector<std::string_view> parts = split(c.text, c.sep);
    EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.end()), c.fields) << c.name;
  }
}

struct lines_case {
  const char* name;
  std::string bytes;
  // Each LF ends a line and takes one CR directly before it along. Only breaks before the first
  // 0x1A count: "P\r\n\x1a\r\nQ" has one, hence two lines, "P" and "".
  std::vector<std::string> lines;
};

const std::vector<lines_case> lines_cases = {
    {"empty text", "", {""}},
    {"no final line break", "P\nQ", {"P", "Q"}},
    {"final line break", "P\n", {"P", ""}},
    {"CR LF", "P\r\nQ\r\n", {"P", "Q", ""}},
    {"only line breaks", "\n\r\n", {"", "", ""}},
    {"lone CR", "P\rQ\n\r", {"P\rQ", "\r"}},
    {"CR before CR LF", "P\r\r\n", {"P\r", ""}},
    {"0x1A ends the data", "P\nQ\x1aR\nS", {"P", "Q"}},
    {"0x1A first", "\x1aP\n", {""}},
    {"0x1A after a line break", "P\r\n\x1a\r\nQ", {"P", ""}},
    {"0x1A between CR and LF", "P\r\x1a\n", {"P\r"}},
    {"NUL and high bytes", "P\0Q\n\xe9\xff"s, {"P\0Q"s, "\xe9\xff"}},
    // Line breaks are found eight bytes at a time: at both ends of a word,
    // several in one, after a long line, and in a last piece of a word.
    {"breaks at the ends of words", "\nabcdef\n\nghijklm\n", {"", "abcdef", "", "ghijklm", ""}},
    {"many in one word", "a\nb\r\nc\nd\n", {"a", "b", "c", "d", ""}},
    {"a long line then a short one",
     "abcdefghijklmnopqrstu\r\nvw\nx",
     {"abcdefghijklmnopqrstu", "vw", "x"}},
    {"near bytes", "\x8a\x0b\x09\n\x8a", {"\x8a\x0b\x09", "\x8a"}},
};

TEST(text_fields, text_lines) {
  for (const lines_case& c : lines_cases) {
    std::vector<std::string_view> lines = text_lines(c.bytes);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.name;
  }
}

// Where a byte occurs, against a plain search.
TEST(text_fields, bytes_found) {
  const std::vector<std::string> texts = {
      "", "-", "->", "a->b", "-->", "->->", "abcdefg->", "abcdefgh->i", "abcdefg-\x3e", "\0\0\0"s,
      "a\0b\0c\0d\0e\0"s, ",,,,,,,,,,,", "\xac\x2c\xad-\xbe>", "a,b->c,d",
      // More than a counter of a byte can hold.
      std::string(4097, ','), std::string(2 * 4080 + 17, '\xac')};
  for (const std::string& text : texts) {
    // Each text is searched for bytes it lacks as well. 0xAC is a comma with the top bit set, so a
    // search that ignored that bit would mix up the two.
    for (char byte : {',', '\0', '-', '>', '\xac'}) {
      std::vector<std::size_t> expected, found;
      for (std::size_t k = 0; k < text.size(); ++k)
        if (text[k] == byte) expected.push_back(k);
      // The vectors must match in order, so positions have to be reported from left to right, each
      // once.
      for_each_byte(text, byte, [&](std::size_t at) { found.push_back(at); });
      // The byte is printed as a number because NUL and 0xAC are not readable as characters.
      EXPECT_EQ(found, expected) << "byte " << int(byte) << " in \"" << text << '"';
      EXPECT_EQ(byte_count(text, byte), expected.size()) << "byte " << int(byte);
    }
  }
}

}  // namespace
