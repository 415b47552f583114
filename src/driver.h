// The whole run of the tool, from its arguments to its exit status.
//
// lossless [OPTION...] [INPUT [RESULT]] reads INPUT ("input2k.txt" by
// default), chases its tableau, writes one line break to standard output and
// then RESULT ("output.txt" by default): a copy of every input line and the
// verdict. With --trace the tableau is written to standard output before
// that line break, as built and after every change; with --explain, why the
// verdict holds, after the trace if there is one. --lang or the locale
// chooses the language of the texts for people; the result file, the errors
// and the warnings do not change with it. What looks wrong in the input is
// warned about on standard error, and with --strict ends the run instead. A
// run that fails says why in one line on standard error and leaves RESULT
// as it was.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "failure.h"

// What a run reads from its environment: the locale variables, each as the
// process has it or empty when it is not set. The first of LC_ALL,
// LC_MESSAGES and LANG that is not empty chooses the language (language.h)
// when the command line gives no --lang: Hungarian when it starts with "hu"
// ("hu_HU.UTF-8", "hu", "hungarian"), English otherwise.
struct run_environment {
  std::string lc_all;       // LC_ALL
  std::string lc_messages;  // LC_MESSAGES
  std::string lang;         // LANG
};

// Runs the tool on the command-line arguments `args` (the program's name left
// out) in the environment `env`, with `in`, `out` and `err` as its standard
// input, output and error, and returns the exit status (exit_status in
// failure.h). Files are named as on the command line, relative to the
// current directory. Nothing is read from `in`; `out` gets the line break,
// the trace or the explanation (both, the trace first), the help or the
// version; `err` gets a line per warning, "lossless: FILE:LINE: warning: "
// and what looks wrong, and for a run that fails one line more, "lossless: "
// and what went wrong, each ended by LF. Every failure, running out of
// memory included, ends here as a status: nothing is thrown.
int run_lossless(const std::vector<std::string>& args, const run_environment& env, std::istream& in,
                 std::ostream& out, std::ostream& err);
