// The whole program under resource limits: a file-size limit, a full device
// and a memory limit must each end in one error line with the previous result
// file untouched. The limits are set by a POSIX shell around the tool.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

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

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

struct outcome {
  int status = -1;
  std::string out, err;
};

class limits_test : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "resource limits are set with a POSIX shell";
#endif
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / (std::string("lossless_limits_") + info->name());
    fs::remove_all(root);
    dir = root / "work";
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs the tool on `args` after the shell commands `limits`, in `dir`.
  outcome run(const std::string& limits, const std::string& args) const {
    outcome o;
#ifndef _WIN32
    const fs::path out = root / "stdout", err = root / "stderr";
    const std::string command = "cd '" + dir.string() + "' && (" + limits + "; exec '" +
                                LOSSLESS_PATH + "' " + args + ") >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = read_bytes(out);
    o.err = read_bytes(err);
#else
    (void)limits;
    (void)args;
#endif
    return o;
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path root, dir;
};

// Units of 512 bytes in a POSIX shell; SIGXFSZ ignored, so a write past the
// limit fails instead of killing the tool.
const std::string file_limit = "ulimit -f 2; trap '' XFSZ";

TEST_F(limits_test, a_file_size_limit_leaves_the_previous_result) {
  std::string input = "P,Q\nQ,R\n\nQ->R\n\n";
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
    const outcome o = run(file_limit, "in.txt out.txt");
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, "lossless: cannot write the result file: 'out.txt'\n") << c.name;
    EXPECT_EQ(o.out, "\r\n") << c.name;
    if (c.previous) {
      EXPECT_EQ(read_bytes(dir / "out.txt"), c.previous) << c.name;
      EXPECT_EQ(files(), (std::set<std::string>{"in.txt", "out.txt"})) << c.name;
    } else {
      EXPECT_EQ(files(), std::set<std::string>{"in.txt"}) << c.name;
    }
  }

  write_bytes(dir / "in.txt", "P,Q\nQ,R\n\nQ->R\n");
  const outcome small = run(file_limit, "in.txt out.txt");
  EXPECT_EQ(small.status, 0) << "a result within the limit: " << small.err;
  EXPECT_EQ(read_bytes(dir / "out.txt"), "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\n\r\nveszt\xe9" "gmentes");
}

TEST_F(limits_test, a_full_device_is_reported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  write_bytes(dir / "in.txt", "P,Q\nQ,R\n\nQ->R\n");
  const outcome o = run(":", "in.txt /dev/full");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "lossless: cannot write the result file: '/dev/full'\n");
}

// Schemes A1,A2 / A2,A3 / ... with A1->A2, A2->A3, ...: the chase gives row i
// the symbol a in every column after its own, about n * n / 2 identifications
// (some 200 MB for n = 2000).
std::string path_of_schemes(int n) {
  std::string schemes, deps;
  for (int i = 1; i <= n; ++i) {
    const std::string a = "A" + std::to_string(i), b = "A" + std::to_string(i + 1);
    schemes += a + "," + b + "\n";
    deps += a + "->" + b + "\n";
  }
  return schemes + "\n" + deps;
}

TEST_F(limits_test, a_tableau_beyond_memory_is_reported) {
  if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
  const std::string memory_limit = "ulimit -v 100000";
  write_bytes(dir / "in.txt", path_of_schemes(2000));
  write_bytes(dir / "out.txt", "previous");
  const outcome o = run(memory_limit, "in.txt out.txt");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "lossless: in.txt: not enough memory for a tableau of 2000 rows and 2001 columns\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(read_bytes(dir / "out.txt"), "previous");
  EXPECT_EQ(files(), (std::set<std::string>{"in.txt", "out.txt"}));

  write_bytes(dir / "in.txt", path_of_schemes(100));
  const outcome small = run(memory_limit, "in.txt out.txt");
  EXPECT_EQ(small.status, 0) << "a tableau within the limit: " << small.err;
}

}  // namespace
