// The whole run of the tool, from its arguments to its exit status.
//
// lossless [OPTION...] [INPUT [RESULT]] reads INPUT ("input2k.txt" by
// default), chases its tableau, writes one line break to standard output and
// then RESULT ("output.txt" by default): a copy of every input line and the
// verdict. INPUT "-" is standard input and RESULT "-" standard output, where
// the result follows the line break. With --trace the tableau is written to
// standard output before that line break, as built and after every change;
// with --explain, why the verdict holds, after the trace if there is one;
// with --table, the tableau as built, before both; --format writes those
// three as Markdown or LaTeX (table_format.h), as a whole LaTeX document
// under --format=latex-document; with --verdict the verdict follows the
// line break as a line; with --json the run is one JSON object
// (json_output.h) in place of the line break.
// --batch decides every file name as an input, writes no result file and
// gives a line (or an object) per input instead. --lang or the locale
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
// ("hu_HU.UTF-8", "hu", "hungarian"), English otherwise. The first of
// LC_ALL, LC_CTYPE and LANG that is not empty says whether the terminal
// takes UTF-8: when it holds "UTF-8" or "UTF8" in any case. Then the
// verdict's words on standard output are UTF-8, else the result file's
// bytes.
struct run_environment {
  std::string lc_all;         // LC_ALL
  std::string lc_messages;    // LC_MESSAGES
  std::string lang;           // LANG
  std::string lc_ctype = {};  // LC_CTYPE
};

// Runs the tool on the command-line arguments `args` (the program's name left
// out) in the environment `env`, with `in`, `out` and `err` as its standard
// input, output and error, and returns the exit status (exit_status in
// failure.h): 0 for a verdict, 3 for a lossy one under --status, 1 for a
// run that failed and 2 for a fault of the command line; under --batch 1
// when an input failed, else 3 under --status when one was lossy, else 0.
// Files are named as on the command line, relative to the current
// directory. `in` is read only for the INPUT "-"; `out` gets the line break
// (or the JSON object, or a batch line per input), the tableau as built,
// the trace and the explanation (those asked for, in that order) before
// it, the verdict's line and the
// RESULT "-" after it, or the help or the version; `err` gets a line per
// warning, "lossless: FILE:LINE: warning: " and what looks wrong, and for a
// run that fails one line more, "lossless: " and what went wrong, each ended
// by LF. Under --json a failure is also an object on `out`; under --batch an
// input that fails is only its line on `out`. Every failure, running out of
// memory included, ends here as a status: nothing is thrown.
int run_lossless(const std::vector<std::string>& args, const run_environment& env, std::istream& in,
                 std::ostream& out, std::ostream& err);
