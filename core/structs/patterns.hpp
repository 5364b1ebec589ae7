#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/errors.hpp"

namespace tabrix {

// What the finder's searches look for: sheet-name patterns compiled by PCRE2
// and cell texts found as literal substrings. A pattern the engine refuses,
// or a match it gives up on, is a failure with the engine's own message,
// never "no match".

// "Error matching regex: ..." for a code of match_anywhere below 0.
std::string match_error(int code);

// A pattern compiled by PCRE2 with UTF-8 semantics; one compiled pattern is
// matched from several threads at once.
class CompiledRegex {
public:
    static Result<CompiledRegex> compile(std::string_view pattern);

    // Machine code where the platform has it; where it fails, matches fall
    // back to the interpreter, which answers the same.
    void try_jit();

    // Whether the pattern matches anywhere in `text`, as PCRE2 answers it: at
    // least 0 for a match, PCRE2_ERROR_NOMATCH for none, another negative
    // code when the engine gave up (match, depth or heap limit). The JIT's
    // small stack is not such a limit, so the interpreter retries those.
    int match_anywhere(std::string_view text) const;

private:
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };

    explicit CompiledRegex(pcre2_code* code) : code_(code) {}

    int match(std::string_view text, std::uint32_t options) const;

    std::unique_ptr<pcre2_code, CodeFree> code_;
};

// A literal text found as a contiguous substring. The escaped pattern matches
// exactly where the text occurs, so the regex engine only compiles it once,
// to refuse what it would refuse (a pattern beyond its size limit).
class LiteralPattern {
public:
    static Result<LiteralPattern> compile(std::string_view literal);

    std::size_t size() const { return literal_.size(); }

    bool found_in(std::string_view text) const { return find_in(text, 0) != std::string_view::npos; }

    // Where the literal first occurs in `text` at or after `from`, or npos.
    std::size_t find_in(std::string_view text, std::size_t from) const;

private:
    explicit LiteralPattern(std::string_view literal) : literal_(literal) {}

    std::string_view literal_;
};

// search(pattern) once the literal compiled, else its failure.
template <class Search, class Found = std::invoke_result_t<Search&, const LiteralPattern&>>
Result<Found> search_literal(std::string_view literal, Search search) {
    Result<LiteralPattern> pattern = LiteralPattern::compile(literal);
    if (!pattern) return Result<Found>::failure(pattern.error());
    return search(*pattern);
}

// The same with two literals, compiled in order; the first refusal ends it.
template <class Search, class Found = std::invoke_result_t<Search&, const LiteralPattern&, const LiteralPattern&>>
Result<Found> search_literals(std::string_view first, std::string_view second, Search search) {
    Result<LiteralPattern> first_pattern = LiteralPattern::compile(first);
    if (!first_pattern) return Result<Found>::failure(first_pattern.error());
    return search_literal(second, [&](const LiteralPattern& second_pattern) {
        return search(*first_pattern, second_pattern);
    });
}

}  // namespace tabrix
