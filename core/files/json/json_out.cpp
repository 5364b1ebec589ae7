#include "core/files/json/json_out.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace tabrix::json {
namespace {

// What each byte of UTF-8 text becomes in a JSON string, by byte:
//   kPlain      itself: printable ASCII but the quotation mark and backslash
//   kEscaped    an escape: the quotation mark, the backslash, the controls
//   kLead       the first byte of a character of several bytes
//   kFollowing  a continuation byte of such a character
enum ByteClass : unsigned char { kPlain, kEscaped, kLead, kFollowing };

constexpr auto kByteClass = [] {
    std::array<ByteClass, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = kEscaped;
    table['"'] = kEscaped;
    table['\\'] = kEscaped;
    for (int c = 0x80; c < 0xC0; ++c) table[c] = kFollowing;
    for (int c = 0xC0; c < 0x100; ++c) table[c] = kLead;
    return table;
}();

// The characters each byte adds to a JSON string: a following byte none, an
// escape two (\n) or six (\u001b).
constexpr auto kCharacters = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 0x100; ++c) table[c] = kByteClass[c] == kFollowing ? 0 : 1;
    for (int c = 0; c < 0x20; ++c) table[c] = 6;
    for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) table[c] = 2;
    return table;
}();

// Eight bytes at a time: a word with a high bit set in each byte that is
// not kPlain, and maybe in some after the first such byte, never before it.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t zero_bytes(std::uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

std::uint64_t not_plain(std::uint64_t word) {
    const std::uint64_t controls = (word - 0x20 * kOnes) & ~word & kHighBits;
    return controls | zero_bytes(word ^ ('"' * kOnes)) | zero_bytes(word ^ ('\\' * kOnes)) | (word & kHighBits);
}

std::uint64_t load_word(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The end of the run of kPlain bytes that begins at `at`.
const unsigned char* plain_run_end(const unsigned char* at, const unsigned char* end) {
    for (; end - at >= 8; at += 8) {
        if (const std::uint64_t found = not_plain(load_word(at))) return at + std::countr_zero(found) / 8;
    }
    while (at != end && kByteClass[*at] == kPlain) ++at;
    return at;
}

// Writes the escape of an ASCII byte at `out` and returns its end.
char* write_escape(char* out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    char named = 0;
    switch (c) {
        case '"': named = '"'; break;
        case '\\': named = '\\'; break;
        case '\b': named = 'b'; break;
        case '\t': named = 't'; break;
        case '\n': named = 'n'; break;
        case '\f': named = 'f'; break;
        case '\r': named = 'r'; break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            std::memcpy(out, escape, sizeof escape);
            return out + sizeof escape;
        }
    }
    out[0] = '\\';
    out[1] = named;
    return out + 2;
}

// A character of several bytes: its code and how many bytes it takes; a
// length of 0 when the text ends inside it.
struct Decoded {
    char32_t character;
    std::ptrdiff_t length;
};

Decoded decode(const unsigned char* at, const unsigned char* end) {
    const std::ptrdiff_t length = *at < 0xE0 ? 2 : *at < 0xF0 ? 3 : 4;
    if (end - at < length) return {0, 0};
    char32_t character = *at & (0x7F >> length);
    for (std::ptrdiff_t i = 1; i < length; ++i) character = (character << 6) | (at[i] & 0x3F);
    return {character, length};
}

// A JSON string takes at most six characters a byte (\u001b), and its quotes.
constexpr std::size_t kWorstRoom = 6;
constexpr std::size_t kSlack = 2 + sizeof(std::uint64_t);

// Writes a JSON string as bytes where there is room for the worst case and a
// word more, with no bounds checks: plain runs are copied a word at a time,
// and what a word carries past its run is written over next. Null when a
// character is wider than `widest`.
std::uint8_t* write_with_room(std::uint8_t* out, const unsigned char* at, const unsigned char* end,
                              char32_t widest) {
    *out++ = '"';
    while (at != end) {
        if (end - at >= 8) {
            const std::uint64_t word = load_word(at);
            std::memcpy(out, &word, sizeof word);
            const std::uint64_t found = not_plain(word);
            const std::size_t run = found == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(found) / 8);
            at += run;
            out += run;
            if (found == 0) continue;
        } else {
            while (at != end && kByteClass[*at] == kPlain) *out++ = *at++;
            if (at == end) break;
        }
        if (kByteClass[*at] == kEscaped) {
            out = reinterpret_cast<std::uint8_t*>(write_escape(reinterpret_cast<char*>(out), *at++));
            continue;
        }
        const Decoded decoded = decode(at, end);
        if (decoded.length == 0 || decoded.character > widest) return nullptr;
        *out++ = static_cast<std::uint8_t>(decoded.character);
        at += decoded.length;
    }
    *out++ = '"';
    return out;
}

}  // namespace

void Measure::string(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    std::size_t length = 2;
    unsigned char widest = 0;
    while (at != end) {
        const unsigned char* run = plain_run_end(at, end);
        length += static_cast<std::size_t>(run - at);
        if (run == end) break;
        length += kCharacters[*run];
        widest = std::max(widest, *run);
        at = run + 1;
    }
    length_ += length;
    widest_byte_ = std::max(widest_byte_, widest);
}

template <class Unit>
void Write<Unit>::string(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    if constexpr (sizeof(Unit) == 1) {
        if (room() >= kWorstRoom * text.size() + kSlack) {
            Unit* written = write_with_room(at_, p, end, widest_);
            if (written == nullptr) return fail();
            at_ = written;
            return;
        }
    }
    put_ascii("\"", 1);
    while (p != end) {
        const unsigned char* run = p;
        p = plain_run_end(p, end);
        put_ascii(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end) break;
        if (kByteClass[*p] == kEscaped) {
            char escape[6];
            put_ascii(escape, static_cast<std::size_t>(write_escape(escape, *p) - escape));
            ++p;
            continue;
        }
        const Decoded decoded = decode(p, end);
        if (decoded.length == 0 || decoded.character > widest_ || room() == 0) return fail();
        *at_++ = static_cast<Unit>(decoded.character);
        p += decoded.length;
    }
    put_ascii("\"", 1);
}

void Utf8::string(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    out_.push_back('"');
    while (at != end) {
        const unsigned char* run = plain_run_end(at, end);
        out_.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(run - at));
        if (run == end) break;
        if (kByteClass[*run] == kEscaped) {
            char escape[6];
            out_.append(escape, write_escape(escape, *run));
        } else {
            out_.push_back(static_cast<char>(*run));
        }
        at = run + 1;
    }
    out_.push_back('"');
}

template class Write<std::uint8_t>;
template class Write<std::uint16_t>;
template class Write<std::uint32_t>;

}  // namespace tabrix::json
