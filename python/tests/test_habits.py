"""What ElementTree users bring: its path language in find(), findall(),
iterfind() and findtext(); tags as dict keys and set members; attrs equal to
a dict; walks that leave no memory behind. Each runs against whichever path
the package uses (the packaging tests run this file on both)."""
import collections.abc
import ctypes
import gc
import tracemalloc
import types
import xml.etree.ElementTree as ElementTree

import pytest

import bkzova
from bkzova import _native

DOCUMENT = (b'<r><s><q x="1"/><q x="2"><t>deep</t></q></s><q x="3">three</q><a><b id="b1"/><b id="b2"/></a>'
            b'<q/><p><q x="4"/></p></r>')


def described(found):
    """Tags or elements as (name, attributes) for comparing the two."""
    if found is None:
        return None
    if isinstance(found, (list, tuple)):
        return [described(item) for item in found]
    return (found.tag, dict(found.items()))


PATHS = [
    ".//q", "s/q", "q[@x='3']", "*", "a/b", ".", "s/..", "*/q", ".//q[@x]", "q[@x!='3']", "s[q]", "s[t]",
    "a/b[1]", "a/b[2]", "a/b[last()]", "a/b[last()-1]", ".//t/..", "s//t", ".//*[@id='b2']", "q[.='three']",
    "s[q='']", "./a/", "q", "missing", ".//missing",
]


@pytest.mark.parametrize("path", PATHS)
def test_paths_find_what_elementtree_finds(path):
    ours, theirs = bkzova.fromstring(DOCUMENT), ElementTree.fromstring(DOCUMENT)
    assert described(ours.findall(path)) == described(theirs.findall(path))
    assert described(list(ours.iterfind(path))) == described(list(theirs.iterfind(path)))
    assert described(ours.find(path)) == described(theirs.find(path))
    found = ours.findall(path)
    if found:
        assert ours.find(path) is found[0]  # the same objects as everywhere else
        assert all(tag is other for tag, other in zip(found, ours.iterfind(path)))


@pytest.mark.parametrize("path, default, expected", [
    ("q", None, "three"), ("s/q", None, ""), (".//t", None, "deep"), ("missing", None, None),
    ("missing", "none", "none"),
])
def test_findtext(path, default, expected):
    assert bkzova.fromstring(DOCUMENT).findtext(path, default) == expected


@pytest.mark.parametrize("path, namespaces, error", [
    ("{urn:x}q", None, ValueError),          # no namespaces: would never match
    (".//{urn:x}q", None, ValueError),
    ("x:q", {"x": "urn:x"}, ValueError),
    ("q", {"": "urn:x"}, ValueError),
    ("/r/q", None, SyntaxError),             # ElementTree's own refusals
    ("q[@x=3]", None, SyntaxError),
    ("y:q/z", None, SyntaxError),            # a prefix without a map
], ids=lambda value: repr(value))
def test_a_path_that_cannot_be_served_raises(path, namespaces, error):
    root = bkzova.fromstring(DOCUMENT)
    for call in (root.find, root.findall, lambda *args: list(root.iterfind(*args)),
                 lambda path, namespaces: root.findtext(path, None, namespaces)):
        with pytest.raises(error):
            call(path, namespaces)


def test_a_plain_name_matches_as_written_prefix_included():
    root = bkzova.fromstring(b'<r xmlns:x="urn:x"><x:q/><q/><x:q n="2"/></r>')
    assert [tag.get("n") for tag in root.findall("x:q")] == [None, "2"]
    assert [tag.name for tag in root.iter("x:q")] == ["x:q", "x:q"]
    assert root.find(b"q") is root[1]


def test_a_freed_tag_refuses_paths():
    root = bkzova.fromstring(DOCUMENT)
    s = root[0]
    root.remove(s)
    for call in (lambda: s.find("q"), lambda: s.findall(".//q"), lambda: s.iterfind("*"), lambda: s.findtext("q")):
        with pytest.raises(bkzova.FreedTagError):
            call()


# ---- tags as keys ---------------------------------------------------------------

def test_tags_hash_by_identity():
    root = bkzova.fromstring(DOCUMENT)
    parents = {child: parent for parent in root.iter() for child in parent}
    assert all(parents[child] is child.parent for child in root.iter() if child is not root)
    assert len(parents) == len(list(root.iter())) - 1
    assert len({root[0], root[0], root[1]}) == 2
    assert hash(root[0]) == hash(root[0])
    other = bkzova.fromstring(DOCUMENT)
    assert root != other and root[0] != other[0] and root == root
    copy = root.clone()
    assert copy not in {root: 1}


# ---- attrs as a mapping ---------------------------------------------------------

@pytest.mark.parametrize("document, other, equal", [
    (b'<a x="1" y="2"/>', {"x": "1", "y": "2"}, True),
    (b'<a x="1" y="2"/>', {"y": "2", "x": "1"}, True),   # a dict's order does not count
    (b'<a x="1" y="2"/>', types.MappingProxyType({"x": "1", "y": "2"}), True),
    (b'<a x="1" y="2"/>', {"x": "1"}, False),
    (b'<a x="1" y="2"/>', {"x": "1", "y": "3"}, False),
    (b'<a x="1" y="2"/>', {"x": "1", "y": "2", "z": "3"}, False),
    (b'<a/>', {}, True),
    (b'<a x="1"/>', [("x", "1")], False),                  # a list is not a mapping
    (b'<a x="1"/>', "x", False),
], ids=str)
def test_attrs_compares_with_a_mapping(document, other, equal):
    attrs = bkzova.fromstring(document).attrs
    assert (attrs == other) is equal
    assert (attrs != other) is not equal
    assert (other == attrs) is equal


def test_attrs_with_a_repeated_name_equals_no_mapping():
    attrs = bkzova.fromstring(b'<a x="1"/>').attrs
    attrs.add("x", "2")
    assert attrs != {"x": "1"} and attrs != {"x": "2"}
    assert dict(attrs) == {"x": "1"}
    twin = bkzova.Tag("b").attrs
    twin.add("x", "1")
    twin.add("x", "2")
    assert attrs == twin  # two views: the same entries in the same order


def test_elementtree_names_read_the_same_tree():
    root = bkzova.fromstring(DOCUMENT)
    q = root[1]
    assert (q.tag, q.text, q.attrib, q.items(), q.keys()) == ("q", "three", {"x": "3"}, [("x", "3")], ["x"])
    assert list(root[0].itertext()) == ["deep"]
    assert isinstance(q.attrib, collections.abc.MutableMapping)


# ---- memory after a walk ----------------------------------------------------

WIDE = b"<r>" + b"".join(b'<c n="%d"><d>%d</d></c>' % (i, i) for i in range(20000)) + b"</r>"

WALKS = {
    "iter()": lambda root: sum(1 for _ in root.iter()),
    "iter(name)": lambda root: sum(1 for _ in root.iter("d")),
    "walk()": lambda root: sum(1 for _ in root.walk()),
    "children": lambda root: sum(1 for child in root for _ in child),
    "find in each child": lambda root: sum(child.find("d") is not None for child in root),
    "every attribute": lambda root: sum(len(tag.attrs.items()) for tag in root.iter()),
    "a list of every tag": lambda root: len(list(root.iter())),
    "paths": lambda root: len(root.findall(".//d")) + len(root.findall("c[@n='7']/d")),
}


@pytest.mark.parametrize("walk", WALKS.values(), ids=WALKS.keys())
def test_a_walk_leaves_no_memory_behind(walk):
    root = bkzova.fromstring(WIDE)
    walk(root)  # the first one may fill caches of the interpreter
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        walk(root)
        walk(root)
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    # 40,001 tags: an entry of 20 bytes left behind for each would be 800 KB.
    assert after - before < 64 * 1024
    assert [tag.name for tag in root[:2]] == ["c", "c"]  # and the objects come back as before


def test_reading_holds_the_gil_and_parsing_releases_it():
    python_api = ctypes._FUNCFLAG_PYTHONAPI
    for name, _, _ in _native.SIGNATURES:
        holds = bool(getattr(_native.lib, name)._flags_ & python_api)
        assert holds == (name not in _native.RELEASING_GIL), name
    assert {"bkParserZovaBuffer", "bkDeleteZovaTag"} <= _native.RELEASING_GIL
    assert not {"bkGetZovaTagName", "bkGetZovaTagSubTag", "bkGetZovaTagAttrValue"} & _native.RELEASING_GIL
