/*
 * Decides whether a cell's text is an external URL, a reference into the book or neither, and
 * splits a reference into its sheet name and first cell. is_reference moves one cursor through the
 * text: skip_sheet moves it past the sheet name and its '!', skip_cell past one cell, then an
 * optional ':' and a second cell must end the text. book_place repeats the sheet step to find
 * where the cell begins.
 */
#include "core/files/look/links.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/utils.hpp"

namespace tabrix::look {
namespace {

bool starts_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool is_url(std::string_view text) {
    constexpr std::array<std::string_view, 3> kSchemes = {"http://", "https://", "mailto:"};
    const bool scheme = std::any_of(kSchemes.begin(), kSchemes.end(),
                                    [&](std::string_view known) { return starts_ignoring_case(text, known); });
    // Any byte at or below a space, or DEL, rejects the text; bytes from 0x80 up pass.
    return scheme && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
           });
}

// Skips `what` characters from `at`, from `least` to `most` of them.
template <class Test>
bool skip(std::string_view text, std::size_t& at, std::size_t least, std::size_t most, Test what) {
    std::size_t count = 0;
    while (at < text.size() && count < most && what(static_cast<unsigned char>(text[at]))) ++at, ++count;
    return count >= least;
}

// $A$1, A1 or B12 from `at`.
bool skip_cell(std::string_view text, std::size_t& at) {
    const auto dollar = [&] {
        if (at < text.size() && text[at] == '$') ++at;
    };
    dollar();
    if (!skip(text, at, 1, 3, [](unsigned char c) { return std::isalpha(c) != 0; })) return false;
    dollar();
    // Rows may not start with 0, so A0 and A01 fail, and they take one to seven digits.
    return at < text.size() && text[at] != '0' &&
           skip(text, at, 1, 7, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// 'It''s here' or Summary, then '!'.
bool skip_sheet(std::string_view text, std::size_t& at) {
    if (text.starts_with('\'')) {
        for (at = 1; at < text.size(); ++at) {
            if (text[at] != '\'') continue;
            if (at + 1 < text.size() && text[at + 1] == '\'') {
                ++at;
                continue;
            }
            ++at;
            // Above 2 rejects an empty name: for 'x'!A1, at is 3 past the closing quote, and the
            // '!' moves it to 4.
            return at > 2 && at < text.size() && text[at++] == '!';
        }
        return false;
    }
    const std::size_t bang = text.find('!');
    if (bang == 0 || bang == std::string_view::npos) return false;
    const std::string_view name = text.substr(0, bang);
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < ' ' || c == '\'' || c == '[' || c == ']' || c == ':' || c == '*' ||
               c == '?' || c == '/' || c == '\\';
    });
    at = bang + 1;
    return plain;
}

bool is_reference(std::string_view text) {
    std::size_t at = 0;
    if (!skip_sheet(text, at) || !skip_cell(text, at)) return false;
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!skip_cell(text, at)) return false;
    }
    return at == text.size();
}

}  // namespace

std::optional<BookPlace> book_place(std::string_view text) {
    if (!is_reference(text)) return std::nullopt;
    std::size_t at = 0;
    skip_sheet(text, at);
    BookPlace place;
    if (text.starts_with('\'')) {
        // Between the quotes, '' stands for one quote.
        const std::string_view quoted = text.substr(1, at - 3);
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            place.sheet += quoted[i];
            if (quoted[i] == '\'') ++i;
        }
    } else {
        place.sheet = text.substr(0, at - 1);
    }
    // The text passed on still holds any $ and, for a range, the second cell.
    const Result<Coordinate> cell = letter_to_coordinate(text.substr(at));
    if (!cell) return std::nullopt;
    place.cell = *cell;
    return place;
}

LinkKind link_kind(std::string_view text) {
    if (is_url(text)) return LinkKind::external;
    if (is_reference(text)) return LinkKind::in_book;
    return LinkKind::none;
}

}  // namespace tabrix::look
