"""Stylesheets: the value itself, and write_xlsx with one read back by an
independent reader (openpyxl) and printed by a real spreadsheet program
(LibreOffice)."""

import copy
import hashlib
import io
import pickle
import shutil
import subprocess
import zipfile
from datetime import datetime

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import tabrix
from random_books import book_edits, random_book
from tabrix import SheetLook, Style, Stylesheet

openpyxl = pytest.importorskip("openpyxl")

# ------------------------------------------------------------------ the value


def test_a_stylesheet_is_an_immutable_comparable_hashable_picklable_value():
    styles = Stylesheet.report()
    again = Stylesheet.report()
    assert styles == again and hash(styles) == hash(again) and len({styles, again}) == 1
    assert pickle.loads(pickle.dumps(styles)) == styles
    assert copy.deepcopy(styles) == styles
    assert eval(repr(styles), {"Stylesheet": Stylesheet, "Style": Style, "SheetLook": SheetLook}) == styles
    with pytest.raises(AttributeError):
        styles.default = Style()
    with pytest.raises(TypeError):
        styles.styles["money"] = Style()  # a read-only view
    with pytest.raises(AttributeError):
        styles.styles["money"].bold = True
    assert styles.replace({"money": Style(bold=True)}) != styles
    assert styles.replace({"money": Style(bold=True)}).styles["money"] == Style(bold=True)


@pytest.mark.parametrize("build, error, words", [
    (lambda: Style(colour="#000000"), TypeError, "colour"),
    (lambda: Style(color="red"), ValueError, "color: 'red' is not a colour"),
    (lambda: Style(fill="#12345G"), ValueError, "fill"),
    (lambda: Style(border_left="wavy"), ValueError, "border_left: 'wavy' is not one of"),
    (lambda: Style(border=("thin", "blue")), ValueError, "border"),
    (lambda: Style(border=("thin",)), TypeError, "border"),
    (lambda: Style(font_size=0.5), ValueError, "font_size: 0.5 is not within 1 to 409"),
    (lambda: Style(font_size=float("nan")), ValueError, "font_size"),
    (lambda: Style(font_size="11"), TypeError, "font_size"),
    (lambda: Style(bold=1), TypeError, "bold"),
    (lambda: Style(horizontal="middle"), ValueError, "horizontal"),
    (lambda: Style(indent=251), ValueError, "indent"),
    (lambda: Style(font=""), ValueError, "font"),
    (lambda: Style(font="Ari\x01al"), ValueError, "font"),
    (lambda: Stylesheet({"\ud800": Style()}), ValueError, "lone surrogate"),
    (lambda: Style(number_format=5), TypeError, "number_format"),
    (lambda: SheetLook(freeze_rows=-1), ValueError, "freeze_rows"),
    (lambda: SheetLook(autofilter="A1:"), ValueError, "autofilter"),
    (lambda: SheetLook(autofilter="D4:A1"), ValueError, "autofilter"),
    (lambda: SheetLook(zoom=5), ValueError, "zoom"),
    (lambda: SheetLook(paper_size="b5"), ValueError, "paper_size"),
    (lambda: SheetLook(margins=(1, 1, 1)), TypeError, "margins"),
    (lambda: SheetLook(repeat_rows=(3, 2)), ValueError, "repeat_rows"),
    (lambda: SheetLook(tab_color="#FFF"), ValueError, "tab_color"),
    (lambda: Stylesheet({"money": {"number_format": 2}}), TypeError, "style 'money': number_format"),
    (lambda: Stylesheet({"money": {"number_format": '0.00"'}}), ValueError, "style 'money': number format"),
    (lambda: Stylesheet(default=Style(number_format="[Red")), ValueError, "the default style: number format"),
    (lambda: Stylesheet(datetime_format="yyyy-mm-dd[h"), ValueError, "datetime_format: number format"),
    (lambda: Stylesheet({"money": {"bold": "yes"}}), TypeError, "style 'money': bold"),
    (lambda: Stylesheet(sheets={"Data": {"zoom": 1000}}), ValueError, "sheet 'Data': zoom"),
    (lambda: Stylesheet(sheets={"Data": {"freeze": 1}}), TypeError, "sheet 'Data'"),
    (lambda: Stylesheet({"x": "bold"}), TypeError, "style 'x': expected a Style"),
    (lambda: Stylesheet({1: Style()}), TypeError, "a name must be a str"),
    (lambda: Stylesheet(default={"bold": True}), TypeError, "default"),
    (lambda: Stylesheet(datetime_format=None), TypeError, "datetime_format"),
])
def test_bad_fields_are_refused_naming_the_style_or_sheet_and_the_field(build, error, words):
    with pytest.raises(error, match=None) as raised:
        build()
    assert words in str(raised.value)


def test_a_writer_refuses_what_is_not_a_stylesheet_before_a_byte(book):
    book.add_sheet("S").cell(1, 1, "x")
    out = io.BytesIO()
    with pytest.raises(TypeError, match="styles"):
        tabrix.write_xlsx(book, out, styles={"money": Style()})
    assert out.getvalue() == b""


# ------------------------------------------------------------------ XLSX looks

BLUE = "#1F4E79"
# (style, what openpyxl reads of a cell of that style)
LOOKS = [
    (Style(), {"font": ("Calibri", 11.0, False, False, None, False), "fill": None, "format": "General"}),
    (Style(bold=True, italic=True, underline=True, strike=True, font="Georgia", font_size=14.5, color=BLUE),
     {"font": ("Georgia", 14.5, True, True, "single", True), "color": "FF1F4E79"}),
    (Style(fill="#ddebf7"), {"fill": "FFDDEBF7"}),
    (Style(number_format="#,##0.00;[Red]-#,##0.00"), {"format": "#,##0.00;[Red]-#,##0.00"}),
    (Style(number_format='0.0%'), {"format": "0.0%"}),
    (Style(border="thin", border_bottom=("double", "#FF0000")),
     {"border": {"left": ("thin", None), "right": ("thin", None), "top": ("thin", None),
                 "bottom": ("double", "FFFF0000")}}),
    (Style(border_left="medium", border_right="thick", border_top="dashed", border_bottom="dotted"),
     {"border": {"left": ("medium", None), "right": ("thick", None), "top": ("dashed", None),
                 "bottom": ("dotted", None)}}),
    (Style(horizontal="center", vertical="top", wrap=True, indent=2),
     {"alignment": ("center", "top", True, 2)}),
    (Style(horizontal="right"), {"alignment": ("right", None, False, 0)}),
]


def rgb(color):
    return color.rgb if color is not None and color.type == "rgb" else None


def read_look(cell):
    font = cell.font
    look = {"font": (font.name, font.sz, bool(font.b), bool(font.i), font.u, bool(font.strike)),
            "color": rgb(font.color),
            "fill": cell.fill.fgColor.rgb if cell.fill.fill_type == "solid" else None,
            "format": cell.number_format,
            "border": {side: (getattr(cell.border, side).style, rgb(getattr(cell.border, side).color))
                       for side in ("left", "right", "top", "bottom")},
            "alignment": (cell.alignment.horizontal, cell.alignment.vertical, bool(cell.alignment.wrap_text),
                          int(cell.alignment.indent))}
    return look


def written(book, styles, tmp_path, name="styled.xlsx"):
    path = tmp_path / name
    tabrix.write_xlsx(book, path, styles=styles)
    return openpyxl.load_workbook(path)


def test_openpyxl_reads_back_every_style_field_and_the_named_styles(book, tmp_path):
    styles = Stylesheet({f"look {i}": style for i, (style, _) in enumerate(LOOKS)})
    sheet = book.add_sheet("Looks")
    for i in range(len(LOOKS)):
        cell = sheet.cell(i + 1, 1)
        cell.set_value_number(1234.5)
        cell.style = f"look {i}"
    sheet.cell(len(LOOKS) + 1, 1, "undefined name").style = "no such style"
    ws = written(book, styles, tmp_path).active
    for i, (_, expected) in enumerate(LOOKS):
        cell = ws.cell(i + 1, 1)
        assert cell.style == f"look {i}"
        look = read_look(cell)
        for field, value in expected.items():
            assert look[field] == value, (i, field)
    # A name the stylesheet does not define keeps its named style with the default look.
    other = ws.cell(len(LOOKS) + 1, 1)
    assert other.style == "no such style" and read_look(other) == read_look(ws.cell(1, 1))
    assert {s.name for s in ws.parent._named_styles} >= {"Normal", "no such style", *(f"look {i}" for i in range(9))}


def test_the_default_style_and_the_datetime_format(book, tmp_path):
    styles = Stylesheet({"date": Style(number_format="d mmm yyyy"), "plain": Style(italic=True)},
                        default=Style(font="Arial", font_size=10), datetime_format="yyyy-mm-dd hh:mm")
    sheet = book.add_sheet("S")
    when = datetime(2026, 11, 1, 8, 30)
    for column, style in enumerate([None, "date", "plain", "unknown"], start=1):
        cell = sheet.cell(1, column)
        cell.set_value_datetime(when)
        if style:
            cell.style = style
        sheet.cell(2, column, "text").style = style or ""
    ws = written(book, styles, tmp_path).active
    assert [ws.cell(1, c).number_format for c in range(1, 5)] == [
        "yyyy-mm-dd hh:mm", "d mmm yyyy", "yyyy-mm-dd hh:mm", "yyyy-mm-dd hh:mm"]
    assert all(ws.cell(1, c).value == when for c in range(1, 5))
    assert [ws.cell(2, c).font.name for c in range(1, 5)] == ["Arial"] * 4
    assert [ws.cell(2, c).font.sz for c in range(1, 5)] == [10.0] * 4
    assert ws.cell(2, 3).font.i and not ws.cell(2, 4).font.i


def test_sheet_settings_read_back_and_a_sheet_overrides_the_default(book, tmp_path):
    styles = Stylesheet(sheets={
        "*": SheetLook(freeze_rows=2, autofilter=True, orientation="landscape", fit_width=1, fit_height=0,
                       repeat_rows=2, paper_size="a4", margins=(0.25, 0.3, 0.5, 0.6), gridlines=False,
                       tab_color="#00B050", zoom=85),
        "Other": SheetLook(freeze_rows=0, freeze_cols=1, autofilter="B2:C5", repeat_rows=(3, 4), zoom=150,
                           orientation="portrait", paper_size=5),
    })
    for name in ("Main", "Other", "Plain"):
        sheet = book.add_sheet(name)
        sheet.cell(1, 1, "title")
        for row in range(2, 8):
            for column in range(2, 5):
                sheet.cell(row, column, f"r{row}c{column}")
    book.get_sheet_name("Plain").delete_rows(1, 10)  # no cells: no filter to make
    workbook = written(book, styles, tmp_path)
    main, other, plain = workbook.worksheets
    assert main.freeze_panes == "A3" and other.freeze_panes == "B1" and plain.freeze_panes == "A3"
    assert main.auto_filter.ref == "B2:D7" and other.auto_filter.ref == "B2:C5" and not plain.auto_filter.ref
    assert main.print_title_rows == "$1:$2" and other.print_title_rows == "$3:$4"
    assert (main.page_setup.orientation, main.page_setup.paperSize, other.page_setup.orientation,
            other.page_setup.paperSize) == ("landscape", 9, "portrait", 5)
    assert main.sheet_properties.pageSetUpPr.fitToPage and other.sheet_properties.pageSetUpPr.fitToPage
    assert (main.page_setup.fitToWidth, main.page_setup.fitToHeight) == (1, 0)
    assert (main.page_margins.left, main.page_margins.right, main.page_margins.top,
            main.page_margins.bottom) == (0.25, 0.3, 0.5, 0.6)
    assert [ws.sheet_view.showGridLines for ws in (main, other)] == [False, False]
    assert [ws.sheet_properties.tabColor.rgb for ws in (main, other)] == ["FF00B050"] * 2
    assert (main.sheet_view.zoomScale, other.sheet_view.zoomScale) == (85, 150)
    # The filter's defined name, as spreadsheets want it beside the sheet's autoFilter.
    with zipfile.ZipFile(tmp_path / "styled.xlsx") as archive:
        workbook_xml = archive.read("xl/workbook.xml").decode()
    assert ('<definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">'
            "&apos;Main&apos;!$B$2:$D$7</definedName>") in workbook_xml.replace("'", "&apos;")


@pytest.mark.parametrize("text, target, location", [
    ("https://example.com/a?b=1&c=<2>", "https://example.com/a?b=1&c=<2>", None),
    ("HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM", None),
    ("mailto:ann@example.com", "mailto:ann@example.com", None),
    ("Summary!A1", None, "Summary!A1"),
    ("'Q1 ''24'!$B$2:C9", None, "'Q1 ''24'!$B$2:C9"),
    ("javascript:alert(1)", None, None),
    ("data:text/html,<b>x</b>", None, None),
    ("ftp://example.com", None, None),
    ("https://exa mple.com", None, None),
    ("https://", None, None),
    ("Summary!", None, None),
    ("Summary!A0", None, None),
    ("just text", None, None),
])
def test_link_styles_make_links_of_urls_and_book_references_only(book, tmp_path, text, target, location):
    styles = Stylesheet({"link": Style(link=True, underline=True)})
    sheet = book.add_sheet("Summary")
    sheet.cell(1, 1, text).style = "link"
    sheet.cell(2, 1, "https://example.com/not-a-link-style")
    sheet.add_comment(3, 3, "links come after the comments' relationships", "Ann")
    ws = written(book, styles, tmp_path).active
    link = ws.cell(1, 1).hyperlink
    assert (link.target if link else None, link.location if link else None) == (target, location)
    assert ws.cell(1, 1).value == text and ws.cell(2, 1).hyperlink is None and ws.cell(3, 3).comment


def test_autofit_widths_follow_the_texts_and_the_sheets_own_widths_win(book, tmp_path):
    styles = Stylesheet({"big": Style(font_size=22, bold=True)}, sheets={"*": SheetLook(autofit=True)})
    sheet = book.add_sheet("S")
    sheet.cell(1, 1, "a title that spills over the merged columns")
    sheet.add_merge_cells(1, 1, 1, 3)
    for row, text in enumerate(["ab", "a much longer text", "mid"], start=2):
        sheet.cell(row, 1, text)
        sheet.cell(row, 2, "x" * row)
        sheet.cell(row, 3, text)
    sheet.cell(5, 4, "wide").style = "big"
    sheet.set_width_column(3, 7.5)
    # Values measure as they show: "1,234,567.50" and "2026-11-01", not their text forms.
    sheet.cell(6, 5).set_value_number(1234567.5)
    sheet.cell(6, 5).style = "money"
    sheet.cell(6, 6).set_value_datetime(datetime(2026, 11, 1, 8))
    sheet.cell(6, 6).style = "date"
    styles = styles.replace({"money": Style(number_format="#,##0.00"), "date": Style(number_format="yyyy-mm-dd")})
    dims = written(book, styles, tmp_path).active.column_dimensions
    assert dims["A"].width > dims["B"].width > 2
    assert 18 <= dims["A"].width < 30  # the merged title does not count
    assert dims["C"].width == 7.5
    assert dims["D"].width > 2 * 4
    assert (dims["E"].width, dims["F"].width) == (len("1,234,567.50") + 2, len("2026-11-01") + 2)


def test_crafted_names_colours_and_texts_cannot_inject_markup(book, tmp_path):
    evil = '"/><x a="&amp;\'<!--'
    styles = Stylesheet({evil: Style(font=evil[:31], number_format='"' + "<&>" + '"0', link=True)},
                        sheets={evil: SheetLook(autofilter=True, repeat_rows=1)})
    sheet = book.add_sheet(evil)
    sheet.cell(1, 1, "https://example.com/\"><script>").style = evil
    sheet.cell(2, 1, f"'{evil.replace(chr(39), chr(39) * 2)}'!A1").style = evil
    workbook = written(book, styles, tmp_path)
    ws = workbook.active
    cell = ws.cell(1, 1)
    assert cell.style == evil and cell.font.name == evil[:31] and cell.number_format == '"<&>"0'
    assert cell.hyperlink.target == 'https://example.com/"><script>'
    assert ws.print_title_rows == "$1:$1" and ws.auto_filter.ref == "A1:A2"


def test_without_a_stylesheet_the_bytes_are_as_before(tmp_path):
    import test_xlsx

    out = io.BytesIO()
    tabrix.write_xlsx(test_xlsx.full_book.__wrapped__(), out, styles=None)
    # The bytes of this book before stylesheets existed.
    assert hashlib.sha256(out.getvalue()).hexdigest() == (
        "0f45165eb774655d03550788bdca5d8cdc6d17fdb345007cf5f04319cb00d8b1")


# ------------------------------------------------------------------ random stylesheets

colors = st.one_of(st.none(), st.from_regex(r"#[0-9A-Fa-f]{6}", fullmatch=True), st.sampled_from(["red", "#12345"]))
borders = st.one_of(st.none(), st.sampled_from(["thin", "medium", "thick", "dashed", "dotted", "double", "wavy"]),
                    st.tuples(st.sampled_from(["thin", "double"]), colors))
style_fields = st.fixed_dictionaries({}, optional={
    "number_format": st.sampled_from(["0.00", "#,##0", "yyyy-mm-dd", "0%", '"x"@', "General"]),
    "font": st.text(min_size=0, max_size=33),
    "font_size": st.floats(0, 500),
    "bold": st.booleans(), "italic": st.booleans(), "underline": st.booleans(), "strike": st.booleans(),
    "color": colors, "fill": colors,
    "border": borders, "border_left": borders, "border_right": borders, "border_top": borders,
    "border_bottom": borders,
    "horizontal": st.sampled_from(["left", "center", "right", "fill", "justify", "general", "middle"]),
    "vertical": st.sampled_from(["top", "center", "bottom", "baseline"]),
    "wrap": st.booleans(), "indent": st.integers(-1, 260), "link": st.booleans(),
})
sheet_fields = st.fixed_dictionaries({}, optional={
    "freeze_rows": st.integers(-1, 5), "freeze_cols": st.integers(-1, 5),
    "autofilter": st.one_of(st.booleans(), st.sampled_from(["A1:C3", "B2:B2", "C1:A1", "A1"])),
    "autofit": st.booleans(), "orientation": st.sampled_from(["portrait", "landscape", "sideways"]),
    "fit_width": st.integers(-1, 3), "fit_height": st.integers(0, 3), "repeat_rows": st.integers(0, 3),
    "paper_size": st.sampled_from(["a4", "letter", 9, 0]), "gridlines": st.booleans(), "tab_color": colors,
    "zoom": st.integers(5, 450),
})
style_names = st.sampled_from(["", "Normal", "a", "b", "link", "<&>"])
link_texts = st.sampled_from(["https://example.com/?q=<&>", "mailto:a@b.c", "Sheet1!A1", "'x y'!B2", "javascript:x"])


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.dictionaries(style_names, style_fields, max_size=4), st.dictionaries(st.sampled_from(["*", "x"]),
       sheet_fields, max_size=2), book_edits,
       st.lists(st.tuples(st.integers(1, 6), st.integers(1, 6), link_texts, style_names), max_size=4))
def test_random_stylesheets_and_books_read_back_or_are_refused(tmp_path, style_entries, sheet_entries, edits,
                                                               links):
    try:
        styles = Stylesheet(style_entries, sheets=sheet_entries)
    except (TypeError, ValueError):
        return  # refused before anything is written
    book = random_book(edits)
    for row, column, text, style in links if book.sheets else ():
        book.sheets[0].cell(row, column, text).style = style
    out = io.BytesIO()
    try:
        tabrix.write_xlsx(book, out, styles=styles)
    except ValueError as error:
        assert "grid" in str(error) or "overlap" in str(error)
        assert out.getvalue() == b""
        return
    if sum((abs(r1 - r0) + 1) * (abs(c1 - c0) + 1) for s in book.sheets for r0, r1, c0, c1 in s.merge_cells) > 10_000:
        return  # openpyxl makes an object for every cell of a merged range
    workbook = openpyxl.load_workbook(out)
    for sheet, ws in zip(book.sheets, workbook.worksheets):
        # Every link is a text of a cell with a link style, pointing where the text says.
        cells = {(c.row, c.column): c for c in sheet.cells}
        for got in ws._cells.values():
            if got.hyperlink is None:
                continue
            cell = cells[(got.row, got.column)]
            style = styles.styles.get(cell.style or "", styles.default)
            assert style.link and cell.value in (got.hyperlink.target, got.hyperlink.location)
        look = styles.sheets.get(sheet.name, styles.sheets.get("*", SheetLook()))
        base = styles.sheets.get("*", SheetLook())
        zoom = look.zoom or base.zoom
        assert ws.sheet_view.zoomScale == zoom
        assert ws.sheet_view.showGridLines is not ((look.gridlines if look.gridlines is not None
                                                    else base.gridlines) is False)
        for cell in sheet.cells:
            if cell.is_value_empty or not cell.style or cell.style.lower() == "normal" or cell.row == 0:
                continue
            if not (1 <= cell.row <= 1048576 and 1 <= cell.column <= 16384):
                continue
            got = ws.cell(cell.row, cell.column)
            style = styles.styles.get(cell.style)
            if style is None:
                continue
            assert got.style == cell.style
            assert (got.font.name, got.font.sz) == (style.font or "Calibri", float(style.font_size or 11))
            assert (bool(got.font.b), bool(got.font.i), bool(got.font.strike)) == (
                bool(style.bold), bool(style.italic), bool(style.strike))
            assert rgb(got.font.color) == (None if style.color is None else "FF" + style.color)
            assert (got.fill.fgColor.rgb if got.fill.fill_type == "solid" else None) == (
                None if style.fill is None else "FF" + style.fill)
            bottom = style.border_bottom or style.border
            assert got.border.bottom.style == (bottom if isinstance(bottom, str) or bottom is None else bottom[0])
            assert got.alignment.horizontal == style.horizontal
            assert bool(got.alignment.wrap_text) == bool(style.wrap)
            if style.number_format is not None:
                assert got.number_format == style.number_format


# ------------------------------------------------------------------ the demo, printed


def test_the_demo_summary_prints_on_one_landscape_page(tmp_path):
    import sys

    from helpers import ROOT, convert_with_libreoffice
    if shutil.which("pdfinfo") is None:
        pytest.skip("needs poppler-utils")
    sys.path.insert(0, str(ROOT / "examples"))
    import report_service

    conn = report_service.sample_database(600)
    report = report_service.MonthlyReport(conn, "2026-11").build()
    path = tmp_path / "report.xlsx"
    tabrix.write_xlsx(report, path, styles=report_service.STYLES)
    workbook = openpyxl.load_workbook(path, data_only=True)
    summary, north = workbook["Summary"], workbook["North"]
    assert (summary.freeze_panes, summary.auto_filter.ref, summary.print_title_rows) == ("A3", "A2:E8", "$1:$2")
    assert (summary.page_setup.orientation, summary.page_setup.fitToWidth) == ("landscape", 1)
    assert summary["D3"].number_format == "#,##0.00" and north["A3"].number_format == "yyyy-mm-dd"
    assert summary["E3"].hyperlink.location == "North!A1"
    # The Amount formulas carry their values.
    assert north["E3"].value == round(north["C3"].value * north["D3"].value, 2)
    pdf = convert_with_libreoffice(path, "pdf")
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "2", str(pdf)], capture_output=True, text=True,
                          check=True).stdout
    sizes = [line.split(":", 1)[1].split("pts")[0].split(" x ") for line in info.splitlines()
             if line.startswith("Page") and "size" in line]
    assert all(float(width) > float(height) for width, height in sizes)  # landscape

    def page(number):
        return subprocess.run(["pdftotext", "-f", str(number), "-l", str(number), "-layout", str(pdf), "-"],
                              capture_output=True, text=True, check=True).stdout

    first, second = page(1), page(2)
    # The summary, every column of it, on its first page; the next page is a region's.
    for text in ("Sales, November 2026", "Region", "Orders", "Quantity", "Revenue", "Orders sheet", "Total",
                 "North!A1", "Centre!A1"):
        assert text in first
    assert "Centre" in first and "orders of November 2026" in second
    # Money with thousands separators and two decimals, dates without a time.
    total = report.totals(report.book())
    assert f"{sum(r[3] for r in total):,.2f}" in first
    assert "2026-11-01" in second and "08:00" not in second
