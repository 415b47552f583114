// How the result file takes the place of the previous one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// Makes `bytes` the contents of the file `name`. Returns the system's reason
// of a failure, or an empty (false) code once all of them are written.
//
// `name` is followed through a link, or a chain of them (a relative target
// is taken from the link's folder; at most longest_link_chain links), to its
// target, which the links keep naming. Where the target is a regular file
// that could be written in place, or does not exist, the bytes go to a
// temporary file beside it (create_temporary), which is renamed over the
// target once complete and closed: the target holds either its old contents
// or the new ones, and a failure removes the temporary. The new file takes
// the permission bits of the file it replaces less set-user-ID and
// set-group-ID, or 0666 less the umask, and, where the process may set them,
// the old file's owner and group; on Windows it takes the old file's DACL, or
// for a new file the folder's inherited entries, and keeps the owner-only
// DACL of the temporary where those cannot be read or set. SIGINT, SIGTERM,
// SIGHUP and SIGXFSZ, unless ignored, remove the temporary while it exists
// and then end the process as they would have; on Windows Ctrl-C, Ctrl-Break
// and closing the console do the same. A target that is neither, such as a
// device or a pipe, is written directly.
std::error_code write_result(const std::string& name, std::string_view bytes);

// The longest chain of links write_result follows.
inline constexpr int longest_link_chain = 40;

// The most names create_temporary tries.
inline constexpr int temporary_tries = 100;

// Creates the file write_result writes a replacement into, in `folder` (the
// current directory when empty): a new file, never one that was there before
// nor the target of a link, readable and writable by its owner alone from
// the moment it exists (mode 0600 less the umask; on Windows a protected
// DACL with one entry, for the process's user). It takes the first name
// `next_name` gives that nothing in `folder` holds, asking at most
// temporary_tries times. write_result's names are ".lossless-" and ten
// characters from 0-9 and a-v drawn from std::random_device, 20 bytes, so
// that one fits wherever the result's name does. Gives the name taken
// through `name`, the file closed and left to the caller, and returns an
// empty code; or empties `name` and returns the reason:
// std::errc::file_exists when every name was taken.
std::error_code create_temporary(const std::filesystem::path& folder,
                                 const std::function<std::string()>& next_name, std::string& name);
