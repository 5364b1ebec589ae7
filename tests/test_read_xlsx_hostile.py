"""read_xlsx on files made to hurt: each refused with a ValueError that
names the part (and, for XML, the offset), in bounded memory; and a
mutation fuzz over real files that must end in a book or a ValueError."""

import io
import random
import struct
import subprocess
import sys
import zipfile

import pytest

import tabrix
from test_read_xlsx import package

SHEET = "xl/worksheets/sheet1.xml"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def with_part(name, text, **kwargs):
    return package("", extra={name: text}, **kwargs)


def rezipped(data, name, *, payload=None, declared=None, flags=0):
    """The archive written again by hand, with the entry `name` changed: its
    deflated data, the size it declares, its flags."""
    import zlib
    local, central = b"", b""
    with zipfile.ZipFile(io.BytesIO(data)) as source:
        for item in source.infolist():
            raw = source.read(item)
            packer = zlib.compressobj(6, zlib.DEFLATED, -15)
            packed = packer.compress(raw) + packer.flush()
            size, flag = len(raw), 0
            if item.filename == name:
                packed = packed if payload is None else payload
                size = size if declared is None else declared
                flag = flags
            encoded = item.filename.encode()
            # A size past 32 bits goes in a ZIP64 field.
            extra = struct.pack("<HHQ", 1, 8, size) if size > 0xFFFFFFFE else b""
            fields = struct.pack("<HHHHHIII", 45, flag, 8, 0, 0, zlib.crc32(raw), len(packed), min(size, 0xFFFFFFFF))
            central += (b"PK\x01\x02" + struct.pack("<H", 45) + fields
                        + struct.pack("<HHHHHII", len(encoded), len(extra), 0, 0, 0, 0, len(local)) + encoded + extra)
            local += b"PK\x03\x04" + fields + struct.pack("<HH", len(encoded), 0) + encoded + packed
    count = len(data and zipfile.ZipFile(io.BytesIO(data)).infolist())
    return local + central + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, count, count, len(central), len(local), 0)


def ole(*streams):
    """An OLE compound file's signature, then directory entry names as UTF-16."""
    return b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504) + b"".join(s.encode("utf-16-le") for s in streams)


def ods():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        archive.writestr("content.xml", "<office:document-content/>")
    return out.getvalue()


def nested(depth):
    return f'<worksheet xmlns="{MAIN}"><sheetData>' + "<x>" * depth + "</x>" * depth + "</sheetData></worksheet>"


HOSTILE = {
    "DTD": (with_part(SHEET, f'<!DOCTYPE worksheet [<!ENTITY a "aaaa">]><worksheet xmlns="{MAIN}"/>'),
            r"xl/worksheets/sheet1.xml at byte 0: a document type declaration \(DTD\), which is refused"),
    "billion laughs in shared strings": (
        package('<row r="1"><c t="s"><v>0</v></c></row>', strings=["<t>x</t>"],
                extra={"xl/sharedStrings.xml": '<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
                       '<!ENTITY lol2 "&lol;&lol;&lol;">]><sst><si><t>&lol2;</t></si></sst>'}),
        r"xl/sharedStrings.xml at byte 21: a document type declaration"),
    "undefined entity": (package('<row r="1"><c t="inlineStr"><is><t>&nbsp;</t></is></c></row>'),
                         r"sheet1.xml at byte \d+: an entity reference that XML does not define"),
    "deep nesting": (with_part(SHEET, nested(300)), r"sheet1.xml at byte \d+: elements nest deeper than 256"),
    "truncated XML": (with_part(SHEET, f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c><v>1</v>'),
                      r"sheet1.xml at byte \d+: the part ends inside <c>"),
    "mismatched tags": (with_part(SHEET, f'<worksheet xmlns="{MAIN}"><sheetData></row></sheetData></worksheet>'),
                        r"sheet1.xml at byte \d+: </row> closes <sheetData>"),
    "markup in an attribute": (package('<row r="1"><c r="A1<x"><v>1</v></c></row>'),
                               r"sheet1.xml at byte \d+: '<' inside an attribute value"),
    "bad shared string index": (package('<row r="1"><c t="s"><v>7</v></c></row>', strings=["<t>only</t>"]),
                                r"sheet1.xml at byte \d+: shared string index 7 in a table of 1"),
    "cell outside the model": (package('<row r="1"><c r="A4294967296"><v>1</v></c></row>'),
                               r"sheet 'S': the cell A4294967296 lies outside the rows 1 to 4294967295"),
    "column outside the model": (package('<row r="1"><c r="ZZZZ1"><v>1</v></c></row>'),
                                 r"sheet 'S': the cell ZZZZ1 lies outside"),
    "a number that is not one": (package('<row r="1"><c><v>1x</v></c></row>'),
                                 r"sheet1.xml at byte \d+: a number that is not one"),
    "truncated zip": (package("")[:-30], r"not a readable zip archive"),
    "garbage after the signature": (b"PK\x03\x04" + bytes(100), r"not a readable zip archive"),
    "an entry that lies about its size": (rezipped(package('<row r="1"><c><v>1</v></c></row>'), SHEET, declared=10),
                                          r"xl/worksheets/sheet1.xml: inflates to more than the 10 bytes it declares"),
    "an entry shorter than it declares": (rezipped(package(""), SHEET, declared=300),
                                          r"sheet1.xml: inflates to \d+ bytes, not the 300 it declares"),
    "an encrypted entry": (rezipped(package(""), SHEET, flags=1), r"sheet1.xml: the entry is encrypted"),
    "encrypted workbook": (ole("EncryptedInfo", "EncryptedPackage"), r"an encrypted workbook .*without a password"),
    "legacy xls": (ole("Workbook"), r"a legacy Excel 97-2003 workbook \(.xls\).*save it as .xlsx"),
    "OpenDocument": (ods(), r"an OpenDocument spreadsheet \(.ods\).*save it as .xlsx"),
    "not a zip": (b"name,value\n1,2\n", r"not an XLSX workbook: the data is not a zip archive"),
    "a zip with no workbook": (ods().replace(b"mimetype", b"mimetypx"), r"no workbook part"),
}


@pytest.mark.parametrize("case", HOSTILE)
def test_hostile_files_are_refused_saying_why(case):
    data, message = HOSTILE[case]
    with pytest.raises(ValueError, match=message):
        tabrix.read_xlsx(data)


def test_the_inflated_total_is_capped_by_max_bytes():
    data = package("<row>" + "<c><v>1</v></c>" * 2000 + "</row>")
    with pytest.raises(ValueError, match=r"sheet1.xml: inflating it would pass 1000 bytes .*max_bytes"):
        tabrix.read_xlsx(data, max_bytes=1000)
    assert tabrix.read_xlsx(data, max_bytes=None).sheets[0].max_column == 2000
    with pytest.raises(ValueError, match="max_bytes must be 0 or more"):
        tabrix.read_xlsx(data, max_bytes=-(2**70))


BOMB = """
import resource, zlib
import tabrix
from test_read_xlsx import package
from test_read_xlsx_hostile import SHEET, rezipped

# 1 MB of deflated zeros that inflate to 1 GB, in place of the worksheet.
zeros = zlib.compressobj(9, zlib.DEFLATED, -15)
chunk = bytes(1 << 20)
stream = b"".join(zeros.compress(chunk) for _ in range(1024)) + zeros.flush()
data = package("")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
# Declaring 10 GB, or a little.
for declared, message in ((10 << 30, "declares 10737418240 bytes"), (4 << 20, "inflates to more than")):
    try:
        tabrix.read_xlsx(rezipped(data, SHEET, payload=stream, declared=declared))
    except ValueError as error:
        assert message in str(error), error
    else:
        raise AssertionError("read")
print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
"""


def test_a_zip_bomb_is_refused_in_bounded_memory(tmp_path):
    import os
    import pathlib
    env = {**os.environ, "PYTHONPATH": str(pathlib.Path(__file__).parent)}
    done = subprocess.run([sys.executable, "-c", BOMB], capture_output=True, text=True, timeout=120,
                          cwd=tmp_path, env=env)
    assert done.returncode == 0, done.stderr
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):  # the sanitizer's own memory would count
        assert int(done.stdout) < 64  # MiB of growth


# ---- the fuzz ----

def stored(data):
    """The same archive with every part stored, so that flipped bytes reach the XML."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as target:
        for item in source.infolist():
            target.writestr(item.filename, source.read(item))
    return out.getvalue()


def seeds(tmp_path):
    from test_read_xlsx import write_with_openpyxl, write_with_tabrix
    out = []
    for writer in (write_with_tabrix, write_with_openpyxl):
        path = tmp_path / f"{writer.__name__}.xlsx"
        writer(path)
        out.append(path.read_bytes())
    out += [stored(data) for data in out]
    out.append(stored(package('<row r="2"><c r="B2"><f t="shared" ref="B2:C3" si="0">A1+$A1</f><v>1</v></c>'
                              '<c r="C2" t="s"><f t="shared" si="0"/><v>0</v></c></row>',
                              strings=["<r><t>a</t></r>"])))
    return out


def test_flipped_bytes_give_a_book_or_a_value_error(tmp_path):
    rng = random.Random(20261214)
    originals = seeds(tmp_path)
    outcomes = {"book": 0, "refused": 0}
    for _ in range(400):
        data = bytearray(rng.choice(originals))
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(len(data))
            data[at] = rng.choice([rng.randrange(256), ord("<"), ord(">"), ord('"'), ord("&"), 0])
        if rng.random() < 0.2:
            del data[rng.randrange(len(data)):]
        try:
            tabrix.read_xlsx(bytes(data))
            outcomes["book"] += 1
        except ValueError:
            outcomes["refused"] += 1
    assert outcomes["book"] > 0 and outcomes["refused"] > 0
