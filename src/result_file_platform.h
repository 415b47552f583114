// What the shared part of the result file (result_file.cpp) and the part of
// one platform (result_file_posix.cpp or result_file_windows.cpp, the build
// compiling one of them) give each other. Only those sources include it.
//
// The platform's part also defines create_temporary of result_file.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// write_result's temporaries: the prefix and random characters, 5 bits each.
inline constexpr char temporary_prefix[] = ".lossless-";
inline constexpr std::size_t temporary_random = 10;
inline constexpr std::size_t temporary_length = sizeof temporary_prefix - 1 + temporary_random;

// The largest piece handed to one system write.
inline constexpr std::size_t largest_write = std::size_t{1} << 30;

// --- Given by the shared part ------------------------------------------------

// The next name for a temporary: temporary_prefix and temporary_random
// characters from 0-9 and a-v drawn from std::random_device, which throws
// where the system has no source of random numbers.
std::string random_name();

// --- Given by the platform's part --------------------------------------------
//
// Each returns the system's reason of a failure, or an empty code once all
// of `bytes` are in place, and write_result turns what they throw into a
// reason.

// Replaces the regular file `target`, the end of write_result's links, by a
// temporary beside it that holds `bytes` and takes over what write_result
// says a replacement takes from the old file. Only a file that could have
// been written in place is replaced.
std::error_code replace_file(const std::filesystem::path& target, std::string_view bytes);

// The same for a `target` that does not exist yet, which becomes a new file.
std::error_code replace_new(const std::filesystem::path& target, std::string_view bytes);

// Writes `bytes` into whatever `name` opens, such as a device or a pipe, as
// it is.
std::error_code write_directly(const std::string& name, std::string_view bytes);
