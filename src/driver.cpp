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
#include <utility>
#include <vector>

#include "decomposition.h"
#include "explain.h"
#include "input_checks.h"
#include "json_output.h"
#include "language.h"
#include "options.h"
#include "result_file.h"
#include "tables.h"
#include "text_encoding.h"
#include "text_fields.h"

namespace {

namespace fs = std::filesystem;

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

  // Whether a write has failed.
  bool failed() const { return failed_; }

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

// Why the input `name` cannot be read, with the system's reason `error`.
failure cannot_read(const std::string& name, int error) {
  failure f;
  f.file = name;
  f.lead = "cannot read the input file";
  if (error != 0) f.why = std::error_code(error, std::generic_category());
  return f;
}

// Appends to `bytes` whatever `in` holds from where it stands, in large
// blocks, and returns errno of a read that failed, or 0.
int read_rest(std::istream& in, std::string& bytes) {
  std::vector<char> block;
  while (in && in.peek() != std::char_traits<char>::eof()) {
    block.resize(1 << 20);
    errno = 0;
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  return in.bad() ? (errno != 0 ? errno : EIO) : 0;
}

// Reads the file `name` into `bytes`, or says why it cannot (a directory
// cannot be read either). A file of known size is read in one go; whatever
// follows, as from pipes and devices, in large blocks.
std::optional<failure> read_file(const std::string& name, std::string& bytes) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) return cannot_read(name, EISDIR);
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) return cannot_read(name, errno);
  bytes.clear();
  const std::uintmax_t size = fs::file_size(name, ec);
  if (!ec && size < bytes.max_size()) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (const int error = read_rest(in, bytes)) return cannot_read(name, error);
  return std::nullopt;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The verdict in the result file's words, for the terminal: as UTF-8 where
// it takes UTF-8, else in the result file's bytes.
std::string console_verdict(bool lossless, bool utf8) {
  const std::string_view words = verdict_text(lossless);
  return utf8 ? as_utf8(words) : std::string(words);
}

// A failure of one input as its batch line gives it after "FILE: error: ":
// the line at fault, the words and the system's reason.
std::string batch_error(const failure& f) {
  std::string text = f.line > 0 ? "line " + std::to_string(f.line) + ": " : std::string();
  text += in_words(f.lead, f.name, f.tail);
  if (f.why) text += ": " + f.why.message();
  return text;
}

// The standard streams of a run; standard output is written through `out`,
// whose buffer is `output`.
struct run_streams {
  std::istream& in;
  std::ostream& out;
  output_buffer& output;
  std::ostream& err;
};

// A run on the problem in the file `inname`, from reading it to writing
// `outname`, or under --batch to its line.
class problem_run {
 public:
  problem_run(const options& o, const std::string& inname, const std::string& outname,
              const run_streams& s)
      : o_(o), inname_(inname), outname_(outname), in_(s.in), out_(s.out), output_(s.output),
        err_(s.err) {}

  // Runs every step in turn; running out of memory in any of them ends the
  // run with a message that says what it was doing. A run that fails before
  // it has written its verdict writes its failure in its place, as an
  // object under --json and a line under --batch.
  std::optional<failure> operator()() {
    std::optional<failure> f;
    try {
      f = steps();
    } catch (const std::bad_alloc&) {
      f = out_of_memory();
    }
    if (f && !ended_) end_failed(*f);
    return f;
  }

  // Whether the verdict, once reached, is lossless.
  bool lossless() const { return lossless_; }

 private:
  // What the run is doing, for the message when memory runs out.
  enum class stage { reading, chasing, tracing, writing, answering };

  std::optional<failure> steps() {
    stage_ = stage::reading;
    const bool from_stream = inname_ == standard_stream;
    const bool to_stream = outname_ == standard_stream;
    if (from_stream) {
      if (const int error = read_rest(in_, input_)) return cannot_read(inname_, error);
    } else if (auto f = read_file(inname_, input_)) {
      return f;
    }
    if (!o_.batch && !from_stream && !to_stream && same_file(inname_, outname_)) {
      failure f;
      f.file = outname_;
      f.lead = "the input and result files are the same file";
      return f;
    }
    if (is_utf16(input_)) {
      failure f;
      f.file = inname_;
      f.lead = "the input is UTF-16; save it as UTF-8 or ANSI";
      return f;
    }
    lines_ = text_lines(input_);
    c_.emplace(lines_);
    if (auto f = report_warnings()) return f;

    // Every name is looked up before anything is written, so that a run
    // that fails on a name writes no trace.
    stage_ = stage::chasing;
    if (auto f = c_->build_table()) {
      f->file = inname_;
      return f;
    }
    const bool document = o_.latex_document && !o_.json;
    if (document) begin_latex_document(out_);
    if (o_.table && !o_.json) write_table();
    if (o_.json)
      explained_ = explain(*c_);
    else if (o_.explain)
      chase_explained();
    else if (o_.trace)
      chase_traced();
    else
      c_->chase_verdict();
    lossless_ = c_->is_lossless();
    if (document) end_latex_document(out_);

    // Standard output must have taken everything before the result file is
    // replaced.
    stage_ = stage::writing;
    if (o_.batch) {
      end_decided();
      return std::nullopt;
    }
    const std::string result = result_text(lines_, lossless_);
    end_decided();
    if (to_stream) out_ << result;
    if (auto f = output_.flush()) return f;
    if (to_stream) return std::nullopt;
    if (const std::error_code why = write_result(outname_, result)) {
      failure f;
      f.file = outname_;
      f.lead = "cannot write the result file";
      f.why = why;
      return f;
    }
    return std::nullopt;
  }

  // Writes what a decided run writes in place of the line break, if
  // anything: its object under --json, its line under --batch, and the
  // verdict's line after the line break under --verdict.
  void end_decided() {
    ended_ = true;
    stage_ = stage::answering;
    if (o_.json)
      print_json(out_, inname_, *c_, *explained_, o_.trace);
    else if (o_.batch)
      out_ << escaped(inname_) << ": " << console_verdict(lossless_, o_.utf8) << line_break;
    else
      out_ << line_break;
    if (o_.verdict && !o_.batch) out_ << console_verdict(lossless_, o_.utf8) << line_break;
    stage_ = stage::writing;
  }

  // Writes the failure `f` where the verdict would have been, as an object
  // under --json and a line under --batch.
  void end_failed(const failure& f) {
    ended_ = true;
    if (o_.json)
      print_json_failure(out_, inname_, c_ ? &*c_ : nullptr, f);
    else if (o_.batch)
      out_ << escaped(inname_) << ": error: " << batch_error(f) << line_break;
  }

  // Writes a line per warning of the reader and of the command line; under
  // --strict the first one ends the run instead. Under --batch what the
  // inputs before gave on standard output goes first.
  std::optional<failure> report_warnings() {
    std::vector<failure> found;
    for (const input_warning& w : c_->warnings) {
      failure f;
      f.file = inname_;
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
    if (o_.batch && !found.empty()) output_.flush();
    for (const failure& f : found)
      err_ << "lossless: " << place(f) << "warning: " << in_words(f.lead, f.name, f.tail) << '\n';
    return std::nullopt;
  }

  // The tableau as built, a row per scheme, for a worksheet; in text an
  // empty line parts it from a trace or explanation after it.
  void write_table() {
    stage_ = stage::tracing;
    print_tableau(out_, markup(o_.format), *c_);
    if (o_.format == table_format::text && (o_.trace || o_.explain)) out_ << line_break;
    stage_ = stage::chasing;
  }

  // The full chase, with the dependencies, the tableau as built, the tableau
  // after every change and the verdict written to standard output as it
  // goes.
  void chase_traced() {
    const decomposition& c = *c_;
    const table_format f = o_.format;
    auto traced = [&](auto write) {
      stage_ = stage::tracing;
      write();
      stage_ = stage::chasing;
    };
    traced([&] {
      c.print_deps(out_, f);
      c.print_table(out_, f);
    });
    c_->chase([&](std::size_t pass, std::size_t i) {
      traced([&] {
        out_ << "pass " << pass << ", ";
        c.print_dep(i, out_, f);
        c.print_table(out_, f);
      });
    });
    traced([&] { c.print_verdict(out_, o_.lang, f); });
  }

  // The full chase traced, if asked for; then the chase as the explanation
  // makes it, from the tableau built again, and the explanation of its
  // verdict written to standard output.
  void chase_explained() {
    if (o_.trace) {
      chase_traced();
      c_->build_table();
    }
    const explanation e = explain(*c_);
    stage_ = stage::tracing;
    print_explanation(out_, *c_, e, o_.lang, o_.explain_all, o_.format);
    stage_ = stage::chasing;
  }

  failure out_of_memory() {
    failure f;
    f.file = inname_;
    switch (stage_) {
      case stage::reading: f.lead = "not enough memory to read the problem"; break;
      case stage::chasing:
        f.lead = "not enough memory for a tableau of " + std::to_string(c_->schemes.size()) +
                 " rows and " + std::to_string(c_->attributes.size()) + " columns";
        break;
      case stage::tracing: f.lead = "not enough memory for the trace or the explanation"; break;
      case stage::writing:
        f.file = outname_;
        f.lead = "not enough memory to write the result file";
        break;
      case stage::answering: f.lead = "not enough memory to write the verdict"; break;
    }
    c_.reset();
    lines_ = {};
    input_ = {};
    return f;
  }

  const options& o_;
  const std::string& inname_;
  const std::string& outname_;
  std::istream& in_;
  std::ostream& out_;
  output_buffer& output_;
  std::ostream& err_;
  stage stage_ = stage::reading;
  bool ended_ = false;  // what stands for the line break is written, or begun
  bool lossless_ = false;
  std::string input_;                    // the input file's bytes
  std::vector<std::string_view> lines_;  // its lines, read once for the problem and the result
  std::optional<decomposition> c_;
  std::optional<explanation> explained_;  // under --json
};

// How a run went, for its exit status.
struct run_end {
  std::optional<failure> fault;  // what ended the run, for its error line
  bool input_failed = false;     // under --batch: an input's line says it failed
  bool lossy = false;            // a verdict was not lossless
};

// Every input of --batch in turn, each to its line; one that fails does not
// stop the others, but standard output that fails does.
run_end run_batch(const options& o, const run_streams& s) {
  run_end end;
  const std::string no_result;
  for (const std::string& name : o.inputs) {
    if (s.output.failed()) break;
    problem_run run(o, name, no_result, s);
    if (run())
      end.input_failed = true;
    else if (!run.lossless())
      end.lossy = true;
  }
  return end;
}

run_end run(const options& o, const run_streams& s) {
  run_end end;
  if (o.usage_fault) {
    if (o.json) print_json_failure(s.out, std::nullopt, nullptr, *o.usage_fault);
    end.fault = o.usage_fault;
  } else if (o.action == options::help) {
    s.out << usage_text(o.lang);
  } else if (o.action == options::version) {
    s.out << "lossless " << LOSSLESS_VERSION << line_break;
  } else if (o.batch) {
    end = run_batch(o, s);
  } else {
    problem_run problem(o, o.inname, o.outname, s);
    end.fault = problem();
    end.lossy = !end.fault && !problem.lossless();
  }
  std::optional<failure> written = s.output.flush();
  if (!end.fault) end.fault = std::move(written);
  return end;
}

}  // namespace

int run_lossless(const std::vector<std::string>& args, const run_environment& env, std::istream& in,
                 std::ostream& out, std::ostream& err) {
  run_end end;
  bool lossy_status = false;
  try {
    output_buffer output(out.rdbuf());
    std::ostream checked(&output);
    const options o = parse(args, env);
    lossy_status = o.status;
    end = run(o, {in, checked, output, err});
  } catch (const std::bad_alloc&) {
    end = {};
    end.fault = failure{};
    end.fault->lead = "not enough memory to start";
  }
  if (end.fault) {
    err << "lossless: " << message(*end.fault) << '\n' << std::flush;
    return end.fault->status;
  }
  if (end.input_failed) return status_failed;
  if (lossy_status && end.lossy) return status_lossy;
  return status_ok;
}
