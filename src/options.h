// The command line of the tool: what it asks for, read as getopt_long reads
// one, and the help text that lists it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "failure.h"
#include "language.h"
#include "table_format.h"

// The file name that stands for standard input as INPUT and for standard
// output as RESULT; a file of that name is reached as "./-".
inline constexpr std::string_view standard_stream = "-";

// What the command line asks for.
struct options {
  enum { decide, help, version } action = decide;
  std::string inname = "input2k.txt";
  std::string outname = "output.txt";
  bool batch = false;               // decide every file name as an input, write no result file
  std::vector<std::string> inputs;  // under --batch: every file name, in order
  bool trace = false;
  bool explain = false;      // after the trace, if there is one
  bool explain_all = false;  // the explanation bounds nothing
  bool table = false;        // the tableau as built, before the trace and explanation
  table_format format = table_format::text;  // of the table, the trace and the explanation
  bool latex_document = false;               // LaTeX as a complete document, not a part of one
  bool json = false;                         // an object per input in place of the line break
  bool status = false;                       // a lossy verdict exits with status_lossy
  bool verdict = false;                      // the verdict as a line after the line break
  language lang = language::en;              // of the explanation, the trace's verdict, the usage
  bool utf8 = false;                         // the terminal takes UTF-8, as the locale says
  bool strict = false;                       // warnings end the run as errors
  std::optional<failure> usage_fault;        // the first thing wrong with the command line
  std::vector<std::string> ignored;          // file names after RESULT
};

// Reads the command line `args` (the program's name left out) in the
// environment `env`, with the options in any order among the file names
// until "--". Short options may share one dash ("-te"); --lang and --format
// take their value after "=" or as the next argument; --explain takes only
// "=all". The first two file names are INPUT and RESULT and the rest are
// ignored, but under --batch every one is an input. Help wins over the
// version, the last --lang or --format over earlier ones (and the locale),
// and the first fault over everything; options that do not go together
// (--json with --explain, --verdict, --table or a --format other than
// text; --batch with --table or such a --format; such a --format without
// --explain, --trace or --table) and --batch without a file name are faults
// found after every argument has been read.
options parse(const std::vector<std::string>& args, const run_environment& env);

// The help in `lang`, its lines ended by CR LF like everything the tool
// writes to standard output.
const char* usage_text(language lang);
