"""Random programs of edits over a book with copies, against a small model.

The model keeps cell records as Python objects that model sheets share by
identity, as copies share cell records. A deletion in one sheet moves that
sheet's records; every other sheet that holds a moved record under the
place it leaves gets a clone made before the move, one clone a record for
all of them. Cell objects stand for records and so follow the deleting
sheet's cells. After every step the whole document text must match.
"""

import copy
import datetime
import json

from hypothesis import settings, strategies as st
from hypothesis.stateful import RuleBasedStateMachine, invariant, precondition, rule

import tabrix

PLACES = st.integers(0, 8)
TEXTS = {  # typed-in text: (value in the document text, data type)
    "": (None, "General"),
    "7": (7, "n"),
    "2.5": (2.5, "n"),
    "TRUE": (True, "b"),
    "2024-01-31 13:45:00": ("2024-01-31T13:45:00", "d"),
    "abc": ("abc", "s"),
    "a text longer than sixteen bytes": ("a text longer than sixteen bytes", "s"),
}
WORDS = st.sampled_from(["", "x", "=A1", "a note longer than sixteen bytes"])
MAX_SHEETS = 6
MAX_KEPT = 12


class Record:
    def __init__(self, row, column):
        self.row, self.column = row, column
        self.value, self.data_type = None, "General"
        self.formula = self.style_id = self.hidden_value = None

    def set_value(self, value, data_type):
        self.value, self.data_type, self.formula = value, data_type, None

    def as_json(self):
        text = {"row": self.row, "column": self.column, "value": self.value, "data_type": self.data_type}
        for key in ("formula", "style_id", "hidden_value"):
            if getattr(self, key) is not None:
                text[key] = getattr(self, key)
        return text


class Comment:
    def __init__(self, row, column, text, author):
        self.row, self.column, self.text, self.author = row, column, text, author


class ModelSheet:
    def __init__(self, name):
        self.name, self.merges, self.cells, self.comments = name, [], {}, []

    def copied(self, name):
        other = ModelSheet(name)
        other.merges, other.cells, other.comments = list(self.merges), dict(self.cells), list(self.comments)
        return other

    def as_json(self):
        return {
            "name": self.name,
            "sheet_state": "visible",
            "merge_cells": [list(m) for m in self.merges],
            "cells": [self.cells[key].as_json() for key in sorted(self.cells)],
            "row_dimensions": {"default_height": 20.0},
            "column_dimensions": {"default_width": 22.5},
            "comments": [{"row": c.row, "column": c.column, "author": c.author, "text": c.text}
                         for c in self.comments],
        }


# Edits through a Cell object: what each takes, and how a record takes it.
def typed(data_type):
    return lambda record, value: record.set_value(value, data_type)


def field(name, data_type=None):
    def set_field(record, text):
        setattr(record, name, text)
        record.data_type = data_type or record.data_type
    return set_field


SETTERS = {
    "value": (st.sampled_from(sorted(TEXTS)), lambda record, text: record.set_value(*TEXTS[text])),
    "formula": (WORDS, field("formula", "f")),
    "style": (WORDS, field("style_id")),
    "hidden_value": (WORDS, field("hidden_value")),
    "set_value_integer": (st.integers(-5, 5), typed("n")),
    "set_value_number": (st.sampled_from([0.5, -1.25, 3.0]), typed("n")),
    "set_value_bool": (st.booleans(), typed("b")),
    "set_value_datetime": (st.just(datetime.datetime(2024, 2, 29, 23, 59, 58)),
                           lambda record, value: record.set_value(value.isoformat(), "d")),
}


@st.composite
def edits(draw):
    name = draw(st.sampled_from(sorted(SETTERS)))
    return name, draw(SETTERS[name][0])


class BookWithCopies(RuleBasedStateMachine):
    def __init__(self):
        super().__init__()
        self.book = tabrix.Book()
        self.sheets = []  # (Sheet, ModelSheet)
        self.kept = []  # (Cell, Record)
        self.add_sheet()

    def pick(self, items, index):
        return items[index % len(items)]

    @precondition(lambda self: len(self.sheets) < MAX_SHEETS)
    @rule()
    def add_sheet(self):
        name = f"S{len(self.sheets)}"
        self.sheets.append((self.book.add_sheet(name), ModelSheet(name)))

    @precondition(lambda self: len(self.sheets) < MAX_SHEETS)
    @rule(source=st.integers(0, MAX_SHEETS))
    def copy_sheet(self, source):
        sheet, model = self.pick(self.sheets, source)
        name = f"Sheet {len(self.sheets) + 1}"
        self.sheets.append((self.book.copy_sheet(sheet), model.copied(name)))

    @rule(index=st.integers(0, MAX_SHEETS), row=PLACES, column=PLACES,
          text=st.none() | st.sampled_from(sorted(TEXTS)))
    def cell(self, index, row, column, text):
        sheet, model = self.pick(self.sheets, index)
        cell = sheet.cell(row, column, text)
        record = model.cells.setdefault((row, column), Record(row, column))
        if text is None:
            record.data_type = "s"
        else:
            record.set_value(*TEXTS[text])
        self.keep(cell, record)

    @rule(index=st.integers(0, MAX_SHEETS), at=st.integers(0, 100))
    def keep_a_listed_cell(self, index, at):
        sheet, model = self.pick(self.sheets, index)
        cells = sheet.cells
        if cells:
            cell = self.pick(cells, at)
            self.keep(cell, model.cells[(cell.row, cell.column)])

    def keep(self, cell, record):
        self.kept.append((cell, record))
        del self.kept[:-MAX_KEPT]

    @precondition(lambda self: self.kept)
    @rule(index=st.integers(0, MAX_KEPT), edit=edits())
    def edit_kept_cell(self, index, edit):
        cell, record = self.pick(self.kept, index)
        name, value = edit
        if name.startswith("set_"):
            getattr(cell, name)(value)
        else:
            setattr(cell, name, value)
        SETTERS[name][1](record, value)

    @rule(index=st.integers(0, MAX_SHEETS), rows=st.booleans(), idx=PLACES, amount=st.integers(0, 4))
    def delete(self, index, rows, idx, amount):
        sheet, model = self.pick(self.sheets, index)
        (sheet.delete_rows if rows else sheet.delete_cols)(idx, amount)
        if amount == 0:
            return
        axis = 0 if rows else 1
        end = idx + amount
        for key in [key for key in model.cells if idx <= key[axis] < end]:
            del model.cells[key]
        moving = [(key, record) for key, record in model.cells.items() if key[axis] >= end]
        clones = {}
        for _, other in self.sheets:
            if other is model:
                continue
            for key, record in moving:
                if other.cells.get(key) is record:
                    if id(record) not in clones:
                        clones[id(record)] = copy.copy(record)
                    other.cells[key] = clones[id(record)]
        for key, _ in moving:
            del model.cells[key]
        for key, record in moving:
            moved = (key[0] - amount, key[1]) if rows else (key[0], key[1] - amount)
            record.row, record.column = moved
            model.cells[moved] = record

    @rule(index=st.integers(0, MAX_SHEETS), bounds=st.tuples(PLACES, PLACES, PLACES, PLACES))
    def add_merge_cells(self, index, bounds):
        sheet, model = self.pick(self.sheets, index)
        sheet.add_merge_cells(*bounds)
        model.merges.append(bounds)

    @rule(index=st.integers(0, MAX_SHEETS), row=PLACES, column=PLACES, text=WORDS)
    def add_comment(self, index, row, column, text):
        sheet, model = self.pick(self.sheets, index)
        sheet.add_comment(row, column, text, "ann")
        model.comments.append(Comment(row, column, text, "ann"))

    @rule(index=st.integers(0, MAX_SHEETS), at=st.integers(0, 100), text=WORDS)
    def edit_comment(self, index, at, text):
        sheet, model = self.pick(self.sheets, index)
        if model.comments:
            sheet.comments[at % len(model.comments)].text = text
            model.comments[at % len(model.comments)].text = text

    @invariant()
    def document_matches(self):
        assert json.loads(self.book.to_json())["sheets"] == [model.as_json() for _, model in self.sheets]

    @invariant()
    def kept_cells_match_their_records(self):
        for cell, record in self.kept:
            assert (cell.row, cell.column, cell.data_type, cell.formula) == (
                record.row, record.column, record.data_type, record.formula)


BookWithCopies.TestCase.settings = settings(max_examples=150, stateful_step_count=30, deadline=None)
test_book_with_copies = BookWithCopies.TestCase
