"""render_html and write_html with a stylesheet: the page's markup read with
html.parser, and what headless Chromium shows (computed styles, sticky
frozen rows and columns, links, and crafted names that must change
nothing)."""

from datetime import datetime

import pytest
from test_html import NASTY, Page, browser  # noqa: F401  (browser is a fixture)

import tabrix
from tabrix import SheetLook, Style, Stylesheet

HEADER = Style(bold=True, fill="#DDEBF7", border_bottom=("medium", "#1F4E79"), horizontal="center")
STYLES = Stylesheet(
    {"title": Style(bold=True, font_size=14),
     "header": HEADER,
     "money": Style(number_format="#,##0.00;[Red]-#,##0.00"),
     "date": Style(number_format="yyyy-mm-dd"),
     "percent": Style(number_format="0.0%"),
     "link": Style(link=True, color="#0563C1", underline=True)},
    sheets={"*": SheetLook(freeze_rows=2, freeze_cols=1), "Data": SheetLook(gridlines=False, autofit=True)},
    default=Style(font="Liberation Sans", font_size=10))

LINKS = [
    ("https://example.com/a?b=1&c=2", "https://example.com/a?b=1&c=2", "noopener noreferrer"),
    ("HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM", "noopener noreferrer"),
    ("mailto:ann@example.com", "mailto:ann@example.com", "noopener noreferrer"),
    ("Data!B2", "#sheet-2-B2", None),
    ("'Data'!$B$2:C3", "#sheet-2-B2", None),
    ("javascript:alert(1)", None, None),
    ("JaVaScRiPt:window.pwned=1", None, None),
    ("data:text/html,<script>window.pwned=1</script>", None, None),
    (" https://example.com", None, None),
    ("https://example.com/a b", None, None),
    ("Nowhere!A1", None, None),
    ("vbscript:msgbox", None, None),
]


@pytest.fixture
def report():
    """A summary sheet (title, header, 40 rows of money, dates, percents and
    links) and a data sheet that in-book links lead to."""
    book = tabrix.Book()
    sheet = book.add_sheet("Summary")
    sheet.cell(1, 1, "Quarterly report").style = "title"
    for col, text in enumerate(["Region", "Amount", "Share", "Day", "Link"], start=1):
        sheet.cell(2, col, text).style = "header"
    for row in range(3, 43):
        sheet.cell(row, 1, f"Region {row}")
        sheet.cell(row, 2).set_value_number((row - 20) * 1234.5)
        sheet.cell(row, 2).style = "money"
        sheet.cell(row, 3).set_value_number(row / 80)
        sheet.cell(row, 3).style = "percent"
        sheet.cell(row, 4).set_value_datetime(datetime(2026, 1, row % 28 + 1, 8, 30))
        sheet.cell(row, 4).style = "date"
    for row, (text, _, _) in enumerate(LINKS, start=3):
        sheet.cell(row, 5, text).style = "link"
    data = book.add_sheet("Data")
    data.cell(1, 1, "short")
    data.cell(2, 2, "the cell that links lead to, and a long text")
    data.cell(3, 3).set_value_number(1234567.891)
    data.cell(3, 3).style = "money"
    data.set_width_column(3, 5)
    return book


def test_values_show_through_their_number_formats(report):
    rows = dict(Page(tabrix.render_html(report.sheets[0], styles=STYLES)).rows())
    assert [text for _, text in rows["3"][1:4]] == ["-20,986.50", "3.8%", "2026-01-04"]
    assert rows["3"][1][0]["style"] == "color:#ff0000"  # [Red] of the negative section
    assert [text for _, text in rows["30"][1:4]] == ["12,345.00", "37.5%", "2026-01-03"]
    assert "style" not in rows["30"][1][0]


def test_the_plain_page_is_unchanged(report):
    plain = tabrix.render_html(report)
    assert tabrix.render_html(report, styles=None) == plain
    assert "sheet-1" not in plain and "<nav" not in plain and ">-20986.5<" in plain


@pytest.mark.parametrize(("text", "href", "rel"), LINKS)
def test_links_are_made_only_of_safe_urls_and_book_places(report, text, href, rel):
    page = Page(tabrix.render_html(report, styles=STYLES))
    anchors = [attrs for _, attrs, shown in page.all("a") if shown == text]
    if href is None:
        assert anchors == [] and [shown for tag, _, shown in page.elements if tag == "td" and shown == text]
    else:
        assert anchors == [{"href": href, **({"rel": rel} if rel else {})}]


def test_in_book_links_lead_to_an_anchored_cell_and_sheets_are_indexed(report):
    page = Page(tabrix.render_html(report, styles=STYLES))
    ids = [attrs["id"] for tag, attrs, _ in page.elements if "id" in attrs]
    assert ids == ["sheet-1", "sheet-2", "sheet-2-B2"]
    nav = [(attrs["href"], text) for tag, attrs, text in page.all("a") if attrs["href"].startswith("#sheet-")
           and "-" not in attrs["href"][7:]]
    assert nav == [("#sheet-1", "Summary"), ("#sheet-2", "Data")]
    assert "<nav" not in tabrix.render_html(report.sheets[0], styles=STYLES)


def test_widths_frozen_parts_and_grid_lines(report):
    page = Page(tabrix.render_html(report, styles=STYLES))
    summary, data = page.all("table")
    assert summary[1]["class"] == "sheet grid fr fc" and summary[1]["style"].endswith(";--f1:56px")
    assert data[1]["class"] == "sheet fr fc"  # Data keeps "*"'s frozen panes, not its grid lines

    def fitted(characters):  # 10 pt text, 2 characters of room, 7 px a character and 5 of padding
        return round((characters * 10 / 11 + 2) * 7 + 5)

    widths = [int(attrs["style"][6:-2]) for _, attrs, _ in page.all("col")]
    # Data: A fits "short", B its long text, C keeps its own width (5).
    assert widths[-4:] == [56, fitted(5), fitted(44), 5 * 7 + 5]
    assert data[1]["style"] == f"width:{sum(widths[-4:])}px;--f1:56px"


def test_a_merged_range_across_the_frozen_rows_keeps_to_the_head(sheet):
    sheet.cell(1, 1, "tall")
    sheet.add_merge_cells(1, 4, 1, 2)  # A1:B4, frozen rows 1 and 2
    for row in range(1, 6):
        sheet.cell(row, 3, f"r{row}")
    html = tabrix.render_html(sheet, styles=Stylesheet({}, sheets={"*": SheetLook(freeze_rows=2)}))
    head, body = html.split("</thead>")
    rows = dict(Page(html).rows())
    assert rows["1"] == [({"rowspan": "2", "colspan": "2"}, "tall"), ({}, "r1")]
    assert [len(rows[str(row)]) for row in range(2, 6)] == [1, 3, 3, 3]
    assert "<th>2</th>" in head and "<th>3</th>" in body


def test_a_rule_for_the_default_and_each_style(report):
    html = tabrix.render_html(report, styles=STYLES)
    css = html[html.index("<style>", html.index("</style>")):]
    assert '.sheet td,.sheet td.n{font-family:"Liberation Sans",sans-serif;font-size:10pt;' in css
    assert ".sheet td.s-header{font-weight:bold;background-color:#ddebf7;border-bottom:2px solid #1f4e79;" \
           "text-align:center}" in css
    assert css.count(".sheet td.s-") == len(STYLES.styles)


CRAFTED = [
    'x}</style><script>window.pwned=1</script><style>{',
    '"><img src=x onerror="window.pwned=1">',
    "a;color:red}td{display:none}.b{",
    "\\\"}td{display:none}",
    "é\u2028😀",
]


@pytest.mark.parametrize("crafted", CRAFTED)
def test_crafted_names_and_fonts_stay_text(crafted):
    book = tabrix.Book()
    sheet = book.add_sheet(crafted)
    sheet.cell(1, 1, crafted).style = crafted
    sheet.cell(1, 2, "https://x.example/" + crafted.replace(" ", "")).style = crafted
    styles = Stylesheet({crafted: Style(font=crafted[:31].replace("\u2028", " "), bold=True, link=True)})
    html = tabrix.render_html(book, styles=styles)
    page = Page(html)
    assert not page.all("script") and not page.all("img")
    assert [t for _, _, t in page.all("h2")] == [crafted]
    css = html[html.index("<style>", html.index("</style>")):html.index("</style>", html.index("</style>") + 1)]
    assert "</" not in css and "<script" not in css
    # One rule a line, each closed where it opens: nothing ends one early.
    for line in css.splitlines()[1:]:
        assert line.count("{") == 1 and line.endswith("}") and line.count("}") == 1, line


def test_stylesheet_argument_errors(report):
    with pytest.raises(TypeError, match="Stylesheet"):
        tabrix.render_html(report, styles={"header": HEADER})
    with pytest.raises(TypeError, match="Stylesheet"):
        tabrix.write_html(report, "unused.html", styles=3)


# ---------------------------------------------------------------------------
# In a browser.


def show(browser, tmp_path, book, styles=STYLES, name="page.html"):  # noqa: F811
    path = tmp_path / name
    tabrix.write_html(book, path, styles=styles)
    browser.get(path.as_uri())
    return browser


def computed(browser, element, *properties):
    return browser.execute_script(
        "const s = getComputedStyle(arguments[0]); return arguments[1].map(p => s.getPropertyValue(p));",
        element, list(properties))


def td_showing(browser, text):
    return browser.find_element("xpath", f"//td[normalize-space()='{text}']")


def top_of(browser, element):
    return browser.execute_script("return arguments[0].getBoundingClientRect().top", element)


def left_of(browser, element):
    return browser.execute_script("return arguments[0].getBoundingClientRect().left", element)


def test_the_browser_shows_the_stylesheet(browser, tmp_path, report):  # noqa: F811
    show(browser, tmp_path, report)
    header = td_showing(browser, "Amount")
    assert computed(browser, header, "font-weight", "background-color", "text-align", "border-bottom-width",
                    "border-bottom-style", "border-bottom-color") == \
        ["700", "rgb(221, 235, 247)", "center", "2px", "solid", "rgb(31, 78, 121)"]
    money = td_showing(browser, "12,345.00")
    assert computed(browser, money, "text-align", "font-size", "font-family", "font-weight") == \
        ["right", "13.3333px", '"Liberation Sans", sans-serif', "400"]
    assert computed(browser, td_showing(browser, "-20,986.50"), "color") == ["rgb(255, 0, 0)"]
    assert computed(browser, td_showing(browser, "Quarterly report"), "font-size") == ["18.6667px"]
    rows = browser.find_elements("css selector", "table tr")
    summary_row, data_row = rows[3], rows[-1]
    assert computed(browser, summary_row, "border-bottom-style") == ["solid"]
    assert computed(browser, data_row, "border-bottom-style") == ["none"]


def test_frozen_rows_and_columns_stay_in_view(browser, tmp_path, report):  # noqa: F811
    sheet = report.sheets[0]
    for col in range(6, 40):
        sheet.cell(5, col, f"wide {col}")
    show(browser, tmp_path, report)
    browser.set_window_size(800, 600)
    header, first_body, region = td_showing(browser, "Amount"), td_showing(browser, "Region 3"), \
        td_showing(browser, "Region 30")
    before = top_of(browser, header)
    browser.execute_script("window.scrollTo(0, 500)")
    assert top_of(browser, first_body) < 0
    assert 0 <= top_of(browser, header) < before
    wide = td_showing(browser, "wide 20")
    wide_before = left_of(browser, wide)
    browser.execute_script("window.scrollTo(2000, 500)")
    assert browser.execute_script("return scrollX") == 2000
    row_number = browser.find_element("xpath", "//th[normalize-space()='30']")
    number_right = browser.execute_script("return arguments[0].getBoundingClientRect().right", row_number)
    assert left_of(browser, row_number) == pytest.approx(0, abs=1)
    assert left_of(browser, region) == pytest.approx(number_right, abs=2)
    assert left_of(browser, wide) == pytest.approx(wide_before - 2000, abs=1)


def test_the_browser_follows_links_and_runs_nothing(browser, tmp_path, report):  # noqa: F811
    show(browser, tmp_path, report)
    anchors = browser.execute_script(
        "return [...document.querySelectorAll('td a')].map(a => [a.getAttribute('href'), a.rel])")
    assert anchors == [[href, rel or ""] for _, href, rel in LINKS if href is not None]
    assert browser.execute_script(
        "return [...document.querySelectorAll('a')].every(a => ['http:', 'https:', 'mailto:', 'file:']"
        ".includes(a.protocol))")
    browser.find_element("css selector", "a[href='#sheet-2-B2']").click()
    assert browser.execute_script("return location.hash") == "#sheet-2-B2"
    target = browser.find_element("id", "sheet-2-B2")
    assert 0 <= top_of(browser, target) < browser.execute_script("return innerHeight")
    assert browser.execute_script("return window.pwned") is None


@pytest.mark.parametrize("crafted", CRAFTED + NASTY[:3])
def test_crafted_names_change_nothing_in_the_browser(browser, tmp_path, crafted):  # noqa: F811
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    sheet.cell(1, 1, "plain").style = "header"
    sheet.cell(1, 2, "crafted").style = crafted
    looks = {}
    for label, styles in (("alone", Stylesheet({"header": HEADER})),
                          ("crafted", Stylesheet({"header": HEADER, crafted: Style(font=crafted[:31].replace(
                              "\u2028", " ").replace("\n", " ").replace("\t", " "), italic=True)}))):
        show(browser, tmp_path, book, styles, f"{label}.html")
        assert browser.execute_script("return [window.pwned, document.scripts.length, document.images.length]") \
            == [None, 0, 0]
        looks[label] = [computed(browser, td_showing(browser, text), "font-weight", "background-color", "display",
                                 "color", "text-align") for text in ("plain", "crafted")]
    assert looks["crafted"] == looks["alone"]
    assert computed(browser, td_showing(browser, "crafted"), "font-style") == ["italic"]
