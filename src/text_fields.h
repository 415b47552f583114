// Splitting text into lines and fields.
//
// Input files follow the Windows text convention on every platform: CR LF or
// LF ends a line, a CR not followed by LF is an ordinary byte, and the first
// byte 0x1A ends the data as the end of the file does. All other bytes pass
// unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_words.h"

// Every line break the tool writes, to files and to standard output.
inline constexpr char line_break[] = "\r\n";

// The lines of `bytes` under the convention above, without their line breaks.
// There is always one line more than there are line breaks: a text that ends
// with a line break ends with an empty line, and the empty text is one empty
// line. The views point into `bytes`.
std::vector<std::string_view> text_lines(std::string_view bytes);

// Calls f(k, marks) for each eight bytes of `text` from position k, marks
// the bytes_equal mask of those that equal `byte`; the last bytes, fewer
// than eight, as a word whose missing bytes are never marked.
template <class F>
void for_each_word_marks(std::string_view text, char byte, F f) {
  const char* const bytes = text.data();
  const auto wanted = static_cast<unsigned char>(byte);
  std::size_t k = 0;
  for (; k + 8 <= text.size(); k += 8) f(k, bytes_equal(word_at(bytes + k), wanted));
  // The bytes past the end read as zeros, which must not count.
  const std::size_t left = text.size() - k;
  if (left > 0)
    f(k, bytes_equal(bytes_at(bytes + k, left), wanted) & ((std::uint64_t{1} << (8 * left)) - 1));
}

// Calls f with the position of each byte of `text` that equals `byte`, in
// turn. For bytes as frequent as the commas between short names: the bytes
// are looked at eight at a time, without a branch per byte or a search call
// per find.
template <class F>
void for_each_byte(std::string_view text, char byte, F f) {
  for_each_word_marks(text, byte, [&](std::size_t k, std::uint64_t marks) {
    for (; marks != 0; marks &= marks - 1) f(k + lowest_marked(marks));
  });
}

// How many bytes of `text` equal `byte`. A long text goes to sixteen
// counters of a byte each, which compilers keep in one vector register and
// which are added up before any can reach 256; the rest goes eight bytes at
// a time, a word's marks moved to the bottom bits of their bytes and summed
// by a multiplication into its top byte.
inline std::size_t byte_count(std::string_view text, char byte) {
  constexpr std::size_t lanes = 16, most = 255 * lanes, long_text = 64;
  const char* const bytes = text.data();
  std::size_t count = 0, k = 0;
  if (text.size() >= long_text)
    while (text.size() - k >= lanes) {
      const std::size_t end = k + std::min(most, (text.size() - k) / lanes * lanes);
      unsigned char lane[lanes] = {};
      for (; k < end; k += lanes)
        for (std::size_t q = 0; q < lanes; ++q)
          lane[q] = static_cast<unsigned char>(lane[q] + (bytes[k + q] == byte));
      for (const unsigned char c : lane) count += c;
    }
  for_each_word_marks(text.substr(k), byte, [&](std::size_t, std::uint64_t marks) {
    count += static_cast<std::size_t>(((marks >> 7) * 0x0101010101010101u) >> 56);
  });
  return count;
}

// Position of the next `sep` in `text` at or after `from`, or npos; an empty
// separator never occurs, so no caller can loop on it. A one-byte separator
// is looked for as a byte, which the library finds many at a time.
inline std::size_t next_separator(std::string_view text, std::string_view sep, std::size_t from) {
  if (sep.size() == 1) return text.find(sep[0], from);
  return sep.empty() ? std::string_view::npos : text.find(sep, from);
}

// The number of fields of `text` split at `sep`: one more than the number of
// non-overlapping occurrences of `sep`, found left to right. The empty text
// has one field. `sep` must not be empty.
int field_count(std::string_view text, std::string_view sep);

// Field `n` (from 0) of `text` split at `sep`. Fields may be empty; the last
// one runs to the end of the text, and asking for a field beyond the last
// gives the last. `sep` must not be empty.
std::string field(std::string_view text, std::string_view sep, int n);

// All fields of `text` split at `sep`, in one left-to-right scan: element i is
// field(text, sep, i). The views point into `text`. `sep` must not be empty.
std::vector<std::string_view> split(std::string_view text, std::string_view sep);

// The fields of many texts in one list, text after text, and where each
// text's fields end in it.
struct field_lists {
  std::vector<std::string_view> fields;
  std::vector<std::size_t> ends;
};

// Calls f with each field of split(text, sep) in turn, without making the
// list. `sep` must not be empty.
template <class F>
void for_each_field(std::string_view text, std::string_view sep, F f) {
  if (sep.size() == 1) {
    std::size_t start = 0;
    for_each_byte(text, sep[0], [&](std::size_t at) {
      f(text.substr(start, at - start));
      start = at + 1;
    });
    f(text.substr(start));
    return;
  }
  std::size_t start = 0;
  for (std::size_t pos = next_separator(text, sep, 0); pos != std::string_view::npos;
       pos = next_separator(text, sep, start)) {
    f(text.substr(start, pos - start));
    start = pos + sep.size();
  }
  f(text.substr(start));
}
