// The result file: its bytes, and how write_result puts them in place.

#include "result_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string lossless_text = "vesztes\xe9" "gmentes";
const std::string lossy_text = "nem vesztes\xe9" "gmentes";

struct text_case {
  const char* name;
  std::string input;
  bool lossless;
  std::string expected;
};

TEST(result_text, echoes_every_line_then_the_verdict) {
  const text_case cases[] = {
      {"empty input", "", false, "\r\n\r\n" + lossy_text},
      {"worked example", "P,Q\nQ,R\n\nQ->R\n", true,
       "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\n\r\n" + lossless_text},
      {"cr lf breaks", "P,Q\r\n\r\nQ->P\r\n", false, "P,Q\r\n\r\nQ->P\r\n\r\n\r\n" + lossy_text},
      {"no final break", "P\nQ", true, "P\r\nQ\r\n\r\n" + lossless_text},
      {"lone cr is a byte", "P\rQ\n", true, "P\rQ\r\n\r\n\r\n" + lossless_text},
      {"cr cr lf", "P\r\r\n", true, "P\r\r\n\r\n\r\n" + lossless_text},
      {"cr before the end of data", "P\r\x1a", true, "P\r\r\n\r\n" + lossless_text},
      {"0x1a ends the data", "P\nQ\x1a" "R\nS\n", false, "P\r\nQ\r\n\r\n" + lossy_text},
      {"0x1a first", "\x1aP\n", false, "\r\n\r\n" + lossy_text},
      {"only a line break", "\n", false, "\r\n\r\n\r\n" + lossy_text},
      {"nul and high bytes", std::string("P\0\xff\n", 4), true,
       std::string("P\0\xff\r\n\r\n\r\n", 9) + lossless_text},
      {"lines after the dependencies", "P\n\nP->P\n\nignored\n", true,
       "P\r\n\r\nP->P\r\n\r\nignored\r\n\r\n\r\n" + lossless_text},
  };
  for (const text_case& c : cases)
    EXPECT_EQ(result_text(c.input, c.lossless), c.expected) << c.name;
}

TEST(write_result, creates_a_new_file) {
  scratch_dir dir;
  const std::string bytes("P\r\n\r\n\0\xe9", 7);
  ASSERT_TRUE(write_result((dir / "out.txt").string(), bytes));
  EXPECT_EQ(read_bytes(dir / "out.txt"), bytes);
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"});
}

TEST(write_result, replaces_an_existing_file_whole) {
  scratch_dir dir;
  write_bytes(dir / "out.txt", std::string(10000, 'x'));
  ASSERT_TRUE(write_result((dir / "out.txt").string(), "new"));
  EXPECT_EQ(read_bytes(dir / "out.txt"), "new");
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"});
}

TEST(write_result, failures_leave_the_directory_as_it_was) {
  scratch_dir dir;
  fs::create_directory(dir / "taken");
  write_bytes(dir / "old.txt", "previous");
  EXPECT_FALSE(write_result((dir / "taken").string(), "new")) << "a directory";
  EXPECT_FALSE(write_result((dir / "missing" / "out.txt").string(), "new")) << "a missing directory";
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  EXPECT_EQ(read_bytes(dir / "old.txt"), "previous");
  EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"old.txt", "taken"}));
}

#ifndef _WIN32

TEST(write_result, keeps_the_permissions_of_the_file_it_replaces) {
  scratch_dir dir;
  write_bytes(dir / "out.txt", "previous");
  fs::permissions(dir / "out.txt", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_result((dir / "out.txt").string(), "new"));
  EXPECT_EQ(fs::status(dir / "out.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(write_result, replaces_the_file_a_link_points_at) {
  scratch_dir dir;
  write_bytes(dir / "target.txt", "previous");
  fs::create_symlink("target.txt", dir / "link.txt");
  ASSERT_TRUE(write_result((dir / "link.txt").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_bytes(dir / "target.txt"), "new");
  EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"link.txt", "target.txt"}));
}

// The test holds the pipe's reading end, opened without waiting for a
// writer, before write_result runs: write_result's open then finds a reader
// at once, and its few bytes fit in the pipe, so nothing waits on anything.
// Should write_result not write to the pipe, the read finds no writer and
// ends at once with nothing.
TEST(write_result, writes_a_pipe_directly) {
  scratch_dir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const bool ok = write_result(fifo.string(), "through the pipe");
  std::string received;
  char block[256];
  for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;)
    received.append(block, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_TRUE(ok);
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"pipe"});
}

TEST(write_result, reports_a_full_device) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_FALSE(write_result("/dev/full", "new"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

#endif

}  // namespace
