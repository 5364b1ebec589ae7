/*
 * Appends text to an HTML page in the forms its different places need: character references for
 * content and quoted attributes, a class token for a style name, an escaped CSS string, and a
 * six-digit CSS colour. Each function only appends to `out`, and the last three share the
 * lower-case hex digits.
 */
#include "core/files/html_text.hpp"

#include <cstdint>

namespace tabrix {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_alphanumeric(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    // Each turn copies the run before the next special character unchanged, writes the reference,
    // then drops past it; for "a<b" that gives "a&lt;b".
    for (std::size_t special; (special = text.find_first_of("&<>\"'")) != std::string_view::npos;
         text.remove_prefix(special + 1)) {
        out.append(text.data(), special);
        switch (text[special]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Only the single quote can reach this case.
            default: out += "&#39;"; break;
        }
    }
    out += text;
}

void append_style_class(std::string& out, std::string_view style) {
    out += "s-";
    for (const char c : style) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_alphanumeric(byte) || byte == '-') {
            out += c;
        } else {
            out += '_';
            // "My Style" becomes "s-My_20Style"; since '_' itself is escaped as "_5f", different
            // names never give the same class.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

void append_css_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_alphanumeric(byte) || byte == ' ') {
            out += c;
            continue;
        }
        // A byte of a UTF-8 sequence is kept: the escape of its code point
        // would do as well, and the sequence cannot close anything.
        if (byte >= 0x80) {
            out += c;
            continue;
        }
        out += '\\';
        // Bytes below 0x10 take one digit ('\n' becomes "\a "). The trailing space ends the
        // escape, so a following letter is not read as more hex.
        if (byte >= 0x10) out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        out += ' ';
    }
    out += '"';
}

void append_css_colour(std::string& out, std::uint32_t rgb) {
    out += '#';
    for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
}

}  // namespace tabrix
