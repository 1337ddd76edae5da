"""ParseError: expat's message, code and place for a rejected document, the
same whichever way the document reached the library."""
import ctypes
import ctypes.util
import io
import os
import re
import xml.etree.ElementTree as ElementTree
from xml.parsers import expat as pyexpat

import pytest

import bkzova
from conftest import ROOT


def expat_answer(data):
    """What Python's expat says about data: (message, code, (line, column)),
    or None when it accepts it."""
    try:
        pyexpat.ParserCreate().Parse(data, True)
    except pyexpat.ExpatError as error:
        return (str(error), error.code, (error.lineno, error.offset))
    return None


def answer(error):
    return (str(error), error.code, error.position)


class Unseekable(io.RawIOBase):
    """A pipe-like binary file: read() only."""

    def __init__(self, data):
        self._data = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, buffer):
        return self._data.readinto(buffer)


def fed_in_pieces(data, size):
    parser = bkzova.Parser()
    for start in range(0, len(data), size):
        parser.feed(data[start:start + size])
    return parser.close()


def from_path(data, tmp_path):
    path = tmp_path / "document.xml"
    path.write_bytes(data)
    return bkzova.parse(str(path), 3)


# Every way in: the rejected input is read again (a path, a seekable file,
# the bytes themselves) or kept while it is fed (a pipe, Parser.feed).
WAYS = {
    "fromstring": lambda data, tmp_path: bkzova.fromstring(data),
    "parse(bytes)": lambda data, tmp_path: bkzova.parse(data, 2),
    "parse(path)": from_path,
    "parse(file)": lambda data, tmp_path: bkzova.parse(io.BytesIO(data), 5),
    "parse(pipe)": lambda data, tmp_path: bkzova.parse(io.BufferedReader(Unseekable(data)), 4),
    "feed in 1-byte pieces": lambda data, tmp_path: fed_in_pieces(data, 1),
    "feed in 7-byte pieces": lambda data, tmp_path: fed_in_pieces(data, 7),
    "feed at once": lambda data, tmp_path: fed_in_pieces(data, len(data) or 1),
}

REJECTED = [  # document, expat's error
    (b"<a>\n<b>\n</a>", "XML_ERROR_TAG_MISMATCH"),
    (b"", "XML_ERROR_NO_ELEMENTS"),
    (b"<a>", "XML_ERROR_NO_ELEMENTS"),
    (b"<a><b>text", "XML_ERROR_NO_ELEMENTS"),
    (b"<a/>\n  <b/>", "XML_ERROR_JUNK_AFTER_DOC_ELEMENT"),
    (b"text", "XML_ERROR_SYNTAX"),
    (b"<a b='1' b='2'/>", "XML_ERROR_DUPLICATE_ATTRIBUTE"),
    (b"<a>&undefined;</a>", "XML_ERROR_UNDEFINED_ENTITY"),
    (b"<a>\n\n  caf\xe9</a>", "XML_ERROR_INVALID_TOKEN"),
    (b"<a>" + b"<b>" * 5000 + b"</a>", "XML_ERROR_TAG_MISMATCH"),
    ('<?xml version="1.0" encoding="UTF-16"?>\n<a>\n</b>'.encode("utf-16"), "XML_ERROR_TAG_MISMATCH"),
]


@pytest.mark.parametrize("way", WAYS.values(), ids=WAYS.keys())
@pytest.mark.parametrize("document, expected", REJECTED)
def test_rejection_has_expats_message_code_and_place(way, document, expected, tmp_path):
    with pytest.raises(bkzova.ParseError) as raised:
        way(document, tmp_path)
    error = raised.value
    assert isinstance(error, SyntaxError)
    assert error.code == pyexpat.errors.codes[getattr(pyexpat.errors, expected)]
    assert answer(error) == expat_answer(document)


def test_same_fields_as_elementtree():
    document = b"<a>\n<b>\n</a>"
    with pytest.raises(ElementTree.ParseError) as theirs:
        ElementTree.fromstring(document)
    with pytest.raises(bkzova.ParseError) as ours:
        bkzova.fromstring(document)
    assert answer(ours.value) == answer(theirs.value) == ("mismatched tag: line 3, column 2", 7, (3, 2))
    with pytest.raises(SyntaxError):  # caught as ElementTree's would be
        bkzova.fromstring(document)


def library_expat_answer(data):
    """What the library's own expat (libexpat, through ctypes) says: Python's
    expat reads more encodings through Python's codecs."""
    expat = ctypes.CDLL(ctypes.util.find_library("expat") or "libexpat.so.1")
    expat.XML_ParserCreate.restype = ctypes.c_void_p
    expat.XML_ParserCreate.argtypes = (ctypes.c_char_p,)
    expat.XML_Parse.argtypes = (ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int)
    expat.XML_ParserFree.argtypes = (ctypes.c_void_p,)
    for name in ("XML_GetErrorCode", "XML_GetCurrentLineNumber", "XML_GetCurrentColumnNumber"):
        getattr(expat, name).argtypes = (ctypes.c_void_p,)
        getattr(expat, name).restype = ctypes.c_ulong
    parser = expat.XML_ParserCreate(None)
    try:
        if expat.XML_Parse(parser, data, len(data), 1):
            return None
        return (expat.XML_GetErrorCode(parser),
                (expat.XML_GetCurrentLineNumber(parser), expat.XML_GetCurrentColumnNumber(parser)))
    finally:
        expat.XML_ParserFree(parser)


@pytest.mark.parametrize("document", [
    b'<?xml version="1.0" encoding="windows-1252"?><a>\x80</a>',
    b'\xef\xbb\xbf<?xml version="1.0"\n   encoding=\'cp1252\'?>\n<a/>',
])
def test_an_encoding_only_python_reads(document):
    assert expat_answer(document) is None  # Python's expat reads it
    with pytest.raises(bkzova.ParseError) as raised:
        bkzova.fromstring(document)
    assert (raised.value.code, raised.value.position) == library_expat_answer(document)
    assert str(raised.value).startswith("unknown encoding: line ")


def test_a_failure_after_the_root_was_taken():
    parser = bkzova.Parser()
    parser.feed(b"<a/>")
    with pytest.raises(bkzova.ParseError) as raised:
        parser.feed(b"<b/>", final=True)
    assert answer(raised.value) == expat_answer(b"<a/><b/>")
    with pytest.raises(bkzova.ParseError) as again:
        parser.feed(b"")
    assert (again.value.code, again.value.position) == (None, None)


def test_the_parser_keeps_what_it_was_fed_only_until_the_end():
    parser = bkzova.Parser()
    parser.feed(b"<a>")
    assert parser._fed == b"<a>"
    parser.feed(b"</a>")
    parser.close()
    assert parser._fed is None
    failed = bkzova.Parser()
    with pytest.raises(bkzova.ParseError):
        failed.feed(b"<a></b>")
    assert failed._fed is None


# ---- the conformance suite's not-well-formed cases ------------------------

def not_well_formed_cases():
    """(id, path) of every not-wf case of the suite in BKZOVA_XMLCONF (its
    xmlconf directory), which the test scripts install."""
    top = os.environ.get("BKZOVA_XMLCONF")
    if not top:
        return []
    with open(os.path.join(top, "xmlconf.xml"), "rb") as listing:
        catalog = listing.read().decode("utf-8")
    cases = []
    # The contributors' catalogs are included as external entities, and some
    # are fragments without a root: their TEST tags are read one by one.
    for catalog_path in re.findall(r'<!ENTITY\s+\S+\s+SYSTEM\s+"([^"]+)"', catalog):
        base = os.path.dirname(os.path.join(top, catalog_path))
        with open(os.path.join(top, catalog_path), "rb") as listing:
            text = listing.read().decode("utf-8", "replace")
        for tag in re.findall(r"<TEST\b([^>]*)>", text):
            fields = {name: value for name, _, value in re.findall(r"(\w+)\s*=\s*([\"'])(.*?)\2", tag, re.S)}
            if fields.get("TYPE") == "not-wf":
                cases.append(pytest.param(os.path.join(base, fields["URI"]), id=fields["ID"]))
    return cases


NOT_WELL_FORMED = not_well_formed_cases()


@pytest.mark.skipif(not NOT_WELL_FORMED, reason="BKZOVA_XMLCONF does not name the conformance suite")
@pytest.mark.parametrize("path", NOT_WELL_FORMED)
def test_conformance_not_well_formed(path):
    with open(path, "rb") as opened:
        document = opened.read()
    expected = expat_answer(document)
    if expected is None:
        # Python's expat accepts it (an external entity it does not read):
        # the library's expat does too.
        bkzova.fromstring(document).free()
        return
    for way in (lambda: bkzova.parse(path), lambda: fed_in_pieces(document, 5)):
        with pytest.raises(bkzova.ParseError) as raised:
            way()
        assert answer(raised.value) == expected


def test_the_suite_is_there_when_the_scripts_run_the_tests():
    if os.environ.get("BKZOVA_XMLCONF"):
        assert len(NOT_WELL_FORMED) > 500
    assert os.path.isdir(ROOT)
