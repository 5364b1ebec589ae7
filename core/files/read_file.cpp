#include "core/files/read_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "core/threads/parallel.hpp"

namespace tabrix {
namespace {

// A piece read at once: the stop request is heard between two.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// How long a wait for a pipe's bytes lasts before the stop request is heard.
constexpr int kWaitMilliseconds = 20;
// Files up to this size are read at once, never worth a watcher's thread.
constexpr off_t kShortFile = off_t{1} << 20;

}  // namespace

FileReader::FileReader(const char* path) {
    // Without O_NONBLOCK, opening a pipe waits for its writer, deaf to a stop.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        error_ = errno;
        return;
    }
    if (S_ISDIR(status.st_mode)) error_ = EISDIR;
    regular_ = S_ISREG(status.st_mode);
    size_ = status.st_size;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileReader::may_take_long() const { return !regular_ || size_ >= kShortFile; }

int FileReader::read_all(std::string& out) {
    if (error_ != 0) return error_;
    try {
        if (regular_) {
            if (static_cast<std::make_unsigned_t<off_t>>(size_) > out.max_size()) return ENOMEM;
            out.reserve(static_cast<std::size_t>(size_));
        }
        return read_pieces(out);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::length_error&) {
        return ENOMEM;
    }
}

// Reads into the room the string has, and past it (a file that grew, one of
// no known length) through a buffer whose append grows the string
// geometrically, so that a long read copies each byte a few times at most.
int FileReader::read_pieces(std::string& out) {
    const std::atomic<bool>* stop = parallel::stop_request();
    char overflow[1 << 16];
    for (;;) {
        if (parallel::stopped(stop)) return ECANCELED;
        if (!regular_) {
            pollfd wanted{fd_, POLLIN, 0};
            const int ready = ::poll(&wanted, 1, kWaitMilliseconds);
            if (ready < 0 && errno != EINTR) return errno;
            if (ready <= 0) continue;
        }
        const std::size_t filled = out.size();
        const std::size_t room = std::min(kPiece, out.capacity() - filled);
        if (room > 0) out.resize(filled + room);
        const ssize_t read = room > 0 ? ::read(fd_, out.data() + filled, room) : ::read(fd_, overflow, sizeof overflow);
        const int failure = errno;
        if (room > 0) out.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
        if (read == 0) return 0;
        if (read < 0 && failure != EINTR && failure != EAGAIN) return failure;
        if (read > 0 && room == 0) out.append(overflow, static_cast<std::size_t>(read));
    }
}

bool path_exists(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0;
}

}  // namespace tabrix
