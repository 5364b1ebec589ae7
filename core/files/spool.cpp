#include "core/files/spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tabrix {
namespace {

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

// A file with no name in the temporary directory: nothing is left behind,
// however the process ends. Where the file system has no unnamed files, a
// named one is unlinked at once.
int unnamed_file() {
    const std::string directory = std::filesystem::temp_directory_path().string();
    const int file = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        if (file < 0) fail(errno);
        return file;
    }
    std::string name = directory + "/tabrix-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) fail(errno);
    ::unlink(name.c_str());
    return named;
}

}  // namespace

Spool::Spool(Spool&& other) noexcept
    : memory_(std::move(other.memory_)),
      file_(std::exchange(other.file_, -1)),
      on_file_(std::exchange(other.on_file_, 0)),
      size_(std::exchange(other.size_, 0)) {}

Spool::~Spool() {
    if (file_ >= 0) ::close(file_);
}

void Spool::write(std::string_view bytes) {
    size_ += bytes.size();
    if (file_ < 0) {
        const std::size_t kept = std::min(bytes.size(), kInMemory - std::min(kInMemory, memory_.size()));
        memory_.append(bytes.substr(0, kept));
        bytes.remove_prefix(kept);
        if (bytes.empty()) return;
        file_ = unnamed_file();
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        on_file_ += static_cast<std::size_t>(written);
    }
}

void Spool::read_back(std::size_t at, std::string& chunk) const {
    chunk.resize(std::min(kChunk, on_file_ - at));
    std::size_t done = 0;
    while (done < chunk.size()) {
        const ssize_t read = ::pread(file_, chunk.data() + done, chunk.size() - done, static_cast<off_t>(at + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) fail(read < 0 ? errno : EIO);
        done += static_cast<std::size_t>(read);
    }
}

}  // namespace tabrix
