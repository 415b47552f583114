// The result file: how write_result puts its bytes in place, as on every
// platform. What only one platform does is in result_file_posix_test.cpp
// and result_file_windows_test.cpp.

#include "result_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "helpers.h"
#include "result_file_test.h"

namespace fs = std::filesystem;

namespace {

// --- write_result ------------------------------------------------------------------

TEST(write_result, creates_a_new_file) {
  scratch_dir dir;
  const std::string bytes("P\r\n\r\n\0\xe9", 7);
  const std::error_code why = write_result((dir / "out.txt").string(), bytes);
  ASSERT_FALSE(why) << why.message();
  EXPECT_EQ(read_bytes(dir / "out.txt"), bytes);
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"});
}

TEST(write_result, replaces_an_existing_file_whole) {
  scratch_dir dir;
  write_bytes(dir / "out.txt", std::string(10000, 'x'));
  const std::error_code why = write_result((dir / "out.txt").string(), "new");
  ASSERT_FALSE(why) << why.message();
  EXPECT_EQ(read_bytes(dir / "out.txt"), "new");
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"});
}

struct failure_case {
  const char* name;
  std::string result;  // RESULT, relative to the folder
};

// The folder holds a directory and a file; neither may change. Every
// failure gives a reason (the POSIX tests ask for the system's own).
TEST(write_result, failures_leave_the_directory_as_it_was) {
  scratch_dir dir;
  fs::create_directory(dir / "taken");
  write_bytes(dir / "old.txt", "previous");
  const std::set<std::string> names = {"old.txt", "taken"};
  const failure_case cases[] = {
      {"a directory", "taken"},
      {"a missing directory", "missing/out.txt"},
  };
  for (const failure_case& c : cases) {
    const std::error_code why = write_result((dir / c.result).string(), "new");
    EXPECT_TRUE(why) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / "taken")) << c.name;
    EXPECT_TRUE(fs::is_empty(dir / "taken")) << c.name;
    EXPECT_EQ(read_bytes(dir / "old.txt"), "previous") << c.name;
    EXPECT_EQ(file_names(dir.path()), names) << c.name;
  }
}

// Files whose names look like temporaries, this tool's or anyone's, are
// neither a reason to fail nor touched.
TEST(write_result, leaves_files_named_like_temporaries_alone) {
  scratch_dir dir;
  std::mt19937_64 random(7);
  const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::set<std::string> names;
  for (int i = 0; i < 500; ++i) {
    std::string name = ".lossless-";
    for (int k = 0; k < 10; ++k) name += digits[random() % 32];
    names.insert(name);
  }
  for (const char* name : {"out.txt.0123abcd.tmp", "out.txt.tmp", "out.txt~", ".out.txt.swp"})
    names.insert(name);
  for (const std::string& name : names) write_bytes(dir / name, "mine: " + name);

  for (const char* step : {"a new result", "a replaced result"}) {
    const std::error_code why = write_result((dir / "out.txt").string(), step);
    ASSERT_FALSE(why) << step << ": " << why.message();
    EXPECT_EQ(read_bytes(dir / "out.txt"), step) << step;
    std::set<std::string> expected = names;
    expected.insert("out.txt");
    EXPECT_EQ(file_names(dir.path()), expected) << step;
    for (const std::string& name : names)
      ASSERT_EQ(read_bytes(dir / name), "mine: " + name) << step << ": " << name;
  }
}

// --- create_temporary ----------------------------------------------------------

struct temporary_case {
  const char* name;
  const char* folder;              // where, relative to the fixture
  std::vector<std::string> names;  // what the name source gives, the last one again and again
  std::string taken;               // the name the temporary gets, or "" for a failure
  int asked;                       // how many names were asked for
  std::errc reason;                // for a failure
};

std::vector<std::string> repeated(const std::string& name, int times, const std::string& last) {
  std::vector<std::string> names(static_cast<std::size_t>(times), name);
  names.push_back(last);
  return names;
}

// The fixture: a file and a folder at names the temporary is offered; neither
// may change. The POSIX tests add links to the fixture.
TEST(create_temporary, takes_only_a_name_nothing_has) {
  const temporary_case cases[] = {
      {"a free name", "", {"fresh"}, "fresh", 1, {}},
      {"a name a file has", "", {"taken", "fresh"}, "fresh", 2, {}},
      {"a name a folder has", "", {"folder", "fresh"}, "fresh", 2, {}},
      {"the last try",
       "",
       repeated("taken", temporary_tries - 1, "fresh"),
       "fresh",
       temporary_tries,
       {}},
      {"every name taken", "", {"taken"}, "", temporary_tries, std::errc::file_exists},
      {"a missing folder",
       "missing",
       {"fresh"},
       "",
       missing_folder_asks,
       std::errc::no_such_file_or_directory},
  };
  for (const temporary_case& c : cases) {
    scratch_dir dir;
    write_bytes(dir / "taken", "mine");
    fs::create_directory(dir / "folder");
    std::set<std::string> names = {"taken", "folder"};
    int asked = 0;
    std::string taken = "a name from before";
    const std::error_code why = create_temporary(
        dir / c.folder,
        [&] { return c.names[std::min(static_cast<std::size_t>(asked++), c.names.size() - 1)]; },
        taken);
    EXPECT_EQ(taken, c.taken) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    if (c.taken.empty()) {
      EXPECT_TRUE(why == c.reason) << c.name << ": " << why.message();
    } else {
      EXPECT_FALSE(why) << c.name << ": " << why.message();
      names.insert(c.taken);
      EXPECT_EQ(read_bytes(dir / c.taken), "") << c.name;
    }
    EXPECT_EQ(file_names(dir.path()), names) << c.name;
    EXPECT_EQ(read_bytes(dir / "taken"), "mine") << c.name;
    EXPECT_TRUE(fs::is_empty(dir / "folder")) << c.name;
  }
}

}  // namespace
