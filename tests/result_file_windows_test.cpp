// The result file on Windows: the access rules of the temporary and of the
// file that replaces the old one.

#include "result_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ios>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>

#include "helpers.h"
#include "result_file_test.h"

namespace fs = std::filesystem;

// Windows creates the file by its whole path, after it has asked for a name.
const int missing_folder_asks = 1;

namespace {

// --- Access rules ----------------------------------------------------------------

// Frees what the system allocated with LocalAlloc.
struct local_free {
  void operator()(void* p) const { LocalFree(p); }
};

// The user this process runs as: its token's TOKEN_USER.
std::vector<unsigned char> token_user() {
  std::vector<unsigned char> user;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  user.resize(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
  CloseHandle(token);
  return user;
}

PSID sid_of(std::vector<unsigned char>& user) {
  return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// A file's DACL as the tests look at it.
struct dacl_view {
  DWORD error = ERROR_SUCCESS;  // of GetNamedSecurityInfoW
  bool is_protected = false;
  PACL dacl = nullptr;
  std::unique_ptr<void, local_free> descriptor;  // holds dacl
};

dacl_view dacl_of(const fs::path& file) {
  dacl_view v;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  v.error = GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &v.dacl, nullptr, &descriptor);
  if (v.error != ERROR_SUCCESS) return v;
  v.descriptor.reset(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) v.error = GetLastError();
  v.is_protected = (control & SE_DACL_PROTECTED) != 0;
  return v;
}

// The entries of `dacl` that allow `sid` something, and among them those
// inherited from the folder.
struct allow_count {
  int all = 0;
  int inherited = 0;
};

allow_count allows_for(PACL dacl, PSID sid) {
  allow_count n;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (!EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid)) continue;
    ++n.all;
    if (allowed->Header.AceFlags & INHERITED_ACE) ++n.inherited;
  }
  return n;
}

// Gives `folder` a protected DACL allowing the user everything and, for the
// files made in it, the world reading: 0 or the reason it failed.
DWORD share_for_reading(const fs::path& folder, PSID user, PSID world) {
  std::vector<unsigned char> buffer(512);
  const auto acl = reinterpret_cast<PACL>(buffer.data());
  if (!InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                             GENERIC_ALL, user) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE, GENERIC_READ, world))
    return GetLastError();
  return SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, acl, nullptr);
}

std::vector<unsigned char> world_sid() {
  std::vector<unsigned char> world(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(world.size());
  if (!CreateWellKnownSid(WinWorldSid, nullptr, world.data(), &size)) world.clear();
  return world;
}

// Whether a file in `folder` keeps a protected DACL of two entries as it was
// set. Wine keeps no DACL, only the Unix mode bits it maps one to, and makes
// up a DACL of those when asked.
bool keeps_dacls(const fs::path& folder, PSID user, PSID world) {
  const fs::path probe = folder / "probe";
  write_bytes(probe, "");
  std::vector<unsigned char> buffer(256);
  const auto acl = reinterpret_cast<PACL>(buffer.data());
  bool kept = InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION) &&
              AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) &&
              AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ, world) &&
              SetNamedSecurityInfoW(const_cast<wchar_t*>(probe.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
  if (kept) {
    const dacl_view v = dacl_of(probe);
    kept = v.error == ERROR_SUCCESS && v.is_protected && v.dacl != nullptr && v.dacl->AceCount == 2;
  }
  fs::remove(probe);
  return kept;
}

constexpr char no_dacls[] =
    "SetNamedSecurityInfoW: a file here does not keep the DACL it is given (as under Wine)";

// Where the system keeps no DACL but the mode bits it makes of one, the
// temporary still lets no one else in.
TEST(create_temporary, lets_only_its_owner_in) {
  std::vector<unsigned char> user = token_user();
  ASSERT_FALSE(user.empty()) << "GetTokenInformation(TokenUser): " << GetLastError();
  std::vector<unsigned char> world = world_sid();
  ASSERT_FALSE(world.empty()) << "CreateWellKnownSid: " << GetLastError();
  scratch_dir dir;
  std::string taken;
  const std::error_code why = create_temporary(
      dir.path(), [] { return "fresh"; }, taken);
  ASSERT_EQ(taken, "fresh") << why.message();
  const dacl_view v = dacl_of(dir / taken);
  ASSERT_EQ(v.error, DWORD{ERROR_SUCCESS}) << "GetNamedSecurityInfoW";
  ASSERT_NE(v.dacl, nullptr) << "a null DACL lets everyone in";
  EXPECT_EQ(allows_for(v.dacl, world.data()).all, 0);
  EXPECT_GE(allows_for(v.dacl, sid_of(user)).all, 1);

  scratch_dir other;
  if (!keeps_dacls(other.path(), sid_of(user), world.data())) GTEST_SKIP() << no_dacls;
  EXPECT_TRUE(v.is_protected);
  ASSERT_NE(v.dacl, nullptr) << "a null DACL lets everyone in";
  ASSERT_EQ(v.dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(v.dacl, 0, &ace));
  const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid_of(user)));
  EXPECT_TRUE(allowed->Mask == GENERIC_ALL || (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS)
      << std::hex << allowed->Mask;
}

// In a folder whose files inherit a reading entry for the world, a new
// result takes it as any new file there does, and a replaced one keeps the
// DACL of the file it replaces.
TEST(write_result, takes_the_access_rules_of_the_folder_or_the_old_file) {
  std::vector<unsigned char> user = token_user();
  ASSERT_FALSE(user.empty()) << "GetTokenInformation(TokenUser): " << GetLastError();
  std::vector<unsigned char> world = world_sid();
  ASSERT_FALSE(world.empty()) << "CreateWellKnownSid: " << GetLastError();
  scratch_dir dir;
  ASSERT_EQ(share_for_reading(dir.path(), sid_of(user), world.data()), DWORD{ERROR_SUCCESS})
      << "SetNamedSecurityInfoW on a folder";

  // Where the system keeps only mode bits, the world's entry shows the new
  // result lost the temporary's owner-only DACL.
  const fs::path out = dir / "out.txt";
  std::error_code why = write_result(out.string(), "new");
  ASSERT_FALSE(why) << why.message();
  EXPECT_EQ(read_bytes(out), "new");
  const dacl_view fresh = dacl_of(out);
  ASSERT_EQ(fresh.error, DWORD{ERROR_SUCCESS}) << "GetNamedSecurityInfoW";
  ASSERT_NE(fresh.dacl, nullptr);
  const allow_count world_fresh = allows_for(fresh.dacl, world.data());
  EXPECT_EQ(world_fresh.all, 1) << "the folder's entry for the world";

  scratch_dir other;
  if (!keeps_dacls(other.path(), sid_of(user), world.data())) GTEST_SKIP() << no_dacls;
  EXPECT_FALSE(fresh.is_protected);
  EXPECT_EQ(world_fresh.inherited, 1);
  EXPECT_EQ(allows_for(fresh.dacl, sid_of(user)).inherited, 1);

  why = write_result(out.string(), "newer");
  ASSERT_FALSE(why) << why.message();
  EXPECT_EQ(read_bytes(out), "newer");
  const dacl_view inherited = dacl_of(out);
  ASSERT_EQ(inherited.error, DWORD{ERROR_SUCCESS});
  EXPECT_FALSE(inherited.is_protected) << "replacing a file that inherits";
  EXPECT_EQ(allows_for(inherited.dacl, world.data()).inherited, 1);

  // The old file's own DACL, protected: the user everything, the world
  // reading, neither inherited.
  std::vector<unsigned char> buffer(256);
  const auto own = reinterpret_cast<PACL>(buffer.data());
  ASSERT_TRUE(InitializeAcl(own, static_cast<DWORD>(buffer.size()), ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(own, ACL_REVISION, GENERIC_ALL, sid_of(user)));
  ASSERT_TRUE(AddAccessAllowedAce(own, ACL_REVISION, GENERIC_READ, world.data()));
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(out.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, own, nullptr),
            DWORD{ERROR_SUCCESS});
  why = write_result(out.string(), "newest");
  ASSERT_FALSE(why) << why.message();
  EXPECT_EQ(read_bytes(out), "newest");
  const dacl_view kept = dacl_of(out);
  ASSERT_EQ(kept.error, DWORD{ERROR_SUCCESS});
  EXPECT_TRUE(kept.is_protected) << "replacing a file that does not inherit";
  ASSERT_NE(kept.dacl, nullptr);
  EXPECT_EQ(kept.dacl->AceCount, 2);
  const allow_count world_kept = allows_for(kept.dacl, world.data());
  EXPECT_EQ(world_kept.all, 1);
  EXPECT_EQ(world_kept.inherited, 0);
  EXPECT_EQ(allows_for(kept.dacl, sid_of(user)).all, 1);
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"out.txt"});
}

}  // namespace
