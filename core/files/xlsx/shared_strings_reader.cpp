#include "core/files/xlsx/shared_strings_reader.hpp"

#include "core/files/xlsx/rich_text.hpp"

namespace tabrix::xlsx {

SharedStrings::SharedStrings(std::string_view text, std::string_view part) {
    XmlScanner xml(text, part);
    // The texts take about as much as the part without its markup.
    texts_.reserve(text.size() / 2);
    for (XmlScanner::Event event; (event = xml.next()) != XmlScanner::Event::done;) {
        if (event == XmlScanner::Event::start && xml.depth() == 2 && xml.is("si")) {
            read_rich_text(xml, texts_);
            ends_.push_back(texts_.size());
        }
    }
    texts_.shrink_to_fit();
}

}  // namespace tabrix::xlsx
