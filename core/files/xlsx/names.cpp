/*
 * Builds sheet names a spreadsheet will take: refused bytes are replaced, each name is cut by its
 * UTF-16 length, and UniqueNames compares names after folding letter case, so "Data" and "DATA"
 * collide. sheet_names cleans each name and hands it to one UniqueNames seeded with "History",
 * which appends the first free " (n)" and remembers every name it gives. Folding and cutting both
 * walk UTF-8 sequences by their lead byte. Folding covers only the scripts fold() handles, so
 * capitals of other scripts compare as distinct.
 */
#include "core/files/xlsx/names.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"

namespace tabrix::xlsx {
namespace {

// The cap is counted in UTF-16 units, the measure cut_to_units uses.
constexpr std::size_t kSheetNameUnits = 31;

// The length of the UTF-8 sequence led by `lead`.
std::size_t sequence_size(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Assembles the code point from the payload bits of `size` bytes; the four-byte case takes 3 bits
// from the lead byte and 6 from each of the others.
char32_t decode(std::string_view text, std::size_t at, std::size_t size) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
    switch (size) {
        case 1: return byte(0);
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// Lower case for the scripts whose capitals a spreadsheet folds most often:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t fold(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;  // Y with diaeresis, whose small form is Latin-1
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Pairs: even capital, odd small, except the stretch 0x139-0x148 and
        // 0x179-0x17E, which pair odd capital with even small.
        const bool odd_capital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // For 0x100, which is even and outside the odd-capital stretches, the test holds and gives
        // 0x101; for 0x139, which is odd and inside one, it gives 0x13A; small forms fall through
        // unchanged.
        return (c % 2 == 1) == odd_capital ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    // The capitals at 0x400-0x40F sit 0x50 below their small forms, unlike the 0x20 of the main
    // block above.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

std::string folded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // The min keeps a sequence cut short at the end of the text from being read past that end.
        const std::size_t size = std::min(sequence_size(static_cast<unsigned char>(text[i])), text.size() - i);
        append_utf8(out, fold(decode(text, i, size)));
        i += size;
    }
    return out;
}

bool is_refused(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' ||
           c == '\\';
}

}  // namespace

std::string_view cut_to_units(std::string_view text, std::size_t limit) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = sequence_size(static_cast<unsigned char>(text[i]));
        // A four-byte sequence lies outside the BMP and takes a surrogate pair, two units; every
        // shorter one takes one. With limit 31, thirty ASCII bytes followed by such a character
        // reach 32 units, so the cut falls before that character.
        units += size == 4 ? 2 : 1;
        if (units > limit) return text.substr(0, i);
        i += size;
    }
    return text;
}

UniqueNames::UniqueNames(std::size_t limit, std::vector<std::string_view> reserved) : limit_(limit) {
    for (const std::string_view name : reserved) folded_.insert(folded(name));
}

bool UniqueNames::taken(std::string_view name) const { return folded_.contains(folded(name)); }

std::string UniqueNames::take(std::string_view name) {
    std::string candidate(cut_to_units(name, limit_));
    if (taken(candidate)) {
        // The counter is keyed by the name as asked, so a later request for the same name starts
        // after the number given before instead of retrying from 2.
        unsigned& n = next_number_.try_emplace(std::string(name), 2).first->second;
        for (;; ++n) {
            const std::string suffix = " (" + std::to_string(n) + ")";
            // The suffix is ASCII, so its byte count equals its unit count: a 31-unit name with "
            // (2)" is cut to 27 units, making 31 in all.
            candidate = std::string(cut_to_units(name, limit_ - suffix.size())) + suffix;
            if (!taken(candidate)) break;
        }
        // Moves past the number just used, so the next request for this name starts at n + 1.
        ++n;
    }
    // Stored folded so later checks ignore case; a name once returned is never freed.
    folded_.insert(folded(candidate));
    return candidate;
}

std::vector<std::string> sheet_names(const std::vector<std::string_view>& names) {
    UniqueNames unique(kSheetNameUnits, {"History"});
    std::vector<std::string> out;
    out.reserve(names.size());
    for (std::size_t position = 0; position < names.size(); ++position) {
        std::string name(names[position]);
        // is_refused sees each byte as unsigned, so the bytes of multi-byte UTF-8 characters, all
        // 0x80 and above, are never replaced.
        std::replace_if(name.begin(), name.end(), [](char c) { return is_refused(static_cast<unsigned char>(c)); }, '_');
        name = std::string(cut_to_units(name, kSheetNameUnits));
        // Apostrophes are checked after the cut, because cutting can leave one at the new end.
        if (!name.empty() && name.front() == '\'') name.front() = '_';
        if (!name.empty() && name.back() == '\'') name.back() = '_';
        // Position counts from 1: a third sheet with an empty name becomes "Sheet3", then goes
        // through the same uniqueness check as any other name.
        if (name.empty()) name = "Sheet" + std::to_string(position + 1);
        out.push_back(unique.take(name));
    }
    return out;
}

}  // namespace tabrix::xlsx
