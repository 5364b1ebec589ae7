#pragma once

#include <string>
#include <string_view>

#include "core/files/byte_sink.hpp"

namespace tabrix {

// A file written in full or not at all: the bytes go to a new file in the
// directory of `path`, which replaces whatever is at `path` in one step on
// commit(). A writer that fails before that leaves `path` as it was and no
// file behind: the destructor removes the new file. Where the file system
// allows, the new file has no name until commit() and, a moment later, has
// the path's: nothing is left behind when the process exits meanwhile (its
// exit waits for that moment), and only a process killed at that moment
// leaves a name. Elsewhere the new file is a hidden ".tabrix-<hex>.tmp"
// that a killed process leaves.
//
// Failures of the system throw std::system_error with the errno; a directory
// at `path` is refused up front with EISDIR rather than after all the work.
// A symbolic link is followed, a dangling one to the file it would name: the
// file it names is replaced and the link kept. A file replaced keeps its
// permissions, and its owner where the process may give it; hard links to
// it keep the old contents, and the directory must be writable. Paths that
// are written where they are go to InPlaceFile instead.
class ReplacingFile final : public ByteSink {
public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes) override;
    void commit();

private:
    void open_named(const std::string& directory);

    std::string path_;
    std::string temporary_;  // empty while the new file has no name
    int descriptor_ = -1;
};

}  // namespace tabrix
