#include "core/text/number_format/parser.hpp"

#include <charconv>
#include <string>

#include "core/text/number_format/colours.hpp"
#include "core/utils.hpp"

namespace tabrix::number_format {
namespace {

constexpr std::size_t kMaxSections = 4;
// Excel's limit on decimal places; also bounds the digit buffers.
constexpr std::size_t kMaxFractionDigits = 30;

// A lexed piece of a section: a token, or a comma or decimal point whose
// meaning depends on what is around it.
struct Lexed {
    enum class Kind : std::uint8_t { token, comma, point, slash, digit_char } kind;
    Token token;
    std::size_t offset;
};

Token token(Part part, char placeholder = 0, std::uint16_t index = 0) {
    Token made;
    made.part = part;
    made.placeholder = placeholder;
    made.index = index;
    return made;
}

Token literal_token(std::string text) {
    Token made;
    made.text = std::move(text);
    return made;
}

bool is_date_part(Part part) { return part >= Part::year2 && part <= Part::second_fraction; }
bool is_hour(Part part) { return part == Part::hour || part == Part::hour2 || part == Part::elapsed_hours; }
bool is_second(Part part) { return part == Part::second || part == Part::second2 || part == Part::elapsed_seconds; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Whether `text` starts with `word` (capitals) in any letter case.
bool starts_with_letters(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && upper_equals(text.substr(0, word.size()), word);
}

// Bytes in the UTF-8 sequence that starts with `lead`.
std::size_t sequence_size(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Characters shown as they are without quotes.
bool is_plain_literal(char c) {
    return std::string_view("$-+():!^&'~{}<>= ").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
}

class SectionParser {
public:
    SectionParser(std::string_view code, std::size_t begin, std::size_t end) : code_(code), pos_(begin), end_(end) {}

    // The section, or false with error() set.
    bool parse(Section& out) {
        if (!lex(out)) return false;
        return compile(out);
    }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string what, std::size_t offset) {
        error_ = std::move(what) + " at offset " + std::to_string(offset);
        return false;
    }

    void push(Token token, std::size_t offset, Lexed::Kind kind = Lexed::Kind::token) {
        lexed_.push_back({kind, std::move(token), offset});
    }
    void literal(std::string_view text, std::size_t offset) {
        if (!lexed_.empty() && lexed_.back().kind == Lexed::Kind::token &&
            lexed_.back().token.part == Part::literal) {
            lexed_.back().token.text += text;
            return;
        }
        push(literal_token(std::string(text)), offset);
    }

    // The character after an escape, _ or *: one whole UTF-8 sequence.
    std::string_view next_character(std::size_t at) {
        const std::size_t size = std::min(sequence_size(static_cast<unsigned char>(code_[at])), end_ - at);
        return code_.substr(at, size);
    }

    bool lex(Section& out) {
        while (pos_ < end_) {
            const std::size_t at = pos_;
            const char c = code_[pos_];
            switch (c) {
                case '"': {
                    const std::size_t close = code_.find('"', at + 1);
                    if (close == std::string_view::npos || close >= end_) return fail("unterminated quoted text", at);
                    literal(code_.substr(at + 1, close - at - 1), at);
                    pos_ = close + 1;
                    break;
                }
                case '\\':
                case '_':
                case '*': {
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
                case '.': push({}, at, Lexed::Kind::point), ++pos_; break;
                case ',': push({}, at, Lexed::Kind::comma), ++pos_; break;
                case '/': push({}, at, Lexed::Kind::slash), ++pos_; break;
                case '%':
                    literal("%", at);
                    ++out.percents;
                    ++pos_;
                    break;
                case '@': push(token(Part::text), at), ++pos_; break;
                default:
                    if (!word(c)) return false;
            }
        }
        return true;
    }

    // Letters and the characters that stand for themselves.
    bool word(char c) {
        const std::size_t at = pos_;
        const std::string_view rest = code_.substr(at, end_ - at);
        const char l = lower(c);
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
            push(token(Part::am_pm, 0, static_cast<std::uint16_t>(c == 'A' ? 1 : 2)), at);
            pos_ += 3;
            return true;
        }
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
            std::size_t count = 0;
            while (count < rest.size() && lower(rest[count]) == l) ++count;
            push(token(date_part(l, count)), at);
            pos_ += count;
            return true;
        }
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
            literal(inside.substr(1, inside.find('-') - 1), at);  // the symbol; the locale after '-' is not used
            return true;
        }
        if (first == '<' || first == '>' || first == '=') return condition(inside, at, out);
        if (const auto colour = named_colour(inside)) return set_colour(*colour, at, out);
        if (starts_with_letters(inside, "COLOR")) {
            unsigned number = 0;
            const auto [end, ec] = std::from_chars(inside.data() + 5, inside.data() + inside.size(), number);
            const auto colour = palette_colour(number);
            if (ec != std::errc{} || end != inside.data() + inside.size() || !colour) {
                return fail("colour number must be 1 to 56 in '[" + std::string(inside) + "]'", at);
            }
            return set_colour(*colour, at, out);
        }
        const char l = lower(first);
        if ((l == 'h' || l == 'm' || l == 's') &&
            inside.find_first_not_of(l == 'h' ? "hH" : l == 'm' ? "mM" : "sS") == std::string_view::npos) {
            const Part part = l == 'h' ? Part::elapsed_hours : l == 'm' ? Part::elapsed_minutes : Part::elapsed_seconds;
            push(token(part, 0, static_cast<std::uint16_t>(inside.size())), at);
            return true;
        }
        return fail("unknown '[" + std::string(inside) + "]'", at);
    }

    bool set_colour(const FormatColour& colour, std::size_t at, Section& out) {
        if (out.colour) return fail("a second colour", at);
        out.colour = colour;
        return true;
    }

    bool condition(std::string_view inside, std::size_t at, Section& out) {
        using Op = Condition::Op;
        static constexpr std::pair<std::string_view, Op> kOps[] = {
            {"<=", Op::le}, {">=", Op::ge}, {"<>", Op::ne}, {"<", Op::lt}, {">", Op::gt}, {"=", Op::eq}};
        for (const auto& [text, op] : kOps) {
            if (!inside.starts_with(text)) continue;
            const std::string_view operand = inside.substr(text.size());
            double value = 0;
            const auto [end, ec] = std::from_chars(operand.data(), operand.data() + operand.size(), value);
            if (operand.empty() || ec != std::errc{} || end != operand.data() + operand.size()) {
                return fail("condition '[" + std::string(inside) + "]' needs a number", at);
            }
            if (out.condition) return fail("a second condition", at);
            out.condition = Condition{op, value};
            return true;
        }
        return fail("unknown '[" + std::string(inside) + "]'", at);  // not reached: the first character is an op
    }

    // ---- compiling the lexed pieces ----

    bool compile(Section& out) {
        bool date = false, digits = false, text = false, general = false;
        for (const Lexed& piece : lexed_) {
            if (piece.kind != Lexed::Kind::token) continue;
            const Part part = piece.token.part;
            date = date || is_date_part(part);
            digits = digits || part == Part::digit || part == Part::exponent;
            text = text || part == Part::text;
            general = general || part == Part::general;
        }
        if (date) return compile_date(out, text || general);
        if (text || general) {
            if (digits) return fail(text ? "'@' with digit placeholders" : "'General' with digit placeholders",
                                   lexed_.front().offset);
            for (const Lexed& piece : lexed_) add_as_literal(piece, out);
            out.kind = text ? SectionKind::text : SectionKind::general;
            return true;
        }
        if (lexed_.empty()) {
            out.kind = SectionKind::empty;
            return true;
        }
        return compile_number(out);
    }

    // Commas, points, slashes and digits that mean nothing where they are: text.
    void add_as_literal(const Lexed& piece, Section& out) {
        switch (piece.kind) {
            case Lexed::Kind::token:
            case Lexed::Kind::digit_char:
                if (piece.token.part == Part::literal && !out.tokens.empty() &&
                    out.tokens.back().part == Part::literal) {
                    out.tokens.back().text += piece.token.text;
                } else {
                    out.tokens.push_back(piece.token);
                }
                break;
            case Lexed::Kind::comma: add_as_literal({Lexed::Kind::token, literal_token(","), 0}, out); break;
            case Lexed::Kind::point: add_as_literal({Lexed::Kind::token, literal_token("."), 0}, out); break;
            case Lexed::Kind::slash: add_as_literal({Lexed::Kind::token, literal_token("/"), 0}, out); break;
        }
    }

    bool compile_date(Section& out, bool text_or_general) {
        if (text_or_general) return fail("'@' or 'General' in a date or time code", lexed_.front().offset);
        std::uint16_t fraction = 0;
        for (std::size_t i = 0; i < lexed_.size(); ++i) {
            const Lexed& piece = lexed_[i];
            if (piece.kind == Lexed::Kind::point && !out.tokens.empty() && is_second(out.tokens.back().part) &&
                i + 1 < lexed_.size() && is_zero(lexed_[i + 1])) {
                std::uint16_t count = 0;
                while (i + 1 < lexed_.size() && is_zero(lexed_[i + 1])) ++count, ++i;
                if (count > 3) return fail("more than 3 digits of a second", piece.offset);
                out.tokens.push_back(token(Part::second_fraction, 0, count));
                fraction = count;
                continue;
            }
            if (piece.kind == Lexed::Kind::token && (piece.token.part == Part::digit ||
                                                     piece.token.part == Part::exponent)) {
                return fail("digit placeholder in a date or time code", piece.offset);
            }
            add_as_literal(piece, out);
        }
        resolve_minutes(out.tokens);
        out.kind = SectionKind::date;
        out.time_unit = 1'000'000'000;
        for (std::uint16_t i = 0; i < fraction; ++i) out.time_unit /= 10;
        for (const Token& token : out.tokens) out.twelve_hour = out.twelve_hour || token.part == Part::am_pm;
        return true;
    }

    static bool is_zero(const Lexed& piece) {
        return piece.kind == Lexed::Kind::token && piece.token.part == Part::digit && piece.token.placeholder == '0';
    }

    // 'm' and 'mm' are minutes right after an hour or right before a second
    // (literals between them aside), months anywhere else.
    static void resolve_minutes(std::vector<Token>& tokens) {
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            Part& part = tokens[i].part;
            if (part != Part::month && part != Part::month2) continue;
            const Token* before = neighbour(tokens, i, -1);
            const Token* after = neighbour(tokens, i, +1);
            if ((before && is_hour(before->part)) || (after && is_second(after->part))) {
                part = part == Part::month ? Part::minute : Part::minute2;
            }
        }
    }

    static const Token* neighbour(const std::vector<Token>& tokens, std::size_t i, int step) {
        for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
             j >= 0 && j < static_cast<std::ptrdiff_t>(tokens.size()); j += step) {
            if (tokens[j].part != Part::literal) return &tokens[j];
        }
        return nullptr;
    }

    bool is_placeholder(std::size_t i) const {
        return lexed_[i].kind == Lexed::Kind::token && lexed_[i].token.part == Part::digit;
    }

    bool compile_number(Section& out) {
        std::ptrdiff_t point = -1, exponent = -1, slash = -1;
        for (std::size_t i = 0; i < lexed_.size(); ++i) {
            const Lexed& piece = lexed_[i];
            if (piece.kind == Lexed::Kind::point) {
                if (point >= 0) return fail("a second decimal point", piece.offset);
                if (exponent < 0) point = static_cast<std::ptrdiff_t>(i);
            } else if (piece.kind == Lexed::Kind::token && piece.token.part == Part::exponent) {
                if (exponent >= 0) return fail("a second exponent", piece.offset);
                exponent = static_cast<std::ptrdiff_t>(i);
            } else if (piece.kind == Lexed::Kind::slash && slash < 0 && is_fraction_slash(i)) {
                slash = static_cast<std::ptrdiff_t>(i);
            }
        }
        if (slash >= 0) {
            if (point >= 0 || exponent >= 0) return fail("a fraction with a decimal point or exponent", lexed_[slash].offset);
            return compile_fraction(out, static_cast<std::size_t>(slash));
        }
        if (exponent >= 0) {
            out.kind = SectionKind::scientific;
            out.exponent_plus = lexed_[exponent].token.placeholder == '+';
        } else {
            out.kind = SectionKind::number;
        }
        const std::size_t integer_end = static_cast<std::size_t>(
            point >= 0 ? point : exponent >= 0 ? exponent : static_cast<std::ptrdiff_t>(lexed_.size()));
        const std::size_t fraction_end = static_cast<std::size_t>(exponent >= 0 ? exponent : static_cast<std::ptrdiff_t>(lexed_.size()));
        const std::size_t last_placeholder = last_digit_before(fraction_end);
        for (std::size_t i = 0; i < lexed_.size(); ++i) {
            const Lexed& piece = lexed_[i];
            if (piece.kind == Lexed::Kind::comma) {
                comma(i, integer_end, last_placeholder, out);
            } else if (piece.kind == Lexed::Kind::point && static_cast<std::ptrdiff_t>(i) == point) {
                out.tokens.push_back(token(Part::decimal_point));
            } else if (is_placeholder(i)) {
                Token token = piece.token;
                token.place = i < integer_end ? DigitPlace::integer
                              : i < fraction_end ? DigitPlace::fraction
                                                 : DigitPlace::exponent;
                out.tokens.push_back(token);
            } else {
                add_as_literal(piece, out);
            }
        }
        number_indexes(out);
        if (out.fraction_digits > kMaxFractionDigits) return fail("more than 30 decimal places", lexed_[point].offset);
        if (out.kind == SectionKind::scientific) {
            if (out.exponent_digits == 0) return fail("an exponent with no digit placeholder after it", lexed_[exponent].offset);
            const Token* first = first_digit(out.tokens);
            out.engineering = out.integer_digits > 1 && first && first->placeholder == '#';
        }
        return true;
    }

    std::size_t last_digit_before(std::size_t end) const {
        std::size_t last = lexed_.size();
        for (std::size_t i = 0; i < end; ++i) {
            if (is_placeholder(i)) last = i;
        }
        return last;
    }

    static const Token* first_digit(const std::vector<Token>& tokens) {
        for (const Token& token : tokens) {
            if (token.part == Part::digit) return &token;
        }
        return nullptr;
    }

    // A comma between integer placeholders groups thousands; one after the
    // last placeholder divides by 1000; any other is text.
    void comma(std::size_t i, std::size_t integer_end, std::size_t last_placeholder, Section& out) {
        bool before = false, after = false;
        for (std::size_t j = 0; j < i; ++j) before = before || is_placeholder(j);
        for (std::size_t j = i + 1; j < integer_end; ++j) after = after || is_placeholder(j);
        if (before && after && i < integer_end) {
            out.grouping = true;
        } else if (before && i > last_placeholder) {
            ++out.thousands_scale;
        } else if (!before || after) {
            add_as_literal(lexed_[i], out);
        }
    }

    // Digits are placed from the right of the integer part and exponent,
    // from the left of the decimals.
    static void number_indexes(Section& out) {
        for (const Token& token : out.tokens) {
            if (token.part != Part::digit) continue;
            switch (token.place) {
                case DigitPlace::integer: ++out.integer_digits; break;
                case DigitPlace::fraction: ++out.fraction_digits; break;
                case DigitPlace::exponent: ++out.exponent_digits; break;
                case DigitPlace::numerator: ++out.numerator_digits; break;
                case DigitPlace::denominator: ++out.denominator_digits; break;
            }
        }
        std::uint16_t integer = out.integer_digits, exponent = out.exponent_digits, numerator = out.numerator_digits;
        std::uint16_t fraction = 0, denominator = 0;
        for (Token& token : out.tokens) {
            if (token.part != Part::digit) continue;
            switch (token.place) {
                case DigitPlace::integer: token.index = --integer; break;
                case DigitPlace::fraction: token.index = fraction++; break;
                case DigitPlace::exponent: token.index = --exponent; break;
                case DigitPlace::numerator: token.index = --numerator; break;
                case DigitPlace::denominator: token.index = denominator++; break;
            }
        }
    }

    // A slash with digit placeholders right before it and placeholders or a
    // number right after it.
    bool is_fraction_slash(std::size_t i) const {
        if (i == 0 || !is_placeholder(i - 1) || i + 1 >= lexed_.size()) return false;
        return is_placeholder(i + 1) || lexed_[i + 1].kind == Lexed::Kind::digit_char;
    }

    bool compile_fraction(Section& out, std::size_t slash) {
        out.kind = SectionKind::fraction;
        std::size_t numerator_begin = slash;
        while (numerator_begin > 0 && is_placeholder(numerator_begin - 1)) --numerator_begin;
        std::size_t after = slash + 1;
        std::string denominator;
        while (after < lexed_.size() && (lexed_[after].kind == Lexed::Kind::digit_char ||
                                         (!denominator.empty() && is_zero(lexed_[after])))) {
            denominator += lexed_[after].kind == Lexed::Kind::digit_char ? lexed_[after].token.text : "0";
            ++after;
        }
        if (!denominator.empty()) {
            if (denominator.size() > 6) return fail("a denominator above 999999", lexed_[slash].offset);
            out.fixed_denominator = static_cast<std::uint32_t>(std::stoul(denominator));
        }
        for (std::size_t i = 0; i < lexed_.size(); ++i) {
            const Lexed& piece = lexed_[i];
            if (i == slash) {
                out.tokens.push_back(token(Part::slash));
                if (!denominator.empty()) out.tokens.push_back(literal_token(denominator));
                i = after - 1;
            } else if (is_placeholder(i)) {
                Token token = piece.token;
                token.place = i < numerator_begin ? DigitPlace::integer
                              : i < slash         ? DigitPlace::numerator
                                                  : DigitPlace::denominator;
                out.tokens.push_back(token);
            } else if (piece.kind != Lexed::Kind::comma) {
                add_as_literal(piece, out);
            }
        }
        number_indexes(out);
        if (out.denominator_digits > 6) return fail("more than 6 denominator digits", lexed_[slash].offset);
        return true;
    }

    std::string_view code_;
    std::size_t pos_, end_;
    std::vector<Lexed> lexed_;
    std::string error_;
};

}  // namespace

bool Condition::holds(double value) const {
    switch (op) {
        case Op::lt: return value < operand;
        case Op::le: return value <= operand;
        case Op::gt: return value > operand;
        case Op::ge: return value >= operand;
        case Op::eq: return value == operand;
        case Op::ne: return value != operand;
    }
    return false;
}

Result<std::vector<Section>> parse_sections(std::string_view code) {
    if (code.empty()) return Result<std::vector<Section>>::failure("an empty code");
    std::vector<Section> sections;
    std::size_t begin = 0;
    while (true) {
        // The end of this section: the next ';' outside quotes, brackets and escapes.
        std::size_t end = begin;
        while (end < code.size() && code[end] != ';') {
            const char c = code[end];
            if (c == '"' || c == '[') {
                const std::size_t close = code.find(c == '"' ? '"' : ']', end + 1);
                end = close == std::string_view::npos ? code.size() : close + 1;
            } else {
                end += (c == '\\' || c == '_' || c == '*') ? 2 : 1;
            }
        }
        end = std::min(end, code.size());
        if (sections.size() == kMaxSections) {
            return Result<std::vector<Section>>::failure("more than four sections at offset " +
                                                         std::to_string(begin - 1));
        }
        SectionParser parser(code, begin, end);
        if (!parser.parse(sections.emplace_back())) return Result<std::vector<Section>>::failure(parser.error());
        if (end >= code.size()) break;
        begin = end + 1;
    }
    return sections;
}

}  // namespace tabrix::number_format
