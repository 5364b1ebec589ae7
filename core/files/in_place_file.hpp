#pragma once

#include <string>
#include <string_view>

#include "core/files/byte_sink.hpp"

namespace tabrix {

// A file written where it is rather than replaced. A path that names a
// descriptor of this process (/dev/stdout, /dev/fd/3, /proc/self/fd/1, or a
// link to one) is written through that descriptor, at its own offset, as
// print() would write; anything else, a descriptor of another process, a
// device, a pipe or a socket, is opened for writing, appending to a regular
// file. A pipe with no reader is waited for. Writing waits for room in short
// slices, so that a stop request (Ctrl-C) ends it, even against a full
// pipe, with WriteStopped. Failures of the system throw std::system_error.
class InPlaceFile final : public ByteSink {
public:
    // Whether a write to `path` goes in place: it names a descriptor, or
    // something that exists and is neither a regular file nor a directory.
    static bool wanted(const std::string& path);

    explicit InPlaceFile(const std::string& path);
    ~InPlaceFile() override;
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    void write(std::string_view bytes) override;
    // Lets go of the descriptor, reporting a failure to close it.
    void close();

private:
    int descriptor_ = -1;
    std::size_t chunk_ = 0;
};

}  // namespace tabrix
