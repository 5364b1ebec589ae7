"""render_html and write_html: the page's structure and escaping read with
html.parser, and what a real browser (headless Chromium) shows."""

import io
import os
import shutil
from html.parser import HTMLParser

import pytest

import tabrix

NASTY = [
    "<script>window.pwned = 1; alert(1)</script>",
    '"><img src=x onerror="window.pwned = 1; alert(1)">',
    "'><svg onload=alert(1)>",
    "a & b &amp; &lt; &#39; ' \"",
    "line\nbreak\ttab",
    "naïve 😀 \u2028",
]


class Page(HTMLParser):
    """Every element with its attributes and the text inside it."""

    def __init__(self, html):
        super().__init__()
        self.elements = []  # [tag, attrs, text]
        self.open = []
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        element = [tag, dict(attrs), ""]
        self.elements.append(element)
        if tag not in ("meta", "col", "img", "br"):
            self.open.append(element)

    def handle_endtag(self, tag):
        assert self.open and self.open[-1][0] == tag, f"</{tag}> closes {self.open[-1:] or 'nothing'}"
        self.open.pop()

    def handle_data(self, data):
        if self.open:
            self.open[-1][2] += data

    def all(self, tag):
        return [element for element in self.elements if element[0] == tag]

    def rows(self):
        """The body rows: (row header, [(td attrs, td text)])."""
        rows, current = [], None
        for tag, attrs, text in self.elements:
            if tag == "tr":
                current = [None, []]
                rows.append(current)
            elif tag == "th" and current is not None and current[0] is None:
                current[0] = text
            elif tag == "td":
                current[1].append((attrs, text))
        return [row for row in rows if row[0]]


@pytest.mark.parametrize("text", NASTY)
def test_every_text_is_escaped(book, text):
    sheet = book.add_sheet(text)
    sheet.cell(1, 1).value = text
    sheet.cell(1, 1).style = text
    sheet.add_comment(1, 1, text, text)
    page = Page(tabrix.render_html(book))
    assert not page.all("script") and not page.all("img") and not page.all("svg")
    assert [t for _, _, t in page.all("title")] == [text]
    assert [t for _, _, t in page.all("h2")] == [text]
    (attrs, shown), = page.rows()[0][1]
    assert shown == text
    assert attrs["title"] == f"{text}: {text}"
    style_class = attrs["class"].split()[0]
    assert style_class.startswith("s-") and all(c.isalnum() or c in "-_" for c in style_class)


@pytest.mark.parametrize(
    ("style", "token"),
    [("Title", "s-Title"), ("Title 1", "s-Title_201"), ("a_b-c", "s-a_5fb-c"), ("é", "s-_c3_a9"), ("", "s-")],
)
def test_style_names_become_class_tokens(sheet, style, token):
    sheet.cell(1, 1, "x").style = style
    (attrs, _), = Page(tabrix.render_html(sheet)).rows()[0][1]
    assert attrs["class"] == token


@pytest.fixture
def layout(book):
    """Two sheets: a report with merges, hidden rows and columns, sizes and
    a comment; an empty one."""
    sheet = book.add_sheet("Report")
    sheet.cell(1, 1, "Title")
    sheet.add_merge_cells(1, 1, 1, 4)          # A1:D1
    sheet.add_merge_cells(3, 4, 2, 3)          # B3:C4
    sheet.cell(3, 2, "Block")
    sheet.add_merge_cells(6, 5, 1, 1)          # A5:A6, reversed and over a hidden row
    sheet.cell(5, 1, "hidden anchor")
    sheet.add_merge_cells(1, 2, 2, 2)          # overlaps A1:D1: left out
    for col, value in enumerate(["x", "1", "2.5", "2024-01-31 13:45:00"], start=1):
        sheet.cell(2, col, value)
    sheet.cell(6, 4, "last")
    sheet.set_hidden_row(5, True)
    sheet.set_hidden_column(3, True)
    sheet.set_height_row(2, 31.5)
    sheet.set_width_column(2, 40)
    sheet.set_width_column(4, float("nan"))
    sheet.add_comment(2, 2, "check this", "Ann")
    book.add_sheet("Empty")
    return book


def test_layout_of_a_page(layout):
    page = Page(tabrix.render_html(layout))
    assert [t for _, _, t in page.all("h2")] == ["Report", "Empty"]
    assert len(page.all("table")) == 1
    assert [t for _, _, t in page.all("th")] == ["", "A", "B", "D", "1", "2", "3", "4", "6"]
    assert [a.get("style") for _, a, _ in page.all("col")] == ["width:6ch", "width:22.5ch", "width:40ch", None]
    rows = dict((header, cells) for header, cells in page.rows())
    assert rows["1"] == [({"colspan": "3"}, "Title")]
    assert rows["2"] == [({}, "x"), ({"class": "n c", "title": "Ann: check this"}, "1"),
                         ({"class": "n"}, "2024-01-31 13:45:00")]
    assert rows["3"] == [({}, ""), ({"rowspan": "2"}, "Block"), ({}, "")]
    assert rows["4"] == [({}, ""), ({}, "")]
    assert rows["6"] == [({}, ""), ({}, ""), ({}, "last")]
    styles = [a.get("style") for tag, a, _ in page.elements if tag == "tr" and "style" in a]
    assert styles[:2] == ["height:20pt", "height:31.5pt"]


@pytest.fixture
def wide_merges(book):
    """A title merged over more columns than the data below it holds, and a
    merged range beyond every cell."""
    sheet = book.add_sheet("Wide")
    sheet.cell(1, 1, "Title")
    sheet.add_merge_cells(1, 1, 1, 8)          # A1:H1
    for col in range(1, 7):
        sheet.cell(2, col, f"d{col}")
    sheet.add_merge_cells(4, 5, 11, 10)        # J4:K5
    return book


def test_the_table_takes_in_every_merged_range(wide_merges):
    page = Page(tabrix.render_html(wide_merges))
    assert [t for _, _, t in page.all("th")] == ["", *"ABCDEFGHIJK", "1", "2", "3", "4", "5"]
    rows = dict(page.rows())
    assert rows["1"] == [({"colspan": "8"}, "Title"), ({}, ""), ({}, ""), ({}, "")]
    assert rows["4"][-1] == ({"rowspan": "2", "colspan": "2"}, "")
    assert len(rows["5"]) == 9


@pytest.fixture
def formulas(book):
    """Formulas without a value (never computed), one with a comment, one
    with markup, and one with a cached value."""
    sheet = book.add_sheet("Formulas")
    sheet.cell(1, 1).formula = "=SUM(B1:B3)"
    sheet.cell(1, 2).formula = "B1*2"                    # stored without its "="
    sheet.add_comment(1, 2, "doubles B1", "Ann")
    sheet.cell(1, 3).formula = '="<b>"&A1&"</b>"'
    sheet.cell(1, 4, "12").formula = "=B1+1"             # its cached value is shown
    return book


def test_formulas_without_a_value_are_marked(formulas):
    (_, cells), = Page(tabrix.render_html(formulas)).rows()
    assert cells == [
        ({"class": "formula", "title": "=SUM(B1:B3)"}, ""),
        ({"class": "formula c", "title": "=B1*2\nAnn: doubles B1"}, ""),
        ({"class": "formula", "title": '="<b>"&A1&"</b>"'}, ""),
        ({"class": "n"}, "12"),
    ]


def test_write_html_writes_the_rendered_page(tmp_path, layout):
    tabrix.write_html(layout, tmp_path / "page.html")
    assert (tmp_path / "page.html").read_text("utf-8") == tabrix.render_html(layout)
    service = tabrix.Service(None)
    service._add_sheet("S").cell(1, 1, "v")
    file = io.BytesIO()
    tabrix.write_html(service, file)
    assert file.getvalue().decode() == tabrix.render_html(service)


def test_a_large_sheet_in_many_pieces(sheet):
    for row in range(1, 30_001):
        sheet.cell(row, row % 3 + 1, f"r{row}")
        if row % 997 == 0:
            sheet.add_merge_cells(row, row + 2, 1, 2)
            sheet.set_hidden_row(row + 5, True)
    sheet.cell(60_000, 2, "far")
    rows = Page(tabrix.render_html(sheet)).rows()
    hidden = {row + 5 for row in range(997, 30_001, 997)}
    assert [int(header) for header, _ in rows] == [r for r in range(1, 60_001) if r not in hidden]
    for header, cells in rows[:30_000]:
        row = int(header)
        if row <= 30_000 and not any(row - 2 <= m <= row for m in range(997, 30_001, 997)):
            assert [text for _, text in cells][row % 3] == f"r{row}"
    assert rows[-1][1][1][1] == "far"


def test_only_books_services_and_sheets_are_taken():
    with pytest.raises(TypeError, match="argument 'book_or_sheet'"):
        tabrix.render_html(3)
    with pytest.raises(TypeError, match="argument 'book'"):
        tabrix.write_html("not a book", io.BytesIO())


# ---------------------------------------------------------------------------
# In a browser.

CHROMIUM, CHROMEDRIVER = "/usr/bin/chromium", "/usr/bin/chromedriver"


@pytest.fixture(scope="module")
def browser():
    if not (shutil.which(CHROMIUM) and shutil.which(CHROMEDRIVER)):
        pytest.skip("headless Chromium is not installed (scripts/install-deps installs it)")
    webdriver = pytest.importorskip("selenium.webdriver")
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    # The browser is no Python process: it must not load a sanitizer runtime.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    driver = webdriver.Chrome(options=options, service=Service(CHROMEDRIVER, env=env))
    yield driver
    driver.quit()


def show(browser, tmp_path, book):
    path = tmp_path / "page.html"
    tabrix.write_html(book, path)
    browser.get(path.as_uri())
    return browser


def rect(browser, element):
    return browser.execute_script("const r = arguments[0].getBoundingClientRect(); "
                                  "return [r.left, r.top, r.right, r.bottom];", element)


def cell_showing(browser, text):
    return browser.find_element("xpath", f"//td[normalize-space()='{text}']")


def header(browser, text):
    return browser.find_element("xpath", f"//th[normalize-space()='{text}']")


def test_the_browser_shows_spans_hidden_rows_and_comments(browser, tmp_path, layout):
    show(browser, tmp_path, layout)
    title = rect(browser, cell_showing(browser, "Title"))
    assert title[0] == pytest.approx(rect(browser, header(browser, "A"))[0], abs=1)
    assert title[2] == pytest.approx(rect(browser, header(browser, "D"))[2], abs=1)
    block = rect(browser, cell_showing(browser, "Block"))
    assert block[1] == pytest.approx(rect(browser, header(browser, "3"))[1], abs=1)
    assert block[3] == pytest.approx(rect(browser, header(browser, "4"))[3], abs=1)
    shown_headers = [th.text for th in browser.find_elements("css selector", "tbody th")]
    assert shown_headers == ["1", "2", "3", "4", "6"]
    assert "hidden anchor" not in browser.find_element("tag name", "body").text
    commented = cell_showing(browser, "1")
    assert commented.get_attribute("title") == "Ann: check this"
    marker = browser.execute_script("return getComputedStyle(arguments[0], '::after').borderTopColor", commented)
    assert marker == "rgb(221, 34, 34)"
    number = cell_showing(browser, "2024-01-31 13:45:00")
    assert number.value_of_css_property("text-align") == "right"
    assert cell_showing(browser, "x").value_of_css_property("text-align") != "right"


def test_the_browser_spans_a_title_over_all_its_columns(browser, tmp_path, wide_merges):
    show(browser, tmp_path, wide_merges)
    title = rect(browser, cell_showing(browser, "Title"))
    assert title[0] == pytest.approx(rect(browser, header(browser, "A"))[0], abs=1)
    assert title[2] == pytest.approx(rect(browser, header(browser, "H"))[2], abs=1)
    beyond = browser.find_element("css selector", "td[rowspan='2'][colspan='2']")
    left, top, right, bottom = rect(browser, beyond)
    assert (left, right) == pytest.approx((rect(browser, header(browser, "J"))[0],
                                           rect(browser, header(browser, "K"))[2]), abs=1)
    assert (top, bottom) == pytest.approx((rect(browser, header(browser, "4"))[1],
                                           rect(browser, header(browser, "5"))[3]), abs=1)


def test_the_browser_shows_where_a_formula_was_never_computed(browser, tmp_path, formulas):
    show(browser, tmp_path, formulas)
    marked = browser.find_elements("css selector", "td.formula")
    assert [td.get_attribute("title") for td in marked] == [
        "=SUM(B1:B3)", "=B1*2\nAnn: doubles B1", '="<b>"&A1&"</b>"']
    assert all(td.get_attribute("textContent") == "" for td in marked)
    shown = browser.execute_script("return getComputedStyle(arguments[0], '::before').content", marked[0])
    assert shown not in ("none", "normal", "")
    assert browser.execute_script("return document.querySelectorAll('b').length") == 0


def test_the_browser_runs_no_script_from_the_document(browser, tmp_path, book):
    sheet = book.add_sheet(NASTY[0])
    for col, text in enumerate(NASTY, start=1):
        sheet.cell(1, col).value = text
        sheet.add_comment(1, col, text, text)
        sheet.cell(1, col).style = text
    show(browser, tmp_path, book)
    from selenium.common.exceptions import NoAlertPresentException

    with pytest.raises(NoAlertPresentException):
        browser.switch_to.alert.text
    assert browser.execute_script("return [window.pwned, document.scripts.length, document.images.length, "
                                  "document.querySelectorAll('svg').length]") == [None, 0, 0, 0]
    assert browser.find_element("tag name", "h2").text == NASTY[0]
    shown = [td.get_attribute("textContent") for td in browser.find_elements("css selector", "td")]
    assert shown == NASTY
