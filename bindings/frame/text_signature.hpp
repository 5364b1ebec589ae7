#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "bindings/frame/args.hpp"

namespace tabrix::py {

// What a text signature belongs to: a method shows `$self` first, a class
// shows its constructor's parameters under the class name.
enum class Shown : unsigned char { function, method, constructor };

// A documentation text that may follow the signature, as a template argument.
template <std::size_t N>
struct DocText {
    constexpr DocText(const char (&text)[N]) { std::copy_n(text, N, chars); }
    constexpr std::string_view view() const { return {chars, N - 1}; }
    char chars[N];
};

namespace signature_text {

// The name the interpreter expects before "(": the method's own name, or for
// a constructor ("Service.__new__") the class name.
constexpr std::string_view shown_name(std::string_view callable, Shown shown) {
    if (shown == Shown::constructor) return callable.substr(0, callable.find('.'));
    const auto dot = callable.rfind('.');
    return dot == std::string_view::npos ? callable : callable.substr(dot + 1);
}

// Lays out "name($self, a, b=None, /, *, c=1, **kwargs)\n--\n\n" and the
// documentation text, through `put` (which counts or copies).
template <class Put>
constexpr void lay_out(const SignatureView& signature, Shown shown, std::string_view doc, Put&& put) {
    bool first = true;
    auto next = [&](std::string_view part) {
        if (!first) put(", ");
        first = false;
        put(part);
    };
    put(shown_name(signature.callable, shown));
    put("(");
    if (shown == Shown::method) next("$self");
    bool keyword_only_marked = false;
    for (std::size_t i = 0; i < signature.params.size(); ++i) {
        const Param& param = signature.params[i];
        if (param.pass == Pass::keyword_only && !keyword_only_marked) {
            next("*");
            keyword_only_marked = true;
        }
        next(param.name);
        if (param.shown_default != nullptr) {
            put("=");
            put(param.shown_default);
        }
        const bool last_positional_only = param.pass == Pass::positional_only &&
                                          (i + 1 == signature.params.size() ||
                                           signature.params[i + 1].pass != Pass::positional_only);
        if (last_positional_only) next("/");
    }
    if (signature.extra_keywords) next("**kwargs");
    put(")\n--\n\n");
    put(doc);
}

constexpr std::size_t length(const SignatureView& signature, Shown shown, std::string_view doc) {
    std::size_t size = 0;
    lay_out(signature, shown, doc, [&](std::string_view part) { size += part.size(); });
    return size;
}

template <const auto& S, Shown shown, DocText doc>
constexpr auto render() {
    std::array<char, length(S.view(), shown, doc.view()) + 1> text{};
    std::size_t at = 0;
    lay_out(S.view(), shown, doc.view(), [&](std::string_view part) {
        for (char c : part) text[at++] = c;
    });
    return text;
}

template <const auto& S, Shown shown, DocText doc>
inline constexpr auto rendered = render<S, shown, doc>();

}  // namespace signature_text

// The docstring of a callable whose arguments `S` binds: its text signature
// and then `doc`, laid out at compile time, so that what the interpreter
// shows and what the binder accepts cannot differ.
template <const auto& S, Shown shown, DocText doc = "">
constexpr const char* text_signature() {
    return signature_text::rendered<S, shown, doc>.data();
}

}  // namespace tabrix::py
