#pragma once

#include <string>
#include <string_view>

#include "core/files/byte_sink.hpp"

namespace tabrix {

// A file written in full or not at all: the bytes go to a new file next to
// `path`, which replaces whatever is at `path` in one step on commit(). A
// writer that fails before that leaves `path` as it was and no file behind:
// the destructor removes the new file. Failures of the system throw
// std::system_error with the errno; a directory at `path` is refused up
// front with EISDIR rather than after all the work. A symbolic link is
// followed: the file it names is replaced and the link kept. What cannot be
// replaced (a device such as /dev/stdout, a pipe) is written in place.
class ReplacingFile final : public ByteSink {
public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile() override;

    void write(std::string_view bytes) override;
    void commit();

private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    bool in_place_ = false;
};

}  // namespace tabrix
