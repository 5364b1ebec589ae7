#include "core/files/read_file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace tabrix {

int read_whole_file(const char* path, std::string& out) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) return errno;
    char chunk[1 << 16];
    while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, file.get())) out.append(chunk, read);
    return std::ferror(file.get()) ? EIO : 0;
}

}  // namespace tabrix
