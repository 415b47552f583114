// How a run fails: one value that travels from where something went wrong
// up to run_lossless (driver.h), which alone writes it as the error line and
// picks the exit status.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// How a run ends.
enum exit_status : int {
  status_ok = 0,      // a verdict was written, or the help or version shown
  status_failed = 1,  // the input, the problem or the result file was at fault
  status_usage = 2,   // the command line was at fault; no file was touched
  status_lossy = 3,   // under --status: a verdict was written, and it was not lossless
};

// What went wrong, and where. In words it is `lead`, the name in quotes if
// there is one, then `tail`; the place comes before it and the system's
// reason after it.
struct failure {
  std::string file;      // the file at fault, as the command line names it, if any
  std::size_t line = 0;  // its line, from 1, or 0 for the whole file
  std::string lead;
  std::optional<std::string> name;  // the name at fault, as read, if any
  std::string tail;
  std::error_code why;  // the system's reason, if there is one
  exit_status status = status_failed;
};

// The failure as the error line shows it, without "lossless: " and the line
// break: its place, its words and ": " and the system's reason. Bytes from
// the input are escaped.
std::string message(const failure& f);

// Where the failure is, as its error line begins: "FILE:LINE: ", "FILE: ", or
// nothing for one about no file.
std::string place(const failure& f);

// `lead`, `name` in quotes and `tail`, as message writes them.
std::string in_words(std::string_view lead, const std::optional<std::string>& name,
                     std::string_view tail);

// `bytes` as an error line shows them: bytes below 0x20 and 0x7F escaped
// (\n, \r, \t, \x1b), so that nothing from the input can move the terminal
// or break the line.
std::string escaped(std::string_view bytes);

// A name or file name in quotes, escaped; one of more than 100 bytes is cut
// there, at the start of a UTF-8 character, and its length given.
std::string in_quotes(std::string_view text);
