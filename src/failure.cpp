/*
 * Builds the text of a failure: message puts place before in_words and appends the error code's
 * own text, while file name, name and wording go through escaped, so control bytes in them can't
 * break the line.
 */
#include "failure.h"

std::string message(const failure& f) {
  std::string text = place(f) + in_words(f.lead, f.name, f.tail);
  if (f.why) text += ": " + f.why.message();
  return text;
}

std::string place(const failure& f) {
  // Without a file the line number is dropped too.
  if (f.file.empty()) return {};
  return escaped(f.file) + (f.line > 0 ? ":" + std::to_string(f.line) : std::string()) + ": ";
}

std::string in_words(std::string_view lead, const std::optional<std::string>& name,
                     std::string_view tail) {
  return escaped(lead) + (name ? in_quotes(*name) : std::string()) + escaped(tail);
}

std::string escaped(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    // A signed char would make UTF-8 bytes negative, and so escaped as control bytes.
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b != 0x7f)
      text += ch;
    else if (b == '\n')
      text += "\\n";
    else if (b == '\r')
      text += "\\r";
    else if (b == '\t')
      text += "\\t";
    else
      text += std::string("\\x") + digits[b >> 4] + digits[b & 15];
  }
  return text;
}

std::string in_quotes(std::string_view text) {
  constexpr std::size_t longest = 100;
  if (text.size() <= longest) return "'" + escaped(text) + "'";
  // Backs off continuation bytes, at most three, so a UTF-8 character starting at 99 is dropped
  // whole.
  std::size_t cut = longest;
  while (cut > longest - 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  return "'" + escaped(text.substr(0, cut)) + "...' (" + std::to_string(text.size()) + " bytes)";
}
