// Reads "code<TAB>value" lines and prints, for each, whether the code's
// first section takes the plain path, then the value's text through that
// path and through the general walk of the tokens, tab-separated.
#include <iostream>
#include <string>

#include "core/text/number_format/number_section.hpp"
#include "core/text/number_format/parser.hpp"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        auto sections = tabrix::number_format::parse_sections(line.substr(0, tab));
        if (!sections) {
            std::cout << "failure\n";
            continue;
        }
        tabrix::number_format::Section section = sections->front();
        const double value = std::stod(line.substr(tab + 1));
        std::string plain, general;
        const bool is_plain = section.plain;
        tabrix::number_format::append_number(plain, section, value);
        section.plain = false;
        tabrix::number_format::append_number(general, section, value);
        std::cout << is_plain << '\t' << plain << '\t' << general << '\n';
    }
}
