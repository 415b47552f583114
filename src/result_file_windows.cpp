// The result file on Windows: the temporary created with an owner-only DACL,
// the console events that delete it, and the DACL a replacement takes over.

#include "result_file.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>

#include "result_file_platform.h"

namespace {

namespace fs = std::filesystem;

// The reason a system call gave, `error`.
std::error_code system_reason(DWORD error) {
  // A call that failed without a reason still fails, never as success.
  if (error == ERROR_SUCCESS) return std::make_error_code(std::errc::io_error);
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
  const DWORD error =
      GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &old.dacl, nullptr, &descriptor);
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
    const std::error_code why = open_temporary(target.parent_path(), random_name, temporary, file);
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

}  // namespace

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
  const HANDLE file =
      CreateFileW(fs::path(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  std::error_code why = write_all(file, bytes);
  if (const std::error_code closing = close_checked(file)) why = closing;
  return why;
}

std::error_code create_temporary(const fs::path& folder,
                                 const std::function<std::string()>& next_name, std::string& name) {
  fs::path path;
  HANDLE file = INVALID_HANDLE_VALUE;
  const std::error_code why = open_temporary(folder, next_name, path, file);
  if (!why) CloseHandle(file);
  name = path.filename().string();
  return why;
}
