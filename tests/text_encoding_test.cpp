// Names as UTF-8 text: UTF-8 kept, every other byte read as Latin-2.

#include "text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An as_utf8 input and the exact bytes it must give. A string built from a plain literal stops at
// its first NUL, so the case with "\0" passes its length, 5, as well; without it only "a" would be
// tested.
struct encoding_case {
  const char* name;
  std::string bytes;
  std::string expected;
};

// The choice is made sequence by sequence, not once for the whole string: in "mixed", C3 A9 is
// kept and the E9 after it becomes C3 A9 too. A malformed sequence is converted one byte at a
// time, so E0 80 AF gives three characters.
TEST(as_utf8, keeps_utf8_and_reads_other_bytes_as_latin2) {
  const encoding_case cases[] = {
      {"empty", "", ""},
      {"ascii", "Name_1,->", "Name_1,->"},
      {"controls stay bytes", std::string("a\0b\x1b\x7f", 5), std::string("a\0b\x1b\x7f", 5)},
      {"utf-8 two bytes", "\xc5\x91r\xc3\xa9s", "\xc5\x91r\xc3\xa9s"},
      {"utf-8 three and four bytes", "\xe2\x86\x92\xf0\x9f\x98\x80",
       "\xe2\x86\x92\xf0\x9f\x98\x80"},
      {"latin-2 o double acute", "\xf5", "\xc5\x91"},
      {"latin-2 u double acute", "\xfb", "\xc5\xb1"},
      {"latin-2 e acute, as in the verdict", "vesztes\xe9gmentes", "vesztes\xc3\xa9gmentes"},
      {"latin-2 L stroke and dot above", "\xa3\xff", "\xc5\x81\xcb\x99"},
      {"no-break space", "\xa0", "\xc2\xa0"},
      {"c1 control", "\x85", "\xc2\x85"},
      {"lead byte without its continuation", "\xc3(", "\xc4\x82("},
      {"cut short at the end", "\xe2\x86", "\xc3\xa2\xc2\x86"},
      {"overlong slash", "\xc0\xaf", "\xc5\x94\xc5\xbb"},
      {"overlong three bytes", "\xe0\x80\xaf", "\xc5\x95\xc2\x80\xc5\xbb"},
      {"surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
      {"lone continuation", "\x80", "\xc2\x80"},
      {"mixed", "\xc3\xa9\xe9", "\xc3\xa9\xc3\xa9"},
  };
  for (const encoding_case& c : cases) EXPECT_EQ(as_utf8(c.bytes), c.expected) << c.name;
}

}  // namespace
