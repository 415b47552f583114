// The tool's options and its trace, run as a process.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "helpers.h"

namespace fs = std::filesystem;

namespace {

using files = std::map<std::string, std::string>;

// A cell aN stands in column N, and a cell bMN is row M's own symbol for column N. Both rows hold
// a2 under Q, so Q ->R equates b13 with a3, and row 1 becomes a1 a2 a3. Each cell, the last
// included, is followed by a tab, and the closing bare line break is what a run without the trace
// prints too.
const std::string worked_trace =
    "Q ->R \r\n"
    "P\tQ\tR\t\r\n"
    "a1\ta2\tb13\t\r\n"
    "b21\ta2\ta3\t\r\n"
    "pass 1, Q ->R \r\n"
    "P\tQ\tR\t\r\n"
    "a1\ta2\ta3\t\r\n"
    "b21\ta2\ta3\t\r\n"
    "\r\n";


// Ends in a bare LF, unlike standard output, whose lines end in CR LF; the comparison is byte for
// byte.
const std::string usage_error = "lossless: unknown option '-x'; try 'lossless --help'\n";

// Maps each file name to its bytes, so comparing two snapshots shows a missing, added or altered
// file whatever order the directory is listed in. It does not descend into subdirectories.
files snapshot(const fs::path& dir) {
  files f;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    f[e.path().filename().string()] = read_bytes(e.path());
  return f;
}

// Every run starts in a directory holding these files.
const files start = {
    {"input2k.txt", worked_input},
    {"in.txt", worked_input},
    {"-x", lossy_input},
    {"-", lossy_input},
    {"old.txt", "kept"},
    {"bad.txt", "P,Q\nQ,R\n\nS->P\n"},
};

// Takes the map by value, so `start` stays as it was. A name already there has its bytes replaced,
// as "old.txt" does, and a new name is added.
files with(files f, const std::string& name, const std::string& bytes) {
  f[name] = bytes;
  return f;
}

struct option_case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  // The whole directory after the run, untouched inputs included, not just the result file.
  files after;
};

// Returns standard output alone; the exit status and standard error of --help are checked by the
// cases that expect this text.
std::string usage() {
  scratch_dir dir;
  return run_tool({"--help"}, dir.path()).out;
}

TEST(options, help_names_the_synopsis_options_defaults_and_statuses) {
  const std::string help = usage();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.rfind("usage: lossless [OPTION...] [INPUT [RESULT]]\r\n", 0), 0u) << help;
  // The check for i > 0 comes first so that a line break at byte 0 fails the test instead of
  // indexing before the string.
  for (std::size_t i = help.find('\n'); i != std::string::npos; i = help.find('\n', i + 1))
    EXPECT_TRUE(i > 0 && help[i - 1] == '\r') << "a line break without CR at byte " << i;
  // The loop above passes on text without any line break; this requires one at the end.
  EXPECT_EQ(help.substr(help.size() - 2), "\r\n");
  for (const char* word : {"-t, --trace", "-h, --help", "--version", "--  ", "input2k.txt",
                           "output.txt", "Exit status: 0", " 1 ", "2 unknown option"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(options, each_form_and_where_it_stands) {
  const std::string help = usage();
  const std::string version = std::string("lossless ") + LOSSLESS_VERSION + "\r\n";

  // The cases also fix what wins: an unknown option before "--" beats --help, which beats
  // --version, and none of these runs may touch a file. "old.txt" starts as "kept", so a stray
  // write shows. The files "-x" and "-" hold the lossy input, so reading "in.txt" in their place
  // would give another result.
  const std::vector<option_case> cases = {
      {"no options", {"in.txt", "out.txt"}, 0, "\r\n", "", with(start, "out.txt", worked_result)},
      {"-t before the names", {"-t", "in.txt", "out.txt"}, 0, worked_trace, "",
       with(start, "out.txt", worked_result)},
      {"--trace between the names", {"in.txt", "--trace", "out.txt"}, 0, worked_trace, "",
       with(start, "out.txt", worked_result)},
      {"-t after the names", {"in.txt", "out.txt", "-t"}, 0, worked_trace, "",
       with(start, "out.txt", worked_result)},
      {"-t with the default names", {"-t"}, 0, worked_trace, "",
       with(start, "output.txt", worked_result)},
      {"-t over an existing result", {"-t", "in.txt", "old.txt"}, 0, worked_trace, "",
       with(start, "old.txt", worked_result)},
      {"further names ignored", {"in.txt", "out.txt", "more.txt", "-t"}, 0, worked_trace, "",
       with(start, "out.txt", worked_result)},
      {"-h", {"-h"}, 0, help, "", start},
      {"--help with file names", {"in.txt", "old.txt", "--help"}, 0, help, "", start},
      {"--help over --version", {"--version", "-h"}, 0, help, "", start},
      {"--version", {"--version"}, 0, version, "", start},
      {"--version with file names", {"in.txt", "old.txt", "--version"}, 0, version, "", start},
      {"unknown option", {"-x"}, 2, "", usage_error, start},
      {"unknown option among names", {"in.txt", "-x", "old.txt"}, 2, "", usage_error, start},
      {"unknown option after a further name", {"in.txt", "old.txt", "more.txt", "-x"}, 2, "",
       usage_error, start},
      {"unknown option with --help", {"--help", "-x"}, 2, "", usage_error, start},
      {"only the first unknown option", {"-x", "-y"}, 2, "", usage_error, start},
      {"long unknown option", {"--trace=yes", "in.txt", "old.txt"}, 2, "",
       "lossless: unknown option '--trace=yes'; try 'lossless --help'\n", start},
      {"-- before a file named -x", {"--", "-x", "out.txt"}, 0, "\r\n", "",
       with(start, "out.txt", lossy_result)},
      {"-t before --", {"-t", "--", "-x", "out.txt"}, 0,
       "R ->Q \r\n"
       "P\tQ\tR\t\r\n"
       "a1\ta2\tb13\t\r\n"
       "b21\ta2\ta3\t\r\n"
       "\r\n",
       "", with(start, "out.txt", lossy_result)},
      {"-t after -- is a further name", {"--", "in.txt", "out.txt", "-t"}, 0, "\r\n", "",
       with(start, "out.txt", worked_result)},
      {"a second -- is a name", {"--", "--", "out.txt"}, 1, "",
       "lossless: cannot read the input file: '--'\n", start},
      {"-t with a name no scheme holds: no trace", {"-t", "bad.txt", "old.txt"}, 1, "",
       "lossless: bad.txt:4: dependency names 'S', which no scheme holds\n", start},
      {"a lone - is a name", {"-", "out.txt"}, 0, "\r\n", "", with(start, "out.txt", lossy_result)},
  };
  // Each case gets a fresh directory, so a result written by one cannot satisfy or spoil the next.
  for (const option_case& t : cases) {
    scratch_dir dir;
    for (const auto& [name, bytes] : start) write_bytes(dir / name, bytes);
    run_result r = run_tool(t.args, dir.path());
    EXPECT_EQ(r.status, t.status) << t.name;
    EXPECT_EQ(r.out, t.out) << t.name;
    EXPECT_EQ(r.err, t.err) << t.name;
    EXPECT_EQ(snapshot(dir.path()), t.after) << t.name;
  }
}

struct trace_case {
  const char* name;
  std::string input;
  std::string trace;  // standard output, the final line break included
};

TEST(trace, shows_every_change_and_leaves_the_result_file_alone) {
  // In the three-pass case, pass 1 equates b34 with b14 in rows 1 and 3, which share a1. In pass
  // 2, rows 2 and 3 agree on Q and T, so b14 becomes a4, and it does so in row 1 as well, though
  // row 1 is outside that group. S ->Q then turns b12 into a2, and pass 3 turns b13 into a3,
  // completing row 1. Steps that change nothing, such as Q T ->R S in pass 1, print no table.
  const std::vector<trace_case> cases = {
      {"worked example", worked_input, worked_trace},
      {"three passes, one symbol equated outside its group",
       "P,T,U\nQ,S,T\nP,Q,R\n\nQ,T->R,S\nS->Q\nP->T,S\n",
       "Q T ->R S \r\n"
       "S ->Q \r\n"
       "P ->T S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\tb12\tb13\tb14\ta5\ta6\t\r\n"
       "b21\ta2\tb23\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\tb34\tb35\tb36\t\r\n"
       "pass 1, P ->T S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\tb12\tb13\tb14\ta5\ta6\t\r\n"
       "b21\ta2\tb23\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\tb14\ta5\tb36\t\r\n"
       "pass 2, Q T ->R S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\tb12\tb13\ta4\ta5\ta6\t\r\n"
       "b21\ta2\ta3\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\ta4\ta5\tb36\t\r\n"
       "pass 2, S ->Q \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\ta2\tb13\ta4\ta5\ta6\t\r\n"
       "b21\ta2\ta3\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\ta4\ta5\tb36\t\r\n"
       "pass 3, Q T ->R S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\ta2\ta3\ta4\ta5\ta6\t\r\n"
       "b21\ta2\ta3\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\ta4\ta5\tb36\t\r\n"
       "\r\n"},
      {"no dependencies", "P,Q\nQ,R\n",
       "P\tQ\tR\t\r\n"
       "a1\ta2\tb13\t\r\n"
       "b21\ta2\ta3\t\r\n"
       "\r\n"},
      {"a single scheme: names no scheme holds change nothing", "P,Q\n\nS->P\n",
       "S ->P \r\n"
       "P\tQ\t\r\n"
       "a1\ta2\t\r\n"
       "\r\n"},
      {"an empty input", "", "\r\n\r\n"},
  };
  for (const trace_case& t : cases) {
    scratch_dir dir;
    write_bytes(dir / "in.txt", t.input);
    // Both runs read the same input but write different files, so the second cannot overwrite what
    // it is compared with.
    run_result plain = run_tool({"in.txt", "plain.txt"}, dir.path());
    run_result traced = run_tool({"in.txt", "traced.txt", "--trace"}, dir.path());
    EXPECT_EQ(plain.status, 0) << t.name;
    EXPECT_EQ(traced.status, 0) << t.name;
    // Without the option only the line break appears, so everything before it in the traced output
    // is due to --trace.
    EXPECT_EQ(plain.out, "\r\n") << t.name;
    EXPECT_EQ(traced.out, t.trace) << t.name;
    EXPECT_EQ(traced.err, "") << t.name;
    EXPECT_EQ(read_bytes(dir / "traced.txt"), read_bytes(dir / "plain.txt")) << t.name;
  }
}

}  // namespace
