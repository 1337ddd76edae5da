"""Which Python object frees which tree. The library would crash or corrupt
memory if a rule here were broken (a borrowed tag freed with its tree while
still in use, or a tag freed twice); the packaging tests run this file
against a library built with AddressSanitizer, which turns either into a
reported error."""
import threading

import pytest

import bkzova
from bkzova import _tag
from conftest import ORDER, collect


@pytest.fixture
def deleted(monkeypatch):
    """The addresses that the package hands to bkDeleteZovaTag, in order."""
    calls = []
    real = _tag.lib.bkDeleteZovaTag

    def counting(address):
        calls.append(address)
        real(address)

    monkeypatch.setattr(bkzova.Tag, "_delete", staticmethod(counting))
    return calls


def test_an_owning_root_is_freed_once_when_collected(deleted):
    root = bkzova.parse(ORDER)
    address = root._address
    del root
    collect()
    assert deleted == [address]
    tag = bkzova.Tag("a")
    tag.append(bkzova.Tag("b"))
    address = tag._address
    del tag
    collect()
    assert deleted[1:] == [address]  # the held child goes with its root


def test_borrowed_tag_keeps_its_tree_alive(deleted):
    address = bkzova.parse(ORDER)[1][0]  # the root object is gone at once
    collect()
    assert deleted == []
    assert address.value == "Baker St"
    assert address.parent.parent.name == "order"
    attrs = bkzova.parse(ORDER).attrs  # a view keeps its tag alive too
    collect()
    assert attrs["id"] == "7"
    del address, attrs
    collect()
    assert len(deleted) == 2


def test_detached_sub_tree_becomes_an_owning_root(deleted):
    root = bkzova.parse(ORDER)
    customer = root.pop(1)
    assert customer.owned
    root_address, customer_address = root._address, customer._address
    del root
    collect()
    assert deleted == [root_address]
    assert customer[0].value == "Baker St"
    address = customer[0].detach()  # detach() on the sub-tag itself
    del customer
    collect()
    assert deleted == [root_address, customer_address]
    assert address.value == "Baker St"


def test_moved_sub_tree_lives_with_its_new_tree(deleted):
    source = bkzova.parse(ORDER)
    target = bkzova.Tag("target")
    target.append(source[1])
    del source
    collect()
    assert target[0][0].value == "Baker St"
    kept = target[0][0]
    target_address = target._address
    del target
    collect()  # the borrowed tag now keeps the target tree alive
    assert kept.parent.parent.name == "target"
    del kept
    collect()
    assert deleted[-1] == target_address and len(deleted) == 2


def test_a_root_attached_elsewhere_stops_owning(deleted):
    child = bkzova.Tag("child")
    holder = bkzova.Tag("holder")
    holder.append(child)
    assert not child.owned
    del holder
    collect()
    assert child.parent.name == "holder"
    holder_address = child.parent._address
    del child
    collect()  # the tree is freed once, through its root
    assert deleted == [holder_address]


def test_a_clone_owns_its_copy(deleted):
    root = bkzova.parse(ORDER)
    copy = root[1].clone()
    addresses = {root._address, copy._address}
    del root, copy
    collect()
    assert set(deleted) == addresses and len(deleted) == 2


def test_removed_and_cleared_sub_trees_mark_their_objects_freed():
    root = bkzova.parse(ORDER)
    customer, address, item = root[1], root[1][0], root[0]
    root.remove(customer)
    for tag in (customer, address):
        assert tag.freed
        with pytest.raises(bkzova.FreedTagError):
            tag.name
    assert not item.freed
    with pytest.raises(ValueError):
        root.remove(bkzova.Tag("stranger"))
    root.append(bkzova.Tag("new"))
    kept = root
    root.clear()
    assert len(root) == 0
    assert item.freed
    assert not kept.freed
    with pytest.raises(bkzova.FreedTagError):
        bkzova.Tag("x").append(item)


def test_del_by_index_frees_that_sub_tree():
    root = bkzova.parse(ORDER)
    item = root[0]
    del root[0]
    assert item.freed
    assert [tag.name for tag in root] == ["customer"]
    for name in "abc":
        root.append(bkzova.Tag(name))
    doomed = root[1:3]
    del root[1:3]
    assert all(tag.freed for tag in doomed)
    assert [tag.name for tag in root] == ["customer", "c"]


def test_free_and_with_block(deleted):
    root = bkzova.parse(ORDER)
    inner = root[1][0]
    with pytest.raises(ValueError):
        inner.free()  # held by a tree
    root.free()
    assert inner.freed and root.freed
    with bkzova.parse(ORDER) as scoped:
        address = scoped[1][0]
    assert address.freed
    del root, inner, scoped, address
    collect()
    assert len(deleted) == 2  # each tree once, at free() and at the block's end


def test_many_trees_on_many_threads():
    errors = []

    def work():
        try:
            for _ in range(200):
                root = bkzova.parse(ORDER, 5)
                root.append(root[0].clone())
                assert [tag.name for tag in root] == ["item", "customer", "item"]
        except Exception as error:  # reported below, in the main thread
            errors.append(error)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []


# Every way of reaching a tag gives its one object, so freeing a sub-tree
# marks every object in it, however it was reached.
REACH = {
    "index": lambda root: root[1][0],
    "iteration": lambda root: list(list(root)[1])[0],
    "iter()": lambda root: list(root.iter("address"))[0],
    "walk()": lambda root: [tag for _, tag in root.walk()][3],
    "find()": lambda root: root.find("customer").find("address"),
    "slice": lambda root: root[1:][0][0:1][0],
}


@pytest.mark.parametrize("reach", REACH.values(), ids=REACH.keys())
def test_one_object_per_tag_however_reached(reach):
    root = bkzova.parse(ORDER)
    address = reach(root)
    assert all(other(root) is address for other in REACH.values())
    assert address.parent is root[1]
    root.clear()
    assert address.freed
    with pytest.raises(bkzova.FreedTagError):
        address.value


@pytest.mark.parametrize("reach", REACH.values(), ids=REACH.keys())
def test_an_object_reached_any_way_keeps_its_tree(reach, deleted):
    address = reach(bkzova.parse(ORDER))
    collect()
    assert deleted == [] and address.value == "Baker St"
    root_address = address.parent.parent._address
    del address
    collect()
    assert deleted == [root_address]


def test_moved_objects_are_freed_with_their_new_tree():
    source = bkzova.parse(ORDER)
    target = bkzova.Tag("target")
    customer, address = source[1], source[1][0]
    target.append(customer)
    assert address.parent is customer and customer.parent is target
    assert customer not in source and target[0] is customer
    source.clear()  # the customer left before: untouched
    assert not address.freed
    target.remove(customer)
    assert customer.freed and address.freed


def test_popped_object_is_the_one_reached_before(deleted):
    root = bkzova.parse(ORDER)
    customer = root[1]
    address = customer[0]
    assert root.pop(1) is customer and customer.owned and customer.parent is None
    assert address.parent is customer
    root.append(customer)  # a root that Python owned goes back into a tree
    assert not customer.owned and root[-1] is customer
    del customer, address
    collect()
    assert deleted == []
    root_address = root._address
    del root
    collect()
    assert deleted == [root_address]


def test_many_live_sub_tag_objects_keep_one_object_per_tag():
    # More live sub-tag objects than a holder lists without a table.
    root = bkzova.fromstring(b"<r>" + b"<c/>" * 40 + b"</r>")
    kept = list(root)
    assert all(root[index] is tag for index, tag in enumerate(kept))
    other = bkzova.Tag("other")
    assert other.append(kept[7]) is kept[7] and other[0] is kept[7] and kept[7].parent is other
    assert root[7] is kept[8] and kept[7] not in root
    root.remove(kept[3])
    assert [tag for tag in kept if tag.freed] == [kept[3]]
    assert [root.index(tag) for tag in kept[:3]] == [0, 1, 2]
    assert root.pop(0) is kept[0] and kept[0].owned
    root.clear()
    assert [tag for tag in kept if not tag.freed] == [kept[0], kept[7]]
    if bkzova.backend == "extension":
        from bkzova import _ext
        del kept
        collect()
        assert _ext.table_size()[0] == 0


def test_a_deep_chain_of_objects_goes_without_recursion():
    depth = 300_000
    root = bkzova.parse(b"<a>" * depth + b"</a>" * depth)
    deepest = None
    for deepest in root.iter():
        pass
    del root
    assert deepest.parent.parent.name == "a"  # it keeps the whole chain alive
    del deepest  # 300,000 objects go, each dropping its holder's
    collect()


def test_random_edits_keep_objects_and_tree_in_step():
    # A model of the tree (ids in nested lists) beside the real one, edited
    # at random while objects are kept, dropped and walked: the shape, the
    # identity of objects and the freed marks must agree after every step.
    import random
    rng = random.Random(29)
    counter = iter(range(1, 10**6))

    def new_tag():
        tag = bkzova.Tag("t")
        tag.attrs["id"] = str(next(counter))
        return tag

    root = new_tag()
    kept = {}  # id -> object kept alive by the test
    for step in range(2000):
        tags = list(root.iter())
        # half the time near the top, so that some tags get many sub-tags
        tag = rng.choice(tags[:4] if rng.random() < 0.5 else tags)
        action = rng.randrange(10)
        if action < 4:
            tag.insert(rng.randrange(len(tag) + 1), new_tag())
        elif action == 4 and len(tag):
            child = tag.pop(rng.randrange(len(tag)))
            inside = set(child.iter())
            if rng.random() < 0.5:
                rng.choice([t for t in tags if not t.freed and t not in inside]).append(child)
        elif action == 5 and len(tag):
            doomed = list(tag[rng.randrange(len(tag))].iter())
            tag.remove(doomed[0])
            assert all(t.freed for t in doomed)
        elif action == 6 and tag is not root and rng.random() < 0.1:
            doomed = list(tag.iter())[1:]
            tag.clear()
            assert all(t.freed for t in doomed) and not tag.freed
        elif action == 7:
            kept[tag.get("id")] = tag
        elif action == 8 and kept:
            kept.pop(rng.choice(list(kept)))
        elif action == 9:
            for seen in root.iter():  # a walk that edits the tree on the way
                if rng.random() < 0.05 and len(seen):
                    seen.remove(seen[-1])
        for identity, tag in list(kept.items()):
            if tag.freed:
                del kept[identity]
        by_id = {tag.get("id"): tag for tag in root.iter()}
        assert len(by_id) == len(list(root.iter()))  # one object per tag
        for identity, tag in kept.items():  # in this tree, or in one popped off it
            top = tag
            while top.parent is not None:
                top = top.parent
            assert (by_id.get(identity) is tag) == (top is root)
            assert top is root or top.owned
        for parent in root.iter():
            for index, child in enumerate(parent):
                assert child.parent is parent and parent[index] is child
    del tags, tag, top, kept, by_id
    collect()
