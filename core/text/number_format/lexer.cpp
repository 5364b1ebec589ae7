/*
 * Reads one section of a number format code, the range [begin, end) of the whole code, into Lexed
 * pieces in a single pass. What its brackets and percent signs say (colour, condition, percent
 * count) goes into the Section instead. SectionLexer keeps one position. Each case of its switch
 * consumes its characters and moves the position on, or records an error and stops, so lexing ends
 * at the first fault. Offsets in pieces and messages count from the start of the whole code, not
 * the section. Runs of literal text join into one literal token.
 */
#include "core/text/number_format/lexer.hpp"

#include <algorithm>
#include <charconv>

#include "core/text/number_format/colours.hpp"
#include "core/utils.hpp"

namespace tabrix::number_format {
namespace {

// ASCII letters only, so bytes of UTF-8 sequences pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Whether `text` starts with `word` (capitals) in any letter case.
bool starts_with_letters(std::string_view text, std::string_view word) {
    // `word` must be in capitals, because upper_equals compares it with the text's first
    // `word.size()` characters.
    return text.size() >= word.size() && upper_equals(text.substr(0, word.size()), word);
}

// Bytes in the UTF-8 sequence that starts with `lead`.
std::size_t sequence_size(unsigned char lead) {
    // ASCII and stray continuation bytes (below 0xC0) count as one byte, so a lone 0x80 still
    // moves the position by one; 0xC3, for instance, gives 2.
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Characters shown as they are without quotes.
bool is_plain_literal(char c) {
    // Any byte from 0x80 up counts as plain, so characters outside ASCII show as text; `word` then
    // takes their whole sequence through next_character.
    return std::string_view("$-+():!^&'~{}<>= ").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
}

class SectionLexer {
public:
    SectionLexer(std::string_view code, std::size_t begin, std::size_t end, std::vector<Lexed>& lexed,
                 std::string& error)
        : code_(code), pos_(begin), end_(end), lexed_(lexed), error_(error) {}

    bool lex(Section& out) {
        while (pos_ < end_) {
            const std::size_t at = pos_;
            const char c = code_[pos_];
            switch (c) {
                case '"': {
                    // The closing quote is searched in the whole code, so a quote found only past
                    // end_ still counts as unterminated for this section.
                    const std::size_t close = code_.find('"', at + 1);
                    if (close == std::string_view::npos || close >= end_) return fail("unterminated quoted text", at);
                    literal(code_.substr(at + 1, close - at - 1), at);
                    pos_ = close + 1;
                    break;
                }
                case '\\':
                case '_':
                case '*': {
                    // The character after these three is taken as a whole UTF-8 sequence; '\\'
                    // shows it, '_' shows one space instead, and '*' drops it.
                    if (at + 1 >= end_) return fail(std::string("nothing after '") + c + "'", at);
                    const std::string_view next = next_character(at + 1);
                    if (c == '\\') literal(next, at);
                    if (c == '_') literal(" ", at);  // a space as wide as the character: one space
                    pos_ = at + 1 + next.size();     // '*' repeats its character to fill the cell: left out
                    break;
                }
                case '[':
                    if (!bracket(out)) return false;
                    break;
                case '0':
                case '#':
                case '?':
                    push(token(Part::digit, c), at);
                    ++pos_;
                    break;
                // Point, comma and slash stay untyped pieces, because their meaning depends on
                // what surrounds them.
                case '.': push({}, at, Lexed::Kind::point), ++pos_; break;
                case ',': push({}, at, Lexed::Kind::comma), ++pos_; break;
                case '/': push({}, at, Lexed::Kind::slash), ++pos_; break;
                case '%':
                    literal("%", at);
                    // The sign shows as text and is also counted, because the value is multiplied
                    // by 100 once per counted sign.
                    ++out.percents;
                    ++pos_;
                    break;
                case '@': push(token(Part::text), at), ++pos_; break;
                default:
                    // Everything else (letters, digits 1 to 9, plain characters) is decided by
                    // `word`, which fails on the rest.
                    if (!word(c)) return false;
            }
        }
        return true;
    }

private:
    bool fail(std::string what, std::size_t offset) {
        error_ = at_offset(std::move(what), offset);
        return false;
    }

    void push(Token token, std::size_t offset, Lexed::Kind kind = Lexed::Kind::token) {
        lexed_.push_back({kind, std::move(token), offset});
    }
    void literal(std::string_view text, std::size_t offset) {
        // Only a literal token just before joins with the new text, so `$` then `-` give one token
        // "$-". A digit_char piece has its own kind and never joins.
        if (!lexed_.empty() && lexed_.back().kind == Lexed::Kind::token &&
            lexed_.back().token.part == Part::literal) {
            lexed_.back().token.text += text;
            return;
        }
        push(literal_token(std::string(text)), offset);
    }

    // The character after an escape, _ or *: one whole UTF-8 sequence.
    std::string_view next_character(std::size_t at) {
        // Clamped at end_, so a sequence cut off by the section end gives fewer bytes rather than
        // reading into the next section.
        const std::size_t size = std::min(sequence_size(static_cast<unsigned char>(code_[at])), end_ - at);
        return code_.substr(at, size);
    }

    // Letters and the characters that stand for themselves.
    bool word(char c) {
        const std::size_t at = pos_;
        const std::string_view rest = code_.substr(at, end_ - at);
        const char l = lower(c);
        // 'e' or 'E' needs a sign right after it; a bare 'e' reaches the error at the end.
        if (l == 'e' && rest.size() > 1 && (rest[1] == '+' || rest[1] == '-')) {
            push(token(Part::exponent, rest[1]), at);
            pos_ += 2;
            return true;
        }
        if (starts_with_letters(rest, "GENERAL")) {
            push(token(Part::general), at);
            pos_ += 7;
            return true;
        }
        if (starts_with_letters(rest, "AM/PM")) {
            push(token(Part::am_pm, 0, 0), at);
            pos_ += 5;
            return true;
        }
        if (starts_with_letters(rest, "A/P")) {
            // The index records the case of the first letter: 1 for "A/P", 2 for "a/p" and the
            // rest; AM/PM keeps 0.
            push(token(Part::am_pm, 0, static_cast<std::uint16_t>(c == 'A' ? 1 : 2)), at);
            pos_ += 3;
            return true;
        }
        // A run of one letter in any case is taken whole: "mmm" and "MmM" both give month_abbr.
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
            std::size_t count = 0;
            while (count < rest.size() && lower(rest[count]) == l) ++count;
            push(token(date_part(l, count)), at);
            pos_ += count;
            return true;
        }
        // Digits 1 to 9 outside quotes are kept as digit_char pieces, whose meaning depends on
        // what surrounds them.
        if (c >= '1' && c <= '9') {
            push(literal_token(std::string(1, c)), at, Lexed::Kind::digit_char);
            ++pos_;
            return true;
        }
        if (is_plain_literal(c)) {
            const std::string_view character = next_character(at);
            literal(character, at);
            pos_ += character.size();
            return true;
        }
        return fail(std::string("'") + c + "' must be quoted or escaped to show as text", at);
    }

    static Part date_part(char letter, std::size_t count) {
        switch (letter) {
            // Runs longer than the named lengths fall to the last choice: "yyy" is year4, "mmmm"
            // or "mmmmmm" month_full, "dddd" and longer day_full, and "hhh" hour2.
            case 'y': return count <= 2 ? Part::year2 : Part::year4;
            case 'm':
                return count == 1 ? Part::month
                       : count == 2 ? Part::month2
                       : count == 3 ? Part::month_abbr
                       : count == 5 ? Part::month_letter
                                    : Part::month_full;
            case 'd':
                return count == 1 ? Part::day : count == 2 ? Part::day2 : count == 3 ? Part::day_abbr : Part::day_full;
            case 'h': return count == 1 ? Part::hour : Part::hour2;
            default: return count == 1 ? Part::second : Part::second2;
        }
    }

    bool bracket(Section& out) {
        const std::size_t at = pos_;
        const std::size_t close = code_.find(']', at + 1);
        if (close == std::string_view::npos || close >= end_) return fail("unterminated '['", at);
        const std::string_view inside = code_.substr(at + 1, close - at - 1);
        pos_ = close + 1;
        if (inside.empty()) return fail("empty '[]'", at);
        const char first = inside.front();
        if (first == '$') {
            // Without '-', find gives npos and npos - 1 makes substr take the rest, so "[$kr]"
            // shows "kr".
            literal(inside.substr(1, inside.find('-') - 1), at);  // the symbol; the locale after '-' is not used
            return true;
        }
        // A condition is recognised by its first character before colour names are tried.
        if (first == '<' || first == '>' || first == '=') return condition(inside, at, out);
        if (const auto colour = named_colour(inside)) return set_colour(*colour, at, out);
        if (starts_with_letters(inside, "COLOR")) {
            unsigned number = 0;
            // The five letters of "COLOR" are skipped. The rest must parse fully as an unsigned
            // number that palette_colour accepts, so "[COLOR5x]" and "[COLOR]" both fail.
            const auto [end, ec] = std::from_chars(inside.data() + 5, inside.data() + inside.size(), number);
            const auto colour = palette_colour(number);
            if (ec != std::errc{} || end != inside.data() + inside.size() || !colour) {
                return fail("colour number must be 1 to 56 in '[" + std::string(inside) + "]'", at);
            }
            return set_colour(*colour, at, out);
        }
        const char l = lower(first);
        // Every letter inside must be the same one in either case; the count becomes the index, so
        // "[hh]" gives elapsed_hours with index 2.
        if ((l == 'h' || l == 'm' || l == 's') &&
            inside.find_first_not_of(l == 'h' ? "hH" : l == 'm' ? "mM" : "sS") == std::string_view::npos) {
            const Part part = l == 'h' ? Part::elapsed_hours : l == 'm' ? Part::elapsed_minutes : Part::elapsed_seconds;
            push(token(part, 0, static_cast<std::uint16_t>(inside.size())), at);
            return true;
        }
        return fail("unknown '[" + std::string(inside) + "]'", at);
    }

    bool set_colour(const FormatColour& colour, std::size_t at, Section& out) {
        // A section takes at most one colour, whether named or numbered.
        if (out.colour) return fail("a second colour", at);
        out.colour = colour;
        return true;
    }

    bool condition(std::string_view inside, std::size_t at, Section& out) {
        using Op = Condition::Op;
        // Two-character operators come first, so "<=5" is not read as '<' followed by the operand
        // "=5".
        static constexpr std::pair<std::string_view, Op> kOps[] = {
            {"<=", Op::le}, {">=", Op::ge}, {"<>", Op::ne}, {"<", Op::lt}, {">", Op::gt}, {"=", Op::eq}};
        for (const auto& [text, op] : kOps) {
            if (!inside.starts_with(text)) continue;
            const std::string_view operand = inside.substr(text.size());
            double value = 0;
            const auto [end, ec] = std::from_chars(operand.data(), operand.data() + operand.size(), value);
            // The whole operand must be a number; from_chars takes no leading '+', so "[>+5]"
            // fails just as "[>=]" does.
            if (operand.empty() || ec != std::errc{} || end != operand.data() + operand.size()) {
                return fail("condition '[" + std::string(inside) + "]' needs a number", at);
            }
            // The number is checked before the duplicate test, so a second malformed condition
            // reports the number fault.
            if (out.condition) return fail("a second condition", at);
            out.condition = Condition{op, value};
            return true;
        }
        return fail("unknown '[" + std::string(inside) + "]'", at);  // not reached: the first character is an op
    }

    // lexed_ and error_ refer to the caller's objects; lex_section builds the lexer as a
    // temporary, so it never outlives them.
    std::string_view code_;
    std::size_t pos_, end_;
    std::vector<Lexed>& lexed_;
    std::string& error_;
};

}  // namespace

bool lex_section(std::string_view code, std::size_t begin, std::size_t end, std::vector<Lexed>& pieces,
                 Section& out, std::string& error) {
    return SectionLexer(code, begin, end, pieces, error).lex(out);
}

}  // namespace tabrix::number_format
