#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabrix {

// The texts of a page of HTML, each made safe where it goes.

// & < > " ' as character references: safe in text and in quoted attributes.
void append_escaped(std::string& out, std::string_view text);

// The class of a style name: "s-" followed by the name with every byte other
// than an ASCII letter, digit or "-" written as "_" and two hex digits, so
// that it is a class token and a CSS identifier as it stands.
void append_style_class(std::string& out, std::string_view style);

// A CSS string in double quotes: every byte other than an ASCII letter,
// digit or space as a hex escape, so that no text can end the string, the
// rule or the <style> element.
void append_css_string(std::string& out, std::string_view text);

// "#1f3864" for 0x1F3864.
void append_css_colour(std::string& out, std::uint32_t rgb);

}  // namespace tabrix
