"""Tag: the tag itself, its sub-tags as a sequence, moving and copying."""
import pytest

import bkzova
from conftest import ORDER, shape


def test_new_tag():
    tag = bkzova.Tag("item")
    assert (tag.name, tag.value, len(tag), len(tag.attrs)) == ("item", "", 0, 0)
    assert tag  # no sub-tags, still true
    with pytest.raises(ValueError):
        bkzova.Tag("")
    with pytest.raises(ValueError):
        bkzova.Tag("a\0b")
    with pytest.raises(TypeError):
        bkzova.Tag(None)


def test_value_is_settable():
    tag = bkzova.Tag("a")
    tag.value = "  spaced \n"
    assert tag.value == "  spaced \n"
    tag.value = None
    assert tag.value == ""
    tag.value = b"\xff\xfe"  # not UTF-8: comes back as surrogate escapes
    assert tag.value.encode("utf-8", "surrogateescape") == b"\xff\xfe"
    with pytest.raises(ValueError):
        tag.value = "cut\0short"


def test_handles_are_identities():
    root = bkzova.parse(ORDER)
    assert root[0] is root[0]
    assert root[0].parent is root
    assert root[1][0].parent.parent is root
    assert root[1] in root
    assert root[1][0] not in root


def test_insert_append_index_and_slices():
    root = bkzova.Tag("root")
    a, b, c = (root.append(bkzova.Tag(name)) for name in "abc")
    d = root.insert(0, bkzova.Tag("d"))
    e = root.insert(-1, bkzova.Tag("e"))  # before the last, as list.insert
    assert [tag.name for tag in root] == ["d", "a", "b", "e", "c"]
    root.insert(0, c)  # already a sub-tag: stays where it is
    assert [tag.name for tag in root] == ["d", "a", "b", "e", "c"]
    assert [tag.name for tag in root[1:3]] == ["a", "b"]
    assert root.index(e) == 3
    assert d.parent is root
    assert root.insert(99, bkzova.Tag("z")).name == root[-1].name == "z"
    with pytest.raises(IndexError):
        root[5 + 1]
    with pytest.raises(ValueError):
        root.index(bkzova.Tag("stranger"))
    with pytest.raises(TypeError):
        root.append("not a tag")


def test_moving_a_sub_tree():
    root = bkzova.parse(ORDER)
    item, customer = root[0], root[1]
    customer.insert(0, item)
    assert [tag.name for tag in root] == ["customer"]
    assert [tag.name for tag in customer] == ["item", "address"]
    assert item.parent is customer
    root.append(customer[1])  # a grandchild moves up
    assert [tag.name for tag in root] == ["customer", "address"]


def test_cycles_are_refused():
    root = bkzova.parse(ORDER)
    before = shape(root)
    for holder in (root, root[1], root[1][0]):
        with pytest.raises(ValueError):
            holder.append(root)
    with pytest.raises(ValueError):
        root[1][0].append(root[1])
    assert shape(root) == before


def test_pop_and_detach_give_owned_roots():
    root = bkzova.parse(ORDER)
    customer = root.pop()
    assert customer.parent is None and customer.owned
    assert len(root) == 1
    address = customer[0].detach()
    assert address.parent is None and address.owned
    assert len(customer) == 0
    assert address.detach() is address  # a root stays a root
    with pytest.raises(IndexError):
        customer.pop()


def test_clone_is_independent():
    root = bkzova.parse(ORDER)
    copy = root[1].clone()
    assert copy.parent is None and copy.owned
    assert shape(copy) == shape(root[1])
    copy.attrs["city"] = "Paris"
    copy[0].value = "Rue"
    assert root[1].attrs["city"] == "London"
    assert root[1][0].value == "Baker St"
    assert len(root) == 2  # the source stays in place


def test_walk_is_depth_first_in_order():
    root = bkzova.parse(ORDER)
    assert [(depth, tag.name) for depth, tag in root.walk()] == [(0, "order"), (1, "item"), (1, "customer"),
                                                                  (2, "address")]


def test_deep_tree_needs_no_recursion():
    depth = 20000
    root = bkzova.parse(b"<a>" * depth + b"x" + b"</a>" * depth)
    deepest = None
    for deepest in root.walk():
        pass
    assert deepest[0] == depth - 1
    assert deepest[1].value == "x"
    assert deepest[1].parent.parent.parent is deepest[1].parent.parent.parent
