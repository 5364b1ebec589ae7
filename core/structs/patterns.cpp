#include "core/structs/patterns.hpp"

#include <new>

#include <string.h>  // memmem

#include "core/text/substring.hpp"

namespace tabrix {
namespace {

std::string engine_message(int code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    return reinterpret_cast<const char*>(message);
}

std::string compile_error(int code, PCRE2_SIZE offset) {
    return "Error compiling regex: " + engine_message(code) + " at offset " + std::to_string(offset);
}

std::string escape_literal(std::string_view literal) {
    constexpr std::string_view kSpecial = "#$()*+.?[\\]^{|}";
    std::string escaped;
    escaped.reserve(literal.size() * 2);
    for (char c : literal) {
        if (kSpecial.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Literals up to this size are searched for by their end bytes.
constexpr std::size_t kShortLiteral = 64;

}  // namespace

std::string match_error(int code) { return "Error matching regex: " + engine_message(code); }

Result<CompiledRegex> CompiledRegex::compile(std::string_view pattern) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    // An empty view may carry no pointer at all, which PCRE2 refuses.
    const char* text = pattern.empty() ? "" : pattern.data();
    pcre2_code* compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), pattern.size(), PCRE2_UTF, &code, &offset, nullptr);
    if (compiled == nullptr) return Result<CompiledRegex>::failure(compile_error(code, offset));
    return CompiledRegex(compiled);
}

void CompiledRegex::try_jit() { pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE); }

int CompiledRegex::match_anywhere(std::string_view text) const {
    int outcome = match(text, 0);
    if (outcome == PCRE2_ERROR_JIT_STACKLIMIT) outcome = match(text, PCRE2_NO_JIT);
    return outcome;
}

// Each match has match data of its own: threads never share it, and the
// frames a deep interpreter match grows there are freed right after. One pair
// of offsets is enough to tell a match.
int CompiledRegex::match(std::string_view text, std::uint32_t options) const {
    const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(1, nullptr));
    if (!data) throw std::bad_alloc();
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options, data.get(),
                       nullptr);
}

Result<LiteralPattern> LiteralPattern::compile(std::string_view literal) {
    Result<CompiledRegex> check = CompiledRegex::compile(escape_literal(literal));
    if (!check) return Result<LiteralPattern>::failure(check.error());
    return LiteralPattern(literal);
}

// A single byte goes to memchr (through find). Other short literals are tried
// on their end bytes, sixteen places at a time, and each place that passes
// costs one compare of a few vector widths at most. A longer one would cost
// up to its whole length at every such place, so it goes to memmem, whose
// two-way search is linear whatever the texts.
std::size_t LiteralPattern::find_in(std::string_view text, std::size_t from) const {
    if (literal_.size() <= 1) return text.find(literal_, from);
    if (literal_.size() <= kShortLiteral) return find_by_ends(text, from, literal_);
    if (from > text.size() || text.size() - from < literal_.size()) return std::string_view::npos;
    const void* at = memmem(text.data() + from, text.size() - from, literal_.data(), literal_.size());
    if (at == nullptr) return std::string_view::npos;
    return static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

}  // namespace tabrix
