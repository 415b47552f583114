// The whole program, run as a process in a scratch directory: exit status,
// standard output and error, and every file it leaves behind, byte for byte.

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string kept = "an earlier result\r\n";

// A line on standard error, the same bytes on every platform.
std::string error_line(const std::string& text) { return "lossless: " + text + "\n"; }

// The rows of run_cases fill this struct by position, so a new field belongs at the end with a
// default, as `dirs` has, or each row must change.
struct run_case {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> before;  // files there before the run
  int status;
  std::string out;
  std::string err;
  std::map<std::string, std::string> after;   // files the run writes; the others stay as they were
  // Nothing lists the folder after a run, so an unexpected file goes unnoticed unless its name is
  // given here.
  std::vector<std::string> absent;            // names the run must not create
  std::vector<std::string> dirs = {};         // directories there before the run
};

// The results follow one pattern: the input is split at each LF, each piece is echoed with CR LF,
// then come an empty line and the verdict. A final LF leaves an empty last piece, so "Q->R\n"
// gives two CR LF pairs before the separating one's verdict, three in all, while "Q->R" gives two.
// Empty input is one empty piece, hence "\r\n\r\n" and the verdict. Standard output tells how far
// a run came: it is empty when the input is refused, but holds "\r\n" when only writing the result
// fails.
const std::vector<run_case> run_cases = {
    {"default names", {}, {{"input2k.txt", worked_input}}, 0, "\r\n", "",
     {{"output.txt", worked_result}}, {}},
    {"one argument writes output.txt", {"in.txt"},
     {{"in.txt", worked_input}, {"input2k.txt", lossy_input}}, 0, "\r\n", "",
     {{"output.txt", worked_result}}, {}},
    {"two arguments", {"in.txt", "res.txt"}, {{"in.txt", lossy_input}}, 0, "\r\n", "",
     {{"res.txt", lossy_result}}, {"output.txt"}},
    {"file names with spaces", {"my input.txt", "my result.txt"},
     {{"my input.txt", worked_input}}, 0, "\r\n", "", {{"my result.txt", worked_result}},
     {"my", "output.txt"}},
    {"further arguments are ignored", {"in.txt", "res.txt", "more.txt"},
     {{"in.txt", worked_input}}, 0, "\r\n", "", {{"res.txt", worked_result}},
     {"output.txt", "more.txt"}},
    {"an existing result file is replaced", {"in.txt", "res.txt"},
     {{"in.txt", worked_input}, {"res.txt", kept + kept + kept + kept}}, 0, "\r\n", "",
     {{"res.txt", worked_result}}, {}},
    {"CR LF input", {"in.txt", "res.txt"}, {{"in.txt", "P,Q\r\nQ,R\r\n\r\nQ->R\r\n"}}, 0,
     "\r\n", "", {{"res.txt", worked_result}}, {}},
    {"no final line break", {"in.txt", "res.txt"}, {{"in.txt", "P,Q\nQ,R\n\nQ->R"}}, 0,
     "\r\n", "", {{"res.txt", "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\nvesztes\xe9gmentes"}}, {}},
    {"0x1A ends the data for the reader and the copy", {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\n\x1aQ->R\n"}}, 0, "\r\n", "",
     {{"res.txt", "P,Q\r\nQ,R\r\n\r\n\r\n\r\nnem vesztes\xe9gmentes"}}, {}},
    {"a lone CR is an ordinary byte", {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ\r,R\n\nQ->R\n"}}, 0, "\r\n", "",
     {{"res.txt", "P,Q\r\nQ\r,R\r\n\r\nQ->R\r\n\r\n\r\nnem vesztes\xe9gmentes"}}, {}},
    {"lines after the dependency block are echoed only", {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\n\nQ->R\n"}}, 0, "\r\n", "",
     {{"res.txt", "P,Q\r\nQ,R\r\n\r\n\r\nQ->R\r\n\r\n\r\nnem vesztes\xe9gmentes"}}, {}},
    {"empty input", {"in.txt", "res.txt"}, {{"in.txt", ""}}, 0, "\r\n", "",
     {{"res.txt", "\r\n\r\nnem vesztes\xe9gmentes"}}, {}},
    {"a single scheme ignores unknown names", {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\n\nX->Y\n"}}, 0, "\r\n", "",
     {{"res.txt", "P,Q\r\n\r\nX->Y\r\n\r\n\r\nvesztes\xe9gmentes"}}, {}},

    {"missing input", {"missing.txt", "res.txt"}, {{"res.txt", kept}}, 1, "",
     error_line("cannot read the input file: 'missing.txt'"), {}, {}},
    {"missing input creates no result file", {"missing.txt"}, {}, 1, "",
     error_line("cannot read the input file: 'missing.txt'"), {}, {"output.txt"}},
    {"missing default input", {}, {{"output.txt", kept}}, 1, "",
     error_line("cannot read the input file: 'input2k.txt'"), {}, {}},
    {"input is a directory", {"sub", "res.txt"}, {{"res.txt", kept}}, 1, "",
     error_line("cannot read the input file: 'sub'"), {}, {}, {"sub"}},
    {"unknown name on the right", {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nQ->R\nR->S\n"}, {"res.txt", kept}}, 1, "",
     error_line("in.txt:5: dependency names 'S', which no scheme holds"), {}, {}},
    {"unknown name on the left is found first", {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nX,Q->Y\n"}, {"res.txt", kept}}, 1, "",
     error_line("in.txt:4: dependency names 'X', which no scheme holds"), {}, {}},
    {"unknown name creates no result file", {"in.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nR->S\n"}}, 1, "",
     error_line("in.txt:4: dependency names 'S', which no scheme holds"), {}, {"output.txt"}},
    {"no schemes: the first right-hand name", {"in.txt", "res.txt"},
     {{"in.txt", "\nP->Q,R\n"}, {"res.txt", kept}}, 1, "",
     error_line("in.txt:2: dependency names 'Q', which no scheme holds"), {}, {}},
    {"result file in a missing directory", {"in.txt", "missing/res.txt"},
     {{"in.txt", worked_input}}, 1, "\r\n",
     error_line("cannot write the result file: 'missing/res.txt'"), {}, {"missing"}},
    {"result file is a directory", {"in.txt", "sub"}, {{"in.txt", worked_input}}, 1, "\r\n",
     error_line("cannot write the result file: 'sub'"), {}, {}, {"sub"}},
    {"same file", {"in.txt", "in.txt"}, {{"in.txt", worked_input}}, 1, "",
     error_line("the input and result files are the same file: 'in.txt'"), {}, {}},
    {"same file through another path", {"in.txt", "sub/../in.txt"},
     {{"in.txt", worked_input}}, 1, "",
     error_line("the input and result files are the same file: 'sub/../in.txt'"), {}, {},
     {"sub"}},
    {"same default file", {"output.txt"}, {{"output.txt", worked_input}}, 1, "",
     error_line("the input and result files are the same file: 'output.txt'"), {}, {}},
};

// Every file of `expected` holds exactly its bytes.
void expect_files(const scratch_dir& dir, const std::map<std::string, std::string>& expected,
                  const std::string& name) {
  for (const auto& [file, bytes] : expected) {
    // ASSERT needs a function returning void and leaves only this one: the remaining files of the
    // case go unchecked, but the caller carries on with `absent` and the next case. It also keeps
    // read_bytes from being called on a missing file or a directory.
    ASSERT_TRUE(fs::is_regular_file(dir / file)) << name << ": " << file;
    EXPECT_EQ(read_bytes(dir / file), bytes) << name << ": " << file;
  }
}

TEST(run, cases) {
  // Each case gets its own folder, so no file carries over to the next, and the checks name the
  // case because all of them share one test.
  for (const run_case& c : run_cases) {
    scratch_dir dir;
    // Directories come before files, so that a row may place a file inside one. create_directory
    // makes a single level, so a nested directory needs its parent listed first.
    for (const std::string& d : c.dirs) fs::create_directory(dir / d);
    for (const auto& [file, bytes] : c.before) write_bytes(dir / file, bytes);

    run_result r = run_tool(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;

    // The expected contents are `before` overlaid with `after`. Where res.txt is replaced, its old
    // entry is overwritten and in.txt keeps its own; where a run fails, `after` is empty and every
    // earlier file must be unchanged.
    std::map<std::string, std::string> files = c.before;
    for (const auto& [file, bytes] : c.after) files[file] = bytes;
    expect_files(dir, files, c.name);
    // fs::exists is true for directories too, so "missing" also catches a run that creates the
    // folder for its result.
    for (const std::string& file : c.absent)
      EXPECT_FALSE(fs::exists(dir / file)) << c.name << ": " << file;
  }
}

// An input larger than the tool reads at once comes through whole; compared
// without printing megabytes on a failure.
TEST(run, long_input) {
  std::string tail, echoed;
  // 30000 lines of 99 bytes and an LF make 3,000,000 bytes of input; with CR LF the echo is
  // 3,030,000.
  for (int k = 0; k < 30000; ++k) {
    tail += std::string(99, 'x') + "\n";
    echoed += std::string(99, 'x') + "\r\n";
  }
  scratch_dir dir;
  // The extra LF adds an empty line that closes the dependency block. Without it the lines of x
  // would directly follow the dependencies instead of being plain text to echo.
  write_bytes(dir / "in.txt", worked_input + "\n" + tail);
  run_result r = run_tool({"in.txt", "res.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The pair after "Q->R\r\n" is that empty line. Of the two pairs after the echo, the first is
  // the empty piece behind the last LF and the second separates the verdict. With 20 bytes in
  // front and 15 in the verdict, the whole is 3,030,039 bytes.
  const std::string expected = "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\n" + echoed + "\r\n\r\nvesztes\xe9gmentes";
  const std::string result = read_bytes(dir / "res.txt");
  // Comparing sizes first gives a short, readable hint when bytes are lost or added; the
  // comparison below reports only true or false.
  EXPECT_EQ(result.size(), expected.size());
  EXPECT_TRUE(result == expected) << "the result file differs from the echo of the input";
}

// The same file through a link: the input must come through untouched.
TEST(run, same_file_through_links) {
  struct link_case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*make)(const fs::path& target, const fs::path& link, std::error_code& ec);
  };
  const link_case links[] = {
      {"symbolic link", [](const fs::path& t, const fs::path& l, std::error_code& ec) {
         fs::create_symlink(t, l, ec);
       }},
      {"hard link", [](const fs::path& t, const fs::path& l, std::error_code& ec) {
         fs::create_hard_link(t, l, ec);
       }},
  };
  for (const link_case& c : links) {
    scratch_dir dir;
    write_bytes(dir / "in.txt", worked_input);
    std::error_code ec;
    c.make(dir / "in.txt", dir / "link.txt", ec);
    // A system or file system may refuse to make a link. That kind is then passed over with a
    // note; GTEST_SKIP would end the test and drop the other kind as well.
    if (ec) {
      std::cout << "no " << c.name << " here: " << ec.message() << "\n";
      continue;
    }
    // The link is tried as the result and as the input. The message names the second argument
    // either way: 'link.txt' for the first pair, 'in.txt' for the second.
    const std::vector<std::string> pairs[] = {{"in.txt", "link.txt"}, {"link.txt", "in.txt"}};
    for (const std::vector<std::string>& args : pairs) {
      run_result r = run_tool(args, dir.path());
      EXPECT_EQ(r.status, 1) << c.name << " " << args[0];
      EXPECT_EQ(r.out, "") << c.name << " " << args[0];
      EXPECT_EQ(r.err,
                error_line("the input and result files are the same file: '" + args[1] + "'"))
          << c.name << " " << args[0];
      // Checked after each run because both pairs share the folder, so damage done by the first
      // would otherwise be blamed on the second.
      EXPECT_EQ(read_bytes(dir / "in.txt"), worked_input) << c.name << " " << args[0];
    }
  }
}

#ifndef _WIN32
// A device that refuses every write: the result cannot be written in full.
TEST(run, result_file_not_fully_written) {
  // Not every POSIX system has this device, which fails writes as a full disk would.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  scratch_dir dir;
  write_bytes(dir / "in.txt", worked_input);
  run_result r = run_tool({"in.txt", "/dev/full"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // The line break is already out when writing fails, as in the table's other cases of an
  // unwritable result.
  EXPECT_EQ(r.out, "\r\n");
  EXPECT_EQ(r.err, error_line("cannot write the result file: '/dev/full'"));
}
#endif

}  // namespace
