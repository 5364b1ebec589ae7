#include "core/files/xlsx/writer.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/files/look/shown_values.hpp"
#include "core/files/piece_out.hpp"
#include "core/files/xlsx/comments.hpp"
#include "core/files/xlsx/deflate.hpp"
#include "core/files/xlsx/names.hpp"
#include "core/files/xlsx/sheet_plan.hpp"
#include "core/files/xlsx/styles.hpp"
#include "core/files/xlsx/workbook_parts.hpp"
#include "core/files/xlsx/worksheet.hpp"
#include "core/files/xlsx/zip_writer.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix::xlsx {
namespace {

// Cells per piece of worksheet text: about 400 KB of XML. Memory holds a few
// pieces at once, and more of them would make little difference to the size
// of the file, each being primed with the text before it.
constexpr std::size_t kPieceCells = 8192;

struct PlannedSheet {
    ListedSheet listed;
    std::optional<SheetPlan> plan;
    SheetDress dress;
    bool large = false;
};

// The header row of an autofilter: the last frozen row, or the first that
// holds cells; 0 for none.
Row header_row(const Sheet::Walk& sheet, const look::SheetLook& look) {
    if (look.filter != look::Filter::header) return 0;
    Row header = look.freeze_rows;
    if (header == 0 && sheet.cell_count() > 0) sheet.cells(0, 1, [&](const Cell::View& cell) { header = cell.at().row; });
    return header;
}

// The widths of the columns fitted to their texts, leaving out those with a
// width set on the sheet (its column entries are in order).
std::vector<std::pair<Col, double>> fitted_widths(const Sheet::Walk& sheet, const std::vector<double>& widths) {
    std::vector<std::pair<Col, double>> out;
    const auto columns = sheet.columns();
    for (std::size_t column = 1; column < widths.size(); ++column) {
        const auto entry = std::lower_bound(columns.begin(), columns.end(), column,
                                            [](const ColumnEntry& e, std::size_t c) { return e.col_num < c; });
        const bool own = entry != columns.end() && entry->col_num == column;
        if (widths[column] > 0 && !own) {
            out.emplace_back(static_cast<Col>(column), look::fitted_width(widths[column]));
        }
    }
    return out;
}

class BookWriter {
public:
    BookWriter(const Book::Walk& walk, ByteSink& sink, const look::Stylesheet* look)
        : walk_(walk), out_(sink), zip_(out_), look_(look), styles_(look) {
        if (look_) shown_.emplace(*look_);
    }

    void write() {
        plan();
        zip_.entry("[Content_Types].xml", content_types_part(listed()));
        zip_.entry("_rels/.rels", root_relationships_part());
        zip_.entry("xl/workbook.xml", workbook_part(listed(), active_));
        zip_.entry("xl/_rels/workbook.xml.rels", workbook_relationships_part(listed()));
        zip_.entry("xl/styles.xml", styles_.part());
        for (std::size_t i = 0; i < sheets_.size(); ++i) write_sheet(i);
        zip_.finish();
        out_.finish();
    }

private:
    std::vector<ListedSheet> listed() const {
        std::vector<ListedSheet> out;
        for (const PlannedSheet& sheet : sheets_) out.push_back(sheet.listed);
        return out;
    }

    // Everything that can make the book unwritable is found here, before a
    // byte goes out.
    void plan() {
        std::vector<std::string> given;  // a sheet's name is seen only while it is entered
        for (std::size_t i = 0; i < walk_.sheet_count(); ++i) {
            const Sheet::Walk& sheet = walk_.sheet(i);
            given.emplace_back(sheet.name());
            PlannedSheet planned;
            planned.listed.state = state_of(sheet.sheet_state());
            planned.plan.emplace(sheet);
            planned.listed.has_comments = !planned.plan->comments.empty();
            const look::SheetLook* look = look_ ? &look_->sheet(sheet.name()) : nullptr;
            CellSurvey survey = survey_cells(sheet, {look_, look && look->autofit ? &*shown_ : nullptr,
                                                     planned.plan->merges, look ? header_row(sheet, *look) : 0});
            planned.large = survey.size_bound >= ZipWriter::kLargeEntry;
            for (const std::string& style : survey.styles) styles_.add(style);
            if (look) dress(sheet, *look, survey, planned);
            sheets_.push_back(std::move(planned));
        }
        const std::vector<std::string> valid = sheet_names({given.begin(), given.end()});
        for (std::size_t i = 0; i < sheets_.size(); ++i) sheets_[i].listed.name = valid[i];
        if (sheets_.empty()) {
            PlannedSheet empty;
            empty.listed.name = "Sheet1";
            sheets_.push_back(std::move(empty));
        }
        const auto visible = std::find_if(sheets_.begin(), sheets_.end(), [](const PlannedSheet& sheet) {
            return sheet.listed.state == SheetState::visible;
        });
        if (visible == sheets_.end()) {
            sheets_.front().listed.state = SheetState::visible;
            active_ = 0;
        } else {
            active_ = static_cast<std::size_t>(visible - sheets_.begin());
        }
    }

    static void dress(const Sheet::Walk& sheet, const look::SheetLook& look, CellSurvey& survey,
                      PlannedSheet& planned) {
        SheetDress& dress = planned.dress;
        dress.look = &look;
        if (look.filter == look::Filter::range) dress.filter = look.filter_range;
        // A header filter spans the header row's cells and the rows under it.
        if (look.filter == look::Filter::header && survey.header_last > 0) {
            const Row header = header_row(sheet, look);
            dress.filter = look::CellRange{header, survey.header_first, std::max(header, sheet.max_row()),
                                           survey.header_last};
        }
        dress.widths = fitted_widths(sheet, survey.widths);
        dress.links = std::move(survey.links);
        dress.first_link_id = planned.listed.has_comments ? 3 : 1;
        ListedSheet& listed = planned.listed;
        if (dress.filter) listed.filter = absolute_range(*dress.filter);
        if (look.repeat_first_row != 0) listed.print_titles = absolute_rows(look.repeat_first_row, look.repeat_last_row);
        for (const Hyperlink& link : dress.links) {
            if (link.external) listed.link_targets.push_back(link.target);
        }
    }

    void write_sheet(std::size_t index) {
        const std::size_t number = index + 1;
        PlannedSheet& planned = sheets_[index];
        zip_.begin_entry(worksheet_path(number), planned.large);
        if (!planned.plan) {
            write_empty_sheet();
        } else {
            write_cells(walk_.sheet(index), *planned.plan, planned.dress, index == active_);
        }
        zip_.end_entry();
        if (planned.listed.has_comments || !planned.listed.link_targets.empty()) {
            zip_.entry(sheet_relationships_path(number), sheet_relationships_part(planned.listed, number));
        }
        if (planned.listed.has_comments) {
            zip_.entry(comments_path(number), comments_part(planned.plan->comments));
            zip_.entry(comment_drawing_path(number), comment_drawing_part(planned.plan->comments, number));
        }
    }

    void write_empty_sheet() {
        zip_.add(deflate_piece(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews><sheetData/></worksheet>",
            {}, true));
    }

    // The worksheet text in pieces: the head goes with the first, the tail
    // with the last. A few pieces at a time are formatted, then compressed
    // (each primed with the end of the text before it), then handed over.
    void write_cells(const Sheet::Walk& sheet, const SheetPlan& plan, const SheetDress& dress, bool selected) {
        const WorksheetXml xml(sheet, plan, dress, styles_, selected);
        const std::size_t cells = sheet.cell_count();
        const std::size_t pieces = std::max<std::size_t>(parallel::piece_count(cells, kPieceCells), 1);
        std::string before;  // the end of the text of the batch before
        for (std::size_t batch = 0; batch < pieces; batch += kPiecesAtOnce) {
            const std::size_t count = std::min(kPiecesAtOnce, pieces - batch);
            std::vector<std::string> texts(count);
            std::vector<DeflatedPiece> deflated(count);
            on_pool(count, [&](std::size_t i) {
                const std::size_t piece = batch + i;
                std::string& text = texts[i];
                if (piece == 0) xml.head(text);
                xml.cells(text, piece * kPieceCells, std::min(cells, (piece + 1) * kPieceCells));
                if (piece + 1 == pieces) xml.tail(text);
            });
            on_pool(count, [&](std::size_t i) {
                const std::string_view dictionary = i == 0 ? std::string_view(before) : texts[i - 1];
                deflated[i] = deflate_piece(texts[i], dictionary, batch + i + 1 == pieces);
            });
            before = texts.back().substr(texts.back().size() - std::min<std::size_t>(texts.back().size(), 32768));
            texts.clear();
            for (const DeflatedPiece& piece : deflated) zip_.add(piece);
            deflated.clear();
            out_.rest();
        }
    }

    // run(i) for i in [0, count), on the pool when there are several.
    template <class Run>
    static void on_pool(std::size_t count, Run run) {
        parallel::for_each_piece(count, [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) run(i);
        }, 1);
    }

    const Book::Walk& walk_;
    PieceOut out_;
    ZipWriter zip_;
    std::vector<PlannedSheet> sheets_;
    const look::Stylesheet* look_;
    std::optional<look::ShownValues> shown_;  // for column widths, with a stylesheet
    Styles styles_;
    std::size_t active_ = 0;
};

}  // namespace

void write_xlsx(const Book::Walk& walk, ByteSink& sink, const look::Stylesheet* styles) {
    BookWriter(walk, sink, styles).write();
}

}  // namespace tabrix::xlsx
