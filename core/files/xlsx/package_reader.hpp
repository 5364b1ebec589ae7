#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/files/xlsx/zip_reader.hpp"

namespace tabrix::xlsx {

// The parts of a package as the reader needs them: each read whole from
// the archive, within the budget of the whole read.
class Package {
public:
    Package(const ZipReader& zip, InflateBudget& budget) : zip_(zip), budget_(budget) {}

    bool has(std::string_view path) const { return zip_.find(path) != nullptr; }
    // The part's bytes, or none when there is no such part.
    PartBuffer part(std::string_view path) const;

    struct Relationship {
        std::string id;
        std::string type;    // the last segment of the type's URI: "worksheet", "comments"
        std::string target;  // the path of the part inside the package
    };
    // The relationships of the part at `path` (from its _rels part), with
    // targets resolved against the part's folder; external ones left out.
    std::vector<Relationship> relationships(std::string_view path) const;

private:
    const ZipReader& zip_;
    InflateBudget& budget_;
};

// `target` resolved against the folder of the part at `source`: "../x"
// climbs, a leading '/' starts at the package's root.
std::string resolve_target(std::string_view source, std::string_view target);

}  // namespace tabrix::xlsx
