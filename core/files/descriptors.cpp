/*
 * Wraps the POSIX file calls: write_all repeats ::write until every byte is out, link_step follows
 * one level of symbolic link, and open_unnamed asks for an O_TMPFILE file. Failures that are not
 * expected throw std::system_error carrying errno in the generic category.
 */
#include "core/files/descriptors.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tabrix {

void throw_system_error(int error) { throw std::system_error(error, std::generic_category()); }

void write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw_system_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<std::string> link_step(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    // A length that fills the buffer may have been cut short, so it counts as no answer, just like
    // a failed readlink.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
    std::string next(target, static_cast<std::size_t>(length));
    return next.front() == '/' ? next : directory_of(path) + next;
}

int open_unnamed(const std::string& directory, int access, int mode) {
    const int descriptor = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
    if (descriptor >= 0) return descriptor;
    // These errnos mean the file system gives no unnamed files here, and -1 lets the caller fall
    // back.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw_system_error(errno);
    return -1;
}

}  // namespace tabrix
