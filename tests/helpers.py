def coords(cells):
    """(row, column) of each cell, in the order given."""
    return [(c.row, c.column) for c in cells]


def assert_consistent(sheet):
    """The store agrees with itself: unique sorted coordinates, each one
    finding its own cell, and the representation counting them all."""
    cells = sheet.cells
    found = coords(cells)
    assert found == sorted(set(found))
    for c in cells:
        assert sheet.get_value_cell(c.row, c.column) == c.value
    assert repr(sheet).endswith(f" cells: {len(cells)}")
    assert sheet.max_row == max((r for r, _ in found), default=0)
    assert sheet.max_column == max((col for _, col in found), default=0)
