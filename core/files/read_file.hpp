#pragma once

#include <sys/types.h>

#include <string>

namespace tabrix {

// A file read whole, in pieces. A regular file's size is held against what
// memory gives before a byte is read; any other file (a device, a pipe) is
// read until it ends or memory runs out. The stop request of the work
// (parallel.hpp) is heard between pieces and while a pipe has nothing to
// give, so that a watcher can stop the read of an endless device or a
// stalled pipe. Failures are errno values: nothing of it throws.
class FileReader {
public:
    // Opens `path` without waiting for a pipe's writer; error() says how
    // that went (EISDIR for a directory).
    explicit FileReader(const char* path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    int error() const { return error_; }
    // Whether the read may take long enough to be watched: a file of no
    // known length, or a large one.
    bool may_take_long() const;
    // Reads the contents into `out`: 0, or the errno of the failure;
    // ENOMEM when they do not fit in memory, ECANCELED once the work is
    // asked to stop.
    int read_all(std::string& out);

private:
    int read_pieces(std::string& out);

    int fd_ = -1;
    int error_ = 0;
    bool regular_ = false;
    off_t size_ = 0;
};

// Whether `path` names something in the file system.
bool path_exists(const char* path);

}  // namespace tabrix
