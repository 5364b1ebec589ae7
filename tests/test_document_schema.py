"""The JSON Schema of the document that the docs publish for front ends."""

import copy
import json
from pathlib import Path

import jsonschema
import pytest
from hypothesis import given, settings

from random_books import book_edits, random_book

SCHEMA = json.loads((Path(__file__).parents[1] / "docs" / "schema" / "tabrix-document.schema.json").read_text())
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def test_the_schema_is_a_valid_draft_2020_12_schema():
    jsonschema.Draft202012Validator.check_schema(SCHEMA)


@settings(max_examples=200, deadline=None)
@given(book_edits)
def test_every_book_written_is_valid(edits):
    VALIDATOR.validate(json.loads(random_book(edits).to_json()))


VALID_SHEET = {
    "name": "Data", "sheet_state": "visible", "merge_cells": [[1, 1, 1, 3]],
    "cells": [{"row": 1, "column": 1, "value": 42, "data_type": "n"}],
    "row_dimensions": {"rows": {"2": {"row_num": 2, "height": 30.0, "hidden": False}}, "default_height": 20.0},
    "column_dimensions": {"default_width": 22.5},
    "comments": [{"row": 1, "column": 1, "author": "Ann", "text": "checked"}],
}


def changed(edit):
    sheet = copy.deepcopy(VALID_SHEET)
    edit(sheet)
    return {"sheets": [sheet]}


@pytest.mark.parametrize("document", [
    pytest.param({}, id="no-sheets-key"),
    pytest.param(changed(lambda s: s.pop("cells")), id="sheet-without-cells"),
    pytest.param(changed(lambda s: s["cells"][0].update(row=-1)), id="negative-row"),
    pytest.param(changed(lambda s: s["cells"][0].update(column=65536)), id="column-beyond-16-bits"),
    pytest.param(changed(lambda s: s["cells"][0].update(formula=None)), id="formula-null-instead-of-left-out"),
    pytest.param(changed(lambda s: s["cells"][0].update(data_type="x")), id="unknown-data-type"),
    pytest.param(changed(lambda s: s["cells"][0].update(value="42")), id="number-code-over-text"),
    pytest.param(changed(lambda s: s["merge_cells"].append([1, 2, 3])), id="merge-of-three-numbers"),
    pytest.param(changed(lambda s: s["row_dimensions"].pop("default_height")), id="no-default-height"),
    pytest.param(changed(lambda s: s["comments"][0].pop("author")), id="comment-without-author"),
])
def test_wrong_documents_are_refused(document):
    VALIDATOR.validate({"sheets": [VALID_SHEET]})
    with pytest.raises(jsonschema.ValidationError):
        VALIDATOR.validate(document)
