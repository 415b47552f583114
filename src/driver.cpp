#include "driver.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "decomposition.h"
#include "explain.h"
#include "language.h"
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
    "  -e, --explain  write instead why the verdict holds: the steps a complete\r\n"
    "                 row needs, or the final tableau as a counterexample\r\n"
    "      --strict   treat every warning about the input as an error\r\n"
    "  -h, --help     show this text and exit\r\n"
    "      --version  show the version and exit\r\n"
    "      --         end the options; later arguments are file names\r\n"
    "\r\n"
    "INPUT holds one scheme per line, its attribute names separated by commas,\r\n"
    "then an empty line, then one dependency per line, such as A,B->C. Names\r\n"
    "are taken byte for byte: a space belongs to the name and case matters.\r\n"
    "\r\n"
    "Exit status: 0 verdict written, 1 run failed (RESULT left as it was),\r\n"
    "2 unknown option (no file touched).\r\n";

// What the command line asks for.
struct options {
  enum { decide, help, version } action = decide;
  std::string inname = "input2k.txt";
  std::string outname = "output.txt";
  bool trace = false;
  bool explain = false;                // takes the place of the trace
  bool explain_all = false;            // the explanation bounds nothing
  language lang = language::en;        // of the explanation, the trace's verdict, the usage
  bool strict = false;                 // warnings end the run as errors
  std::optional<std::string> unknown;  // the first argument taken for an unknown option
  std::vector<std::string> ignored;    // file names after RESULT
};

// Standard output as a run writes it: buffered here and handed on to the
// stream buffer given, with the system's reason kept from the first write
// that fails; nothing more is handed on after that.
class output_buffer : public std::streambuf {
 public:
  explicit output_buffer(std::streambuf* to) : to_(to) { setp(buffer_, buffer_ + sizeof buffer_); }

  // Hands on everything written so far, and returns the failure of this or
  // any earlier write, if there was one.
  std::optional<failure> flush() {
    if (sync() == 0) return std::nullopt;
    failure f;
    f.lead = "cannot write to standard output";
    if (error_ != 0) f.why = std::error_code(error_, std::generic_category());
    return f;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (!hand_on()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  int sync() override {
    if (!hand_on()) return -1;
    errno = 0;
    if (to_->pubsync() != 0) return fail();
    return 0;
  }

 private:
  bool hand_on() {
    if (failed_) return false;
    if (!to_) return fail() == 0;
    const std::streamsize n = pptr() - pbase();
    errno = 0;
    if (n > 0 && to_->sputn(pbase(), n) != n) return fail() == 0;
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
  }

  int fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
    return -1;
  }

  std::streambuf* to_;
  char buffer_[1 << 16];
  bool failed_ = false;
  int error_ = 0;
};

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
    else if (arg == "-e" || arg == "--explain")
      o.explain = true;
    else if (arg == "--explain=all")
      o.explain = o.explain_all = true;
    else if (arg == "--strict")
      o.strict = true;
    else if (arg == "-h" || arg == "--help")
      o.action = options::help;
    else if (arg == "--version") {
      if (o.action != options::help) o.action = options::version;
    } else if (!o.unknown)
      o.unknown = arg;
  }
  if (names.size() > 0) o.inname = names[0];
  if (names.size() > 1) o.outname = names[1];
  if (names.size() > 2) o.ignored.assign(names.begin() + 2, names.end());
  return o;
}

// Reads the file `name` into `bytes`, or says why it cannot (a directory
// cannot be read either). A file of known size is read in one go; whatever
// follows, as from pipes and devices, in large blocks.
std::optional<failure> read_file(const std::string& name, std::string& bytes) {
  auto cannot = [&](int error) {
    failure f;
    f.file = name;
    f.lead = "cannot read the input file";
    if (error != 0) f.why = std::error_code(error, std::generic_category());
    return f;
  };
  std::error_code ec;
  if (fs::is_directory(name, ec)) return cannot(EISDIR);
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) return cannot(errno);
  bytes.clear();
  const std::uintmax_t size = fs::file_size(name, ec);
  if (!ec && size < bytes.max_size()) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  std::vector<char> block;
  while (in && in.peek() != std::char_traits<char>::eof()) {
    block.resize(1 << 20);
    errno = 0;
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return cannot(errno);
  return std::nullopt;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// A run on the problem in o.inname, from reading it to writing o.outname.
class problem_run {
 public:
  problem_run(const options& o, std::ostream& out, output_buffer& output, std::ostream& err)
      : o_(o), out_(out), output_(output), err_(err) {}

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
    if (auto f = read_file(o_.inname, input_)) return f;
    if (same_file(o_.inname, o_.outname)) {
      failure f;
      f.file = o_.outname;
      f.lead = "the input and result files are the same file";
      return f;
    }
    lines_ = text_lines(input_);
    c_.emplace(lines_);
    if (auto f = report_warnings()) return f;

    // Every name is looked up before anything is written, so that a run
    // that fails on a name writes no trace.
    stage_ = stage::chasing;
    if (auto f = c_->build_table()) {
      f->file = o_.inname;
      return f;
    }
    if (o_.explain)
      chase_explained();
    else if (o_.trace)
      chase_traced();
    else
      c_->chase_verdict();

    // Standard output must have taken everything before the result file is
    // replaced.
    stage_ = stage::writing;
    const std::string result = result_text(lines_, c_->is_lossless());
    out_ << line_break;
    if (auto f = output_.flush()) return f;
    if (const std::error_code why = write_result(o_.outname, result)) {
      failure f;
      f.file = o_.outname;
      f.lead = "cannot write the result file";
      f.why = why;
      return f;
    }
    return std::nullopt;
  }

  // Writes a line per warning of the reader and of the command line; under
  // --strict the first one ends the run instead.
  std::optional<failure> report_warnings() {
    std::vector<failure> found;
    for (const input_warning& w : c_->warnings) {
      failure f;
      f.file = o_.inname;
      f.line = w.line;
      f.lead = w.lead;
      f.name = w.name;
      f.tail = w.tail;
      found.push_back(std::move(f));
    }
    if (!o_.ignored.empty()) {
      failure f;
      f.lead = "arguments after RESULT are ignored:";
      for (const std::string& name : o_.ignored) f.lead += " " + in_quotes(name);
      found.push_back(std::move(f));
    }
    if (o_.strict && !found.empty()) return found.front();
    for (const failure& f : found)
      err_ << "lossless: " << place(f) << "warning: " << in_words(f.lead, f.name, f.tail) << '\n';
    return std::nullopt;
  }

  // The full chase, with the dependencies, the tableau as built, the tableau
  // after every change and the verdict written to standard output as it
  // goes.
  void chase_traced() {
    const decomposition& c = *c_;
    auto traced = [&](auto write) {
      stage_ = stage::tracing;
      write();
      stage_ = stage::chasing;
    };
    traced([&] {
      c.print_deps(out_);
      c.print_table(out_);
    });
    c_->chase([&](std::size_t pass, std::size_t i) {
      traced([&] {
        out_ << "pass " << pass << ", ";
        c.print_dep(i, out_);
        c.print_table(out_);
      });
    });
    traced([&] { c.print_verdict(out_); });
  }

  // The chase, as the explanation makes it, and the explanation of its
  // verdict written to standard output.
  void chase_explained() {
    const explanation e = explain(*c_);
    stage_ = stage::tracing;
    print_explanation(out_, *c_, e, o_.lang, o_.explain_all);
    stage_ = stage::chasing;
  }

  failure out_of_memory() {
    failure f;
    f.file = o_.inname;
    switch (stage_) {
      case stage::reading: f.lead = "not enough memory to read the problem"; break;
      case stage::chasing:
        f.lead = "not enough memory for a tableau of " + std::to_string(c_->schemes.size()) +
                 " rows and " + std::to_string(c_->attributes.size()) + " columns";
        break;
      case stage::tracing: f.lead = "not enough memory for the trace or the explanation"; break;
      case stage::writing:
        f.file = o_.outname;
        f.lead = "not enough memory to write the result file";
        break;
    }
    c_.reset();
    lines_ = {};
    input_ = {};
    return f;
  }

  const options& o_;
  std::ostream& out_;
  output_buffer& output_;
  std::ostream& err_;
  stage stage_ = stage::reading;
  std::string input_;                    // the input file's bytes
  std::vector<std::string_view> lines_;  // its lines, read once for the problem and the result
  std::optional<decomposition> c_;
};

std::optional<failure> run(const options& o, std::ostream& out, output_buffer& output,
                           std::ostream& err) {
  if (o.unknown) {
    failure f;
    f.lead = "unknown option ";
    f.name = *o.unknown;
    f.tail = "; try 'lossless --help'";
    f.status = status_usage;
    return f;
  }
  switch (o.action) {
    case options::help: out << usage_text; break;
    case options::version: out << "lossless " << LOSSLESS_VERSION << line_break; break;
    case options::decide:
      if (auto f = problem_run(o, out, output, err)()) return f;
      break;
  }
  return output.flush();
}

}  // namespace

int run_lossless(const std::vector<std::string>& args, std::istream&, std::ostream& out,
                 std::ostream& err) {
  std::optional<failure> f;
  try {
    output_buffer output(out.rdbuf());
    std::ostream checked(&output);
    f = run(parse(args), checked, output, err);
  } catch (const std::bad_alloc&) {
    f = failure{};
    f->lead = "not enough memory to start";
  }
  if (!f) return status_ok;
  err << "lossless: " << message(*f) << '\n' << std::flush;
  return f->status;
}
