"""A small typed user of the package, checked with mypy --strict."""

import datetime

import tabrix
from tabrix.readable import Finder, ReadableCell, ReadableSheet, create_finder, find_cells_by_str


class MonthlyReport(tabrix.Service):
    def summary_0(self, sheets: list[tabrix.Sheet], /, **kwargs: object) -> str:
        return ", ".join(sheet.name for sheet in sheets)


def build(report: MonthlyReport) -> str:
    sheet: tabrix.Sheet = report._add_sheet("Data", sheet_state="visible")
    cell: tabrix.Cell = sheet.cell(1, 1, "42")
    cell.set_value_datetime(datetime.datetime(2024, 1, 31, 13, 45))
    cell.formula = "=A2"
    formula: str | None = cell.formula
    sheet.add_comment(1, 1, "checked", "me")
    coordinate: tuple[int, int] = sheet.comments[0].coordinate
    ranges: list[tuple[int, int, int, int]] = sheet.merge_cells
    named: tabrix.Sheet | None = report._get_sheet_name("Data")
    width: float = sheet.get_width_by_column(1) + tabrix.DEFAULT_COLUMN_WIDTH
    book = tabrix.Book()
    copy = book.copy_sheet(sheet)
    document: dict[str, object] = book.to_dict()
    letters: str = tabrix.get_letter_coordinate(coordinate[0], coordinate[1])
    finder: Finder = create_finder(report.to_dict()["sheets"])
    data: ReadableSheet | None = finder.find_sheet_by_regex("(?i)^data$")
    found: list[ReadableCell] = find_cells_by_str("42", data.cells) if data else []
    values: list[str] = data.find_values_by_col_rows(1, [1, 2]) if data else []
    try:
        Finder([{"name": "no cells"}])
    except tabrix.InternalFailure as failure:
        letters += str(failure) + str(len(found)) + "".join(values)
    return f"{formula}{ranges}{named}{width}{copy.name}{document}{letters}{report.summary_0(report._sheets)}"
