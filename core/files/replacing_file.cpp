#include "core/files/replacing_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

namespace tabrix {
namespace {

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

// How many threads are between naming a new file and renaming it. A process
// that exits waits for them (threads still running are ended when it does),
// so that only a killed one may leave a name behind.
std::atomic<int> naming{0};

void wait_for_naming() {
    for (int slice = 0; slice < 5000 && naming.load(std::memory_order_acquire) != 0; ++slice) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class Naming {
public:
    Naming() {
        static const bool watched = std::atexit(wait_for_naming) == 0;
        static_cast<void>(watched);
        naming.fetch_add(1, std::memory_order_acq_rel);
    }
    ~Naming() { naming.fetch_sub(1, std::memory_order_acq_rel); }
    Naming(const Naming&) = delete;
    Naming& operator=(const Naming&) = delete;
};

// A name of a few bytes, so that a target whose own name is as long as the
// file system allows still gets one: ".tabrix-3f9a0c21.tmp".
std::string temporary_name(const std::string& directory, std::uint32_t tag) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = directory + ".tabrix-";
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(tag >> shift) & 0xF];
    return name + ".tmp";
}

// The directory part of `path`, with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of links ends at, which need not exist.
std::string link_target(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return path;
        std::string next(target, static_cast<std::size_t>(length));
        path = next.front() == '/' ? std::move(next) : directory_of(path) + next;
    }
    fail(ELOOP);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    struct stat existing{};
    const bool exists = ::stat(path_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(EISDIR);
    if (exists) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path_.c_str(), nullptr), &std::free);
        if (real) path_ = real.get();
    } else {
        path_ = link_target(path_);
    }
    if (path_.empty() || path_.back() == '/') fail(ENOENT);
    const std::string directory = directory_of(path_);
    descriptor_ = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno);
        open_named(directory);
    }
    if (!exists) return;
    // A file replaced keeps its permissions and, where allowed, its owner; a
    // new one gets the umask's.
    if (::fchown(descriptor_, existing.st_uid, existing.st_gid) != 0) {
        static_cast<void>(::fchown(descriptor_, static_cast<uid_t>(-1), existing.st_gid));
    }
    ::fchmod(descriptor_, existing.st_mode & 07777);
}

void ReplacingFile::open_named(const std::string& directory) {
    std::random_device seed;
    for (int attempt = 0; descriptor_ < 0; ++attempt) {
        temporary_ = temporary_name(directory, static_cast<std::uint32_t>(seed()));
        descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ < 0 && (errno != EEXIST || attempt == 16)) fail(errno);
    }
}

ReplacingFile::~ReplacingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ReplacingFile::commit() {
    if (!temporary_.empty()) {
        const bool closed = ::close(std::exchange(descriptor_, -1)) == 0;
        if (!closed) fail(errno);
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno);
        temporary_.clear();
        return;
    }
    // The unnamed file gets a name only now, and loses it at once to the
    // rename. Closing the file first would drop it.
    const Naming naming_it;
    const std::string descriptor_path = "/proc/self/fd/" + std::to_string(descriptor_);
    std::random_device seed;
    for (int attempt = 0;; ++attempt) {
        std::string name = temporary_name(directory_of(path_), static_cast<std::uint32_t>(seed()));
        if (::linkat(AT_FDCWD, descriptor_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = std::move(name);
            break;
        }
        if (errno != EEXIST || attempt == 16) fail(errno);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno);
    temporary_.clear();
    if (::close(std::exchange(descriptor_, -1)) != 0 && errno != EINTR) fail(errno);
}

}  // namespace tabrix
