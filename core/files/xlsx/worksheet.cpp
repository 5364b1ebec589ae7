/*
 * Turns a sheet walk into worksheet XML, in two stages that share no state. First, survey_cells
 * splits the cells into pieces and scans them in parallel, each piece into its own SurveyPart. It
 * collects style ids, a bound on the output size, links, fitted column widths and the span of the
 * header row, then merges the parts in piece order and throws Unwritable for a cell outside the
 * grid. Second, WorksheetXml writes the part as head, then cells in any number of position pieces,
 * then tail. Each piece works out from its neighbouring cells whether its first row is already
 * open and whether its last row goes on, so the pieces, joined in order, give well-formed rows.
 */
#include "core/files/xlsx/worksheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/errors.hpp"
#include "core/files/look/links.hpp"
#include "core/files/xlsx/grid.hpp"
#include "core/files/xlsx/serial_dates.hpp"
#include "core/files/xlsx/xml_text.hpp"
#include "core/text/numbers.hpp"
#include "core/threads/parallel.hpp"
#include "core/utils.hpp"

namespace tabrix::xlsx {
namespace {

// The tallest row and the widest column a spreadsheet takes.
constexpr double kMaxRowHeight = 409.0;
constexpr double kMaxColumnWidth = 255.0;

// Room for the markup around one cell's texts, and how far escaping can
// grow a text: a control character becomes seven bytes.
constexpr std::uint64_t kCellMarkup = 160;
// Worked bound: a cell with a 10-byte text and a 5-byte formula adds 160 + 7 × 15 = 265 bytes to
// the survey's size_bound.
constexpr std::uint64_t kEscapeGrowth = 7;

// With no format given, std::to_chars writes the shortest text that reads back to the same double,
// and 32 bytes hold any such text.
void append_number(std::string& out, double value) {
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A float value always with a point or an exponent ("2.0", "1e16"), so that
// readers that tell integers from floats by the text read a float back.
void append_float(std::string& out, double value) {
    char digits[kFloatJsonMaxSize];
    out.append(digits, write_float_json(digits, value));
}

// 24 bytes hold any 64-bit integer with its sign, so to_chars cannot run out of room here.
template <class Integer>
void append_integer(std::string& out, Integer value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The string grows to the exact coordinate length first, and then the letters are written in
// place, so the size and the writer must agree.
void append_coordinate(std::string& out, Row row, Col column) {
    const std::size_t at = out.size();
    out.resize(at + letter_coordinate_size(row, column));
    write_letter_coordinate(out.data() + at, row, column);
}

// What a cell's value becomes in the file. Numbers a spreadsheet cannot
// hold (NaN, the infinities, date-times before 1900 or after 9999) are
// written as their text forms.
struct Written {
    // number_value also carries integers and booleans (as 1 or 0), so one field serves every
    // numeric kind.
    enum Kind { nothing, integer, number, boolean, text } kind = nothing;
    double number_value = 0;
    bool datetime = false;
    std::string_view text_value;  // a text value, seen in place
    std::string text_form;        // or the text form of a number

    // text_form is set only for numbers and dates that have no serial, so for those it wins over
    // the empty text_value.
    std::string_view shown_text() const { return text_form.empty() ? text_value : std::string_view(text_form); }
};

// A datetime becomes a number marked datetime when serial_of gives a serial, and its text form
// when serial_of gives none. NaN and the infinities likewise fall back to their text form.
Written written_value(const CellValue& value) {
    Written out;
    switch (value.kind()) {
        case ValueKind::empty: break;
        case ValueKind::integer:
            out.kind = Written::integer;
            out.number_value = value.as_integer();
            break;
        case ValueKind::number:
            if (std::isfinite(value.as_number())) {
                out.kind = Written::number;
                out.number_value = value.as_number();
            } else {
                out.kind = Written::text;
                out.text_form = value.text_form();
            }
            break;
        case ValueKind::boolean:
            out.kind = Written::boolean;
            out.number_value = value.as_boolean() ? 1 : 0;
            break;
        case ValueKind::datetime:
            if (const auto serial = serial_of(value.as_datetime())) {
                out.kind = Written::number;
                out.number_value = *serial;
                out.datetime = true;
            } else {
                out.kind = Written::text;
                out.text_form = value.text_form();
            }
            break;
        case ValueKind::text:
            out.kind = Written::text;
            out.text_value = value.as_text();
            break;
    }
    return out;
}

// Strips one leading '=': "=SUM(A1)" gives "SUM(A1)", while a formula without '=' is kept as it
// is. A formula of just "=" gives empty text and is then treated as no formula.
std::string_view formula_of(const Cell::View& cell) {
    const auto formula = cell.formula();
    if (!formula) return {};
    return formula->starts_with('=') ? formula->substr(1) : *formula;
}

void append_cell(std::string& out, const Cell::View& cell, const Styles& styles) {
    const Written value = written_value(cell.value());
    const std::string_view formula = formula_of(cell);
    const auto style = cell.style_id();
    // The datetime flag is passed along with the style, so the same style may give a different
    // format index for a date serial than for a plain number.
    const std::uint32_t format = style ? styles.format(*style, value.datetime) : Styles::format(value.datetime);
    // A cell with no value, no formula and format 0 writes nothing at all, not even an empty <c>.
    if (value.kind == Written::nothing && formula.empty() && format == 0) return;

    out += "<c r=\"";
    append_coordinate(out, cell.at().row, cell.at().column);
    out += '"';
    if (format != 0) {
        out += " s=\"";
        append_integer(out, format);
        out += '"';
    }
    if (value.kind == Written::boolean) out += " t=\"b\"";
    // A text under a formula is its cached string result (t="str", in <v>). Without a formula it
    // is written inline (t="inlineStr", in <is><t>).
    if (value.kind == Written::text) out += formula.empty() ? " t=\"inlineStr\"" : " t=\"str\"";
    out += '>';
    if (!formula.empty()) {
        out += "<f>";
        append_text(out, formula);
        out += "</f>";
    }
    switch (value.kind) {
        case Written::nothing: break;
        case Written::integer:
            out += "<v>";
            // Integers go out without a point, unlike Written::number, which append_float always
            // writes as a float.
            append_integer(out, static_cast<std::int32_t>(value.number_value));
            out += "</v>";
            break;
        case Written::number:
            out += "<v>";
            append_float(out, value.number_value);
            out += "</v>";
            break;
        case Written::boolean: out += value.number_value != 0 ? "<v>1</v>" : "<v>0</v>"; break;
        case Written::text:
            // A cached result takes no attribute: its white space is kept as it is.
            if (!formula.empty()) {
                out += "<v>";
            } else {
                // xml:space="preserve" is added only when needs_preserve asks for it for this
                // text.
                out += needs_preserve(value.shown_text()) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
            }
            append_text(out, value.shown_text());
            out += formula.empty() ? "</t></is>" : "</v>";
            break;
    }
    out += "</c>";
}

// A size from the model as a spreadsheet takes it: within [0, most], or the
// default where it is not a number.
double clamped(double size, double most, double fallback) {
    // Examples with most = 255: a width of 300 gives 255, a width of -5 gives 0, and NaN gives the
    // fallback.
    if (std::isnan(size)) return fallback;
    return std::clamp(size, 0.0, most);
}

// What the cells of one piece of a sheet ask for.
struct SurveyPart {
    std::vector<std::string> styles;
    std::uint64_t size_bound = 0;
    std::optional<Coordinate> outside;
    std::vector<Hyperlink> links;
    std::vector<double> widths;
    // A buffer reused for each measured cell, cleared before every use.
    std::string shown;  // the text of the cell being measured
    // The starting values make std::min and std::max work from the first header cell on. A
    // header_last still at 0 means the piece met no header cell.
    Col header_first = std::numeric_limits<Col>::max();
    Col header_last = 0;
};

// What a cell asks for through its style: a link, a column's width. A text
// is tested for a link before its style is looked up: most are none.
void survey_look(SurveyPart& part, const Cell::View& cell, std::optional<std::string_view> style,
                 const SurveyAsks& asks, const std::vector<Coordinate>& spilling) {
    const Coordinate at = cell.at();
    // A cell is measured only when widths are asked for and the cell is not the top left of a
    // merge across columns, whose text spills over its neighbours. binary_search needs spilling
    // sorted, as survey_cells sorts it.
    const bool measured = asks.widths && !std::binary_search(spilling.begin(), spilling.end(), at);
    look::LinkKind link = look::LinkKind::none;
    if (cell.value().kind() == ValueKind::text) link = look::link_kind(cell.value().as_text());
    // The return comes before the style lookup, so most cells cost only the link test.
    if (!measured && link == look::LinkKind::none) return;
    const std::optional<std::size_t> index = style ? asks.look->style_index(*style) : std::nullopt;
    // With no style, or with a style name the stylesheet does not know, the default style applies.
    const look::Style& look = index ? asks.look->styles[*index].second : asks.look->default_style;
    // A link-looking text is recorded only when its style asks for links, and it is marked
    // external for LinkKind::external.
    if (look.link && link != look::LinkKind::none) {
        part.links.push_back({at, std::string(cell.value().as_text()), link == look::LinkKind::external});
    }
    if (measured) {
        // widths is indexed by column number itself, so it grows to column + 1 and index 0 stays
        // unused.
        if (part.widths.size() <= at.column) part.widths.resize(at.column + std::size_t{1});
        part.shown.clear();
        asks.widths->show(cell.value(), index, part.shown);
        part.widths[at.column] = std::max(part.widths[at.column], look::shown_width(part.shown, look));
    }
}

}  // namespace

CellSurvey survey_cells(const Sheet::Walk& sheet, const SurveyAsks& asks) {
    // The per-cell look work runs only when a stylesheet is given and it has something to do:
    // widths to fit or link styles.
    const bool looks = asks.look && (asks.widths || asks.look->has_links());
    std::vector<Coordinate> spilling;  // top left cells of merges across columns, in order
    for (const MergedRange& range : asks.merges) {
        // Only merges spanning more than one column are excluded from measuring. A merge down a
        // single column is still measured.
        if (range.start_col != range.end_col) spilling.push_back({range.start_row, range.start_col});
    }
    std::sort(spilling.begin(), spilling.end());
    // There is at least one part, so the merge loop below has a part to read even when piece_count
    // gives zero.
    std::vector<SurveyPart> parts(std::max<std::size_t>(parallel::piece_count(sheet.cell_count()), 1));
    parallel::for_each_piece(sheet.cell_count(), [&](std::size_t piece, std::size_t first, std::size_t last) {
        SurveyPart& part = parts[piece];
        sheet.cells(first, last, [&](const Cell::View& cell) {
            const Coordinate at = cell.at();
            // Each piece keeps only its first cell outside the grid. The throw waits until every
            // piece is done, since throwing from a piece would cut the parallel pass short.
            if (!in_grid(at.row, at.column) && !part.outside) part.outside = at;
            if (at.row == asks.header_row) {
                part.header_first = std::min(part.header_first, at.column);
                part.header_last = std::max(part.header_last, at.column);
            }
            std::uint64_t texts = cell.value().kind() == ValueKind::text ? cell.value().as_text().size() : 0;
            if (const auto formula = cell.formula()) texts += formula->size();
            // The bound charges every cell the fixed markup plus the worst escape growth of its
            // value text and its formula.
            part.size_bound += kCellMarkup + kEscapeGrowth * texts;
            const auto style = cell.style_id();
            // Each piece lists a style once, in the order its cells first use it, with a linear
            // search of the short list.
            if (style && std::find(part.styles.begin(), part.styles.end(), *style) == part.styles.end()) {
                part.styles.emplace_back(*style);
            }
            if (looks) survey_look(part, cell, style, asks, spilling);
        });
    });
    CellSurvey survey;
    Col header_first = std::numeric_limits<Col>::max();
    for (SurveyPart& part : parts) {
        // The error names the first outside cell of the earliest piece that has one.
        if (part.outside) {
            throw Unwritable("the cell at " + place(part.outside->row, part.outside->column) +
                             " lies outside a spreadsheet's grid (rows 1 to 1048576, columns 1 to 16384)");
        }
        survey.size_bound += part.size_bound;
        for (std::string& style : part.styles) survey.styles.push_back(std::move(style));
        for (Hyperlink& link : part.links) survey.links.push_back(std::move(link));
        if (survey.widths.size() < part.widths.size()) survey.widths.resize(part.widths.size());
        // Each column keeps the widest width found by any piece.
        for (std::size_t i = 0; i < part.widths.size(); ++i) survey.widths[i] = std::max(survey.widths[i], part.widths[i]);
        header_first = std::min(header_first, part.header_first);
        survey.header_last = std::max(survey.header_last, part.header_last);
    }
    // Example: header cells in columns 2 to 5 give 2 and 5. With no header cell, both stay 0
    // instead of header_first holding the type's maximum.
    survey.header_first = survey.header_last > 0 ? header_first : 0;
    return survey;
}

// The elements follow the order the SpreadsheetML worksheet schema fixes: properties, view, format
// defaults, columns, and then sheetData, which the cells and tail go on.
void WorksheetXml::head(std::string& out) const {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    append_sheet_properties(out, dress_);
    append_sheet_view(out, dress_, selected_);
    out += "<sheetFormatPr defaultColWidth=\"";
    append_number(out, sheet_.default_width());
    out += "\" defaultRowHeight=\"";
    append_number(out, sheet_.default_height());
    out += "\" customHeight=\"1\"/>";
    bool any_column = false;
    // The <cols> element opens with the first column written, so a sheet with no column entries
    // has none.
    const auto column = [&](Col number, double width, bool hidden) {
        out += any_column ? "<col min=\"" : "<cols><col min=\"";
        any_column = true;
        append_integer(out, number);
        out += "\" max=\"";
        append_integer(out, number);
        out += "\" width=\"";
        append_number(out, width);
        out += hidden ? "\" customWidth=\"1\" hidden=\"1\"/>" : "\" customWidth=\"1\"/>";
    };
    // The sheet's own widths and the fitted ones, by column.
    auto fitted = dress_.widths.begin();
    // Fitted widths for columns below each sheet column go out first, so when both lists are
    // sorted by column, the <col> elements come out in column order.
    for (const ColumnEntry& entry : sheet_.columns()) {
        // Column entries outside 1 to kLastColumn are dropped.
        if (entry.col_num < 1 || entry.col_num > kLastColumn) continue;
        for (; fitted != dress_.widths.end() && fitted->first < entry.col_num; ++fitted) {
            column(fitted->first, fitted->second, false);
        }
        column(entry.col_num, clamped(entry.width, kMaxColumnWidth, sheet_.default_width()), entry.hidden);
    }
    for (; fitted != dress_.widths.end(); ++fitted) column(fitted->first, fitted->second, false);
    if (any_column) out += "</cols>";
    out += "<sheetData>";
}

// Gives the row of the cell at a sheet-order position, and 0 when the walk yields no cell there.
Row WorksheetXml::row_at(std::size_t position) const {
    Row row = 0;
    sheet_.cells(position, position + 1, [&](const Cell::View& cell) { row = cell.at().row; });
    return row;
}

void WorksheetXml::open_row(std::string& out, Row row) const {
    out += "<row r=\"";
    append_integer(out, row);
    out += '"';
    const auto rows = sheet_.rows();
    // lower_bound assumes sheet_.rows() is sorted by row number. A row with no entry gets no
    // height or hidden attribute.
    const auto entry =
        std::lower_bound(rows.begin(), rows.end(), row, [](const RowEntry& e, Row r) { return e.row_num < r; });
    if (entry != rows.end() && entry->row_num == row) {
        out += " ht=\"";
        append_number(out, clamped(entry->height, kMaxRowHeight, sheet_.default_height()));
        out += "\" customHeight=\"1\"";
        if (entry->hidden) out += " hidden=\"1\"";
    }
    out += '>';
}

// Writes every row entry strictly between after and before as an empty element. open_row ends its
// text with '>', which is turned into "/>", so row 7 gives <row r="7" ht="…" customHeight="1"/>.
void WorksheetXml::empty_rows(std::string& out, Row after, Row before) const {
    const auto rows = sheet_.rows();
    auto entry =
        std::upper_bound(rows.begin(), rows.end(), after, [](Row r, const RowEntry& e) { return r < e.row_num; });
    for (; entry != rows.end() && entry->row_num < before; ++entry) {
        // Row entries outside 1 to kLastRow are skipped.
        if (entry->row_num < 1 || entry->row_num > kLastRow) continue;
        open_row(out, entry->row_num);
        out.back() = '/';
        out += '>';
    }
}

void WorksheetXml::cells(std::string& out, std::size_t first, std::size_t last) const {
    // The row of the cell before the piece is open when the piece goes on with it.
    Row row = first > 0 ? row_at(first - 1) : 0;
    // Example: if the cells at positions 4 and 5 are both in row 3, a piece starting at 5 begins
    // with row 3 open and writes no <row> for it. The piece before ends without closing row 3.
    bool open = first > 0 && first < last && row_at(first) == row;
    sheet_.cells(first, last, [&](const Cell::View& cell) {
        const Row at = cell.at().row;
        if (at != row) {
            if (open) out += "</row>";
            // Row entries between the previous row and this one are written here, so rows that
            // have only a height or are hidden keep their place in order. For the first piece, row
            // 0 lets every entry before the first cell through.
            empty_rows(out, row, at);
            open_row(out, at);
            open = true;
            row = at;
        }
        append_cell(out, cell, styles_);
    });
    // The last row is closed unless the next cell, written by the next piece, is in the same row.
    if (open && !(last < sheet_.cell_count() && row_at(last) == row)) out += "</row>";
}

void WorksheetXml::tail(std::string& out) const {
    const std::size_t count = sheet_.cell_count();
    // Row entries after the last cell's row, up to the last grid row, go out here. With no cells,
    // every row entry does.
    empty_rows(out, count > 0 ? row_at(count - 1) : 0, kLastRow + 1);
    out += "</sheetData>";
    append_filter(out, dress_);
    if (!plan_.merges.empty()) {
        out += "<mergeCells count=\"";
        append_integer(out, plan_.merges.size());
        out += "\">";
        for (const MergedRange& range : plan_.merges) {
            out += "<mergeCell ref=\"";
            append_coordinate(out, range.start_row, range.start_col);
            out += ':';
            append_coordinate(out, range.end_row, range.end_col);
            out += "\"/>";
        }
        out += "</mergeCells>";
    }
    append_hyperlinks(out, dress_);
    append_page(out, dress_);
    // rId2 is the comment drawing's relationship id that sheet_relationships_part gives a sheet
    // with comments.
    if (!plan_.comments.empty()) out += "<legacyDrawing r:id=\"rId2\"/>";
    out += "</worksheet>";
}

}  // namespace tabrix::xlsx
