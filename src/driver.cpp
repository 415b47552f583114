#include "driver.h"

#include <cstdint>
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

#include "decomposition.h"
#include "result_file.h"
#include "text_fields.h"

namespace {

namespace fs = std::filesystem;

// Its lines end with CR LF, like everything the tool writes to standard
// output.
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
  exit_status code = status_failed;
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

// The bytes of the file `name`, or nothing when it cannot be read (or is a
// directory). Read in large blocks, with room made at once for a file of
// known size; pipes and devices are read to their end all the same.
std::optional<std::string> read_file(const std::string& name) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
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

// A test of the problem in o.inname, from reading it to writing o.outname.
class test_run {
 public:
  test_run(const options& o, std::ostream& out) : o_(o), out_(out) {}

  // Runs every step in turn; running out of memory in any of them ends the
  // run with a message that says what it was doing.
  std::optional<failure> operator()() {
    try {
      return steps();
    } catch (const std::bad_alloc&) {
      return out_of_memory();
    }
  }

 private:
  // What the run is doing, for the message when memory runs out.
  enum class stage { reading, chasing, tracing, writing };

  std::optional<failure> steps() {
    stage_ = stage::reading;
    input_ = read_file(o_.inname);
    if (!input_) return failure{"cannot read the input file: " + in_quotes(o_.inname)};
    if (same_file(o_.inname, o_.outname))
      return failure{"the input and result files are the same file: " + in_quotes(o_.outname)};
    c_.emplace(*input_);

    stage_ = stage::chasing;
    c_->build_table();
    // The trace is held back until the chase has run, so that a failed run
    // writes nothing to standard output.
    std::ostringstream trace;
    if (auto bad = o_.trace ? chase_traced(trace) : c_->chase_verdict())
      return failure{o_.inname + ":" + std::to_string(bad->line) + ": dependency names " +
                     in_quotes(bad->name) + ", which no scheme holds"};
    stage_ = stage::tracing;
    out_ << trace.str();

    stage_ = stage::writing;
    const std::string result = result_text(*input_, c_->is_lossless());
    out_ << line_break << std::flush;
    if (!write_result(o_.outname, result))
      return failure{"cannot write the result file: " + in_quotes(o_.outname)};
    return std::nullopt;
  }

  // The full chase, with the dependencies, the tableau as built and the
  // tableau after every change written to `trace`.
  std::optional<unknown_name> chase_traced(std::ostream& trace) {
    const decomposition& c = *c_;
    auto traced = [&](auto write) {
      stage_ = stage::tracing;
      write();
      stage_ = stage::chasing;
    };
    traced([&] {
      c.print_deps(trace);
      c.print_table(trace);
    });
    return c_->chase([&](std::size_t pass, std::size_t i) {
      traced([&] {
        trace << "pass " << pass << ", ";
        c.print_dep(i, trace);
        c.print_table(trace);
      });
    });
  }

  failure out_of_memory() {
    switch (stage_) {
      case stage::reading:
        break;
      case stage::chasing: {
        const std::size_t rows = c_->schemes.size(), cols = c_->attributes.size();
        c_.reset();
        return failure{o_.inname + ": not enough memory for a tableau of " +
                       std::to_string(rows) + " rows and " + std::to_string(cols) + " columns"};
      }
      case stage::tracing:
        c_.reset();
        return failure{o_.inname + ": not enough memory for the trace"};
      case stage::writing:
        c_.reset();
        return failure{"not enough memory to write the result file: " + in_quotes(o_.outname)};
    }
    c_.reset();
    input_.reset();
    return failure{o_.inname + ": not enough memory to read the problem"};
  }

  const options& o_;
  std::ostream& out_;
  stage stage_ = stage::reading;
  std::optional<std::string> input_;
  std::optional<decomposition> c_;
};

std::optional<failure> run(const options& o, std::ostream& out) {
  if (o.unknown)
    return failure{"unknown option " + in_quotes(*o.unknown) + "; try 'lossless --help'",
                   status_usage};
  switch (o.action) {
    case options::help:
      out << usage_text;
      break;
    case options::version:
      out << "lossless " << LOSSLESS_VERSION << line_break;
      break;
    case options::test:
      return test_run(o, out)();
  }
  return std::nullopt;
}

}  // namespace

int run_lossless(const std::vector<std::string>& args, std::istream&, std::ostream& out,
                 std::ostream& err) {
  std::optional<failure> f;
  try {
    f = run(parse(args), out);
  } catch (const std::bad_alloc&) {
    f = failure{"not enough memory to start"};
  }
  if (!f) return status_ok;
  err << "lossless: " << f->message << '\n';
  return f->code;
}
