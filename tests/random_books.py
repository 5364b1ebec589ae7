"""Random books for property tests: a list of edits drawn by hypothesis and
applied through the public API, so that every writer and reader meets the
same kinds of documents (copies, deletions, every value kind, dimensions,
comments, non-finite numbers, awkward text)."""

import math

from hypothesis import strategies as st

import tabrix

texts = st.text(st.one_of(
    st.sampled_from(list('"\\\b\t\n\f\r\x00\x01\x1b\x1f\x7f/é\u2028€😀 ')),
    st.characters(exclude_categories=("Cs",)),
), max_size=24)
typed_texts = st.sampled_from(["", "42", "-0", "2147483648", "4.5", "1e400", "nan", "-INF", "TRUE", "false",
                               "2024-01-31 13:45:00", "0-01-01 00:00:00", "x"])
floats = st.one_of(st.floats(), st.sampled_from([0.0, -0.0, 1e16, 1.5e-7, 5e-324, math.inf, -math.inf, math.nan]))
coordinates = st.tuples(st.integers(0, 2**32 - 1), st.integers(0, 2**16 - 1))
small_coordinates = st.tuples(st.integers(0, 6), st.integers(0, 6))

value_setters = st.one_of(
    st.tuples(st.just("value"), st.one_of(texts, typed_texts)),
    st.tuples(st.just("set_value_number"), floats),
    st.tuples(st.just("set_value_integer"), st.integers(-(2**31), 2**31 - 1)),
    st.tuples(st.just("set_value_bool"), st.booleans()),
    st.tuples(st.just("set_value_datetime"), st.datetimes()),
    st.tuples(st.sampled_from(["formula", "style", "hidden_value"]), texts),
    st.tuples(st.just("no value"), st.none()),
)
sheet_edits = st.one_of(
    st.tuples(st.just("cell"), st.one_of(small_coordinates, coordinates), value_setters),
    st.tuples(st.just("merge"), st.tuples(*[st.integers(0, 2**32 - 1)] * 2, *[st.integers(0, 2**16 - 1)] * 2)),
    st.tuples(st.just("comment"), coordinates, st.tuples(texts, texts)),
    st.tuples(st.sampled_from(["set_height_row", "set_width_column"]), st.integers(0, 2**16 - 1), floats),
    st.tuples(st.sampled_from(["set_hidden_row", "set_hidden_column"]), st.integers(0, 2**16 - 1), st.booleans()),
    st.tuples(st.sampled_from(["delete_rows", "delete_cols"]), st.integers(0, 8), st.integers(0, 3)),
)
book_edits = st.lists(st.one_of(
    st.tuples(st.just("add_sheet"), texts, texts),
    st.tuples(st.just("copy_sheet"), st.integers(0, 5)),
    st.tuples(st.just("edit"), st.integers(0, 5), sheet_edits),
), max_size=30)


def apply_cell_edit(cell, setter, argument):
    if setter == "no value":
        return
    if setter in ("value", "formula", "style", "hidden_value"):
        setattr(cell, setter, argument)
    else:
        getattr(cell, setter)(argument)


def apply(book, add_sheet, copy_sheet, edits, sheets=()):
    sheets = list(sheets)
    for edit in edits:
        if edit[0] == "add_sheet":
            sheets.append(add_sheet(edit[1], edit[2]))
        elif not sheets:
            continue
        elif edit[0] == "copy_sheet":
            sheets.append(copy_sheet(sheets[edit[1] % len(sheets)]))
        else:
            sheet = sheets[edit[1] % len(sheets)]
            kind, *arguments = edit[2]
            if kind == "cell":
                (row, column), (setter, argument) = arguments
                apply_cell_edit(sheet.cell(row, column), setter, argument)
            elif kind == "merge":
                sheet.add_merge_cells(*arguments[0])
            elif kind == "comment":
                (row, column), (text, author) = arguments
                sheet.add_comment(row, column, text, author)
            else:
                getattr(sheet, kind)(*arguments)


def random_book(edits):
    book = tabrix.Book()
    apply(book, book.add_sheet, book.copy_sheet, edits)
    return book
