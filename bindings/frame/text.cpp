#include "bindings/frame/text.hpp"

#include <cstdint>
#include <cstring>

#include "bindings/frame/errors.hpp"

namespace tabrix::py {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Decodes well-formed UTF-8 into characters of type Char; returns the new
// end of `out`, or null when a sequence runs past the end.
template <class Char>
Char* decode(const unsigned char* in, const unsigned char* end, Char* out) {
    while (in < end) {
        // ASCII runs, eight bytes at a time.
        std::uint64_t word;
        while (end - in >= 8 && (std::memcpy(&word, in, 8), (word & kHighBits) == 0)) {
            for (int i = 0; i < 8; ++i) out[i] = static_cast<Char>(in[i]);
            in += 8;
            out += 8;
        }
        if (in == end) break;
        const unsigned char lead = *in;
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (end - in < length) return nullptr;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) code = (code << 6) | (in[i] & 0x3F);
        *out++ = static_cast<Char>(code);
        in += length;
    }
    return out;
}

template <class Char>
bool decode_chunks(const TextChunks& text, Char* out) {
    for (const TextBuffer& chunk : text.chunks) {
        const auto* in = reinterpret_cast<const unsigned char*>(chunk.view().data());
        out = decode(in, in + chunk.size(), out);
        if (out == nullptr) return false;
    }
    return true;
}

}  // namespace

PyObject* to_python(const TextChunks& text) {
    const unsigned char widest = text.widest_byte();
    const std::size_t characters = text.size() - text.continuation_bytes();
    // The widest lead byte tells the widest character: C2-C3 up to U+00FF,
    // up to EF within the basic plane, above that beyond it.
    const Py_UCS4 widest_character = widest < 0x80 ? 0x7F : widest < 0xC4 ? 0xFF : widest < 0xF0 ? 0xFFFF : 0x10FFFF;
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(characters), widest_character);
    if (str == nullptr) return nullptr;
    void* data = PyUnicode_DATA(str);
    bool decoded = false;
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND: decoded = decode_chunks(text, static_cast<Py_UCS1*>(data)); break;
        case PyUnicode_2BYTE_KIND: decoded = decode_chunks(text, static_cast<Py_UCS2*>(data)); break;
        default: decoded = decode_chunks(text, static_cast<Py_UCS4*>(data)); break;
    }
    if (!decoded) {
        Py_DECREF(str);
        raise_internal_failure("the document text is not well-formed UTF-8");
        return nullptr;
    }
    return str;
}

}  // namespace tabrix::py
