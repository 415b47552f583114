// The result file on POSIX: the temporary opened in its folder by a
// descriptor, the ending signals that remove it, and the owner, group and
// mode a replacement takes over.

#include "result_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "result_file_platform.h"

namespace {

namespace fs = std::filesystem;

// The reason in errno; a call that failed without one still fails, as an
// input/output error, never as success.
std::error_code last_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// Closes a descriptor when it goes.
class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

// A folder opened only to name files in it, where the system allows that
// without the right to list it.
#ifdef O_PATH
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

int open_folder(const fs::path& folder) {
  return open(folder.empty() ? "." : folder.c_str(), folder_flags);
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), std::min(bytes.size(), largest_write));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code close_checked(int fd) { return close(fd) == 0 ? std::error_code() : last_error(); }

// The temporary in the open folder `folder`: its descriptor in `fd` and its
// name in `name`, or the reason and `name` empty.
std::error_code open_temporary(int folder, const std::function<std::string()>& next_name,
                               std::string& name, int& fd) {
  for (int tries = 0; tries < temporary_tries; ++tries) {
    name = next_name();
    fd = openat(folder, name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd >= 0) return {};
    if (errno != EEXIST) {
      const std::error_code why = last_error();
      name.clear();
      return why;
    }
  }
  name.clear();
  return std::make_error_code(std::errc::file_exists);
}

// --- Removing the temporary on a signal ------------------------------------
//
// Between the creation of the temporary and its rename the signals below
// remove it. The handler runs only while the temporary is armed: the signals
// are blocked while the handler is installed and the temporary armed, and
// again while it is renamed (or removed), disarmed and the handler taken
// away, so that the handler never sees a name that has become the result's
// or names nothing of ours. It uses async-signal-safe calls alone, on a name
// copied beforehand, and then hands the signal to the action it replaced,
// which for these signals ends the process.

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
constexpr std::size_t ending_count = std::size(ending_signals);

volatile std::sig_atomic_t armed = 0;
int armed_folder = -1;                  // the temporary's folder, open
char armed_name[temporary_length + 1];  // its name in that folder
struct sigaction previous_actions[ending_count];
bool installed[ending_count];

void remove_temporary(int signal) {
  const int saved = errno;
  if (armed) {
    unlinkat(armed_folder, armed_name, 0);
    armed = 0;
  }
  for (std::size_t i = 0; i < ending_count; ++i)
    if (ending_signals[i] == signal) sigaction(signal, &previous_actions[i], nullptr);
  raise(signal);
  errno = saved;
}

// Blocks the ending signals for its lifetime.
class blocked_signals {
 public:
  blocked_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~blocked_signals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  blocked_signals(const blocked_signals&) = delete;
  blocked_signals& operator=(const blocked_signals&) = delete;

 private:
  sigset_t saved_;
};

// Makes the temporary `name` in `folder` the one the ending signals remove,
// and installs the handler for every one of them that is not ignored. Call
// with the signals blocked.
void arm(int folder, const std::string& name) {
  if (name.size() >= sizeof armed_name) return;
  std::memcpy(armed_name, name.c_str(), name.size() + 1);
  armed_folder = folder;
  armed = 1;
  struct sigaction ours = {};
  ours.sa_handler = remove_temporary;
  sigemptyset(&ours.sa_mask);
  for (int s : ending_signals) sigaddset(&ours.sa_mask, s);
  for (std::size_t i = 0; i < ending_count; ++i) {
    struct sigaction now = {};
    sigaction(ending_signals[i], nullptr, &now);
    const bool ignored = (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
    installed[i] = !ignored && sigaction(ending_signals[i], &ours, &previous_actions[i]) == 0;
  }
}

// Undoes arm. Call with the signals blocked.
void disarm() {
  armed = 0;
  for (std::size_t i = 0; i < ending_count; ++i) {
    if (installed[i]) sigaction(ending_signals[i], &previous_actions[i], nullptr);
    installed[i] = false;
  }
}

// --- Replacing -------------------------------------------------------------

// What a replacement takes over from the file it replaces.
struct old_file {
  uid_t owner;
  gid_t group;
  mode_t mode;
};

// 0666 less the umask, which can be read only by setting it: the tool runs
// one thread.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the open file `fd` the owner and group of `old`. A process that may
// not give a file away sets the group alone, where it is a member of it, and
// otherwise leaves the file its own.
std::error_code take_owner(int fd, const old_file& old) {
  struct stat own;
  if (fstat(fd, &own) != 0) return last_error();
  if (own.st_uid == old.owner && own.st_gid == old.group) return {};
  if (fchown(fd, old.owner, old.group) == 0) return {};
  if (errno != EPERM) return last_error();
  if (own.st_gid == old.group || fchown(fd, static_cast<uid_t>(-1), old.group) == 0) return {};
  return errno == EPERM ? std::error_code() : last_error();
}

// A file system that keeps no modes refuses to change them; the file then
// has the mode the file system gives every file.
std::error_code take_mode(int fd, mode_t mode) {
  return fchmod(fd, mode) == 0 || errno == EPERM ? std::error_code() : last_error();
}

// Writes `bytes` to a temporary beside `target` and renames it over
// `target`. A failure to close the temporary is the reason given, whatever
// failed before it.
std::error_code replace(const fs::path& target, const std::optional<old_file>& old,
                        std::string_view bytes) {
  const std::string name = target.filename().string();
  const descriptor folder(open_folder(target.parent_path()));
  if (folder.get() < 0) return last_error();
  const mode_t mode = old ? old->mode & 0777 : new_file_mode();

  std::string temporary;
  int fd = -1;
  {
    const blocked_signals blocked;
    if (const std::error_code why = open_temporary(folder.get(), random_name, temporary, fd))
      return why;
    arm(folder.get(), temporary);
  }
  std::error_code why = write_all(fd, bytes);
  if (!why && old) why = take_owner(fd, *old);
  if (!why) why = take_mode(fd, mode);
  if (const std::error_code closing = close_checked(fd)) why = closing;

  const blocked_signals blocked;
  if (!why && renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
    why = last_error();
  if (why) unlinkat(folder.get(), temporary.c_str(), 0);
  disarm();
  return why;
}

}  // namespace

// A regular file is replaced only where it could have been written in place.
std::error_code replace_file(const fs::path& target, std::string_view bytes) {
  struct stat st;
  {
    const descriptor fd(
        open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return last_error();
  }
  return replace(target, old_file{st.st_uid, st.st_gid, st.st_mode}, bytes);
}

std::error_code replace_new(const fs::path& target, std::string_view bytes) {
  return replace(target, std::nullopt, bytes);
}

std::error_code write_directly(const std::string& name, std::string_view bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return last_error();
  std::error_code why = write_all(fd, bytes);
  if (const std::error_code closing = close_checked(fd)) why = closing;
  return why;
}

std::error_code create_temporary(const fs::path& folder,
                                 const std::function<std::string()>& next_name, std::string& name) {
  const descriptor dir(open_folder(folder));
  if (dir.get() < 0) {
    const std::error_code why = last_error();
    name.clear();
    return why;
  }
  int fd = -1;
  const std::error_code why = open_temporary(dir.get(), next_name, name, fd);
  if (!why) close(fd);
  return why;
}
