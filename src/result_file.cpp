#include "result_file.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "text_fields.h"

namespace {

namespace fs = std::filesystem;

const char* const lossless_text = "vesztes\xe9" "gmentes";
const char* const lossy_text = "nem vesztes\xe9" "gmentes";

bool write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// A name beside `target` that no file has yet: "NAME.XXXXXXXX.tmp".
std::optional<fs::path> fresh_name(const fs::path& target) {
  static std::minstd_rand next(static_cast<std::minstd_rand::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  const char* const digits = "0123456789abcdef";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".";
    for (auto x = next(); suffix.size() < 9; x >>= 4) suffix += digits[x & 15];
    fs::path name = target;
    name += suffix + ".tmp";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(name, ec))) return name;
  }
  return std::nullopt;
}

bool move_into_place(const fs::path& from, const fs::path& target) {
  std::error_code ec;
  fs::rename(from, target, ec);
#ifdef _WIN32
  // Not every C++ library for Windows renames over an existing file (older
  // libstdc++ uses _wrename): move the old file aside first, and back should
  // the second rename fail.
  if (ec && fs::exists(target)) {
    std::optional<fs::path> old = fresh_name(target);
    if (!old) return false;
    fs::rename(target, *old, ec);
    if (ec) return false;
    fs::rename(from, target, ec);
    std::error_code ignored;
    if (ec) {
      fs::rename(*old, target, ignored);
      return false;
    }
    fs::remove(*old, ignored);
  }
#endif
  return !ec;
}

// Writes a new file beside `target` and renames it over `target`.
bool replace(const fs::path& target, std::string_view bytes,
             std::optional<fs::perms> perms) {
  std::optional<fs::path> temp = fresh_name(target);
  if (!temp) return false;
  bool ok = write_file(*temp, bytes);
  std::error_code ec;
  if (ok && perms) fs::permissions(*temp, *perms, ec);
  if (ok) ok = move_into_place(*temp, target);
  if (!ok) fs::remove(*temp, ec);
  return ok;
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

bool write_result(const std::string& name, std::string_view bytes) {
  const fs::path path(name);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_regular_file(status)) {
    // Replace only a file that could have been written in place.
    if (!std::ofstream(path, std::ios::binary | std::ios::app)) return false;
    const fs::path target = fs::canonical(path, ec);
    return !ec && replace(target, bytes, status.permissions());
  }
  if (status.type() == fs::file_type::not_found &&
      fs::symlink_status(path, ec).type() == fs::file_type::not_found)
    return replace(path, bytes, std::nullopt);
  return write_file(path, bytes);
}
