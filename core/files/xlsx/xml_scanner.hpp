#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::xlsx {

// A pull scanner over one XML part, made for the few shapes a workbook's
// parts take: it steps from tag to tag and hands over the raw text before
// each, so that the worksheet scan decodes only the texts it keeps. It
// checks what safety needs and little more: tags nest and close in order,
// at most kMaxDepth deep, and the part ends where the root ends. A DTD is
// refused (never expanded), as is any entity but XML's five and character
// references. Every fault is Unreadable naming the part and the offset.
class XmlScanner {
public:
    static constexpr std::size_t kMaxDepth = 256;

    enum class Event { start, end, done };

    XmlScanner(std::string_view text, std::string_view part);

    // Moves to the next start or end tag; a self-closing tag gives `start`
    // and then, on the next call, its `end`.
    Event next();

    // The tag's local name (without a namespace prefix).
    std::string_view name() const { return name_; }
    bool is(std::string_view local) const { return name_ == local; }
    std::size_t depth() const { return stack_.size(); }
    // The raw value of an attribute of the start tag, by its full name.
    std::optional<std::string_view> attribute(std::string_view name) const;
    // Calls use(name, raw value) for each attribute of the start tag, in order.
    template <class Use>
    void each_attribute(Use use) const;
    // The value of a prefixed attribute whose local name is `local` (r:id).
    std::optional<std::string_view> prefixed_attribute(std::string_view local) const;
    // The raw character data between the previous tag and this one.
    std::string_view raw_text() const { return text_; }

    // Skips to the end tag of the element just started.
    void skip_element();

    // Entity and character references of `raw` decoded into `out`
    // (appended), CDATA sections taken as they are, comments dropped; a
    // carriage return becomes a line feed, as XML reads it.
    void decode(std::string_view raw, std::string& out) const;

    [[noreturn]] void fail(std::size_t offset, std::string_view message) const;
    [[noreturn]] void fail_here(std::string_view message) const { fail(tag_at_, message); }
    std::string_view part() const { return part_; }

private:
    void skip_markup_declaration(std::size_t at);
    std::size_t scan_start_tag(std::size_t at);
    std::size_t scan_end_tag(std::size_t at);
    std::size_t skip_to(std::size_t at, std::string_view end, std::string_view what) const;
    std::size_t find_tag_open(std::size_t from);

    std::string_view data_;
    std::string_view part_;
    std::size_t pos_ = 0;
    std::size_t tag_at_ = 0;
    std::string_view name_;
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };
    // Where a tag's attributes were found as it was scanned: more than any
    // part of a workbook uses is refused.
    static constexpr std::size_t kMostAttributes = 64;
    Attribute attributes_[kMostAttributes];
    std::size_t attribute_count_ = 0;
    std::string_view text_;
    std::vector<std::string_view> stack_;  // open elements, by qualified name
    bool pending_end_ = false;
    bool root_done_ = false;
};

template <class Use>
void XmlScanner::each_attribute(Use use) const {
    for (std::size_t i = 0; i < attribute_count_; ++i) use(attributes_[i].name, attributes_[i].value);
}

// Whether the raw text holds anything that decode() would change.
inline bool needs_decoding(std::string_view raw) {
    for (const char c : raw) {
        if (c == '&' || c == '<' || c == '\r') return true;
    }
    return false;
}

// A spreadsheet's own escape of characters XML cannot hold, `_xHHHH_`,
// undone in place.
void unescape_spreadsheet_text(std::string& text);

}  // namespace tabrix::xlsx
