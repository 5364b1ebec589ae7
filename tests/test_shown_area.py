"""The limit of the writers that lay a sheet out position by position
(HTML, CSV): one far cell must not make gigabytes of empty cells."""

import io

import pytest

import tabrix


def render(book_or_sheet, file, **options):
    return tabrix.render_html(book_or_sheet, **options)


def html(book_or_sheet, file, **options):
    tabrix.write_html(book_or_sheet, file, **options)


def csv(book_or_sheet, file, **options):
    sheet = book_or_sheet.sheets[-1] if isinstance(book_or_sheet, tabrix.Book) else book_or_sheet
    tabrix.write_csv(sheet, file, **options)


# A far cell or merged range under each writer's default limit, and the
# area the refusal names.
FAR = [
    pytest.param(html, lambda s: s.cell(10_000_000, 1, "far"), "A1:A10000000", id="html-far-row"),
    pytest.param(html, lambda s: s.add_merge_cells(1, 2000, 1, 1000), "A1:ALL2000", id="html-merged-range"),
    pytest.param(csv, lambda s: s.cell(1_000_000, 16_384, "far"), "A1:XFD1000000", id="csv-far-corner"),
]


@pytest.mark.parametrize(("write", "edit", "area"), FAR)
def test_a_far_cell_is_refused_before_a_byte(tmp_path, write, edit, area):
    book = tabrix.Book()
    book.add_sheet("Near").cell(1, 1, "x")
    edit(book.add_sheet("Far"))
    message = rf"'Far' spans {area}, \d+ cells, more than max_cells=\d+ .*None for no limit"
    path = tmp_path / "kept.out"
    path.write_bytes(b"as it was")
    with pytest.raises(ValueError, match=message):
        write(book, path)
    assert path.read_bytes() == b"as it was" and sorted(tmp_path.iterdir()) == [path]
    file = io.BytesIO()
    with pytest.raises(ValueError, match=message):
        write(book, file)
    assert file.getvalue() == b""
    if write is html:
        with pytest.raises(ValueError, match=message):
            tabrix.render_html(book)


@pytest.mark.parametrize("write", [render, html, csv])
def test_the_limit_is_the_callers(sheet, write):
    sheet.cell(2, 3, "C2")
    with pytest.raises(ValueError, match="spans A1:C2, 6 cells, more than max_cells=5 "):
        write(sheet, io.BytesIO(), max_cells=5)
    for allowed in (6, None, 2**70):
        write(sheet, io.BytesIO(), max_cells=allowed)


@pytest.mark.parametrize("write", [render, html, csv])
@pytest.mark.parametrize(("value", "error", "message"), [
    (-1, ValueError, "max_cells must be 0 or more, or None, not -1"),
    (-2**70, ValueError, "max_cells must be 0 or more"),
    (1e6, TypeError, "argument 'max_cells': 'float' object"),
    ("1000", TypeError, "argument 'max_cells': 'str' object"),
])
def test_a_limit_that_is_no_count(sheet, write, value, error, message):
    with pytest.raises(error, match=message):
        write(sheet, io.BytesIO(), max_cells=value)


@pytest.mark.parametrize("write", [render, html, csv])
def test_an_empty_sheet_is_within_any_limit(sheet, write):
    sheet.cell(0, 5, "row 0 is never shown")
    write(sheet, io.BytesIO(), max_cells=0)
