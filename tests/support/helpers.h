// Shared helpers of the tests: running the tool as a process or in this one,
// scratch directories, whole-file bytes and a readable form of the tableau.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "decomposition.h"
#include "driver.h"

// What a run of the tool left on its way out.
struct run_result {
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
};

// A path that the build passed in, as this platform names it.
std::filesystem::path build_path(std::string path);

// The tool's executable, as the build placed it: an absolute path, so the
// tests run from any directory.
std::filesystem::path tool_path();

// Runs the tool with `args` in the working directory `dir` and waits for it.
// Standard output and error are captured through files outside `dir`. The
// tool starts without the locale's variables (LC_ALL, LC_MESSAGES, LC_CTYPE,
// LANG),
// so that it speaks English whatever the tests' own environment.
run_result run_tool(const std::vector<std::string>& args, const std::filesystem::path& dir);

// The same run without a process: run_lossless (driver.h) called here with
// `dir` as the current directory for the call, the environment `env`, the
// bytes `input` as standard input (none by default) and standard output and
// error captured. The current directory is restored afterwards.
run_result run_in_process(const std::vector<std::string>& args, const std::filesystem::path& dir,
                          const run_environment& env = {}, const std::string& input = {});

// The same as run_tool, with the POSIX shell commands `limits` run first in
// the shell that then becomes the tool, so that limits they set ("ulimit -f
// 2") or variables they export bind the tool alone. POSIX only.
run_result run_tool_limited(const std::string& limits, const std::vector<std::string>& args,
                            const std::filesystem::path& dir);

// The worked example (P,Q and Q,R with Q->R, lossless) and its lossy twin
// (with R->Q), as input files and as the result files written for them.
// Inline, so that they are ready for the tests' own tables of cases.
inline const std::string worked_input = "P,Q\nQ,R\n\nQ->R\n";
inline const std::string worked_result =
    "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\n\r\nvesztes\xe9"
    "gmentes";
inline const std::string lossy_input = "P,Q\nQ,R\n\nR->Q\n";
inline const std::string lossy_result =
    "P,Q\r\nQ,R\r\n\r\nR->Q\r\n\r\n\r\nnem vesztes\xe9"
    "gmentes";

// The names of the files in `dir`.
std::set<std::string> file_names(const std::filesystem::path& dir);

// Makes `dir` the current directory for its lifetime.
class current_dir {
 public:
  explicit current_dir(const std::filesystem::path& dir);
  ~current_dir();
  current_dir(const current_dir&) = delete;
  current_dir& operator=(const current_dir&) = delete;

 private:
  std::filesystem::path saved_;
};

// A fresh, empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole file as bytes; throws std::runtime_error when it cannot be read.
std::string read_bytes(const std::filesystem::path& file);

// Creates or truncates `file` and writes exactly `bytes`; throws
// std::runtime_error when that fails.
void write_bytes(const std::filesystem::path& file, std::string_view bytes);

// The tableau row by row, one line each, cells separated by one space: a
// distinguished symbol of column j (from 0) as "a" j+1, a subscripted one made
// for row i and column j as "b" i+1 j+1, so "a1 a2 b13\nb21 a2 a3\n".
std::string rows_text(const decomposition& c);

// The same for a tableau held as columns of cells, table[j][i] being row i of
// column j.
std::string rows_text(const std::vector<std::vector<cell>>& table);

// One cell as rows_text writes it.
std::string cell_text(const cell& x);
