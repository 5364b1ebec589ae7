#include "core/files/spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "core/files/descriptors.hpp"

namespace tabrix {
namespace {

// A file with no name in the temporary directory: nothing is left behind,
// however the process ends. Where the file system has no unnamed files, a
// named one is unlinked at once.
int unnamed_file() {
    const std::string directory = std::filesystem::temp_directory_path().string() + "/";
    if (const int file = open_unnamed(directory, O_RDWR, 0600); file >= 0) return file;
    std::string name = directory + "tabrix-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) throw_system_error(errno);
    ::unlink(name.c_str());
    return named;
}

}  // namespace

Spool::Spool(Spool&& other) noexcept
    : memory_(std::move(other.memory_)),
      file_(std::exchange(other.file_, -1)),
      on_file_(std::exchange(other.on_file_, 0)) {}

Spool::~Spool() {
    if (file_ >= 0) ::close(file_);
}

void Spool::write(std::string_view bytes) {
    if (file_ < 0) {
        const std::size_t kept = std::min(bytes.size(), kInMemory - std::min(kInMemory, memory_.size()));
        memory_.append(bytes.substr(0, kept));
        bytes.remove_prefix(kept);
        if (bytes.empty()) return;
        file_ = unnamed_file();
    }
    write_all(file_, bytes);
    on_file_ += bytes.size();
}

void Spool::read_back(std::size_t at, std::string& chunk) const {
    chunk.resize(std::min(kChunk, on_file_ - at));
    std::size_t done = 0;
    while (done < chunk.size()) {
        const ssize_t read = ::pread(file_, chunk.data() + done, chunk.size() - done, static_cast<off_t>(at + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) throw_system_error(read < 0 ? errno : EIO);
        done += static_cast<std::size_t>(read);
    }
}

}  // namespace tabrix
