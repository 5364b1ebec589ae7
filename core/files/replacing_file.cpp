#include "core/files/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "core/files/descriptors.hpp"

namespace tabrix {
namespace {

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

// Tries claim(name) on fresh temporary names in `directory` until one is
// free, and returns it; a failure other than a name taken is thrown.
template <class Claim>
std::string claim_temporary_name(const std::string& directory, Claim claim) {
    std::random_device seed;
    for (int attempt = 0;; ++attempt) {
        std::string name = temporary_name(directory, static_cast<std::uint32_t>(seed()));
        if (claim(name)) return name;
        if (errno != EEXIST || attempt == 16) throw_system_error(errno);
    }
}

// The file a chain of links ends at, which need not exist.
std::string link_target(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::optional<std::string> next = link_step(path);
        if (!next) return path;
        path = std::move(*next);
    }
    throw_system_error(ELOOP);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    struct stat existing{};
    const bool exists = ::stat(path_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw_system_error(EISDIR);
    if (exists) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path_.c_str(), nullptr), &std::free);
        if (real) path_ = real.get();
    } else {
        path_ = link_target(path_);
    }
    if (path_.empty() || path_.back() == '/') throw_system_error(ENOENT);
    const std::string directory = directory_of(path_);
    descriptor_ = open_unnamed(directory, O_WRONLY, 0666);
    if (descriptor_ < 0) open_named(directory);
    if (!exists) return;
    // A file replaced keeps its permissions and, where allowed, its owner; a
    // new one gets the umask's.
    if (::fchown(descriptor_, existing.st_uid, existing.st_gid) != 0) {
        static_cast<void>(::fchown(descriptor_, static_cast<uid_t>(-1), existing.st_gid));
    }
    ::fchmod(descriptor_, existing.st_mode & 07777);
}

void ReplacingFile::open_named(const std::string& directory) {
    temporary_ = claim_temporary_name(directory, [&](const std::string& name) {
        descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return descriptor_ >= 0;
    });
}

ReplacingFile::~ReplacingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::write(std::string_view bytes) { write_all(descriptor_, bytes); }

void ReplacingFile::commit() {
    if (!temporary_.empty()) {
        const bool closed = ::close(std::exchange(descriptor_, -1)) == 0;
        if (!closed) throw_system_error(errno);
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) throw_system_error(errno);
        temporary_.clear();
        return;
    }
    // The unnamed file gets a name only now, and loses it at once to the
    // rename. Closing the file first would drop it.
    const Naming naming_it;
    const std::string descriptor_path = "/proc/self/fd/" + std::to_string(descriptor_);
    temporary_ = claim_temporary_name(directory_of(path_), [&](const std::string& name) {
        return ::linkat(AT_FDCWD, descriptor_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) throw_system_error(errno);
    temporary_.clear();
    if (::close(std::exchange(descriptor_, -1)) != 0 && errno != EINTR) throw_system_error(errno);
}

}  // namespace tabrix
