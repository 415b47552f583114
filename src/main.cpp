// lossless [OPTION...] [INPUT [RESULT]]: decides whether a decomposition is
// lossless.
//
// Reads INPUT ("input2k.txt" by default), chases its tableau, writes one line
// break to standard output and then RESULT ("output.txt" by default): a copy
// of every input line and the verdict. With --trace the tableau is written to
// standard output before that line break, as built and after every change. A
// run that fails says why in one line on standard error and leaves RESULT as
// it was.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "decomposition.h"
#include "result_file.h"
#include "text_fields.h"

namespace {

namespace fs = std::filesystem;

// How a run ends.
enum status : int {
  status_ok = 0,       // a verdict was written, or the help or version shown
  status_failed = 1,   // the input, the problem or the result file was at fault
  status_usage = 2,    // the command line was at fault; no file was touched
};

// Every line ends with CR LF, like everything the tool writes.
const char* const usage_text =
    "usage: lossless [OPTION...] [INPUT [RESULT]]\r\n"
    "\r\n"
    "Decides by the tableau test (the chase) whether the decomposition in INPUT\r\n"
    "is lossless under its functional dependencies, writes one line break to\r\n"
    "standard output and writes RESULT: a copy of INPUT and the verdict.\r\n"
    "\r\n"
    "  INPUT          the problem, default input2k.txt\r\n"
    "  RESULT         the result file, default output.txt\r\n"
    "\r\n"
    "  -t, --trace    write the dependencies and the tableau to standard output,\r\n"
    "                 as built and after every application that changed it\r\n"
    "  -h, --help     show this text and exit\r\n"
    "      --version  show the version and exit\r\n"
    "      --         end the options; later arguments are file names\r\n"
    "\r\n"
    "Exit status: 0 verdict written, 1 run failed (RESULT left as it was),\r\n"
    "2 unknown option (no file touched).\r\n";


// What the command line asks for.
struct options {
  enum { test, help, version } action = test;
  std::string inname = "input2k.txt";
  std::string outname = "output.txt";
  bool trace = false;
  std::optional<std::string> unknown;  // the first argument taken for an unknown option
};

// The end of a failed run: the message for standard error and the status.
struct failure {
  std::string message;
  status code = status_failed;
};

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

// Options may stand anywhere among the file names until "--"; a lone "-" is a
// file name. The first two file names are INPUT and RESULT, the rest are
// ignored. Help wins over the version.
options parse(const std::vector<std::string>& args) {
  options o;
  std::vector<std::string> names;
  bool only_names = false;
  for (const std::string& arg : args) {
    if (only_names || arg.size() < 2 || arg[0] != '-')
      names.push_back(arg);
    else if (arg == "--")
      only_names = true;
    else if (arg == "-t" || arg == "--trace")
      o.trace = true;
    else if (arg == "-h" || arg == "--help")
      o.action = options::help;
    else if (arg == "--version") {
      if (o.action != options::help) o.action = options::version;
    } else if (!o.unknown)
      o.unknown = arg;
  }
  if (names.size() > 0) o.inname = names[0];
  if (names.size() > 1) o.outname = names[1];
  return o;
}

std::optional<std::string> read_file(const std::string& name) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in large blocks, with room made at once for a file of known size;
  // pipes and devices are read to their end all the same.
  std::string bytes;
  const std::uintmax_t size = fs::file_size(name, ec);
  if (!ec && size < bytes.max_size()) bytes.reserve(static_cast<std::size_t>(size));
  std::vector<char> block(1 << 20);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

std::optional<failure> run_test(const options& o) {
  std::optional<std::string> input;
  std::optional<decomposition> c;
  try {
    input = read_file(o.inname);
    if (!input) return failure{"cannot read the input file: " + in_quotes(o.inname)};
    if (same_file(o.inname, o.outname))
      return failure{"the input and result files are the same file: " + in_quotes(o.outname)};
    c.emplace(*input);
  } catch (const std::bad_alloc&) {
    return failure{o.inname + ": not enough memory to read the problem"};
  }

  try {
    c->build_table();
    // The trace is held back until the chase has run, so that a failed run
    // writes nothing to standard output.
    std::ostringstream trace;
    std::function<void(std::size_t, std::size_t)> step;
    if (o.trace) {
      c->print_deps(trace);
      c->print_table(trace);
      step = [&c, &trace](std::size_t pass, std::size_t i) {
        trace << "pass " << pass << ", ";
        c->print_dep(i, trace);
        c->print_table(trace);
      };
    }
    // Without the trace only the verdict is shown, and the chase may stop as
    // soon as it is settled.
    if (auto bad = o.trace ? c->chase(step) : c->chase_verdict())
      return failure{o.inname + ":" + std::to_string(bad->line) + ": dependency names " +
                     in_quotes(bad->name) + ", which no scheme holds"};
    std::cout << trace.str();
  } catch (const std::bad_alloc&) {
    const std::size_t rows = c->schemes.size(), cols = c->attributes.size();
    c.reset();
    return failure{o.inname + ": not enough memory for a tableau of " + std::to_string(rows) +
                   " rows and " + std::to_string(cols) + " columns"};
  }

  std::string result;
  try {
    result = result_text(*input, c->is_lossless());
  } catch (const std::bad_alloc&) {
    return failure{"not enough memory to write the result file: " + in_quotes(o.outname)};
  }
  std::cout << line_break << std::flush;
  if (!write_result(o.outname, result))
    return failure{"cannot write the result file: " + in_quotes(o.outname)};
  return std::nullopt;
}

std::optional<failure> run(const options& o) {
  if (o.unknown)
    return failure{"unknown option " + in_quotes(*o.unknown) + "; try 'lossless --help'",
                   status_usage};
  switch (o.action) {
    case options::help:
      std::cout << usage_text;
      break;
    case options::version:
      std::cout << "lossless " << LOSSLESS_VERSION << line_break;
      break;
    case options::test:
      return run_test(o);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The tool writes its own line breaks, the same bytes on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto f = run(parse(args))) {
    std::cerr << "lossless: " << f->message << '\n';
    return f->code;
  }
  return status_ok;
}
