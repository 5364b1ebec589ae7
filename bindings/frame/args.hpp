#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

enum class Pass : unsigned char { any, positional_only, keyword_only };

struct Param {
    // A parameter the caller must give.
    constexpr Param(const char* name, Pass pass = Pass::any) : Param(name, nullptr, pass) {}
    // One the caller may leave out; the text signature shows it with
    // `shown_default` ("None", "\"visible\"").
    constexpr Param(const char* name, const char* shown_default, Pass pass = Pass::any)
        : name(name),
          size(std::char_traits<char>::length(name)),
          shown_default(shown_default),
          required(shown_default == nullptr),
          pass(pass) {}

    const char* name;  // ASCII
    std::size_t size;
    const char* shown_default;
    bool required;
    Pass pass;
};

struct SignatureView {
    const char* callable;  // as messages show it: "get_letter_coordinate", "Book.add_sheet"
    std::span<const Param> params;
    bool extra_keywords = false;  // **kwargs: other keywords are accepted and ignored
    const char* owner = nullptr;  // a class name that messages put before `callable`, with a "."

    // "Book.add_sheet", for messages.
    std::string qualified_name() const { return owner ? std::string(owner) + "." + callable : callable; }
};

template <std::size_t N>
struct Signature {
    const char* callable;
    std::array<Param, N> params;
    bool extra_keywords = false;
    const char* owner = nullptr;

    constexpr SignatureView view() const { return {callable, params, extra_keywords, owner}; }
};

template <class... P>
constexpr Signature<sizeof...(P)> signature(const char* callable, P... params) {
    return {callable, {params...}, false};
}

// The same for a callable that also takes **kwargs.
template <class... P>
constexpr Signature<sizeof...(P)> signature_with_extra_keywords(const char* callable, P... params) {
    return {callable, {params...}, true};
}

// Binds the arguments of a call to the parameters: slots[i] receives the
// borrowed object given for params[i], or nullptr when it was not given.
// On a binding error, raises the interpreter-style TypeError and returns false.
bool bind(const SignatureView& signature, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
          PyObject** slots);
// The same for a class call (a positional tuple and a keyword dict, either may be null).
bool bind(const SignatureView& signature, PyObject* args, PyObject* kwargs, PyObject** slots);

}  // namespace tabrix::py
