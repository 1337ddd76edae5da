"""parse() and Parser: inputs, chunking, failures."""
import io
import pathlib

import pytest

import bkzova
from conftest import ORDER, shape


def test_reads_names_values_attributes_and_sub_tags():
    root = bkzova.parse(ORDER)
    assert root.name == "order"
    assert root.value == "Total:12 EUR"
    assert root.attrs.items() == [("id", "7")]  # an empty value is dropped
    assert [child.name for child in root] == ["item", "customer"]
    assert root[0].value == "pen"
    assert root[-1][0].value == "Baker St"
    assert root.parent is None
    assert root.owned


@pytest.mark.parametrize("chunk_size", [1, 2, 3, 7, 64])
def test_any_chunk_size_gives_the_same_tree(chunk_size):
    assert shape(bkzova.parse(ORDER, chunk_size)) == shape(bkzova.parse(ORDER))


def test_bytes_file_object_and_path_give_the_same_tree(sample):
    with open(sample, "rb") as opened:
        whole = shape(bkzova.parse(opened.read()))
    assert shape(bkzova.parse(sample, 5)) == whole
    assert shape(bkzova.parse(pathlib.Path(sample), chunk_size=5)) == whole
    with open(sample, "rb") as opened:
        assert shape(bkzova.parse(opened, 1)) == whole
    assert shape(bkzova.parse(bytearray(ORDER))) == shape(bkzova.parse(memoryview(ORDER)))


def test_wrong_inputs_are_refused():
    with pytest.raises(ValueError):
        bkzova.parse(ORDER, chunk_size=0)
    with pytest.raises(TypeError):
        bkzova.parse(io.StringIO("<a/>"))  # text mode
    with pytest.raises(TypeError):
        bkzova.parse(42)
    with pytest.raises(FileNotFoundError):
        bkzova.parse("no/such/file.xml")


def test_utf16_document_reads_as_str():
    text = '<?xml version="1.0" encoding="UTF-16"?><a b="\u00e9t\u00e9">\u20ac</a>'
    root = bkzova.parse(text.encode("utf-16"))
    assert (root.attrs["b"], root.value) == ("\u00e9t\u00e9", "\u20ac")


@pytest.mark.parametrize("document", [b"<a><b></a>", b"<a>", b"", b"<a/><b/>", b"text"])
def test_malformed_and_unfinished_documents_raise(document):
    with pytest.raises(bkzova.ParseError):
        bkzova.parse(document)


def test_failed_parser_refuses_more_input():
    parser = bkzova.Parser()
    with pytest.raises(bkzova.ParseError):
        parser.feed(b"<a></b>")
    with pytest.raises(bkzova.ParseError):
        parser.feed(b"<a/>", final=True)
    with pytest.raises(bkzova.ParseError):
        parser.close()
    with pytest.raises(ValueError):
        parser.feed(b"<a/>")  # closed


def test_incremental_parser():
    parser = bkzova.Parser()
    parser.feed(b"<a x='1'>he")
    parser.feed(b"llo</a>")
    root = parser.close()
    assert (root.name, root.value, root.attrs["x"]) == ("a", "hello", "1")
