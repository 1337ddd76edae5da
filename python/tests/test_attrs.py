"""Attrs: ordered attributes by name and by index, duplicates included."""
import pytest

import bkzova


def test_mapping_by_name():
    attrs = bkzova.Tag("a").attrs
    attrs["id"] = "7"
    attrs["sku"] = "A1"
    attrs["id"] = "8"  # replaces in place
    assert attrs.items() == [("id", "8"), ("sku", "A1")]
    assert attrs["sku"] == "A1"
    assert "id" in attrs
    assert "ID" not in attrs  # names match exactly
    assert attrs.get("none", "default") == "default"
    del attrs["id"]
    assert list(attrs) == ["sku"]
    with pytest.raises(KeyError):
        attrs["id"]
    with pytest.raises(KeyError):
        del attrs["id"]


def test_duplicates_by_index():
    attrs = bkzova.Tag("a").attrs
    attrs.add("x", "1")
    attrs.add("y", "2")
    attrs.add("x", "3")
    assert len(attrs) == 3
    assert list(attrs) == ["x", "y", "x"]
    assert attrs["x"] == "1"  # by name: the first entry
    assert attrs.getall("x") == ["1", "3"]
    assert attrs[2] == ("x", "3")
    assert attrs[-1] == ("x", "3")
    attrs[1] = ("x", "0")  # renamed; by name still reaches index 0
    assert attrs["x"] == "1"
    del attrs[0]
    assert attrs.items() == [("x", "0"), ("x", "3")]
    with pytest.raises(IndexError):
        attrs[2]
    with pytest.raises(IndexError):
        del attrs[-3]
    attrs.clear()
    assert len(attrs) == 0


def test_parsed_attributes_keep_document_order():
    root = bkzova.parse(b'<a z="1" y="2"/>')
    assert root.attrs.keys() == ["z", "y"]
    assert root.attrs.values() == ["1", "2"]


@pytest.mark.parametrize("call", [
    lambda attrs: attrs.__setitem__("k", ""),
    lambda attrs: attrs.__setitem__("", "v"),
    lambda attrs: attrs.add("k", ""),
    lambda attrs: attrs.__setitem__(0, ("", "v")),
])
def test_empty_names_and_values_are_refused(call):
    attrs = bkzova.Tag("a").attrs
    attrs["k"] = "v"
    with pytest.raises(ValueError):
        call(attrs)
    assert attrs.items() == [("k", "v")]
