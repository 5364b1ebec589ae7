#include "core/files/in_place_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "core/errors.hpp"
#include "core/files/descriptors.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix {
namespace {

// How long a wait for room, or for a pipe's reader, lasts before a stop
// request is looked at again.
constexpr int kSliceMs = 20;

void stop_if_asked() {
    if (parallel::stopped(parallel::stop_request())) throw WriteStopped();
}

std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// What a path names, found without following it to a file.
struct Named {
    bool descriptor = false;  // of any process
    int own = -1;             // the descriptor of this process, or -1
};

Named name_at(std::string_view path) {
    static constexpr std::pair<std::string_view, int> kStandard[] = {
        {"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    for (const auto& [name, descriptor] : kStandard) {
        if (path == name) return {true, descriptor};
    }
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (!path.starts_with(prefix)) continue;
        const std::optional<int> descriptor = number(path.substr(prefix.size()));
        if (descriptor) return {true, *descriptor};
    }
    if (path.starts_with("/proc/")) {
        const std::string_view rest = path.substr(6);
        const std::size_t slash = rest.find('/');
        if (slash != std::string_view::npos && rest.substr(slash).starts_with("/fd/")) {
            const std::optional<int> process = number(rest.substr(0, slash));
            const std::optional<int> descriptor = number(rest.substr(slash + 4));
            if (process && descriptor) return {true, *process == ::getpid() ? *descriptor : -1};
        }
    }
    return {};
}

// The descriptor `path` names, following the links that lead to it.
Named named_descriptor(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        if (const Named named = name_at(path); named.descriptor) return named;
        std::optional<std::string> next = link_step(path);
        if (!next) return {};
        path = std::move(*next);
    }
    return {};
}

// Opens a file that is not this process's descriptor; a pipe with no reader
// yet is tried again until one comes or the work is stopped.
int open_for_writing(const std::string& path) {
    struct stat found{};
    const bool regular = ::stat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode);
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | (regular ? O_APPEND : 0);
    for (;;) {
        const int descriptor = ::open(path.c_str(), flags);
        if (descriptor >= 0) return descriptor;
        if (errno != ENXIO && errno != EINTR) throw_system_error(errno);
        stop_if_asked();
        std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
}

// Waits until `descriptor` takes bytes, looking at the stop request between
// short waits.
void wait_for_room(int descriptor) {
    for (;;) {
        stop_if_asked();
        pollfd watched{descriptor, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, kSliceMs);
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) throw_system_error(errno);
    }
}

}  // namespace

bool InPlaceFile::wanted(const std::string& path) {
    if (named_descriptor(path).descriptor) return true;
    struct stat found{};
    return ::stat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode) && !S_ISDIR(found.st_mode);
}

InPlaceFile::InPlaceFile(const std::string& path) {
    const Named named = named_descriptor(path);
    descriptor_ = named.own >= 0 ? ::fcntl(named.own, F_DUPFD_CLOEXEC, 0) : open_for_writing(path);
    if (descriptor_ < 0) throw_system_error(errno);
    struct stat found{};
    if (::fstat(descriptor_, &found) != 0) throw_system_error(errno);
    if (S_ISDIR(found.st_mode)) throw_system_error(EISDIR);
    // A pipe or socket that polls ready takes this much without blocking.
    chunk_ = S_ISFIFO(found.st_mode) || S_ISSOCK(found.st_mode) ? PIPE_BUF : std::size_t{1} << 16;
}

InPlaceFile::~InPlaceFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void InPlaceFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        wait_for_room(descriptor_);
        const ssize_t written = ::write(descriptor_, bytes.data(), std::min(bytes.size(), chunk_));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw_system_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void InPlaceFile::close() {
    if (::close(std::exchange(descriptor_, -1)) != 0 && errno != EINTR) throw_system_error(errno);
}

}  // namespace tabrix
