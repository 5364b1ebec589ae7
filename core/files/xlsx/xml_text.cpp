/*
 * Escapes text for the XML parts of a workbook in one pass. A byte table sorts each byte, runs of
 * plain bytes are copied whole, and only the bytes that need it become an entity, a character
 * reference or a `_xHHHH_` escape. Element content and attribute values share one template that
 * differs only in whether tab, line feed and '"' are replaced. needs_preserve separately tells the
 * caller whether an element must keep its white space.
 */
#include "core/files/xlsx/xml_text.hpp"

#include <array>
#include <cstdint>

namespace tabrix::xlsx {
namespace {

// What a byte asks of the escaper: nothing (most bytes), an entity, the
// `_xHHHH_` escape (control characters), a look at what follows (an
// underscore that may begin a literal escape sequence, the lead byte of
// U+FFFE/U+FFFF), or, in attributes only, a character reference.
enum ByteClass : std::uint8_t { kPlain, kEntity, kControl, kLook, kAttributeOnly };

// Later entries override earlier ones: tab and line feed start as controls but end as
// kAttributeOnly, so element text keeps them raw, and a carriage return becomes an entity
// everywhere.
constexpr auto kClasses = [] {
    std::array<ByteClass, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = kControl;
    table['\t'] = kAttributeOnly;
    table['\n'] = kAttributeOnly;
    table['\r'] = kEntity;
    table['"'] = kAttributeOnly;
    table['&'] = kEntity;
    table['<'] = kEntity;
    table['>'] = kEntity;
    table['_'] = kLook;
    table[0xEF] = kLook;
    return table;
}();

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// `_x` + four hex digits + `_` at the start of `rest`.
bool is_escape_sequence(std::string_view rest) {
    return rest.size() >= 7 && (rest[1] == 'x' || rest[1] == 'X') && is_hex(rest[2]) && is_hex(rest[3]) &&
           is_hex(rest[4]) && is_hex(rest[5]) && rest[6] == '_';
}

// Writes four uppercase hex digits of the low 16 bits, so '_' (0x5F) gives `_x005F_`.
void append_escape(std::string& out, unsigned code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char escape[] = {'_', 'x', kDigits[(code >> 12) & 15], kDigits[(code >> 8) & 15],
                           kDigits[(code >> 4) & 15], kDigits[code & 15], '_'};
    out.append(escape, sizeof escape);
}

std::string_view entity(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        default: return "&#13;";
    }
}

template <bool kAttribute>
void append_escaped(std::string& out, std::string_view text) {
    // Start of the bytes not yet copied; each escape first flushes text[plain_from, i) with one
    // append.
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const ByteClass kind = kClasses[byte];
        if (kind == kPlain || (kind == kAttributeOnly && !kAttribute)) continue;
        std::size_t consumed = 1;
        if (kind == kLook) {
            if (byte == '_') {
                // Only an underscore that opens a full sequence is escaped: `_x0041_` becomes
                // `_x005F_x0041_`, and its tail is copied later as plain bytes.
                if (!is_escape_sequence(text.substr(i))) continue;
                out.append(text, plain_from, i - plain_from);
                append_escape(out, '_');
                plain_from = i + 1;
                continue;
            }
            // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
            if (!(i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                  (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)) {
                // A lead byte 0xEF of any other character, or one too near the end, passes through
                // unchanged.
                continue;
            }
            out.append(text, plain_from, i - plain_from);
            // 0xFF00 | 0xBE | 0xC0 is 0xFFFE, and 0xFF00 | 0xBF | 0xC0 is 0xFFFF.
            append_escape(out, 0xFF00u | static_cast<unsigned char>(text[i + 2]) | 0xC0u);
            consumed = 3;
        } else {
            out.append(text, plain_from, i - plain_from);
            if (kind == kControl) {
                append_escape(out, byte);
            } else {
                out += entity(text[i]);
            }
        }
        plain_from = i + consumed;
        // Together with the loop's ++i, this steps past all three bytes of U+FFFE or U+FFFF.
        i += consumed - 1;
    }
    out.append(text, plain_from, text.size() - plain_from);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void append_text(std::string& out, std::string_view text) { append_escaped<false>(out, text); }

void append_attribute(std::string& out, std::string_view text) { append_escaped<true>(out, text); }

// A space inside the text does not call for it, but a tab, line feed or carriage return anywhere
// does.
bool needs_preserve(std::string_view text) {
    if (text.empty()) return false;
    if (is_space(text.front()) || is_space(text.back())) return true;
    return text.find_first_of("\t\n\r") != std::string_view::npos;
}

}  // namespace tabrix::xlsx
