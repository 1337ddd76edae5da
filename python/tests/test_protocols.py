"""The Python protocols: fromstring() beside parse(), Tag as a Sequence,
attrs as a mapping, get/find/findall/iter, repr, type hints, docstrings."""
import collections.abc
import copy
import inspect
import os
import pickle

import pytest

import bkzova
from bkzova import _attrs, _tag
from conftest import ORDER, shape

DOCUMENT = (b'<root a="1" b="2" a="3"><item sku="A1">pen</item><box><item sku="B2">ink</item></box>'
            b'<item sku="C3"/></root>').replace(b'a="3"', b'c="3"')


# ---- fromstring() and parse() ------------------------------------------------

@pytest.mark.parametrize("text", [
    '<a x="1">h\u00e9</a>',
    b'<a x="1">h\xc3\xa9</a>',
    bytearray(b'<a x="1">h\xc3\xa9</a>'),
    memoryview(b'<a x="1">h\xc3\xa9</a>'),
    '\ufeff<a x="1">h\u00e9</a>',
    '<?xml version="1.0" encoding="ISO-8859-1"?><a x="1">h\u00e9</a>',
    '<?xml version="1.0" encoding="utf-16"?><a x="1">h\u00e9</a>',
    "<?xml version='1.0' encoding='US-ASCII'?><a x=\"1\">h&#233;</a>",
    '<?xml version="1.0" encoding="UTF-8"?>\n<a x="1">h\u00e9</a>',
], ids=["str", "bytes", "bytearray", "memoryview", "str with BOM", "str declared latin-1",
        "str declared UTF-16", "str declared ASCII", "str declared UTF-8"])
def test_fromstring_reads_text_and_bytes(text):
    root = bkzova.fromstring(text)
    assert (root.name, root.attrs["x"], root.value, root.owned) == ("a", "1", "h\u00e9", True)


@pytest.mark.parametrize("call, error", [
    (lambda: bkzova.fromstring(42), TypeError),
    (lambda: bkzova.fromstring('<?xml version="1.0" encoding="US-ASCII"?><a>\u00e9</a>'), ValueError),
    (lambda: bkzova.fromstring("<a>"), bkzova.ParseError),
    (lambda: bkzova.parse("<a/>"), ValueError),
    (lambda: bkzova.parse("  <a>" + "x" * 5000 + "</a>"), ValueError),
    (lambda: bkzova.parse("no/such/file.xml"), FileNotFoundError),
])
def test_wrong_sources_get_a_clear_error(call, error):
    with pytest.raises(error) as raised:
        call()
    if error is ValueError and "parse" in inspect.getsource(call):
        assert "fromstring" in str(raised.value)


def test_parse_and_fromstring_agree(sample):
    with open(sample, "rb") as opened:
        data = opened.read()
    assert shape(bkzova.parse(sample)) == shape(bkzova.fromstring(data)) == \
        shape(bkzova.fromstring(data.decode("utf-8")))


# ---- Tag as a Sequence of sub-tags -------------------------------------------

def test_tag_is_a_sequence_of_its_sub_tags():
    root = bkzova.fromstring(DOCUMENT)
    assert isinstance(root, collections.abc.Sequence)
    first, box, last = root
    assert [tag.name for tag in reversed(root)] == ["item", "box", "item"]
    assert root[0:3:2] == [first, last]
    assert root.index(box) == 1 and root.index(last, 1) == 2
    with pytest.raises(ValueError):
        root.index(first, 1)
    assert root.count(box) == 1 and root.count(box[0]) == 0
    assert box in root and box[0] not in root and "box" not in root


@pytest.mark.parametrize("key", ["mime-type", 1.0, None, b"box"])
def test_a_key_that_is_not_an_index_says_what_to_use(key):
    root = bkzova.fromstring(DOCUMENT)
    with pytest.raises(TypeError, match=r"tag\.get\(name\).*tag\.find\(name\)"):
        root[key]


def test_iteration_is_a_snapshot():
    root = bkzova.fromstring(DOCUMENT)
    seen = []
    for tag in root:
        seen.append(tag.name)
        root.append(bkzova.Tag("added"))
    assert seen == ["item", "box", "item"]
    assert len(root) == 6
    seen = []
    for tag in root:  # a sub-tag freed on the way is left out
        seen.append(tag.name)
        if tag.name == "item":
            root.remove(root[1])
            root.insert(0, bkzova.Tag("first"))
    assert seen == ["item", "item", "added", "added", "added"]
    assert [tag.name for tag in root] == ["first", "first", "item", "added", "added", "added"]


# ---- attributes -----------------------------------------------------------------

def test_attrs_is_a_mutable_mapping_with_duplicates():
    root = bkzova.fromstring(b'<a x="1" y="2"/>')
    attrs = root.attrs
    assert isinstance(attrs, collections.abc.MutableMapping)
    attrs.add("x", "3")
    assert dict(attrs) == {"x": "1", "y": "2"}  # by name: the first of each
    assert attrs.getall("x") == ["1", "3"]
    attrs.update(z="4", y="5")
    assert attrs.items() == [("x", "1"), ("y", "5"), ("x", "3"), ("z", "4")]
    assert attrs.pop("x") == "1" and attrs["x"] == "3"  # the next one comes forward
    assert attrs.setdefault("w", "6") == "6" and attrs.setdefault("w", "7") == "6"
    assert attrs.pop("none", "default") == "default"
    assert 7 not in attrs
    assert attrs == bkzova.fromstring(b'<b y="5" x="3" z="4" w="6"/>').attrs
    assert attrs != {"y": "5"}
    with pytest.raises(TypeError):
        hash(attrs)


@pytest.mark.parametrize("name, default, expected", [
    ("a", None, "1"), ("c", None, "3"), ("missing", None, None), ("missing", "d", "d"), (b"b", None, "2"),
])
def test_get_reads_an_attribute(name, default, expected):
    root = bkzova.fromstring(DOCUMENT)
    assert root.get(name, default) == expected
    assert root.get(name, default) == root.attrs.get(name, default)


# ---- find, findall, iter, walk ---------------------------------------------------

@pytest.mark.parametrize("name, found", [
    ("item", ["A1", "C3"]), ("box", [None]), ("missing", []), ("root", []), ("box/item", ["B2"]),
])
def test_find_and_findall_by_name_and_by_path(name, found):
    root = bkzova.fromstring(DOCUMENT)
    assert [tag.get("sku") for tag in root.findall(name)] == found
    first = root.find(name)
    assert (first is None) == (not found)
    if found:
        assert first is root.findall(name)[0]


@pytest.mark.parametrize("tag_name, expected", [
    (None, ["root", "item", "box", "item", "item"]),
    ("*", ["root", "item", "box", "item", "item"]),
    ("item", ["item", "item", "item"]),
    ("root", ["root"]),
    ("missing", []),
])
def test_iter_is_document_order_with_a_name_filter(tag_name, expected):
    root = bkzova.fromstring(DOCUMENT)
    found = list(root.iter(tag_name))
    assert [tag.name for tag in found] == expected
    if tag_name == "item":
        assert [tag.get("sku") for tag in found] == ["A1", "B2", "C3"]
    assert [tag for _, tag in root.walk()] == list(root.iter())


def test_iter_gives_the_same_objects_as_indexing():
    root = bkzova.fromstring(DOCUMENT)
    box = root[1]
    walked = list(root.iter())
    assert walked[2] is box and walked[3] is box[0] and walked[3].parent is box


@pytest.mark.parametrize("walk", [lambda tag: tag.iter(), lambda tag: (tag for _, tag in tag.walk())],
                         ids=["iter", "walk"])
def test_a_sub_tree_freed_during_the_walk_is_left_out(walk):
    root = bkzova.fromstring(DOCUMENT)
    names = []
    for tag in walk(root):
        names.append(tag.name)
        if tag.get("sku") == "A1":
            root.remove(root[1])  # the box is on the walk's list already
        if tag.get("sku") == "C3":
            root.append(bkzova.Tag("late"))  # added behind the walk
    assert names == ["root", "item", "item"]
    assert [tag.name for tag in root.iter()] == ["root", "item", "item", "late"]


# Edits made while a walk is on: the walk goes on over the sub-tags as they
# were when it entered each tag, leaving out what was freed since; the tag
# just yielded is entered afterwards, so edits of its own list show (both
# paths alike). The
# y tags are passed without being yielded by iter("x").
WALKED = b'<x n="r"><x n="a"/><y n="b"><x n="b1"/></y><y n="c"><x n="c1"/></y><x n="d"/></x>'


def named(n):
    tag = bkzova.Tag("x")
    tag.attrs["n"] = n
    return tag


EDITS_DURING_A_WALK = {
    "insert before the walk": ("b1", lambda root, tag: root.insert(0, named("new")), "r a b b1 c c1 d"),
    # a popped or moved tag lives on, so the walk still visits it where it was
    "pop a later sibling": ("a", lambda root, tag: root.pop(2), "r a b b1 c c1 d"),
    "move a later sibling below": ("a", lambda root, tag: tag.append(root[2]), "r a c c1 b b1 c c1 d"),
    "remove a later sibling": ("b1", lambda root, tag: root.remove(root[2]), "r a b b1 d"),
    "remove the holder of the yielded tag": ("b1", lambda root, tag: root.remove(tag.parent), "r a b b1 c c1 d"),
    "clear the root": ("b1", lambda root, tag: root.clear(), "r a b b1"),
    "append below the yielded tag": ("a", lambda root, tag: tag.append(named("late")), "r a late b b1 c c1 d"),
    "detach the holder of the yielded tag": ("b1", lambda root, tag: tag.parent.detach(), "r a b b1 c c1 d"),
}


@pytest.mark.parametrize("at, edit, expected", EDITS_DURING_A_WALK.values(), ids=EDITS_DURING_A_WALK.keys())
@pytest.mark.parametrize("name", [None, "x"], ids=["iter()", "iter(name)"])
def test_edits_during_a_walk(at, edit, expected, name):
    root = bkzova.fromstring(WALKED)
    names = []
    for tag in root.iter(name):
        names.append(tag.get("n"))
        if names[-1] == at:
            edit(root, tag)
    expected = expected.split()
    if name:
        expected = [n for n in expected if n not in ("b", "c")]
    assert names == expected


# ---- repr, copying, typing, documentation ---------------------------------------

@pytest.mark.parametrize("document, expected", [
    (b"<a/>", "<Tag 'a' attrs=0 sub-tags=0>"),
    (b'<order id="7"><x/><y/></order>', "<Tag 'order' attrs=1 sub-tags=2>"),
])
def test_repr_shows_name_and_size(document, expected):
    assert repr(bkzova.fromstring(document)) == expected


def test_a_tag_is_copied_only_by_clone():
    root = bkzova.fromstring(ORDER)
    deep = copy.deepcopy(root)
    assert shape(deep) == shape(root) and deep is not root and deep.owned
    for refused in (copy.copy, pickle.dumps):
        with pytest.raises(TypeError, match="clone"):
            refused(root)


def test_the_package_is_typed():
    assert os.path.isfile(os.path.join(os.path.dirname(bkzova.__file__), "py.typed"))
    # Type checkers read the ctypes classes (the compiled ones have the same
    # methods, without annotations).
    for function in (bkzova.parse, bkzova.fromstring, _tag.Tag.get, _tag.Tag.find, _tag.Tag.iter,
                     _attrs.Attrs.getall, bkzova.Parser.feed):
        hints = inspect.signature(function)
        assert hints.return_annotation is not inspect.Signature.empty, function.__qualname__


def public_names():
    for name in bkzova.__all__:
        item = getattr(bkzova, name)
        yield name, item
        if inspect.isclass(item) and not issubclass(item, Exception):
            for member, value in vars(item).items():
                if not member.startswith("_"):
                    yield f"{name}.{member}", value


@pytest.mark.parametrize("name, item", list(public_names()), ids=[name for name, _ in public_names()])
def test_every_public_name_has_a_docstring(name, item):
    assert inspect.getdoc(item), name
