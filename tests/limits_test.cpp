// The whole program under resource limits: a file-size limit, a full device
// and a memory limit must each end in one error line with the previous result
// file untouched. The limits are set by the POSIX shell that runs the tool.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "helpers.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif



class limits : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the limits are set by a POSIX shell";
#endif
  }
  scratch_dir dir;
};

// 2 units of 512 bytes; with SIGXFSZ ignored a write past the limit fails
// instead of killing the tool.
const std::string file_limit = "ulimit -f 2; trap '' XFSZ";

TEST_F(limits, a_file_size_limit_leaves_the_previous_result) {
  std::string input = worked_input + "\n";
  while (input.size() < 8192) input += "a line after the dependencies, echoed into the result\n";
  write_bytes(dir / "in.txt", input);

  struct failing_case {
    const char* name;
    const char* previous;  // the result file before the run, or none
  };
  const failing_case cases[] = {{"previous result", "previous"}, {"no previous result", nullptr}};
  for (const failing_case& c : cases) {
    fs::remove(dir / "out.txt");
    if (c.previous) write_bytes(dir / "out.txt", c.previous);
    const run_result r = run_tool_limited(file_limit, {"in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "lossless: cannot write the result file: 'out.txt'\n") << c.name;
    EXPECT_EQ(r.out, "\r\n") << c.name;
    if (c.previous) {
      EXPECT_EQ(read_bytes(dir / "out.txt"), c.previous) << c.name;
      EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"in.txt", "out.txt"})) << c.name;
    } else {
      EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"in.txt"}) << c.name;
    }
  }

  write_bytes(dir / "in.txt", worked_input);
  const run_result small = run_tool_limited(file_limit, {"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(small.status, 0) << "a result within the limit: " << small.err;
  EXPECT_EQ(read_bytes(dir / "out.txt"), worked_result);
}

TEST_F(limits, a_full_device_is_reported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  write_bytes(dir / "in.txt", worked_input);
  const run_result r = run_tool({"in.txt", "/dev/full"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lossless: cannot write the result file: '/dev/full'\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Schemes A1,A2 / A2,A3 / ... with A1->A2, A2->A3, ...: the chase gives every
// row the symbol a in each column after its own, about n * n / 2
// identifications (some 200 MB for n = 2000).
// A path of n schemes A1,A2 / A2,A3 / ... with A1->A2, A2->A3, ...: row i
// takes the a of every later column, about n * n / 2 identifications. A
// scheme Z with A1->Z and Z->A1, which never apply, keeps every row short of
// Z, so the chase cannot stop early at the verdict.
std::string path_of_schemes(int n) {
  std::string schemes, deps;
  for (int i = 1; i <= n; ++i) {
    const std::string a = "A" + std::to_string(i), b = "A" + std::to_string(i + 1);
    schemes += a + "," + b + "\n";
    deps += a + "->" + b + "\n";
  }
  return schemes + "Z\n\n" + deps + "A1->Z\nZ->A1\n";
}

TEST_F(limits, a_tableau_beyond_memory_is_reported) {
  if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
  const std::string memory_limit = "ulimit -v 100000";
  write_bytes(dir / "in.txt", path_of_schemes(8000));
  write_bytes(dir / "out.txt", "previous");
  const run_result r = run_tool_limited(memory_limit, {"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "lossless: in.txt: not enough memory for a tableau of 8001 rows and 8002 columns\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_bytes(dir / "out.txt"), "previous");
  EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"in.txt", "out.txt"}));

  write_bytes(dir / "in.txt", path_of_schemes(100));
  const run_result small = run_tool_limited(memory_limit, {"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(small.status, 0) << "a tableau within the limit: " << small.err;
  const std::string verdict = "\r\n\r\nnem vesztes\xe9" "gmentes";
  const std::string result = read_bytes(dir / "out.txt");
  EXPECT_EQ(result.substr(result.size() - verdict.size()), verdict);
}

}  // namespace
