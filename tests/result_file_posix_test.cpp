// The result file on POSIX: the system's reasons, links, modes, owners and
// groups, pipes and devices, and the signals that remove the temporary.

#include "result_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers.h"
#include "result_file_test.h"

namespace fs = std::filesystem;

// POSIX opens the folder before it asks for a name.
const int missing_folder_asks = 0;

namespace {

// Sets the umask for its lifetime.
class with_umask {
 public:
  explicit with_umask(mode_t mask) : saved_(umask(mask)) {}
  ~with_umask() { umask(saved_); }
  with_umask(const with_umask&) = delete;
  with_umask& operator=(const with_umask&) = delete;

 private:
  mode_t saved_;
};

mode_t mode_of(const fs::path& file) {
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// --- Failures ------------------------------------------------------------------

struct failure_case {
  const char* name;
  std::string result;  // RESULT, relative to the folder
  std::errc reason;    // the system's reason of the failure
};

// The folder holds a directory, a file and two links that lead to each
// other; none of them may change.
TEST(write_result, failures_give_the_systems_reason) {
  scratch_dir dir;
  fs::create_directory(dir / "taken");
  write_bytes(dir / "old.txt", "previous");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  const std::set<std::string> names = {"loop1", "loop2", "old.txt", "taken"};
  const failure_case cases[] = {
      {"a directory", "taken", std::errc::is_a_directory},
      {"a missing directory", "missing/out.txt", std::errc::no_such_file_or_directory},
      {"a file taken for a directory", "old.txt/out.txt", std::errc::not_a_directory},
      {"a loop of links", "loop1", std::errc::too_many_symbolic_link_levels},
      {"a name longer than any folder takes", std::string(256, 'n'), std::errc::filename_too_long},
  };
  for (const failure_case& c : cases) {
    const std::error_code why = write_result((dir / c.result).string(), "new");
    EXPECT_TRUE(why == c.reason) << c.name << ": " << why.message();
    EXPECT_EQ(fs::read_symlink(dir / "loop1"), "loop2") << c.name;
    EXPECT_EQ(fs::read_symlink(dir / "loop2"), "loop1") << c.name;
    EXPECT_TRUE(fs::is_directory(dir / "taken")) << c.name;
    EXPECT_TRUE(fs::is_empty(dir / "taken")) << c.name;
    EXPECT_EQ(read_bytes(dir / "old.txt"), "previous") << c.name;
    EXPECT_EQ(file_names(dir.path()), names) << c.name;
  }
}

// --- create_temporary ----------------------------------------------------------

struct link_name_case {
  const char* name;
  std::vector<std::string> names;  // what the name source gives, the last one again and again
  int asked;                       // how many names were asked for
};

// The fixture: a file, a link to another file and a link to nothing, at
// names the temporary is offered. The links are passed over, and neither
// they nor what they lead to change. Made with no umask, the temporary is a
// regular file that its owner alone may read and write.
TEST(create_temporary, passes_over_links_and_lets_only_its_owner_in) {
  const link_name_case cases[] = {
      {"a free name", {"fresh"}, 1},
      {"a name a file has", {"taken", "fresh"}, 2},
      {"a name a link to a file has", {"to victim", "fresh"}, 2},
      {"a name a link to nothing has", {"dangling", "fresh"}, 2},
  };
  for (const link_name_case& c : cases) {
    scratch_dir dir;
    write_bytes(dir / "taken", "mine");
    write_bytes(dir / "victim", "the victim's");
    fs::create_symlink("victim", dir / "to victim");
    fs::create_symlink("nowhere", dir / "dangling");
    const with_umask no_mask(0);
    int asked = 0;
    std::string taken;
    const std::error_code why = create_temporary(
        dir.path(),
        [&] { return c.names[std::min(static_cast<std::size_t>(asked++), c.names.size() - 1)]; },
        taken);
    EXPECT_FALSE(why) << c.name << ": " << why.message();
    EXPECT_EQ(taken, "fresh") << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    struct stat st;
    ASSERT_EQ(lstat((dir / "fresh").c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name << ", with no umask";
    EXPECT_EQ(read_bytes(dir / "fresh"), "") << c.name;
    EXPECT_EQ(file_names(dir.path()),
              (std::set<std::string>{"dangling", "fresh", "taken", "to victim", "victim"}))
        << c.name;
    EXPECT_EQ(read_bytes(dir / "taken"), "mine") << c.name;
    EXPECT_EQ(read_bytes(dir / "victim"), "the victim's") << c.name;
    EXPECT_EQ(fs::read_symlink(dir / "to victim"), "victim") << c.name;
    EXPECT_EQ(fs::read_symlink(dir / "dangling"), "nowhere") << c.name;
  }
}

// --- Replacing, and writing directly --------------------------------------------

struct mode_case {
  const char* name;
  mode_t mask;      // the umask during the write
  mode_t before;    // the mode of the file replaced, or 0 for none
  mode_t expected;  // the mode of the result
};

TEST(write_result, keeps_the_permissions_of_the_file_it_replaces) {
  const mode_case cases[] = {
      {"owner only", 077, 0600, 0600},
      {"group may read", 077, 0640, 0640},
      {"everyone may read", 077, 0644, 0644},
      {"executable", 022, 0755, 0755},
      {"set-user-ID dropped", 022, 04755, 0755},
      {"set-group-ID dropped", 022, 02755, 0755},
      {"both dropped", 022, 06775, 0775},
      {"new, umask 022", 022, 0, 0644},
      {"new, umask 077", 077, 0, 0600},
      {"new, umask 002", 002, 0, 0664},
      {"new, no umask", 0, 0, 0666},
  };
  for (const mode_case& c : cases) {
    scratch_dir dir;
    if (c.before != 0) {
      write_bytes(dir / "out.txt", "previous");
      ASSERT_EQ(chmod((dir / "out.txt").c_str(), c.before), 0) << c.name;
    }
    std::error_code why;
    {
      const with_umask mask(c.mask);
      why = write_result((dir / "out.txt").string(), "new");
    }
    ASSERT_FALSE(why) << c.name << ": " << why.message();
    EXPECT_EQ(read_bytes(dir / "out.txt"), "new") << c.name;
    EXPECT_EQ(mode_of(dir / "out.txt"), c.expected) << c.name;
    EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"}) << c.name;
  }
}

struct owner_case {
  const char* name;
  gid_t group;      // the old file's group; its owner is another user
  mode_t mode;      // the old file's mode
  int error;        // what the write fails with, or 0
  gid_t new_group;  // the group of the result written
};

// The old file belongs to another user. With the right to give files away
// the result keeps its owner and group; a user without it (run in a child
// that has given up root) keeps its own owner, takes the old group where it
// is a member of it, and is still refused a file it may not write.
TEST(write_result, keeps_the_owner_and_group_where_it_may) {
  if (geteuid() != 0) GTEST_SKIP() << "setting owners needs root";
  constexpr uid_t other = 4321, user = 6543;
  constexpr gid_t others_group = 7654, shared_group = 5432;

  {
    scratch_dir dir;
    write_bytes(dir / "out.txt", "previous");
    ASSERT_EQ(chown((dir / "out.txt").c_str(), other, others_group), 0);
    ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0640), 0);
    const std::error_code why = write_result((dir / "out.txt").string(), "new");
    ASSERT_FALSE(why) << why.message();
    struct stat st;
    ASSERT_EQ(stat((dir / "out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
    EXPECT_EQ(st.st_gid, others_group);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_bytes(dir / "out.txt"), "new");
  }

  const owner_case cases[] = {
      {"a group of the user's", shared_group, 0666, 0, shared_group},
      {"a group not the user's", others_group, 0666, 0, user},
      {"a file the user may not write", others_group, 0644, EACCES, others_group},
  };
  for (const owner_case& c : cases) {
    scratch_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0) << c.name;
    const fs::path out = dir / "out.txt";
    write_bytes(out, "previous");
    ASSERT_EQ(chown(out.c_str(), other, c.group), 0) << c.name;
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0) << c.name;
    const pid_t child = fork();
    ASSERT_GE(child, 0) << c.name;
    if (child == 0) {
      const gid_t groups[] = {shared_group};
      if (setgroups(1, groups) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(250);
      const std::error_code why = write_result(out.string(), "new");
      if (!why) _exit(0);
      _exit(why.category() == std::generic_category() && why.value() < 250 ? why.value() : 251);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << c.name;
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.error) << c.name;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_uid, c.error ? other : user) << c.name;
    EXPECT_EQ(st.st_gid, c.new_group) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    EXPECT_EQ(read_bytes(out), c.error ? "previous" : "new") << c.name;
    EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"}) << c.name;
  }
}

// Limits the size of the files this process writes for its lifetime, with
// SIGXFSZ ignored, so that a write past the limit fails instead of ending
// the process.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_action_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_action_);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

 private:
  rlimit saved_;
  void (*saved_action_)(int);
};

struct link_case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link -> what it holds, from the folder
  std::string target;    // the file the links lead to, from the folder
  const char* previous;  // the target's bytes before, or none
};

// RESULT is a link, or the first of a chain: the file at its end is
// replaced, or created, as a whole, and the links stay what they were. A
// write that fails (under a file size limit) leaves the target as it was:
// not there, or with its old bytes.
TEST(write_result, replaces_the_file_a_link_points_at) {
  scratch_dir dir;
  const link_case cases[] = {
      {"a link to a file", {{"link.txt", "target.txt"}}, "target.txt", "previous"},
      {"a link to nothing yet", {{"link.txt", "target.txt"}}, "target.txt", nullptr},
      {"a link to an absolute path",
       {{"link.txt", (dir / "sub" / "target.txt").string()}},
       "sub/target.txt",
       nullptr},
      {"two links, the second relative to its own folder",
       {{"link.txt", "sub/middle.txt"}, {"sub/middle.txt", "target.txt"}},
       "sub/target.txt",
       nullptr},
      {"two links to a file",
       {{"link.txt", "sub/middle.txt"}, {"sub/middle.txt", "target.txt"}},
       "sub/target.txt",
       "previous"},
  };
  std::string bytes;
  while (bytes.size() < 200) bytes += "result " + std::to_string(bytes.size()) + "\r\n";
  for (const link_case& c : cases) {
    for (const bool fails : {false, true}) {
      const std::string what = std::string(c.name) + (fails ? ", failing" : "");
      fs::remove_all(dir / "sub");
      for (const std::string& name : file_names(dir.path())) fs::remove(dir / name);
      fs::create_directory(dir / "sub");
      for (const auto& [link, to] : c.links) fs::create_symlink(to, dir / link);
      if (c.previous) write_bytes(dir / c.target, c.previous);
      std::set<std::string> top = {"sub"}, sub;
      auto listed = [&](const std::string& name) {
        const fs::path p(name);
        (p.parent_path() == "sub" ? sub : top).insert(p.filename().string());
      };
      for (const auto& [link, to] : c.links) listed(link);
      if (c.previous || !fails) listed(c.target);

      std::error_code why;
      {
        std::optional<file_size_limit> limit;
        if (fails) limit.emplace(100);
        why = write_result((dir / "link.txt").string(), bytes);
      }
      EXPECT_EQ(static_cast<bool>(why), fails) << what << ": " << why.message();
      if (fails) {
        EXPECT_TRUE(why == std::errc::file_too_large) << what << ": " << why.message();
      }
      for (const auto& [link, to] : c.links)
        EXPECT_EQ(fs::read_symlink(dir / link), to) << what << ": " << link;
      if (c.previous || !fails) {
        EXPECT_EQ(read_bytes(dir / c.target), fails ? c.previous : bytes) << what;
      }
      EXPECT_EQ(file_names(dir.path()), top) << what;
      EXPECT_EQ(file_names(dir / "sub"), sub) << what;
    }
  }
}

TEST(write_result, takes_a_result_name_as_long_as_a_folder_allows) {
  const std::string longest(255, 'n');
  for (const char* previous : {static_cast<const char*>(nullptr), "previous"}) {
    const char* what = previous ? "replacing" : "new";
    scratch_dir dir;
    if (previous) write_bytes(dir / longest, previous);
    const std::error_code why = write_result((dir / longest).string(), "new");
    ASSERT_FALSE(why) << what << ": " << why.message();
    EXPECT_EQ(read_bytes(dir / longest), "new") << what;
    EXPECT_EQ(file_names(dir.path()), std::set<std::string>{longest}) << what;
  }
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
  const std::error_code why = write_result(fifo.string(), "through the pipe");
  std::string received;
  char block[256];
  for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;)
    received.append(block, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_FALSE(why) << why.message();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"pipe"});
}

#ifdef __linux__
// /proc/self/fd/N of a pipe is a link to "pipe:[...]", which no path names:
// the system follows it, and so the bytes go through it, as through
// /dev/stdout.
TEST(write_result, writes_through_a_link_only_the_system_can_follow) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::error_code why =
      write_result("/proc/self/fd/" + std::to_string(ends[1]), "through the link");
  close(ends[1]);
  std::string received;
  char block[256];
  for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;)
    received.append(block, static_cast<std::size_t>(n));
  close(ends[0]);
  EXPECT_FALSE(why) << why.message();
  EXPECT_EQ(received, "through the link");
}
#endif

TEST(write_result, reports_a_full_device) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::error_code why = write_result("/dev/full", "new");
  EXPECT_TRUE(why == std::errc::no_space_on_device) << why.message();
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// --- Signals during the write ------------------------------------------------
//
// The real tool, as a child, writes a result large enough that the write
// takes a while. The test watches the folder, and once a file other than the
// result shows up, the temporary, notes its mode and size and sends the
// signal. The child must end by that signal, leaving the old result and
// nothing else. A write that finished first proves nothing, so the run is
// tried again with an input twice as large.

// Waits up to `limit` for `child` and returns its wait status; a child still
// running then is killed, and -1 returned.
int wait_for(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

// Starts the tool on `args` in `dir`, its standard output and error going
// nowhere, with every signal at its default action and none blocked, umask
// 022, no core files and, unless 0, a limit on the size of the files it
// writes.
pid_t start_tool(const std::vector<std::string>& args, const fs::path& dir, rlim_t file_limit) {
  const std::string tool = tool_path().string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string where = dir.string();
  const pid_t child = fork();
  if (child != 0) return child;
  const int nowhere = open("/dev/null", O_WRONLY);
  if (nowhere < 0 || dup2(nowhere, 1) < 0 || dup2(nowhere, 2) < 0 || chdir(where.c_str()) != 0)
    _exit(126);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  umask(022);
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (file_limit != 0) {
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = file_limit;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execv(tool.c_str(), argv.data());
  _exit(127);
}

// An input whose result takes `size` bytes or more: the worked example and
// lines after its dependencies, which the result echoes.
std::string large_input(std::size_t size) {
  const std::string line = "a line after the dependencies, echoed into the result\n";
  std::string input = worked_input + "\n";
  input.reserve(size + line.size());
  while (input.size() < size) input += line;
  return input;
}

// What became of one run of the tool.
struct signal_run {
  int status = -1;           // its wait status, or -1 when it did not start or had to be killed
  bool seen_midway = false;  // the temporary was seen before it held the whole result
  mode_t mode = 0;           // the temporary's mode then
};

// Runs the tool on `input` in `dir`. With `signal`, watches `dir` for a file
// other than out.txt and sends the signal once it shows up; otherwise waits.
signal_run run_and_signal(const fs::path& input, std::uintmax_t size, const fs::path& dir,
                          int signal, rlim_t file_limit) {
  signal_run r;
  const pid_t child = start_tool({input.string(), "out.txt"}, dir, file_limit);
  if (child < 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (signal != 0 && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &r.status, WNOHANG) == child) return r;
    std::set<std::string> names = file_names(dir);
    names.erase("out.txt");
    if (!names.empty()) {
      struct stat st;
      if (lstat((dir / *names.begin()).c_str(), &st) == 0 &&
          static_cast<std::uintmax_t>(st.st_size) < size) {
        r.seen_midway = true;
        r.mode = st.st_mode & 07777;
      }
      kill(child, signal);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  r.status = wait_for(child, std::chrono::seconds(20));
  return r;
}

struct signal_case {
  const char* name;
  int signal;
  bool sent;  // sent by the test once the temporary shows up; else the write raises it
};

TEST(write_result, a_signal_during_the_write_removes_the_temporary) {
  ASSERT_TRUE(fs::is_regular_file(tool_path())) << "no tool at " << tool_path();
  const signal_case cases[] = {
      {"SIGTERM", SIGTERM, true},
      {"SIGINT", SIGINT, true},
      {"SIGHUP", SIGHUP, true},
      {"SIGXFSZ past a file size limit", SIGXFSZ, false},
  };
  scratch_dir inputs;
  for (const signal_case& c : cases) {
    bool landed = false;
    for (std::uintmax_t size = 128 << 20; !landed && size <= 512 << 20; size *= 2) {
      const fs::path input = inputs / std::to_string(size);
      if (!fs::exists(input)) write_bytes(input, large_input(static_cast<std::size_t>(size)));
      scratch_dir dir;
      write_bytes(dir / "out.txt", "previous");
      ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0644), 0) << c.name;

      const signal_run r = c.sent ? run_and_signal(input, size, dir.path(), c.signal, 0)
                                  : run_and_signal(input, size, dir.path(), 0, 1 << 20);
      ASSERT_NE(r.status, -1) << c.name << ": the tool did not run to an end";
      if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) continue;  // the write was over
      ASSERT_TRUE(WIFSIGNALED(r.status)) << c.name << ": exit status " << WEXITSTATUS(r.status);
      EXPECT_EQ(WTERMSIG(r.status), c.signal) << c.name;
      if (c.sent && !r.seen_midway) continue;  // the signal may have come after the write
      landed = true;
      if (c.sent) {
        EXPECT_EQ(r.mode, 0600u) << c.name << ": the temporary's mode midway";
      }
      EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"}) << c.name;
      EXPECT_EQ(read_bytes(dir / "out.txt"), "previous") << c.name;
      EXPECT_EQ(mode_of(dir / "out.txt"), 0644u) << c.name;
    }
    EXPECT_TRUE(landed) << c.name << ": every write was over before the signal";
  }
}

}  // namespace
