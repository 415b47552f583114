#include "result_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "text_fields.h"

namespace {

namespace fs = std::filesystem;

const char* const lossless_text = "vesztes\xe9" "gmentes";
const char* const lossy_text = "nem vesztes\xe9" "gmentes";

// write_result's temporaries: the prefix and random characters, 5 bits each.
constexpr char temporary_prefix[] = ".lossless-";
constexpr std::size_t temporary_random = 10;
constexpr std::size_t temporary_length = sizeof temporary_prefix - 1 + temporary_random;

// The largest piece handed to one system write.
constexpr std::size_t largest_write = std::size_t{1} << 30;

std::string random_name() {
  static std::random_device device;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
  std::string name = temporary_prefix;
  for (std::size_t i = 0; i < temporary_random; ++i, bits >>= 5) name += digits[bits & 31];
  return name;
}

// Gives `target` `name` followed through links, each relative target taken
// from its link's folder, to the first name that is not a link, whether
// something has it or not; returns the reason when a link cannot be read or
// the chain is longer than longest_link_chain.
std::error_code link_target(fs::path name, fs::path& target) {
  for (int links = 0;; ++links) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(name, ec);
    if (s.type() == fs::file_type::none) return ec;
    if (s.type() != fs::file_type::symlink) {
      target = name;
      return {};
    }
    if (links == longest_link_chain)
      return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    const fs::path to = fs::read_symlink(name, ec);
    if (ec) return ec;
    name = to.is_absolute() ? to : name.parent_path() / to;
  }
}

#ifndef _WIN32

// The reason in errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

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
int armed_folder = -1;                     // the temporary's folder, open
char armed_name[temporary_length + 1];     // its name in that folder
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

#else  // _WIN32

// The reason a system call gave, `error`.
std::error_code system_reason(DWORD error) {
  return {static_cast<int>(error), std::system_category()};
}

// The reason in GetLastError.
std::error_code last_error() { return system_reason(GetLastError()); }

std::error_code write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto size = static_cast<DWORD>(std::min(bytes.size(), largest_write));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), size, &written, nullptr)) return last_error();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(written);
  }
  return {};
}

std::error_code close_checked(HANDLE file) {
  return CloseHandle(file) ? std::error_code() : last_error();
}

// The security a temporary is created with: a DACL that takes no entries
// from the folder and has one, giving the user the process runs as every
// right, so that no one else may open the file while it is written.
class owner_only {
 public:
  owner_only() = default;
  owner_only(const owner_only&) = delete;
  owner_only& operator=(const owner_only&) = delete;

  // Builds it for the process's user; returns the reason when the process's
  // token cannot be read.
  std::error_code make();

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  std::vector<unsigned char> user_;  // the token's TOKEN_USER
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
};

std::error_code owner_only::make() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return last_error();
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  user_.resize(size);
  const bool read = size != 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!read) return system_reason(error);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
  acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid));
  const auto acl = reinterpret_cast<PACL>(acl_.data());
  if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return last_error();
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  return {};
}

// The temporary in `folder`: its handle in `file` and its path in `path`, or
// the reason and `path` empty. It is open for this process alone but for
// deletion, so that the console handler can delete it while it is open, and
// has the owner_only DACL.
std::error_code open_temporary(const fs::path& folder,
                               const std::function<std::string()>& next_name, fs::path& path,
                               HANDLE& file) {
  owner_only security;
  if (const std::error_code why = security.make()) {
    path.clear();
    return why;
  }
  for (int tries = 0; tries < temporary_tries; ++tries) {
    path = folder / next_name();
    file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, security.attributes(),
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) return {};
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      path.clear();
      return system_reason(error);
    }
  }
  path.clear();
  return std::make_error_code(std::errc::file_exists);
}

// --- Removing the temporary on a console event -------------------------------
//
// Ctrl-C, Ctrl-Break and closing the console call the handler on a thread of
// its own. It takes the lock that guards the armed path, deletes the
// temporary if one is armed and passes the event on to the default handler,
// which ends the process. The temporary is created and armed, and renamed
// (or deleted) and disarmed, under the same lock, so the handler never
// deletes a name that has become the result's.

SRWLOCK armed_lock = SRWLOCK_INIT;
wchar_t armed_path[32768];  // the temporary's path, or empty; guarded by armed_lock

// Holds armed_lock for its lifetime.
class exclusive {
 public:
  exclusive() { AcquireSRWLockExclusive(&armed_lock); }
  ~exclusive() { ReleaseSRWLockExclusive(&armed_lock); }
  exclusive(const exclusive&) = delete;
  exclusive& operator=(const exclusive&) = delete;
};

BOOL WINAPI remove_temporary(DWORD) {
  const exclusive lock;
  if (armed_path[0] != L'\0') DeleteFileW(armed_path);
  return FALSE;
}

// Installs the console handler for its lifetime, outside armed_lock, which
// the handler takes.
class console_handler {
 public:
  console_handler() { SetConsoleCtrlHandler(remove_temporary, TRUE); }
  ~console_handler() { SetConsoleCtrlHandler(remove_temporary, FALSE); }
  console_handler(const console_handler&) = delete;
  console_handler& operator=(const console_handler&) = delete;
};

// Call with armed_lock held.
void arm(const fs::path& path) {
  const std::wstring& text = path.native();
  if (text.size() >= std::size(armed_path)) return;
  std::wmemcpy(armed_path, text.c_str(), text.size() + 1);
}

void disarm() { armed_path[0] = L'\0'; }

// --- Access rules --------------------------------------------------------------

// Frees what the system allocated with LocalAlloc.
struct local_free {
  void operator()(void* p) const { LocalFree(p); }
};

// The DACL a replacement takes over from the file it replaces.
struct old_access {
  std::unique_ptr<void, local_free> descriptor;  // holds dacl
  PACL dacl = nullptr;                           // null for a DACL that allows everything
  bool inherits = false;                         // takes the folder's inheritable entries too
};

// Where the file system keeps no access rules, or the process may not read
// or set them, a replacement keeps the owner_only DACL.
bool unkept_access(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION;
}

// Gives `found` the DACL of the file `target`, or leaves it empty where that
// cannot be read for a reason of unkept_access; returns any other reason.
std::error_code access_of(const fs::path& target, std::optional<old_access>& found) {
  old_access old;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            &old.dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS)
    return unkept_access(error) ? std::error_code() : system_reason(error);
  old.descriptor.reset(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return last_error();
  old.inherits = (control & SE_DACL_PROTECTED) == 0;
  found = std::move(old);
  return {};
}

// Gives the closed temporary `path` the DACL of the file it replaces, `old`,
// or for a new file an empty one that takes the folder's inheritable entries,
// as any file created there.
std::error_code take_access(const fs::path& path, const std::optional<old_access>& old) {
  ACL empty;
  if (!old && !InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return last_error();
  const bool inherits = !old || old->inherits;
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (inherits ? UNPROTECTED_DACL_SECURITY_INFORMATION : PROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD error =
      SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, what, nullptr,
                            nullptr, old ? old->dacl : &empty, nullptr);
  if (error == ERROR_SUCCESS || unkept_access(error)) return {};
  return system_reason(error);
}

std::error_code move_into_place(const fs::path& from, const fs::path& target) {
  std::error_code why;
  fs::rename(from, target, why);
  // Not every C++ library for Windows renames over an existing file (older
  // libstdc++ uses _wrename): move the old file aside first, and back should
  // the second rename fail.
  std::error_code ignored;
  if (why && fs::exists(target, ignored)) {
    const fs::path old = target.parent_path() / random_name();
    if (fs::exists(fs::symlink_status(old, ignored))) return why;
    fs::rename(target, old, why);
    if (why) return why;
    fs::rename(from, target, why);
    if (why) {
      fs::rename(old, target, ignored);
      return why;
    }
    fs::remove(old, ignored);
  }
  return why;
}

// Writes `bytes` to a temporary beside `target` and renames it over
// `target`, first giving it the DACL of the file it replaces, `old`, or for
// a new file the folder's (take_access). The only mode a Windows file has,
// read-only, is never carried over, since a read-only file cannot be written
// in place. `unkept` is true when the old file's DACL could not be read: the
// result then keeps the owner_only one. A failure to close the temporary is
// the reason given, whatever failed before it.
std::error_code replace(const fs::path& target, const std::optional<old_access>& old, bool unkept,
                        std::string_view bytes) {
  const console_handler handler;
  fs::path temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    const exclusive lock;
    const std::error_code why =
        open_temporary(target.parent_path(), random_name, temporary, file);
    if (why) return why;
    arm(temporary);
  }
  std::error_code why = write_all(file, bytes);
  if (const std::error_code closing = close_checked(file)) why = closing;
  if (!why && !unkept) why = take_access(temporary, old);

  const exclusive lock;
  try {
    if (!why) why = move_into_place(temporary, target);
  } catch (...) {
    DeleteFileW(temporary.c_str());
    disarm();
    throw;
  }
  if (why) DeleteFileW(temporary.c_str());
  disarm();
  return why;
}

// A regular file is replaced only where it could have been written in place.
std::error_code replace_file(const fs::path& target, std::string_view bytes) {
  const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  CloseHandle(file);
  std::optional<old_access> old;
  if (const std::error_code why = access_of(target, old)) return why;
  return replace(target, old, !old, bytes);
}

std::error_code replace_new(const fs::path& target, std::string_view bytes) {
  return replace(target, std::nullopt, false, bytes);
}

std::error_code write_directly(const std::string& name, std::string_view bytes) {
  const HANDLE file = CreateFileW(fs::path(name).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  std::error_code why = write_all(file, bytes);
  if (const std::error_code closing = close_checked(file)) why = closing;
  return why;
}

#endif

std::error_code write_to(const std::string& name, std::string_view bytes) {
  fs::path target;
  if (const std::error_code why = link_target(name, target)) return why;
  std::error_code ec;
  const fs::file_status found = fs::symlink_status(target, ec);
  if (fs::is_regular_file(found)) return replace_file(target, bytes);
  if (found.type() == fs::file_type::none) return ec;
  if (found.type() != fs::file_type::not_found) return write_directly(name, bytes);
  if (target.filename().empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  // A link that only the system can follow, such as /dev/stdout to a pipe,
  // leads to something no path names: it is written through.
  const fs::file_status through = fs::status(name, ec);
  if (through.type() == fs::file_type::none) return ec;
  if (through.type() != fs::file_type::not_found) return write_directly(name, bytes);
  return replace_new(target, bytes);
}

}  // namespace

std::string result_text(std::string_view input, bool lossless) {
  const std::vector<std::string_view> lines = text_lines(input);
  std::string text;
  text.reserve(input.size() + 2 * lines.size() + 32);
  for (std::string_view line : lines) {
    text += line;
    text += line_break;
  }
  text += line_break;
  text += lossless ? lossless_text : lossy_text;
  return text;
}

std::error_code write_result(const std::string& name, std::string_view bytes) {
  try {
    return write_to(name, bytes);
  } catch (const std::system_error& e) {
    return e.code();
  } catch (const std::runtime_error&) {
    // std::random_device, where the system has no source of random numbers.
    return std::make_error_code(std::errc::no_such_device);
  }
}

std::error_code create_temporary(const fs::path& folder,
                                 const std::function<std::string()>& next_name, std::string& name) {
#ifdef _WIN32
  fs::path path;
  HANDLE file = INVALID_HANDLE_VALUE;
  const std::error_code why = open_temporary(folder, next_name, path, file);
  if (!why) CloseHandle(file);
  name = path.filename().string();
  return why;
#else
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
#endif
}
