#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

// What the file targets (a replaced file, a file written in place, a spool)
// share of the system's file calls. Failures throw std::system_error with
// the errno, as core/errors.hpp says.

[[noreturn]] void throw_system_error(int error);

// Writes all of `bytes`, again after a short write or a signal.
void write_all(int descriptor, std::string_view bytes);

// The directory part of `path`, with its slash ("" for a bare name).
std::string directory_of(const std::string& path);

// The path the symbolic link at `path` leads to, a relative target taken
// from the link's directory; nullopt when `path` is no link.
std::optional<std::string> link_step(const std::string& path);

// A new file with no name in `directory` ("" for the current one), opened
// with `access` (O_WRONLY, O_RDWR): it is gone with its descriptor, however
// the process ends. -1 when the file system has no such files.
int open_unnamed(const std::string& directory, int access, int mode);

}  // namespace tabrix
