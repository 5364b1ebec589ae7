#include "bindings/frame/text.hpp"

#include <cstdint>
#include <cstring>

#include "bindings/frame/errors.hpp"

namespace tabrix::py {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Length of the run of ASCII bytes at `in`, eight bytes at a time.
std::size_t ascii_run(const unsigned char* in, const unsigned char* end) {
    const unsigned char* at = in;
    std::uint64_t word;
    while (end - at >= 8 && (std::memcpy(&word, at, 8), (word & kHighBits) == 0)) at += 8;
    while (at < end && *at < 0x80) ++at;
    return static_cast<std::size_t>(at - in);
}

// Decodes well-formed UTF-8 into characters of type Char; returns the new
// end of `out`, or null when a sequence runs past the end.
template <class Char>
Char* decode(const unsigned char* in, const unsigned char* end, Char* out) {
    while (in < end) {
        const std::size_t run = ascii_run(in, end);
        if constexpr (sizeof(Char) == 1) {
            std::memcpy(out, in, run);
        } else {
            for (std::size_t i = 0; i < run; ++i) out[i] = in[i];
        }
        in += run;
        out += run;
        if (in == end) break;
        const unsigned char lead = *in;
        const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (end - in < length) return nullptr;
        char32_t code = lead & (0x7F >> length);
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

PyObject* text_from_utf8(const char* text, std::size_t size) {
    if (ascii_run(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(text) + size) !=
        size) {
        return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), nullptr);
    }
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(size), 0x7F);
    if (str != nullptr) std::memcpy(PyUnicode_DATA(str), text, size);
    return str;
}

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
