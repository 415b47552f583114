// lossless [INPUT [RESULT]]: decides whether a decomposition is lossless.
//
// Reads INPUT ("input2k.txt" by default), chases its tableau, writes one line
// break to standard output and then RESULT ("output.txt" by default): a copy
// of every input line and the verdict. A run that fails says why in one line
// on standard error and leaves RESULT as it was.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "decomposition.h"
#include "text_fields.h"

namespace {

namespace fs = std::filesystem;

// How a run ends.
enum status : int {
  status_ok = 0,       // a verdict was written
  status_failed = 1,   // the input, the problem or the result file was at fault
};

const char* const line_break = "\r\n";
const char* const lossless_text = "veszt\xe9" "gmentes";
const char* const lossy_text = "nem veszt\xe9" "gmentes";

struct options {
  std::string inname = "input2k.txt";
  std::string outname = "output.txt";
};

// The end of a failed run: the message for standard error.
struct failure {
  std::string message;
};

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

options parse(const std::vector<std::string>& args) {
  options o;
  if (args.size() > 0) o.inname = args[0];
  if (args.size() > 1) o.outname = args[1];
  return o;
}

std::optional<std::string> read_file(const std::string& name) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The result file: every input line with a line break, a line break, and the
// verdict with none.
bool write_result(const std::string& name, const std::string& input, bool lossless) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (std::string_view line : text_lines(input)) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out << line_break;
  }
  out << line_break << (lossless ? lossless_text : lossy_text);
  out.close();
  return !out.fail();
}

std::optional<failure> run(const options& o) {
  std::optional<std::string> input = read_file(o.inname);
  if (!input) return failure{"cannot read the input file: " + in_quotes(o.inname)};
  if (same_file(o.inname, o.outname))
    return failure{"the input and result files are the same file: " + in_quotes(o.outname)};

  decomposition c(*input);
  c.build_table();
  if (auto bad = c.chase())
    return failure{o.inname + ":" + std::to_string(bad->line) + ": dependency names " +
                   in_quotes(bad->name) + ", which no scheme holds"};

  std::cout << line_break << std::flush;
  if (!write_result(o.outname, *input, c.is_lossless()))
    return failure{"cannot write the result file: " + in_quotes(o.outname)};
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
    return status_failed;
  }
  return status_ok;
}
