#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/files/byte_sink.hpp"

namespace tabrix {

// Bytes kept for later: a writer's output held while its walk runs, and
// handed on after the walk has let go of the model (to a caller's file
// object, which runs Python code, or to a pipe, which may block for long).
// The first bytes stay in memory; past kInMemory they go to an unnamed
// temporary file, so that memory stays bounded. Failures of the system
// throw std::system_error.
class Spool final : public ByteSink {
public:
    static constexpr std::size_t kInMemory = std::size_t{8} << 20;
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    Spool() = default;
    Spool(Spool&& other) noexcept;
    Spool& operator=(Spool&&) = delete;
    ~Spool() override;

    void write(std::string_view bytes) override;

    // Calls hand(std::string_view) with the bytes in order, in chunks of at
    // most kChunk; hand may throw, which stops it.
    template <class Hand>
    void replay(Hand hand) const {
        std::string_view held(memory_);
        for (std::size_t at = 0; at < held.size(); at += kChunk) hand(held.substr(at, kChunk));
        if (file_ < 0) return;
        std::string chunk;
        for (std::size_t at = 0; at < on_file_; at += chunk.size()) {
            read_back(at, chunk);
            hand(std::string_view(chunk));
        }
    }

private:
    void read_back(std::size_t at, std::string& chunk) const;

    std::string memory_;
    int file_ = -1;
    std::size_t on_file_ = 0;
};

}  // namespace tabrix
