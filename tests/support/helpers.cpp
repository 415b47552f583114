/*
 * Runs the tool either as a shell command or as a direct call to run_lossless, and hands back the
 * same kind of result from both. run_tool goes through run_tool_limited, which quotes the
 * arguments, sends the output to files in a scratch_dir and reads them back once the process has
 * ended. Both kinds of run enter the working directory through a current_dir in an inner block.
 * The current directory and the environment belong to the whole process, so runs on several
 * threads at once would disturb each other. The remaining functions move bytes to and from files
 * and turn tableaux into text.
 */
#include "helpers.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// cmd.exe: every argument in double quotes, and the whole line in one more
// pair, which cmd strips before it runs the rest.
std::string quoted(const std::string& arg) { return "\"" + arg + "\""; }
std::string command_line(const std::string& line) { return "\"" + line + "\""; }
#else
// /bin/sh: every argument in single quotes, a quote inside as '\''.
std::string quoted(const std::string& arg) {
  // The quote is closed, an escaped one is added and a new quoted part opens: it's becomes
  // 'it'\''s', which the shell joins into one word.
  std::string q = "'";
  for (char ch : arg) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}
std::string command_line(const std::string& line) { return line; }
#endif

// Takes the locale's variables out of this process's environment, which the
// tool run as a process inherits.
void clear_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"}) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
  }
}

// On POSIX std::system returns a wait status, not the exit code: a tool that exits with 3 gives 3
// here only after WEXITSTATUS. A failed call or a death by signal gives -1.
int status_of(int raw) {
#ifdef _WIN32
  return raw;
#else
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

}  // namespace

fs::path build_path(std::string path) {
#ifdef _WIN32
  // A build made on a Unix machine and run under Wine names its files by
  // their Unix paths, which Wine shows as drive Z:.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
  return fs::path(path).make_preferred();
}

fs::path tool_path() { return build_path(LOSSLESS_TOOL); }

run_result run_tool(const std::vector<std::string>& args, const fs::path& dir) {
  return run_tool_limited("", args, dir);
}

run_result run_tool_limited(const std::string& limits, const std::vector<std::string>& args,
                            const fs::path& dir) {
  if (!fs::is_regular_file(tool_path()))
    throw std::runtime_error("no tool at " + tool_path().string() + "; build it first");
  // Must outlive the reads at the end, since its destructor deletes both captured files; it does
  // so on a throw as well.
  scratch_dir capture;
  const fs::path out = capture / "stdout";
  const fs::path err = capture / "stderr";
  std::string line = quoted(tool_path().string());
  for (const std::string& arg : args) line += " " + quoted(arg);
  // The parentheses let the redirections added next cover the output of the limits too. exec puts
  // the tool in the shell's place, so the status is the tool's own.
  if (!limits.empty()) line = "(" + limits + "; exec " + line + ")";
  line += " >" + quoted(out.string()) + " 2>" + quoted(err.string());

  run_result r;
  {
    // Covers the launch only: the old directory is back before the output is read. The removal of
    // the locale's variables is not undone and lasts for the rest of this process.
    current_dir in(dir);
    clear_locale();
    r.status = status_of(std::system(command_line(line).c_str()));
  }
  r.out = read_bytes(out);
  r.err = read_bytes(err);
  return r;
}

run_result run_in_process(const std::vector<std::string>& args, const fs::path& dir,
                          const run_environment& env, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  run_result r;
  {
    current_dir at(dir);
    r.status = run_lossless(args, env, in, out, err);
  }
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The old directory is saved before the change. If `dir` cannot be entered this throws, and the
// current directory stays as it was.
current_dir::current_dir(const fs::path& dir) : saved_(fs::current_path()) {
  fs::current_path(dir);
}

current_dir::~current_dir() {
  // The overload with an error code reports a failure without throwing, since an exception leaving
  // a destructor would end the program.
  std::error_code ec;
  fs::current_path(saved_, ec);
}

scratch_dir::scratch_dir() {
  // Shared by the objects of this process, so two of them get different names even if their random
  // numbers are equal.
  static unsigned counter = 0;
  std::random_device device;
  std::mt19937_64 random(
      device() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (;;) {
    fs::path p = fs::temp_directory_path() /
                 ("lossless-test-" + std::to_string(random()) + "-" + std::to_string(++counter));
    // False means that the directory was already there, perhaps made by another process, so the
    // loop tries a new name. Other failures throw, which keeps the loop from spinning on an
    // unwritable place.
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
}

scratch_dir::~scratch_dir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::set<std::string> file_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

std::string read_bytes(const fs::path& file) {
  // Binary mode keeps CR LF as two bytes on Windows, which comparisons with the expected result
  // files depend on.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string cell_text(const cell& x) {
  // Columns and rows count from 0 inside and from 1 in the text: an a in column 2 is a3, a b of
  // row 0 in column 2 is b13. An a has no row to print.
  if (x.sym == 'a') return "a" + std::to_string(x.col + 1);
  return std::string(1, x.sym) + std::to_string(x.row + 1) + std::to_string(x.col + 1);
}

std::string rows_text(const decomposition& c) {
  std::string text;
  for (std::size_t i = 0; i < c.table.rows(); ++i) {
    for (std::size_t j = 0; j < c.table.cols(); ++j) {
      if (j > 0) text += ' ';
      text += cell_text(c.table.get(i, j));
    }
    text += '\n';
  }
  return text;
}

std::string rows_text(const std::vector<std::vector<cell>>& table) {
  std::string text;
  // The table is held by columns, so the row count is the length of the first; with no columns the
  // text is empty.
  const std::size_t rows = table.empty() ? 0 : table[0].size();
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < table.size(); ++j) {
      if (j > 0) text += ' ';
      text += cell_text(table[j][i]);
    }
    text += '\n';
  }
  return text;
}
