/*
 * Reads parts and their relationships out of a zip package. Package looks entries up in the
 * ZipReader and inflates them against the shared InflateBudget. relationships() finds a part's
 * _rels part, scans it, and turns each target into a package path with resolve_target.
 */
#include "core/files/xlsx/package_reader.hpp"

#include "core/files/xlsx/xml_scanner.hpp"

namespace tabrix::xlsx {

PartBuffer Package::part(std::string_view path) const {
    const ZipEntry* entry = zip_.find(path);
    // A missing part yields an empty buffer, which relationships() treats the same as an empty
    // part.
    return entry == nullptr ? PartBuffer() : zip_.extract(*entry, budget_);
}

std::string resolve_target(std::string_view source, std::string_view target) {
    std::vector<std::string_view> segments;
    if (!target.starts_with('/')) {
        // For a source with no slash, rfind gives npos and npos + 1 wraps to 0, so the folder is
        // empty and the target is resolved from the root.
        std::string_view folder = source.substr(0, source.rfind('/') + 1);
        while (!folder.empty()) {
            const std::size_t slash = folder.find('/');
            segments.push_back(folder.substr(0, slash));
            folder.remove_prefix(slash + 1);
        }
    }
    while (!target.empty()) {
        const std::size_t slash = target.find('/');
        const std::string_view segment = target.substr(0, slash);
        // A ".." above the root is dropped rather than refused: from "xl/drawings/d.xml",
        // "../media/a.png" gives "xl/media/a.png", and "../../media/a.png" gives "media/a.png".
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        target.remove_prefix(slash + 1);
    }
    std::string out;
    for (const std::string_view segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

std::vector<Package::Relationship> Package::relationships(std::string_view path) const {
    const std::size_t slash = path.rfind('/');
    const std::string folder(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    // The package root "" gives "_rels/.rels"; "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels".
    const std::string rels_path =
        folder + "_rels/" + std::string(slash == std::string_view::npos ? path : path.substr(slash + 1)) + ".rels";
    const PartBuffer text = part(rels_path);
    std::vector<Relationship> out;
    if (text.size() == 0) return out;
    XmlScanner xml(text.view(), rels_path);
    std::string decoded;
    for (XmlScanner::Event event; (event = xml.next()) != XmlScanner::Event::done;) {
        if (event != XmlScanner::Event::start || !xml.is("Relationship") || xml.depth() != 2) continue;
        if (xml.attribute("TargetMode") == std::string_view("External")) continue;
        const auto id = xml.attribute("Id");
        const auto type = xml.attribute("Type");
        const auto target = xml.attribute("Target");
        if (!id || !type || !target) continue;
        decoded.clear();
        // Attribute values are raw XML, so entities such as &amp; are undone before the path is
        // resolved; one buffer is reused across all relationships.
        xml.decode(*target, decoded);
        // Keeps only the last segment of the type, the form that callers compare against.
        const std::size_t last = type->rfind('/');
        out.push_back({std::string(*id), std::string(type->substr(last == std::string_view::npos ? 0 : last + 1)),
                       resolve_target(path, decoded)});
    }
    return out;
}

}  // namespace tabrix::xlsx
