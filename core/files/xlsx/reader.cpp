/*
 * Turns XLSX bytes into a Book. refuse_other_formats first names the formats that are not read. A
 * Package over the zip then finds the workbook part, its sheet list, shared strings and styles,
 * and gathers them into one BookParts that every sheet read only reads. The wanted sheets are read
 * on the pool, each into its own slot. Every failed check calls unreadable(), and read_xlsx turns
 * that exception into a failed Result, so the book is made whole or not at all.
 */
#include "core/files/xlsx/reader.hpp"

#include <optional>

#include "core/files/xlsx/comments_reader.hpp"
#include "core/files/xlsx/package_reader.hpp"
#include "core/files/xlsx/shared_strings_reader.hpp"
#include "core/files/xlsx/styles_reader.hpp"
#include "core/files/xlsx/unreadable.hpp"
#include "core/files/xlsx/workbook_reader.hpp"
#include "core/files/xlsx/worksheet_reader.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix::xlsx {
namespace {

constexpr std::string_view kOleSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kOpenDocumentSpreadsheet = "application/vnd.oasis.opendocument.spreadsheet";

// A file that is no zip archive, or an archive of another format, named.
void refuse_other_formats(std::string_view bytes) {
    if (bytes.starts_with(kOleSignature)) {
        // The stream name in UTF-16LE, written with its zero bytes, so a view built from it as a C
        // string would stop at the first zero.
        constexpr char kEncryptedPackage[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0";
        // sizeof counts the array's closing null, hence the minus one.
        if (bytes.find(std::string_view(kEncryptedPackage, sizeof kEncryptedPackage - 1)) != std::string_view::npos) {
            unreadable("an encrypted workbook (a password-protected file), which cannot be read: save it without "
                       "a password first");
        }
        unreadable("a legacy Excel 97-2003 workbook (.xls), which is not read: save it as .xlsx first");
    }
    if (!looks_like_zip(bytes)) unreadable("not an XLSX workbook: the data is not a zip archive");
}

const Package::Relationship* find_relationship(const std::vector<Package::Relationship>& relationships,
                                               std::string_view type, std::string_view id = {}) {
    for (const Package::Relationship& relationship : relationships) {
        // With no id, the first relationship of the given type wins; with an id, the type is not
        // looked at.
        if (id.empty() ? relationship.type == type : relationship.id == id) return &relationship;
    }
    return nullptr;
}

std::string workbook_path(const Package& package) {
    // An OpenDocument file is also a zip, marked by a mimetype entry, so it is named here before
    // any workbook is looked for.
    if (package.has("mimetype") && package.part("mimetype").view().starts_with(kOpenDocumentSpreadsheet)) {
        unreadable("an OpenDocument spreadsheet (.ods), which is not read: save it as .xlsx first");
    }
    const auto root = package.relationships("");
    // The root relationships ("_rels/.rels") point to the workbook; a package without such a
    // relationship falls back to the usual path.
    if (const auto* document = find_relationship(root, "officeDocument")) return document->target;
    if (package.has("xl/workbook.xml")) return "xl/workbook.xml";
    unreadable("a zip archive with no workbook part (xl/workbook.xml): not an XLSX workbook");
}

std::string sheet_list(const std::vector<WorkbookSheet>& sheets) {
    std::string out;
    for (const WorkbookSheet& sheet : sheets) out += (out.empty() ? "'" : ", '") + sheet.name + "'";
    return out.empty() ? "none" : out;
}

// Positions and names are resolved in the order given, and a sheet picked twice appears twice; a
// name must match exactly, letter case included.
std::vector<std::size_t> picked(const std::vector<WorkbookSheet>& sheets, const ReadOptions& options) {
    std::vector<std::size_t> out;
    if (options.all_sheets) {
        for (std::size_t i = 0; i < sheets.size(); ++i) out.push_back(i);
        return out;
    }
    for (const SheetPick& pick : options.sheets) {
        if (const auto* position = std::get_if<std::int64_t>(&pick)) {
            // After the sign test, the position is compared as unsigned, so a position equal to
            // the sheet count, such as 3 of 3, is refused.
            if (*position < 0 || static_cast<std::uint64_t>(*position) >= sheets.size()) {
                unreadable("no sheet at position " + std::to_string(*position) + ": the workbook has " +
                           std::to_string(sheets.size()));
            }
            out.push_back(static_cast<std::size_t>(*position));
            continue;
        }
        const std::string& name = std::get<std::string>(pick);
        std::size_t i = 0;
        while (i < sheets.size() && sheets[i].name != name) ++i;
        if (i == sheets.size()) unreadable("no sheet named '" + name + "': the workbook has " + sheet_list(sheets));
        out.push_back(i);
    }
    return out;
}

// Everything the sheets share, filled before the parallel read and only read during it; `stop` is
// passed on to each worksheet read.
struct BookParts {
    const Package& package;
    std::string workbook;
    std::vector<Package::Relationship> relationships;
    SharedStrings strings;
    CellFormats formats;
    bool date1904 = false;
    const std::atomic<bool>* stop = nullptr;
};

Shared<Sheet> read_sheet(const BookParts& book, const WorkbookSheet& listed) {
    SheetContent content;
    content.name = listed.name;
    content.sheet_state = listed.state;
    // A sheet's part is found by the relationship id the workbook lists, not by type.
    const auto* relationship = find_relationship(book.relationships, {}, listed.relationship);
    if (relationship == nullptr) {
        unreadable("sheet '" + listed.name + "': no part for its relationship " + listed.relationship);
    }
    // A chart sheet or a dialog sheet holds no cells: it stays, empty, in its place.
    if (relationship->type != "worksheet") return Shared<Sheet>::make(std::move(content));
    const std::string& path = relationship->target;
    {
        if (!book.package.has(path)) unreadable("sheet '" + listed.name + "': no part " + path);
        const PartBuffer text = book.package.part(path);
        read_worksheet(text.view(), path, {listed.name, book.strings, book.formats, book.date1904, book.stop}, content);
    }
    const auto sheet_relationships = book.package.relationships(path);
    if (const auto* comments = find_relationship(sheet_relationships, "comments")) {
        // Only the first comments relationship is read.
        content.comments = read_comments(book.package.part(comments->target).view(), comments->target, listed.name);
    }
    return Shared<Sheet>::make(std::move(content));
}

Shared<Book> read_book(std::string_view bytes, const ReadOptions& options) {
    refuse_other_formats(bytes);
    const ZipReader zip(bytes);
    InflateBudget budget(options.max_bytes);
    const Package package(zip, budget);
    // Strings, formats and date1904 start empty and are set below, once the workbook part has been
    // read.
    BookParts book{package, workbook_path(package), {}, {}, {}, false, parallel::stop_request()};
    const WorkbookInfo info = read_workbook_part(package.part(book.workbook).view(), book.workbook);
    book.date1904 = info.date1904;
    // The workbook part's relationships give the shared strings, the styles and each sheet's part;
    // a book without shared strings or styles keeps the empty defaults.
    book.relationships = package.relationships(book.workbook);
    if (const auto* strings = find_relationship(book.relationships, "sharedStrings")) {
        book.strings = SharedStrings(package.part(strings->target).view(), strings->target);
    }
    if (const auto* styles = find_relationship(book.relationships, "styles")) {
        book.formats = CellFormats(package.part(styles->target).view(), styles->target);
    }
    const std::vector<std::size_t> wanted = picked(info.sheets, options);
    // One slot per wanted sheet, in the order picked; each call of the lambda writes only the
    // slots from first up to last.
    std::vector<Shared<Sheet>> sheets(wanted.size());
    parallel::for_each_piece(
        wanted.size(),
        [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) sheets[i] = read_sheet(book, info.sheets[wanted[i]]);
        },
        1);
    return Shared<Book>::make(std::move(sheets));
}

}  // namespace

Result<Shared<Book>> read_xlsx(std::string_view bytes, const ReadOptions& options) {
    try {
        // Only Unreadable becomes a failed Result; any other exception passes to the caller.
        return read_book(bytes, options);
    } catch (const Unreadable& failure) {
        return Result<Shared<Book>>::failure(failure.what());
    }
}

}  // namespace tabrix::xlsx
