/*
 * Pulls tags one at a time from a part held as a string_view. next() finds the next '<' that opens
 * a tag, passing over comments and CDATA sections, and scans a start or end tag. Open elements are
 * kept on a stack of views into the text. A start tag's attributes go into a fixed array, and a
 * self-closing tag sets pending_end_ so the following call reports its end. Text between tags
 * stays raw until decode() is asked for it. Every fault goes through fail(), which never returns,
 * so the code after each check may assume the check passed.
 */
#include "core/files/xlsx/xml_scanner.hpp"

#include <cstring>

#include "core/files/xlsx/unreadable.hpp"
#include "core/text/utf8.hpp"

namespace tabrix::xlsx {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name ends at whitespace, '/', '>' or '=', so in "a=b" the attribute name is "a".
bool ends_name(char c) { return is_space(c) || c == '/' || c == '>' || c == '='; }

// Drops everything up to the first colon: "x:row" gives "row", and a name with no colon is kept
// whole.
std::string_view local_part(std::string_view qualified) {
    for (std::size_t i = 0; i < qualified.size(); ++i) {
        if (qualified[i] == ':') return qualified.substr(i + 1);
    }
    return qualified;
}

// Names of tags are a few bytes long: compared inline, not by a call.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of a character reference's digits ("#65", "#x41"), or 0.
char32_t character_reference(std::string_view digits) {
    // "#x41" reads the hex digits "41" and gives 65, as does "#65". At most eight digits keeps the
    // sum inside 32 bits. Values above the Unicode range and surrogates give 0, and so does "#0",
    // which decode() then refuses.
    const bool hex = digits.starts_with("#x");
    digits.remove_prefix(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return 0;
    char32_t value = 0;
    for (const char c : digits) {
        const int digit = hex ? hex_digit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return value;
}

}  // namespace

XmlScanner::XmlScanner(std::string_view text, std::string_view part) : data_(text), part_(part) {
    // A UTF-8 byte order mark is stepped over so it is not read as text before the root.
    if (data_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    stack_.reserve(16);
}

void XmlScanner::fail(std::size_t offset, std::string_view message) const {
    unreadable(std::string(part_) + " at byte " + std::to_string(offset) + ": " + std::string(message));
}

// Returns the offset just past `end`; a missing marker fails at `at`.
std::size_t XmlScanner::skip_to(std::size_t at, std::string_view end, std::string_view what) const {
    const std::size_t found = data_.find(end, at);
    if (found == kNone) fail(at, "the part ends inside " + std::string(what));
    return found + end.size();
}

// The next '<' that opens a tag; comments and CDATA sections stay in the text.
std::size_t XmlScanner::find_tag_open(std::size_t from) {
    const char* const begin = data_.data();
    const std::size_t size = data_.size();
    for (;;) {
        // Tags of a sheet lie a few bytes apart: a plain loop beats a call.
        std::size_t at = from;
        while (at < size && begin[at] != '<') ++at;
        if (at == size) return kNone;
        // A '<' that is the last byte is also returned here, and next() then fails with "the part
        // ends inside a tag".
        if (at + 1 < size && begin[at + 1] != '!') return at;
        const std::string_view rest = data_.substr(at);
        if (rest.starts_with("<![CDATA[")) {
            from = skip_to(at + 9, "]]>", "a CDATA section");
        } else if (rest.starts_with("<!--")) {
            from = skip_to(at + 4, "-->", "a comment");
        } else {
            // Any other "<!" form, such as DOCTYPE or ENTITY, is returned so that next() refuses
            // it.
            return at;
        }
    }
}

XmlScanner::Event XmlScanner::next() {
    // The end of a self-closing tag is given with no text read, so text_ is cleared, for no text
    // lies between the two events.
    if (pending_end_) {
        pending_end_ = false;
        text_ = {};
        stack_.pop_back();
        if (stack_.empty()) root_done_ = true;
        return Event::end;
    }
    for (;;) {
        const std::size_t begin = pos_;
        const std::size_t at = find_tag_open(pos_);
        if (at == kNone) {
            // Once the data runs out, an element still open fails, and so does a part with no
            // root. Otherwise pos_ stays at the end, so later calls keep returning done.
            if (!stack_.empty()) fail(data_.size(), "the part ends inside <" + std::string(stack_.back()) + ">");
            if (!root_done_) fail(data_.size(), "no root element");
            pos_ = data_.size();
            return Event::done;
        }
        // The text runs from where the previous tag ended up to this '<', including any comments
        // or CDATA sections passed over, which decode() deals with.
        text_ = data_.substr(begin, at - begin);
        tag_at_ = at;
        if (at + 1 >= data_.size()) fail(at, "the part ends inside a tag");
        const char kind = data_[at + 1];
        if (kind == '/') {
            pos_ = scan_end_tag(at);
            return Event::end;
        }
        // A processing instruction, such as the XML declaration, is skipped and the loop looks for
        // the next tag.
        if (kind == '?') {
            pos_ = skip_to(at + 2, "?>", "a processing instruction");
        } else if (kind == '!') {
            // This call always fails, so a DTD or entity declaration is never read.
            skip_markup_declaration(at);
        } else {
            pos_ = scan_start_tag(at);
            return Event::start;
        }
    }
}

void XmlScanner::skip_markup_declaration(std::size_t at) {
    const std::string_view rest = data_.substr(at);
    if (rest.starts_with("<!DOCTYPE")) fail(at, "a document type declaration (DTD), which is refused");
    fail(at, "a markup declaration (an entity or DTD), which is refused");
}

std::size_t XmlScanner::scan_start_tag(std::size_t at) {
    // Once the root has closed, any further start tag is refused.
    if (root_done_) fail(at, "content after the root element");
    const std::size_t size = data_.size();
    std::size_t p = at + 1;
    while (p < size && !ends_name(data_[p])) ++p;
    if (p == at + 1) fail(at, "a tag without a name");
    const std::string_view qualified = data_.substr(at + 1, p - at - 1);
    attribute_count_ = 0;
    for (;;) {
        while (p < size && is_space(data_[p])) ++p;
        if (p >= size) fail(at, "the part ends inside a tag");
        const char c = data_[p];
        if (c == '>' || c == '/') break;
        const std::size_t name_begin = p;
        while (p < size && !ends_name(data_[p])) ++p;
        if (p == name_begin) fail(p, "an attribute without a name");
        const std::string_view name = data_.substr(name_begin, p - name_begin);
        while (p < size && is_space(data_[p])) ++p;
        if (p >= size || data_[p] != '=') fail(p, "an attribute without a value");
        ++p;
        while (p < size && is_space(data_[p])) ++p;
        if (p >= size || (data_[p] != '"' && data_[p] != '\'')) fail(p, "an attribute value without quotes");
        const char quote = data_[p];
        std::size_t end = p + 1;
        while (end < size && data_[end] != quote && data_[end] != '<') ++end;
        if (end == size) fail(p, "the part ends inside an attribute value");
        if (data_[end] == '<') fail(end, "'<' inside an attribute value");
        // The 65th attribute fails here rather than writing past the array.
        if (attribute_count_ == kMostAttributes) fail(at, "more attributes than a tag of a workbook has");
        // Name and value are views into the part. They are replaced when the next start tag resets
        // attribute_count_.
        attributes_[attribute_count_++] = {name, data_.substr(p + 1, end - p - 1)};
        p = end + 1;
    }
    const bool self_closing = data_[p] == '/';
    if (self_closing) {
        if (p + 1 >= size || data_[p + 1] != '>') fail(p, "'/' not followed by '>' in a tag");
        ++p;
    }
    // The depth is checked before the push, so at most kMaxDepth elements are ever open.
    if (stack_.size() >= kMaxDepth) fail(at, "elements nest deeper than " + std::to_string(kMaxDepth));
    stack_.push_back(qualified);
    name_ = local_part(qualified);
    // A self-closing element stays on the stack until next() gives its end.
    pending_end_ = self_closing;
    return p + 1;
}

std::size_t XmlScanner::scan_end_tag(std::size_t at) {
    const std::size_t size = data_.size();
    std::size_t p = at + 2;
    while (p < size && !ends_name(data_[p])) ++p;
    const std::string_view qualified = data_.substr(at + 2, p - at - 2);
    while (p < size && is_space(data_[p])) ++p;
    if (p >= size) fail(at, "the part ends inside a tag");
    if (data_[p] != '>') fail(p, "unexpected character in a closing tag");
    if (stack_.empty()) fail(at, "a closing tag </" + std::string(qualified) + "> with no element open");
    // Qualified names are compared, so the prefixes must match as well: "<x:row>" closed by
    // "</row>" fails.
    if (!same_name(stack_.back(), qualified)) {
        fail(at, "</" + std::string(qualified) + "> closes <" + std::string(stack_.back()) + ">");
    }
    stack_.pop_back();
    if (stack_.empty()) root_done_ = true;
    name_ = local_part(qualified);
    return p + 1;
}

void XmlScanner::skip_element() {
    // The element just started counts in `depth`. Its children push and pop above it, and its own
    // end tag takes the stack below `depth`, which stops the loop. For example, starting at 3, a
    // child goes to 4 and back to 3, then the element's end goes to 2.
    const std::size_t depth = stack_.size();
    while (stack_.size() >= depth) {
        if (next() == Event::done) return;
    }
}

std::optional<std::string_view> XmlScanner::attribute(std::string_view name) const {
    std::optional<std::string_view> found;
    // If a name repeats, the first attribute with it is the one returned.
    each_attribute([&](std::string_view key, std::string_view value) {
        if (!found && key == name) found = value;
    });
    return found;
}

std::optional<std::string_view> XmlScanner::prefixed_attribute(std::string_view local) const {
    std::optional<std::string_view> found;
    each_attribute([&](std::string_view key, std::string_view value) {
        // Any prefix is accepted: "r:id" and "x:id" both match "id", but a plain "id" does not.
        const std::size_t colon = key.find(':');
        if (!found && colon != kNone && key.substr(colon + 1) == local) found = value;
    });
    return found;
}

void XmlScanner::decode(std::string_view raw, std::string& out) const {
    // `raw` has to be a view into this scanner's text, such as raw_text(), so that a fault can
    // name its offset in the part.
    const std::size_t base = static_cast<std::size_t>(raw.data() - data_.data());
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t run = i;
        while (run < raw.size() && raw[run] != '&' && raw[run] != '<' && raw[run] != '\r') ++run;
        out.append(raw.data() + i, run - i);
        i = run;
        if (i == raw.size()) break;
        const std::string_view rest = raw.substr(i);
        if (rest[0] == '\r') {
            out += '\n';
            // Both "\r\n" and a lone "\r" become one "\n".
            i += rest.starts_with("\r\n") ? 2 : 1;
        } else if (rest[0] == '<') {
            // Only comments and CDATA sections stay inside a text.
            if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = rest.find("]]>");
                out.append(rest.substr(9, end - 9));
                i += end + 3;
            } else {
                i += rest.find("-->") + 3;
            }
        } else {
            // The ';' is looked for only in the first 12 bytes. "&amp;x" gives the entity "amp"
            // and moves on 5 bytes. A '&' with no ';' gives the entity "&", which fails.
            const std::size_t semicolon = rest.substr(0, 12).find(';');
            const std::string_view entity = semicolon == kNone ? rest.substr(0, 1) : rest.substr(1, semicolon - 1);
            if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "amp") out += '&';
            else if (entity == "quot") out += '"';
            else if (entity == "apos") out += '\'';
            else if (const char32_t c = entity.starts_with('#') ? character_reference(entity) : 0; c != 0) {
                append_utf8(out, c);
            } else {
                fail(base + i, "an entity reference that XML does not define (entities are refused)");
            }
            // When no ';' was found, fail() has already thrown, so `i` always moves past the whole
            // reference.
            i += semicolon + 1;
        }
    }
}

void unescape_spreadsheet_text(std::string& text) {
    // Text with no "_x" is left untouched. Otherwise the output is rebuilt from the part before
    // the first "_x".
    std::size_t at = text.find("_x");
    if (at == kNone) return;
    std::string out(text, 0, at);
    while (at != kNone) {
        char32_t c = 0;
        // An escape takes seven bytes, "_xHHHH_". "a_x0041_b" becomes "aAb". An "_x" that does not
        // fit this shape is copied as written, and the search resumes two bytes on.
        bool escape = at + 7 <= text.size() && text[at + 6] == '_';
        for (std::size_t k = 2; escape && k < 6; ++k) {
            const int digit = hex_digit(text[at + k]);
            escape = digit >= 0;
            c = c * 16 + static_cast<char32_t>(digit);
        }
        if (escape && c >= 0xD800 && c <= 0xDFFF) escape = false;  // a half of a pair is kept as written
        const std::size_t next = text.find("_x", at + (escape ? 7 : 2));
        if (escape) {
            append_utf8(out, c);
            out.append(text, at + 7, (next == kNone ? text.size() : next) - at - 7);
        } else {
            out.append(text, at, (next == kNone ? text.size() : next) - at);
        }
        at = next;
    }
    text = std::move(out);
}

}  // namespace tabrix::xlsx
