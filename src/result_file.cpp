// The result file's part that every platform shares: its text, and
// write_result's choice between replacing a file and writing it directly.
// The writing itself is the platform's (result_file_platform.h).

#include "result_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "result_file_platform.h"

namespace {

namespace fs = std::filesystem;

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

std::string random_name() {
  static std::random_device device;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
  std::string name = temporary_prefix;
  for (std::size_t i = 0; i < temporary_random; ++i, bits >>= 5) name += digits[bits & 31];
  return name;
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
