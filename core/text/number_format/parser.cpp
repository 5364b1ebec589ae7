/*
 * Turns a number format code into at most four compiled sections. parse_sections cuts the code at
 * each ';' that is not inside quotes or brackets and does not follow an escape, then lexes each
 * slice with lex_section. SectionCompiler gives the lexed pieces their meaning. It picks the
 * section's kind (date, text, general, empty, fraction, scientific or number) and turns the pieces
 * into tokens, each with a digit place and index. It also fills the counts and flags that the
 * formatters read. Any failure writes a message with the offset into one error string, which the
 * lexer and the compiler share and which becomes the failed Result.
 */
#include "core/text/number_format/parser.hpp"

#include <string>

#include "core/text/number_format/lexer.hpp"

namespace tabrix::number_format {
namespace {

// Checked before each new section is added, so a fifth section fails and the code's first four are
// never returned in part.
constexpr std::size_t kMaxSections = 4;
// Excel's limit on decimal places; also bounds the digit buffers.
constexpr std::size_t kMaxFractionDigits = 30;

// Relies on the order of Part: every enumerator from year2 to second_fraction, am_pm included, is
// a date or time part.
bool is_date_part(Part part) { return part >= Part::year2 && part <= Part::second_fraction; }
bool is_hour(Part part) { return part == Part::hour || part == Part::hour2 || part == Part::elapsed_hours; }
bool is_second(Part part) { return part == Part::second || part == Part::second2 || part == Part::elapsed_seconds; }

// Gives the lexed pieces of a section their meaning: the section's kind,
// its tokens and the counts the formatters need.
class SectionCompiler {
public:
    // Keeps a reference to `error`, which must outlive the compiler; fail() writes the message
    // there.
    SectionCompiler(std::vector<Lexed> lexed, std::string& error) : lexed_(std::move(lexed)), error_(error) {}

    // Returns false after setting the error. `out` may already hold tokens by then, and the caller
    // then discards it.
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
        // Date is tested first, so '@' or 'General' beside a date part reports the date error
        // rather than the text one.
        if (date) return compile_date(out, text || general);
        if (text || general) {
            // lexed_ cannot be empty here, because a flag was set by one of its pieces.
            if (digits) return fail(text ? "'@' with digit placeholders" : "'General' with digit placeholders",
                                   lexed_.front().offset);
            // In a text or general section every comma, point, slash and digit is written as it
            // stands.
            for (const Lexed& piece : lexed_) add_as_literal(piece, out);
            out.kind = text ? SectionKind::text : SectionKind::general;
            return true;
        }
        // A section with no pieces, such as the empty third section of "0;-0;;@", shows nothing.
        if (lexed_.empty()) {
            out.kind = SectionKind::empty;
            return true;
        }
        return compile_number(out);
    }

private:
    // Commas, points, slashes and digits that mean nothing where they are: text.
    void add_as_literal(const Lexed& piece, Section& out) {
        // Runs of literal text are merged into one token: with "a" then "," the second is appended
        // to the first instead of becoming a new token. Tokens that are not literals, such as '@'
        // or date parts, are pushed as they are.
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
            // A point right after a second part, with no literal between, followed by '0'
            // placeholders, becomes a second fraction. Any other point becomes a literal ".".
            if (piece.kind == Lexed::Kind::point && !out.tokens.empty() && is_second(out.tokens.back().part) &&
                i + 1 < lexed_.size() && is_zero(lexed_[i + 1])) {
                std::uint16_t count = 0;
                while (i + 1 < lexed_.size() && is_zero(lexed_[i + 1])) ++count, ++i;
                // With "ss.000" count is 3, which is allowed; "ss.0000" fails.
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
        // This must run after every token is placed, because the check looks at neighbours on both
        // sides.
        resolve_minutes(out.tokens);
        out.kind = SectionKind::date;
        out.time_unit = 1'000'000'000;
        // One second is 1e9 ns, divided by 10 for each fraction digit. "ss.00" gives 10,000,000 ns
        // (hundredths); with no fraction the unit is a whole second.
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

    // Skips literals in the direction of `step` and returns nullptr at either end. The signed
    // index lets the walk stop below zero without wrapping.
    static const Token* neighbour(const std::vector<Token>& tokens, std::size_t i, int step) {
        for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
             j >= 0 && j < static_cast<std::ptrdiff_t>(tokens.size()); j += step) {
            if (tokens[j].part != Part::literal) return &tokens[j];
        }
        return nullptr;
    }

    bool is_placeholder(std::size_t i) const {
        // Only '0', '#' and '?' tokens count; a literal digit character does not.
        return lexed_[i].kind == Lexed::Kind::token && lexed_[i].token.part == Part::digit;
    }

    bool compile_number(Section& out) {
        std::ptrdiff_t point = -1, exponent = -1, slash = -1;
        for (std::size_t i = 0; i < lexed_.size(); ++i) {
            const Lexed& piece = lexed_[i];
            if (piece.kind == Lexed::Kind::point) {
                if (point >= 0) return fail("a second decimal point", piece.offset);
                // Only a point before the exponent is the decimal point. A point after the
                // exponent becomes a literal, unless a decimal point already came earlier, which
                // is an error.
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
        // For "#,##0.00E+0": integer_end is the point, and fraction_end is the exponent. With an
        // exponent and no point, both equal the exponent, so there are no fraction digits.
        const std::size_t integer_end = static_cast<std::size_t>(
            point >= 0 ? point : exponent >= 0 ? exponent : static_cast<std::ptrdiff_t>(lexed_.size()));
        const std::size_t fraction_end = static_cast<std::size_t>(exponent >= 0 ? exponent : static_cast<std::ptrdiff_t>(lexed_.size()));
        // If there is no placeholder before fraction_end, this is lexed_.size(), so no comma can
        // be past it to scale the value.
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
        // fraction_digits is nonzero only when a point exists, so lexed_[point] is valid here.
        if (out.fraction_digits > kMaxFractionDigits) return fail("more than 30 decimal places", lexed_[point].offset);
        mark_plain(out);
        if (out.kind == SectionKind::scientific) {
            if (out.exponent_digits == 0) return fail("an exponent with no digit placeholder after it", lexed_[exponent].offset);
            const Token* first = first_digit(out.tokens);
            // In "##0.0E+0" integer_digits is 3 and the first digit is '#', so exponents go in
            // steps of 3.
            out.engineering = out.integer_digits > 1 && first && first->placeholder == '#';
        }
        return true;
    }

    // Whether the tokens are: a literal or none, integer placeholders ('#'s
    // then '0's), then a point and '0's or nothing, then a literal or none.
    static void mark_plain(Section& out) {
        // Separators and scaling are flags, not tokens, so "#,##0.00" tokens are # # # 0 . 0 0:
        // plain, with integer_zeros 1.
        if (out.kind != SectionKind::number || out.integer_digits == 0) return;
        const std::vector<Token>& tokens = out.tokens;
        std::size_t i = 0;
        if (i < tokens.size() && tokens[i].part == Part::literal) ++i;
        std::uint16_t zeros = 0;
        for (; i < tokens.size() && tokens[i].part == Part::digit && tokens[i].place == DigitPlace::integer; ++i) {
            // A '#' after a '0', as in "0#", or any '?' leaves plain false.
            if (tokens[i].placeholder == '?' || (tokens[i].placeholder == '#' && zeros > 0)) return;
            zeros += tokens[i].placeholder == '0';
        }
        if (i < tokens.size() && tokens[i].part == Part::decimal_point) {
            for (++i; i < tokens.size() && tokens[i].part == Part::digit; ++i) {
                if (tokens[i].placeholder != '0') return;
            }
        }
        if (i < tokens.size() && tokens[i].part == Part::literal) ++i;
        out.plain = i == tokens.size();
        // integer_zeros is set whenever the walk gets here, even when leftover tokens keep plain
        // false.
        out.integer_zeros = zeros;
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
                // For "#,##0.00" the integer digits get indexes 3, 2, 1, 0 and the two decimals
                // get 0, 1.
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
        // A '0' placeholder joins the fixed denominator only after a literal digit, as in "?/10".
        // In "#/0" the '0' stays a denominator placeholder.
        while (after < lexed_.size() && (lexed_[after].kind == Lexed::Kind::digit_char ||
                                         (!denominator.empty() && is_zero(lexed_[after])))) {
            denominator += lexed_[after].kind == Lexed::Kind::digit_char ? lexed_[after].token.text : "0";
            ++after;
        }
        if (!denominator.empty()) {
            // At most six characters, so stoul cannot overflow.
            if (denominator.size() > 6) return fail("a denominator above 999999", lexed_[slash].offset);
            out.fixed_denominator = static_cast<std::uint32_t>(std::stoul(denominator));
        }
        for (std::size_t i = 0; i < lexed_.size(); ++i) {
            const Lexed& piece = lexed_[i];
            if (i == slash) {
                out.tokens.push_back(token(Part::slash));
                if (!denominator.empty()) out.tokens.push_back(literal_token(denominator));
                // Jumps past the fixed denominator's pieces, which the slash's literal token
                // already holds; the loop's ++i then moves to `after`.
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

    bool fail(std::string what, std::size_t offset) {
        // Returns false so that callers can write `return fail(...)`.
        error_ = at_offset(std::move(what), offset);
        return false;
    }

    std::vector<Lexed> lexed_;
    std::string& error_;
};

}  // namespace

bool Condition::holds(double value) const {
    // A NaN value makes every comparison false except ne.
    switch (op) {
        case Op::lt: return value < operand;
        case Op::le: return value <= operand;
        case Op::gt: return value > operand;
        case Op::ge: return value >= operand;
        case Op::eq: return value == operand;
        case Op::ne: return value != operand;
    }
    // Reached only by an op outside the enumerators.
    return false;
}

Result<std::vector<Section>> parse_sections(std::string_view code) {
    // The empty code fails here, so every later section has a code to cut.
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
                // An unclosed quote or bracket runs to the end of the code.
                end = close == std::string_view::npos ? code.size() : close + 1;
            } else {
                // The character after '\\', '_' or '*' is skipped, so an escaped ';' does not end
                // the section. At the code's end this can overshoot by one, which the next line
                // clamps.
                end += (c == '\\' || c == '_' || c == '*') ? 2 : 1;
            }
        }
        end = std::min(end, code.size());
        // The check runs before a section is added. begin - 1 is the ';' that would start the
        // fifth section.
        if (sections.size() == kMaxSections) {
            return Result<std::vector<Section>>::failure("more than four sections at offset " +
                                                         std::to_string(begin - 1));
        }
        // The section is added before lexing because lex_section writes into it as well as into
        // `pieces`.
        Section& section = sections.emplace_back();
        std::vector<Lexed> pieces;
        std::string error;
        if (!lex_section(code, begin, end, pieces, section, error) ||
            !SectionCompiler(std::move(pieces), error).compile(section)) {
            return Result<std::vector<Section>>::failure(error);
        }
        // Adds the text of every token, so the formatters can size the output before writing it.
        for (const Token& token : section.tokens) section.literal_bytes += static_cast<std::uint32_t>(token.text.size());
        // A trailing ';' makes another pass with begin at the code's end: "0;" gives two sections,
        // the second empty.
        if (end >= code.size()) break;
        begin = end + 1;
    }
    return sections;
}

}  // namespace tabrix::number_format
