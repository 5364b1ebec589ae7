#include "core/files/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

namespace tabrix {
namespace {

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

// ".name.3f9a0c21.tmp" in the directory of `path`: hidden, and on the same
// file system, so that the rename replaces the file in one step.
std::string temporary_name(const std::string& path, std::uint32_t tag) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = path.substr(0, name_at) + "." + path.substr(name_at) + ".";
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(tag >> shift) & 0xF];
    return name + ".tmp";
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    struct stat existing{};
    const bool exists = ::stat(path_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0) fail(errno);
        in_place_ = true;
        return;
    }
    if (exists) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path_.c_str(), nullptr), &std::free);
        if (real) path_ = real.get();
    }
    if (path_.empty() || path_.back() == '/') fail(ENOENT);
    std::random_device seed;
    for (int attempt = 0; descriptor_ < 0; ++attempt) {
        temporary_ = temporary_name(path_, static_cast<std::uint32_t>(seed()));
        descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ < 0 && (errno != EEXIST || attempt == 16)) fail(errno);
    }
    // A file replaced keeps its permissions; a new one gets the umask's.
    if (exists) ::fchmod(descriptor_, existing.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    if (!in_place_) ::unlink(temporary_.c_str());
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
    const int descriptor = std::exchange(descriptor_, -1);
    const bool closed = ::close(descriptor) == 0;
    const int error = errno;
    if (in_place_) {
        if (!closed) fail(error);
        return;
    }
    if (!closed || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int failure = closed ? errno : error;
        ::unlink(temporary_.c_str());
        fail(failure);
    }
}

}  // namespace tabrix
