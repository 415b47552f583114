#include "text_fields.h"

namespace {

constexpr char end_of_data = '\x1a';

}  // namespace

std::vector<std::string_view> text_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(end_of_data));
  std::vector<std::string_view> lines;
  // Line breaks are few beside the other bytes. Counting them looks at
  // every word; to find them, the library's search skips the bytes between
  // them many at a time, which is faster than looking at each word.
  lines.reserve(1 + byte_count(bytes, '\n'));
  std::size_t start = 0;
  for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos;
       lf = bytes.find('\n', start)) {
    std::size_t end = lf;
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.push_back(bytes.substr(start, end - start));
    start = lf + 1;
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

int field_count(std::string_view text, std::string_view sep) {
  int count = 1;
  for (std::size_t pos = next_separator(text, sep, 0); pos != std::string_view::npos;
       pos = next_separator(text, sep, pos + sep.size()))
    ++count;
  return count;
}

std::string field(std::string_view text, std::string_view sep, int n) {
  std::size_t start = 0;
  std::size_t end = next_separator(text, sep, 0);
  while (n > 0 && end != std::string_view::npos) {
    --n;
    start = end + sep.size();
    end = next_separator(text, sep, start);
  }
  return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

std::vector<std::string_view> split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> fields;
  for_each_field(text, sep, [&](std::string_view f) { fields.push_back(f); });
  return fields;
}
