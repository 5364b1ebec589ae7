/*
 * Binds the arguments of a call to the parameter slots of a SignatureView, raising TypeErrors
 * worded like Python's own. The two public bind overloads, one for vectorcall arrays and one for a
 * tuple and dict, differ only in how they reach keywords. They pass a keyword_at callback to
 * bind_all, which does all the checks. Slots receive borrowed pointers, with null for each
 * parameter not given.
 */
#include "bindings/frame/args.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace tabrix::py {
namespace {

// Joins names the way Python's messages do: two names become 'a' and 'b', and three become 'a',
// 'b', and 'c'.
std::string quoted_list(const std::vector<const char*>& names) {
    std::string text;
    const std::size_t count = names.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += count == 2 ? " and " : (i + 1 == count ? ", and " : ", ");
        text += '\'';
        text += names[i];
        text += '\'';
    }
    return text;
}

// Keywords are compared by value: they are str, not always interned.
// Parameter names are ASCII, so a keyword that is not cannot match.
bool accepts_keyword(const Param& param, PyObject* keyword) {
    // For an ASCII str, PyUnicode_DATA holds one byte per character, so a byte comparison with the
    // parameter's name is enough.
    return param.pass != Pass::positional_only && PyUnicode_IS_ASCII(keyword) &&
           static_cast<std::size_t>(PyUnicode_GET_LENGTH(keyword)) == param.size &&
           std::memcmp(PyUnicode_DATA(keyword), param.name, param.size) == 0;
}

// Gathers the required parameters still empty, of positional or of keyword-only kind. It returns
// true when there are none, else it sets the error and returns false.
bool report_missing(const SignatureView& signature, PyObject** slots, bool keyword_only) {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < signature.params.size(); ++i) {
        const Param& param = signature.params[i];
        bool is_keyword_only = param.pass == Pass::keyword_only;
        if (param.required && slots[i] == nullptr && is_keyword_only == keyword_only) missing.push_back(param.name);
    }
    if (missing.empty()) return true;
    const std::size_t count = missing.size();
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required %s argument%s: %s",
                 signature.qualified_name().c_str(), count, keyword_only ? "keyword" : "positional",
                 count == 1 ? "" : "s", quoted_list(missing).c_str());
    return false;
}

// KeywordAt(i) yields the i-th keyword's name and value.
template <class KeywordAt>
bool bind_all(const SignatureView& signature, PyObject* const* positional, Py_ssize_t npositional,
              Py_ssize_t nkeywords, KeywordAt keyword_at, PyObject** slots) {
    const auto params = signature.params;
    std::size_t max_positional = 0;
    std::size_t min_positional = 0;
    // For example, with a required a, an optional b and a keyword-only c, max_positional is 2 and
    // min_positional is 1.
    for (const Param& param : params) {
        if (param.pass == Pass::keyword_only) continue;
        ++max_positional;
        if (param.required) min_positional = max_positional;
    }
    for (std::size_t i = 0; i < params.size(); ++i) slots[i] = nullptr;

    auto given = static_cast<std::size_t>(npositional);
    if (given > max_positional) {
        const char* verb = given == 1 ? "was" : "were";
        if (min_positional == max_positional) {
            PyErr_Format(PyExc_TypeError, "%s() takes %zu positional arguments but %zu %s given",
                         signature.qualified_name().c_str(), max_positional, given, verb);
        } else {
            PyErr_Format(PyExc_TypeError, "%s() takes from %zu to %zu positional arguments but %zu %s given",
                         signature.qualified_name().c_str(), min_positional, max_positional, given, verb);
        }
        return false;
    }
    // Positional values fill the first slots in order.
    for (std::size_t i = 0; i < given; ++i) slots[i] = positional[i];

    for (Py_ssize_t k = 0; k < nkeywords; ++k) {
        auto [keyword, value] = keyword_at(k);
        std::size_t index = 0;
        while (index < params.size() && !accepts_keyword(params[index], keyword)) ++index;
        if (index == params.size()) {
            // When the signature takes extra keywords, an unknown one is skipped without being
            // stored.
            if (signature.extra_keywords) continue;
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         signature.qualified_name().c_str(),
                         keyword);
            return false;
        }
        // This also catches a keyword naming a parameter already filled by position.
        if (slots[index] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                         signature.qualified_name().c_str(),
                         params[index].name);
            return false;
        }
        slots[index] = value;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].required && slots[i] == nullptr) {
            // Missing positional arguments are reported before missing keyword-only ones. At least
            // one required slot is empty, so one of the two calls fails and false is returned.
            return report_missing(signature, slots, false) && report_missing(signature, slots, true);
        }
    }
    return true;
}

struct KeywordArgument {
    PyObject* name;
    PyObject* value;
};

}  // namespace

bool bind(const SignatureView& signature, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
          PyObject** slots) {
    // The keyword values follow the positional ones in args, in the order of kwnames.
    Py_ssize_t npositional = PyVectorcall_NARGS(nargsf);
    Py_ssize_t nkeywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    auto keyword_at = [&](Py_ssize_t k) {
        return KeywordArgument{PyTuple_GET_ITEM(kwnames, k), args[npositional + k]};
    };
    return bind_all(signature, args, npositional, nkeywords, keyword_at, slots);
}

bool bind(const SignatureView& signature, PyObject* args, PyObject* kwargs, PyObject** slots) {
    Py_ssize_t npositional = args ? PyTuple_GET_SIZE(args) : 0;
    PyObject* const* positional = args ? &PyTuple_GET_ITEM(args, 0) : nullptr;
    Py_ssize_t nkeywords = kwargs ? PyDict_GET_SIZE(kwargs) : 0;
    Py_ssize_t position = 0;
    // bind_all asks for keywords with k rising from 0, so the index is ignored and PyDict_Next's
    // shared position walks the dict once.
    auto keyword_at = [&](Py_ssize_t) {
        KeywordArgument keyword{};
        PyDict_Next(kwargs, &position, &keyword.name, &keyword.value);
        return keyword;
    };
    return bind_all(signature, positional, npositional, nkeywords, keyword_at, slots);
}

}  // namespace tabrix::py
