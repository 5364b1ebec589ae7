#pragma once

#include <cstddef>
#include <string_view>

namespace tabrix::xlsx {

// The inflated bytes of one part, left uninitialised until written. Large
// parts (a worksheet of many cells) get memory of their own, asked for in
// huge pages where the system gives them: fresh memory faults a page at a
// time, which would cost a read as much as the scan of what fills it.
class PartBuffer {
public:
    PartBuffer() = default;
    explicit PartBuffer(std::size_t size);
    PartBuffer(PartBuffer&& other) noexcept;
    PartBuffer& operator=(PartBuffer&& other) noexcept;
    ~PartBuffer();

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }

private:
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace tabrix::xlsx
