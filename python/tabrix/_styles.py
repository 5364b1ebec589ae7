"""The look of a report, kept apart from the book as CSS is from HTML.

A `Stylesheet` gives the cells' style names (`Cell.style`) a look and the
sheets their settings; the writers take it as `styles=`. Every value here is
immutable, comparable, hashable and picklable, and is checked when it is
built, so that a writer never meets a bad field.

The writers see one plain form of a stylesheet, `Stylesheet._core`: every
field resolved (a style's unset fields from the default style, a sheet's from
the "*" settings) and coded as numbers and texts, in this layout:

    (default style, datetime format, ((name, style), ...),
     default sheet, ((sheet name, sheet), ...))
    style: (number_format, font, font_size, flags, color, fill,
            left kind, left color, right kind, right color,
            top kind, top color, bottom kind, bottom color,
            horizontal, vertical, indent)
           flags: 1 bold, 2 italic, 4 underline, 8 strike, 16 wrap, 32 link;
           a colour is 0xRRGGBB or -1 for none; kinds and alignments are
           positions in BORDER_KINDS, HORIZONTAL and VERTICAL (0 for none)
    sheet: (freeze_rows, freeze_cols, filter kind (0 none, 1 header row,
            2 range), first row, first col, last row, last col, autofit,
            orientation (0 unset, 1 portrait, 2 landscape), fit_width,
            fit_height (-1 both when not fitted), first repeated row, last
            repeated row (0 none), paper size (0 unset), margin left, right,
            top, bottom (-1 unset), gridlines, tab color, zoom)
"""

from __future__ import annotations

import dataclasses
import re
from collections.abc import Mapping
from types import MappingProxyType
from typing import Any

from tabrix import _number_format  # type: ignore[attr-defined]

__all__ = ["Style", "SheetLook", "Stylesheet"]

BORDER_KINDS = ("", "thin", "medium", "thick", "dashed", "dotted", "double")
HORIZONTAL = ("", "general", "left", "center", "right", "fill", "justify")
VERTICAL = ("", "top", "center", "bottom")
PAPER_SIZES = {"letter": 1, "legal": 5, "a3": 8, "a4": 9, "a5": 11}

_COLOR = re.compile(r"#[0-9A-Fa-f]{6}\Z")
_RANGE = re.compile(r"\$?([A-Za-z]{1,3})\$?([0-9]{1,7}):\$?([A-Za-z]{1,3})\$?([0-9]{1,7})\Z")
_LAST_ROW = 1048576
_LAST_COLUMN = 16384
_MAX_INDENT = 250
_MAX_MARGIN = 49.0
_DEFAULT_FONT = "Calibri"
_DEFAULT_SIZE = 11.0
_DEFAULT_DATETIME = "yyyy-mm-dd hh:mm:ss"
_MAX_FORMAT = 255


def _fail(kind: type[Exception], field: str, message: str) -> None:
    raise kind(f"{field}: {message}")


def _check_bool(field: str, value: Any) -> None:
    if value is not None and not isinstance(value, bool):
        _fail(TypeError, field, f"expected True, False or None, not {type(value).__name__}")


def _check_int(field: str, value: Any, low: int, high: int) -> None:
    if value is None:
        return
    if isinstance(value, bool) or not isinstance(value, int):
        _fail(TypeError, field, f"expected an int, not {type(value).__name__}")
    if not low <= value <= high:
        _fail(ValueError, field, f"{value} is not within {low} to {high}")


def _check_text(field: str, value: Any) -> None:
    if value is not None and not isinstance(value, str):
        _fail(TypeError, field, f"expected a str, not {type(value).__name__}")


def _color(field: str, value: Any) -> str | None:
    _check_text(field, value)
    if value is None:
        return None
    if not _COLOR.match(value):
        _fail(ValueError, field, f"{value!r} is not a colour of the form '#RRGGBB'")
    return value.upper()


def _choice(field: str, value: Any, choices: tuple[str, ...]) -> None:
    _check_text(field, value)
    if value is not None and (value == "" or value not in choices):
        _fail(ValueError, field, f"{value!r} is not one of {', '.join(c for c in choices if c)}")


def _border(field: str, value: Any) -> str | tuple[str, str] | None:
    """A side as "kind" or ("kind", "#RRGGBB")."""
    if value is None or isinstance(value, str):
        _choice(field, value, BORDER_KINDS)
        return value
    if not isinstance(value, tuple) or len(value) != 2:
        _fail(TypeError, field, "expected a border kind or a (kind, '#RRGGBB') pair")
    _choice(field, value[0], BORDER_KINDS)
    color = _color(field, value[1])
    return (value[0], color) if color is not None else value[0]


def _plain(text: str) -> bool:
    """Whether `text` holds no control character and no lone surrogate."""
    return not any(ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0 or 0xD800 <= ord(c) < 0xE000 for c in text)


def _rgb(color: str | None) -> int:
    return -1 if color is None else int(color[1:], 16)


def _column_number(letters: str) -> int:
    number = 0
    for letter in letters.upper():
        number = number * 26 + ord(letter) - 64
    return number


@dataclasses.dataclass(frozen=True, kw_only=True)
class Style:
    """The look of the cells with one style name. Unset fields (None) take
    the stylesheet's default style."""

    number_format: str | None = None
    font: str | None = None
    font_size: float | None = None
    bold: bool | None = None
    italic: bool | None = None
    underline: bool | None = None
    strike: bool | None = None
    color: str | None = None
    fill: str | None = None
    border: str | tuple[str, str] | None = None
    border_left: str | tuple[str, str] | None = None
    border_right: str | tuple[str, str] | None = None
    border_top: str | tuple[str, str] | None = None
    border_bottom: str | tuple[str, str] | None = None
    horizontal: str | None = None
    vertical: str | None = None
    wrap: bool | None = None
    indent: int | None = None
    link: bool | None = None

    def __post_init__(self) -> None:
        _check_text("number_format", self.number_format)
        if self.number_format is not None and len(self.number_format) > _MAX_FORMAT:
            _fail(ValueError, "number_format", f"longer than {_MAX_FORMAT} characters")
        _check_text("font", self.font)
        if self.font is not None and (not 0 < len(self.font) <= 31 or not _plain(self.font)):
            _fail(ValueError, "font", f"{self.font!r} is not a font name of 1 to 31 characters, none of them "
                                      "a control character")
        if self.font_size is not None:
            if isinstance(self.font_size, bool) or not isinstance(self.font_size, int | float):
                _fail(TypeError, "font_size", f"expected a number, not {type(self.font_size).__name__}")
            if not 1 <= self.font_size <= 409:
                _fail(ValueError, "font_size", f"{self.font_size} is not within 1 to 409")
        for name in ("bold", "italic", "underline", "strike", "wrap", "link"):
            _check_bool(name, getattr(self, name))
        for name in ("color", "fill"):
            object.__setattr__(self, name, _color(name, getattr(self, name)))
        for name in ("border", "border_left", "border_right", "border_top", "border_bottom"):
            object.__setattr__(self, name, _border(name, getattr(self, name)))
        _choice("horizontal", self.horizontal, HORIZONTAL)
        _choice("vertical", self.vertical, VERTICAL)
        _check_int("indent", self.indent, 0, _MAX_INDENT)

    def __repr__(self) -> str:
        fields = (f"{f.name}={getattr(self, f.name)!r}" for f in dataclasses.fields(self)
                  if getattr(self, f.name) is not None)
        return f"Style({', '.join(fields)})"



@dataclasses.dataclass(frozen=True, kw_only=True)
class SheetLook:
    """The settings of a sheet. Unset fields (None) take those of the "*"
    entry of the stylesheet's sheets, then the spreadsheet's defaults."""

    freeze_rows: int | None = None
    freeze_cols: int | None = None
    autofilter: bool | str | None = None
    autofit: bool | None = None
    orientation: str | None = None
    fit_width: int | None = None
    fit_height: int | None = None
    repeat_rows: int | tuple[int, int] | None = None
    paper_size: str | int | None = None
    margins: tuple[float, float, float, float] | None = None
    gridlines: bool | None = None
    tab_color: str | None = None
    zoom: int | None = None

    def __post_init__(self) -> None:
        _check_int("freeze_rows", self.freeze_rows, 0, _LAST_ROW - 1)
        _check_int("freeze_cols", self.freeze_cols, 0, _LAST_COLUMN - 1)
        if isinstance(self.autofilter, str):
            _filter_range(self.autofilter)
        else:
            _check_bool("autofilter", self.autofilter)
        _check_bool("autofit", self.autofit)
        _choice("orientation", self.orientation, ("", "portrait", "landscape"))
        _check_int("fit_width", self.fit_width, 0, 32767)
        _check_int("fit_height", self.fit_height, 0, 32767)
        if isinstance(self.repeat_rows, tuple):
            if len(self.repeat_rows) != 2:
                _fail(TypeError, "repeat_rows", "expected a count of rows or a (first, last) pair")
            for row in self.repeat_rows:
                _check_int("repeat_rows", row, 1, _LAST_ROW)
            if self.repeat_rows[0] > self.repeat_rows[1]:
                _fail(ValueError, "repeat_rows", f"{self.repeat_rows} ends before it starts")
        else:
            _check_int("repeat_rows", self.repeat_rows, 0, _LAST_ROW)
        if isinstance(self.paper_size, str):
            _choice("paper_size", self.paper_size.lower(), tuple(PAPER_SIZES))
            object.__setattr__(self, "paper_size", self.paper_size.lower())
        else:
            _check_int("paper_size", self.paper_size, 1, 118)
        if self.margins is not None:
            if not isinstance(self.margins, tuple) or len(self.margins) != 4:
                _fail(TypeError, "margins", "expected (left, right, top, bottom) in inches")
            for margin in self.margins:
                if isinstance(margin, bool) or not isinstance(margin, int | float):
                    _fail(TypeError, "margins", f"expected numbers, not {type(margin).__name__}")
                if not 0 <= margin <= _MAX_MARGIN:
                    _fail(ValueError, "margins", f"{margin} is not within 0 to {_MAX_MARGIN:g} inches")
        _check_bool("gridlines", self.gridlines)
        object.__setattr__(self, "tab_color", _color("tab_color", self.tab_color))
        _check_int("zoom", self.zoom, 10, 400)

    def __repr__(self) -> str:
        fields = (f"{f.name}={getattr(self, f.name)!r}" for f in dataclasses.fields(self)
                  if getattr(self, f.name) is not None)
        return f"SheetLook({', '.join(fields)})"



def _resolved[Look: (Style, SheetLook)](look: Look, base: Look) -> Look:
    """`look` with its unset fields taken from `base`."""
    changes = {f.name: getattr(base, f.name) for f in dataclasses.fields(look)
               if getattr(look, f.name) is None and getattr(base, f.name) is not None}
    return dataclasses.replace(look, **changes) if changes else look


_SIDES = ("border_left", "border_right", "border_top", "border_bottom")


def _own_sides(style: Style) -> Style:
    """`style` with its `border` given to the sides that set none, so that
    they win over sides of a style it is resolved against."""
    if style.border is None:
        return style
    sides: dict[str, Any] = {side: getattr(style, side) or style.border for side in _SIDES}
    return dataclasses.replace(style, border=None, **sides)


def _style_core(style: Style) -> tuple[Any, ...]:
    flags = 0
    for bit, name in enumerate(("bold", "italic", "underline", "strike", "wrap", "link")):
        if getattr(style, name):
            flags |= 1 << bit
    sides: list[int] = []
    for name in _SIDES:
        side = getattr(style, name)
        kind, color = (side, None) if side is None or isinstance(side, str) else side
        sides += [BORDER_KINDS.index(kind or ""), _rgb(color)]
    return (style.number_format if style.number_format is not None else "General",
            style.font or _DEFAULT_FONT, float(style.font_size or _DEFAULT_SIZE),
            flags, _rgb(style.color), _rgb(style.fill), *sides,
            HORIZONTAL.index(style.horizontal or ""), VERTICAL.index(style.vertical or ""),
            style.indent or 0)


def _filter_range(text: str) -> tuple[int, int, int, int]:
    found = _RANGE.match(text)
    if found is None:
        raise ValueError(f"autofilter: {text!r} is not True, False or a range such as 'A1:D20'")
    first_col, first_row = _column_number(found[1]), int(found[2])
    last_col, last_row = _column_number(found[3]), int(found[4])
    if not (1 <= first_row <= last_row <= _LAST_ROW and 1 <= first_col <= last_col <= _LAST_COLUMN):
        raise ValueError(f"autofilter: {text!r} is not a range within the grid, top left first")
    return first_row, first_col, last_row, last_col


def _sheet_core(look: SheetLook) -> tuple[Any, ...]:
    if isinstance(look.autofilter, str):
        filtered: tuple[int, ...] = (2, *_filter_range(look.autofilter))
    else:
        filtered = (1 if look.autofilter else 0, 0, 0, 0, 0)
    fitted = look.fit_width is not None or look.fit_height is not None
    if isinstance(look.repeat_rows, tuple):
        repeated = look.repeat_rows
    else:
        repeated = (1, look.repeat_rows) if look.repeat_rows else (0, 0)
    paper = PAPER_SIZES[look.paper_size] if isinstance(look.paper_size, str) else look.paper_size or 0
    return (look.freeze_rows or 0, look.freeze_cols or 0, *filtered, 1 if look.autofit else 0,
            ("", "portrait", "landscape").index(look.orientation or ""),
            (look.fit_width or 0) if fitted else -1, (look.fit_height or 0) if fitted else -1,
            *repeated, paper, *(float(m) for m in (look.margins or (-1, -1, -1, -1))),
            0 if look.gridlines is False else 1, _rgb(look.tab_color), look.zoom or 0)


def _entries(kind: type, what: str, given: Any) -> tuple[tuple[str, Any], ...]:
    """The (name, value) pairs of a mapping of names to `kind`, by name; a
    value may also be a dict of fields."""
    if not isinstance(given, Mapping):
        raise TypeError(f"{what}s: expected a mapping of names to {kind.__name__}, not {type(given).__name__}")
    entries = []
    for name, value in given.items():
        if not isinstance(name, str):
            raise TypeError(f"{what}s: a name must be a str, not {type(name).__name__}")
        if any(0xD800 <= ord(c) < 0xE000 for c in name):
            raise ValueError(f"{what} {name!r}: a name cannot hold a lone surrogate")
        if isinstance(value, Mapping):
            try:
                value = kind(**value)
            except TypeError as error:
                raise TypeError(f"{what} {name!r}: {error}") from None
            except ValueError as error:
                raise ValueError(f"{what} {name!r}: {error}") from None
        elif not isinstance(value, kind):
            raise TypeError(f"{what} {name!r}: expected a {kind.__name__}, not {type(value).__name__}")
        entries.append((name, value))
    return tuple(sorted(entries))


def _check_format(where: str, code: str) -> None:
    try:
        _number_format.check(code)
    except ValueError as error:
        raise ValueError(f"{where}: {error}") from None


class Stylesheet:
    """Style names given a look, and sheets given their settings, for the
    writers' `styles=` argument."""

    _styles: tuple[tuple[str, Style], ...]
    _sheets: tuple[tuple[str, SheetLook], ...]
    _default: Style
    _datetime_format: str
    _core: tuple[Any, ...]

    def __init__(self, styles: Mapping[str, Style | Mapping[str, Any]] | None = None, *,
                 sheets: Mapping[str, SheetLook | Mapping[str, Any]] | None = None,
                 default: Style | None = None, datetime_format: str = _DEFAULT_DATETIME) -> None:
        style_entries = _entries(Style, "style", styles or {})
        sheet_entries = _entries(SheetLook, "sheet", sheets or {})
        if default is None:
            default = Style()
        elif not isinstance(default, Style):
            raise TypeError(f"default: expected a Style, not {type(default).__name__}")
        if not isinstance(datetime_format, str):
            raise TypeError(f"datetime_format: expected a str, not {type(datetime_format).__name__}")
        _check_format("datetime_format", datetime_format)
        if default.number_format is not None:
            _check_format("the default style", default.number_format)
        for name, style in style_entries:
            if style.number_format is not None:
                _check_format(f"style {name!r}", style.number_format)
        setter = object.__setattr__
        setter(self, "_styles", style_entries)
        setter(self, "_sheets", sheet_entries)
        setter(self, "_default", default)
        setter(self, "_datetime_format", datetime_format)
        base_sheet = dict(sheet_entries).get("*", SheetLook())
        setter(self, "_core", (
            _style_core(_own_sides(default)), datetime_format,
            tuple((name, _style_core(_resolved(_own_sides(style), _own_sides(default))))
                  for name, style in style_entries),
            _sheet_core(base_sheet),
            tuple((name, _sheet_core(_resolved(look, base_sheet))) for name, look in sheet_entries if name != "*")))

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a Stylesheet cannot be changed; build a new one")

    def __delattr__(self, name: str) -> None:
        raise AttributeError("a Stylesheet cannot be changed; build a new one")

    @property
    def styles(self) -> Mapping[str, Style]:
        """The styles by name."""
        return MappingProxyType(dict(self._styles))

    @property
    def sheets(self) -> Mapping[str, SheetLook]:
        """The sheet settings by sheet name; "*" holds those of every sheet."""
        return MappingProxyType(dict(self._sheets))

    @property
    def default(self) -> Style:
        """The look of cells whose style name has no style here."""
        return self._default

    @property
    def datetime_format(self) -> str:
        """The number format of date-time values whose style sets none."""
        return self._datetime_format

    def __eq__(self, other: object) -> bool:
        return _key(self) == _key(other) if isinstance(other, Stylesheet) else NotImplemented

    def __hash__(self) -> int:
        return hash(_key(self))

    def __reduce__(self) -> tuple[Any, ...]:
        return (_rebuild, (dict(self._styles), dict(self._sheets), self._default, self._datetime_format))

    def __repr__(self) -> str:
        parts = [repr(dict(self._styles))]
        if self._sheets:
            parts.append(f"sheets={dict(self._sheets)!r}")
        if self._default != Style():
            parts.append(f"default={self._default!r}")
        if self._datetime_format != _DEFAULT_DATETIME:
            parts.append(f"datetime_format={self._datetime_format!r}")
        return f"Stylesheet({', '.join(parts)})"

    def replace(self, styles: Mapping[str, Style | Mapping[str, Any]] | None = None, *,
                sheets: Mapping[str, SheetLook | Mapping[str, Any]] | None = None,
                default: Style | None = None, datetime_format: str | None = None) -> Stylesheet:
        """A new stylesheet: these styles and sheets added to (or put in
        place of) this one's, and the default style or date-time format
        replaced where given."""
        return Stylesheet({**dict(self._styles), **(styles or {})},
                          sheets={**dict(self._sheets), **(sheets or {})},
                          default=self._default if default is None else default,
                          datetime_format=self._datetime_format if datetime_format is None else datetime_format)

    @classmethod
    def report(cls) -> Stylesheet:
        """A ready-made stylesheet for a report: the styles "title",
        "header", "total", "money", "integer", "percent", "date",
        "datetime", "note" and "link", and on every sheet autofit columns,
        landscape pages one page wide."""
        rule = ("thin", "#8EA9DB")
        return cls({
            "title": Style(bold=True, font_size=14.0, color="#1F3864"),
            "header": Style(bold=True, color="#FFFFFF", fill="#305496", border_bottom=rule,
                            horizontal="center", vertical="center", wrap=True),
            "total": Style(bold=True, number_format="#,##0.00", border_top=("thin", "#000000"),
                           border_bottom=("double", "#000000")),
            "money": Style(number_format="#,##0.00"),
            "integer": Style(number_format="#,##0"),
            "percent": Style(number_format="0.0%"),
            "date": Style(number_format="yyyy-mm-dd", horizontal="center"),
            "datetime": Style(number_format="yyyy-mm-dd hh:mm", horizontal="center"),
            "note": Style(italic=True, color="#595959", font_size=9.0),
            "link": Style(color="#0563C1", underline=True, link=True),
        }, sheets={"*": SheetLook(autofit=True, orientation="landscape", fit_width=1, fit_height=0)})


def _key(sheet: Stylesheet) -> tuple[Any, ...]:
    return (sheet._styles, sheet._sheets, sheet._default, sheet._datetime_format)


def _rebuild(styles: dict[str, Style], sheets: dict[str, SheetLook], default: Style,
             datetime_format: str) -> Stylesheet:
    return Stylesheet(styles, sheets=sheets, default=default, datetime_format=datetime_format)
