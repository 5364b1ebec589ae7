"""A small typed user of the package, checked with mypy --strict."""

import datetime

import tabrix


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
    found: tabrix.Sheet | None = report._get_sheet_name("Data")
    width: float = sheet.get_width_by_column(1) + tabrix.DEFAULT_COLUMN_WIDTH
    book = tabrix.Book()
    copy = book.copy_sheet(sheet)
    document: dict[str, object] = book.to_dict()
    letters: str = tabrix.get_letter_coordinate(coordinate[0], coordinate[1])
    return f"{formula}{ranges}{found}{width}{copy.name}{document}{letters}{report.summary_0(report._sheets)}"
