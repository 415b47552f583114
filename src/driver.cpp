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
  enum { test, help, version } action = test;
  std::string inname = "input2k.txt";
  std::string outname = "output.txt";
  bool trace = false;
  bool explain = false;                // takes the place of the trace
  bool strict = false;                 // warnings end the run as errors
  std::optional<std::string> unknown;  // the first argument taken for an unknown option
  std::vector<std::string> ignored;    // file names after RESULT
};

// The end of a failed run: the message for standard error and the status.
struct failure {
  std::string message;
  exit_status code = status_failed;
};

// `bytes` as an error line shows them: bytes below 0x20 and 0x7F escaped
// (\n, \r, \t, \x1b), so that nothing from the input can move the terminal
// or break the line.
std::string escaped(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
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

// A name or file name in quotes, escaped; one of more than `longest` bytes is
// cut there, at the start of a UTF-8 character, and its length given.
std::string in_quotes(std::string_view text) {
  constexpr std::size_t longest = 100;
  if (text.size() <= longest) return "'" + escaped(text) + "'";
  std::size_t cut = longest;
  while (cut > longest - 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  return "'" + escaped(text.substr(0, cut)) + "...' (" + std::to_string(text.size()) + " bytes)";
}

// The reason of the last failed system call, if it left one.
std::string reason(int error) {
  return error != 0 ? ": " + std::string(std::strerror(error)) : std::string();
}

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
    return failure{"cannot write to standard output" + reason(error_)};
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

// The bytes of the file `name`, or nothing when it cannot be read (or is a
// directory), with the system's reason in `error`. A file of known size is
// read in one go; whatever follows, as from pipes and devices, in large
// blocks.
std::optional<std::string> read_file(const std::string& name, int& error) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    error = EISDIR;
    return std::nullopt;
  }
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    error = errno;
    return std::nullopt;
  }
  std::string bytes;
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
  if (in.bad()) {
    error = errno;
    return std::nullopt;
  }
  return bytes;
}

// What a scheme holds that `bad` may have been meant as, or what else is
// wrong with it, as the end of its error line: the name up to blanks at its
// ends or up to case, another kind of arrow, or an empty side.
std::string hint(const decomposition& c, const unknown_name& bad) {
  if (bad.name.empty()) return std::string("; the ") + (bad.on_left ? "left" : "right") + " side is empty";
  for (const char* other : {"\xe2\x86\x92", "\xe2\x9f\xb6", "\xe2\x87\x92", "=>"})
    if (bad.name.find(other) != std::string::npos)
      return "; dependencies are written with \"->\"";
  auto key = [](std::string_view name) {
    const std::size_t first = name.find_first_not_of(" \t");
    name = first == std::string_view::npos ? std::string_view() : name.substr(first);
    name = name.substr(0, name.find_last_not_of(" \t") + 1);
    std::string folded(name);
    for (char& ch : folded)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return folded;
  };
  const std::string wanted = key(bad.name);
  for (const std::string& name : c.attributes)
    if (key(name) == wanted) return "; did you mean " + in_quotes(name) + "?";
  return {};
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// A test of the problem in o.inname, from reading it to writing o.outname.
class test_run {
 public:
  test_run(const options& o, std::ostream& out, output_buffer& output, std::ostream& err)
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
    const std::string in = escaped(o_.inname), out = escaped(o_.outname);
    int error = 0;
    input_ = read_file(o_.inname, error);
    if (!input_) return failure{in + ": cannot read the input file" + reason(error)};
    if (same_file(o_.inname, o_.outname))
      return failure{out + ": the input and result files are the same file"};
    c_.emplace(*input_);
    if (auto f = report_warnings()) return f;

    // Every name is looked up before anything is written, so that a run
    // that fails on a name writes no trace.
    stage_ = stage::chasing;
    if (auto bad = c_->build_table())
      return failure{in + ":" + std::to_string(bad->line) + ": dependency names " +
                     in_quotes(bad->name) + ", which no scheme holds" + hint(*c_, *bad)};
    if (o_.explain)
      chase_explained();
    else if (o_.trace)
      chase_traced();
    else
      c_->chase_verdict();

    // Standard output must have taken everything before the result file is
    // replaced.
    stage_ = stage::writing;
    const std::string result = result_text(*input_, c_->is_lossless());
    out_ << line_break;
    if (auto f = output_.flush()) return f;
    if (const std::error_code why = write_result(o_.outname, result))
      return failure{out + ": cannot write the result file: " + why.message()};
    return std::nullopt;
  }

  // Writes a line per warning of the reader and of the command line; under
  // --strict the first one ends the run instead.
  std::optional<failure> report_warnings() {
    struct finding {
      std::string where;  // "FILE:LINE: ", or nothing for the command line
      std::string what;
    };
    std::vector<finding> found;
    for (const input_warning& w : c_->warnings)
      found.push_back({escaped(o_.inname) + ":" + std::to_string(w.line) + ": ",
                       escaped(w.lead) + (w.name ? in_quotes(*w.name) : std::string()) +
                           escaped(w.tail)});
    if (!o_.ignored.empty()) {
      std::string names;
      for (const std::string& name : o_.ignored) names += " " + in_quotes(name);
      found.push_back({"", "arguments after RESULT are ignored:" + names});
    }
    if (o_.strict && !found.empty()) return failure{found.front().where + found.front().what};
    for (const finding& f : found) err_ << "lossless: " << f.where << "warning: " << f.what << '\n';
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

  // The full chase, noting what it does, and the explanation of its verdict
  // written to standard output.
  void chase_explained() {
    proof_log log;
    c_->chase({}, &log);
    stage_ = stage::tracing;
    const explanation e = explain(*c_, log);
    print_explanation(out_, *c_, e);
    stage_ = stage::chasing;
  }

  failure out_of_memory() {
    switch (stage_) {
      case stage::reading:
        break;
      case stage::chasing: {
        const std::size_t rows = c_->schemes.size(), cols = c_->attributes.size();
        c_.reset();
        return failure{escaped(o_.inname) + ": not enough memory for a tableau of " +
                       std::to_string(rows) + " rows and " + std::to_string(cols) + " columns"};
      }
      case stage::tracing:
        c_.reset();
        return failure{escaped(o_.inname) + ": not enough memory for the trace or the explanation"};
      case stage::writing:
        c_.reset();
        return failure{escaped(o_.outname) + ": not enough memory to write the result file"};
    }
    c_.reset();
    input_.reset();
    return failure{escaped(o_.inname) + ": not enough memory to read the problem"};
  }

  const options& o_;
  std::ostream& out_;
  output_buffer& output_;
  std::ostream& err_;
  stage stage_ = stage::reading;
  std::optional<std::string> input_;
  std::optional<decomposition> c_;
};

std::optional<failure> run(const options& o, std::ostream& out, output_buffer& output,
                           std::ostream& err) {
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
      if (auto f = test_run(o, out, output, err)()) return f;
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
    f = failure{"not enough memory to start"};
  }
  if (!f) return status_ok;
  err << "lossless: " << f->message << '\n' << std::flush;
  return f->code;
}
