#!/usr/bin/env python3
"""Tests of the ctypes module: the API, and above all that Python objects
never free a tag that a tree still holds, nor use one that was freed.

usage: test_bkzova.py [SAMPLE.xml] [unittest options]
"""
import gc
import os
import sys
import threading
import unittest

import bkzova

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "samples", "order.xml")
EXPORTS = os.path.join(HERE, "..", "..", "cmake", "exports.txt")

ORDER = (b'<?xml version="1.0"?>\n<order id="7" note="">\n  Total: <item sku="A1">pen</item> 12 EUR\n'
         b'  <customer name="Ada Lovelace" city="London"><address>Baker St</address></customer>\n</order>\n')


def shape(tag):
    """Everything the tree holds, as plain values, for comparing trees."""
    return (tag.name, tag.value, tag.attrs.items(), [shape(child) for child in tag])


def collect():
    gc.collect()
    gc.collect()


class SignatureTest(unittest.TestCase):
    def test_declares_every_export(self):
        with open(EXPORTS) as listing:
            exported = {line.strip() for line in listing if line.strip()}
        declared = [name for name, _, _ in bkzova._SIGNATURES]
        self.assertEqual(len(declared), len(set(declared)))
        self.assertEqual(set(declared), exported)
        for name in declared:
            function = getattr(bkzova._lib, name)
            self.assertIsNotNone(function.argtypes, name)


class ParseTest(unittest.TestCase):
    def test_reads_names_values_attributes_and_sub_tags(self):
        root = bkzova.parse(ORDER)
        self.assertEqual(root.name, "order")
        self.assertEqual(root.value, "Total:12 EUR")
        self.assertEqual(root.attrs.items(), [("id", "7")])  # an empty value is dropped
        self.assertEqual([child.name for child in root], ["item", "customer"])
        self.assertEqual(root[0].value, "pen")
        self.assertEqual(root[-1][0].value, "Baker St")
        self.assertIsNone(root.parent)

    def test_any_chunk_size_gives_the_same_tree(self):
        whole = shape(bkzova.parse(ORDER))
        for chunk_size in (1, 2, 3, 7, 64):
            self.assertEqual(shape(bkzova.parse(ORDER, chunk_size)), whole, chunk_size)

    def test_sample_file_in_chunks(self):
        with open(SAMPLE, "rb") as sample:
            whole = shape(bkzova.parse(sample.read()))
        self.assertEqual(shape(bkzova.parse_file(SAMPLE, 5)), whole)
        with open(SAMPLE, "rb") as sample:
            self.assertEqual(shape(bkzova.parse_file(sample, 1)), whole)

    def test_utf16_document_reads_as_str(self):
        text = '<?xml version="1.0" encoding="UTF-16"?><a b="\u00e9t\u00e9">\u20ac</a>'
        root = bkzova.parse(text.encode("utf-16"))
        self.assertEqual((root.attrs["b"], root.value), ("\u00e9t\u00e9", "\u20ac"))

    def test_malformed_and_unfinished_documents_raise(self):
        for document in (b"<a><b></a>", b"<a>", b"", b"<a/><b/>", b"text"):
            with self.assertRaises(bkzova.ParseError, msg=document):
                bkzova.parse(document)

    def test_failed_parser_refuses_more_input(self):
        parser = bkzova.Parser()
        with self.assertRaises(bkzova.ParseError):
            parser.feed(b"<a></b>")
        with self.assertRaises(bkzova.ParseError):
            parser.feed(b"<a/>", final=True)
        with self.assertRaises(bkzova.ParseError):
            parser.close()

    def test_incremental_parser(self):
        parser = bkzova.Parser()
        parser.feed(b"<a x='1'>he")
        parser.feed(b"llo</a>")
        root = parser.close()
        self.assertEqual((root.name, root.value, root.attrs["x"]), ("a", "hello", "1"))


class TagTest(unittest.TestCase):
    def test_new_tag(self):
        tag = bkzova.Tag("item")
        self.assertEqual((tag.name, tag.value, len(tag), len(tag.attrs)), ("item", "", 0, 0))
        self.assertTrue(tag)  # no sub-tags, still true
        with self.assertRaises(ValueError):
            bkzova.Tag("")
        with self.assertRaises(ValueError):
            bkzova.Tag("a\0b")

    def test_value_is_settable(self):
        tag = bkzova.Tag("a")
        tag.value = "  spaced \n"
        self.assertEqual(tag.value, "  spaced \n")
        tag.value = None
        self.assertEqual(tag.value, "")
        tag.value = b"\xff\xfe"  # not UTF-8: comes back as surrogate escapes
        self.assertEqual(tag.value.encode("utf-8", "surrogateescape"), b"\xff\xfe")
        with self.assertRaises(ValueError):
            tag.value = "cut\0short"

    def test_handles_are_identities(self):
        root = bkzova.parse(ORDER)
        self.assertIs(root[0], root[0])
        self.assertIs(root[0].parent, root)
        self.assertIs(root[1][0].parent.parent, root)
        self.assertIn(root[1], root)
        self.assertNotIn(root[1][0], root)

    def test_insert_append_and_positions(self):
        root = bkzova.Tag("root")
        a, b, c = (root.append(bkzova.Tag(name)) for name in "abc")
        d = root.insert(0, bkzova.Tag("d"))
        e = root.insert(-1, bkzova.Tag("e"))  # before the last, as list.insert
        self.assertEqual([tag.name for tag in root], ["d", "a", "b", "e", "c"])
        root.insert(0, c)  # already a sub-tag: stays where it is
        self.assertEqual([tag.name for tag in root], ["d", "a", "b", "e", "c"])
        self.assertEqual([tag.name for tag in root[1:3]], ["a", "b"])
        self.assertEqual(root.index(e), 3)
        self.assertIs(d.parent, root)

    def test_moving_a_sub_tree(self):
        root = bkzova.parse(ORDER)
        item, customer = root[0], root[1]
        customer.insert(0, item)
        self.assertEqual([tag.name for tag in root], ["customer"])
        self.assertEqual([tag.name for tag in customer], ["item", "address"])
        self.assertIs(item.parent, customer)
        root.append(customer[1])  # a grandchild moves up
        self.assertEqual([tag.name for tag in root], ["customer", "address"])

    def test_cycles_are_refused(self):
        root = bkzova.parse(ORDER)
        before = shape(root)
        for holder in (root, root[1], root[1][0]):
            with self.assertRaises(ValueError):
                holder.append(root)
        with self.assertRaises(ValueError):
            root[1][0].append(root[1])
        self.assertEqual(shape(root), before)

    def test_pop_and_detach_give_owned_roots(self):
        root = bkzova.parse(ORDER)
        customer = root.pop()
        self.assertIsNone(customer.parent)
        self.assertEqual(len(root), 1)
        address = customer[0].detach()
        self.assertIsNone(address.parent)
        self.assertEqual(len(customer), 0)
        self.assertIs(address.detach(), address)  # a root stays a root
        with self.assertRaises(IndexError):
            customer.pop()

    def test_clone_is_independent(self):
        root = bkzova.parse(ORDER)
        copy = root[1].clone()
        self.assertIsNone(copy.parent)
        self.assertEqual(shape(copy), shape(root[1]))
        copy.attrs["city"] = "Paris"
        copy[0].value = "Rue"
        self.assertEqual(root[1].attrs["city"], "London")
        self.assertEqual(root[1][0].value, "Baker St")
        self.assertEqual(len(root), 2)  # the source stays in place

    def test_walk_is_depth_first_in_order(self):
        root = bkzova.parse(ORDER)
        self.assertEqual([(depth, tag.name) for depth, tag in root.walk()],
                         [(0, "order"), (1, "item"), (1, "customer"), (2, "address")])

    def test_deep_tree_needs_no_recursion(self):
        depth = 20000
        root = bkzova.parse(b"<a>" * depth + b"x" + b"</a>" * depth)
        deepest = None
        for deepest in root.walk():
            pass
        self.assertEqual(deepest[0], depth - 1)
        self.assertEqual(deepest[1].value, "x")
        self.assertIs(deepest[1].parent.parent.parent, deepest[1].parent.parent.parent)


class AttrsTest(unittest.TestCase):
    def test_mapping_by_name(self):
        attrs = bkzova.Tag("a").attrs
        attrs["id"] = "7"
        attrs["sku"] = "A1"
        attrs["id"] = "8"  # replaces in place
        self.assertEqual(attrs.items(), [("id", "8"), ("sku", "A1")])
        self.assertEqual(attrs["sku"], "A1")
        self.assertIn("id", attrs)
        self.assertNotIn("ID", attrs)  # names match exactly
        self.assertEqual(attrs.get("none", "default"), "default")
        del attrs["id"]
        self.assertEqual(list(attrs), ["sku"])
        with self.assertRaises(KeyError):
            attrs["id"]
        with self.assertRaises(KeyError):
            del attrs["id"]

    def test_duplicates_by_index(self):
        attrs = bkzova.Tag("a").attrs
        attrs.add("x", "1")
        attrs.add("y", "2")
        attrs.add("x", "3")
        self.assertEqual(len(attrs), 3)
        self.assertEqual(list(attrs), ["x", "y", "x"])
        self.assertEqual(attrs["x"], "1")  # by name: the first entry
        self.assertEqual(attrs.getall("x"), ["1", "3"])
        self.assertEqual(attrs[2], ("x", "3"))
        self.assertEqual(attrs[-1], ("x", "3"))
        attrs[1] = ("x", "0")  # renamed; by name still reaches index 0
        self.assertEqual(attrs["x"], "1")
        del attrs[0]
        self.assertEqual(attrs.items(), [("x", "0"), ("x", "3")])
        with self.assertRaises(IndexError):
            attrs[2]
        with self.assertRaises(IndexError):
            del attrs[-3]
        attrs.clear()
        self.assertEqual(len(attrs), 0)

    def test_empty_names_and_values_are_refused(self):
        attrs = bkzova.Tag("a").attrs
        attrs["k"] = "v"
        for call in (lambda: attrs.__setitem__("k", ""), lambda: attrs.__setitem__("", "v"),
                     lambda: attrs.add("k", ""), lambda: attrs.__setitem__(0, ("", "v"))):
            with self.assertRaises(ValueError):
                call()
        self.assertEqual(attrs.items(), [("k", "v")])


class OwnershipTest(unittest.TestCase):
    """The library would crash or corrupt memory if a rule here were broken:
    a borrowed tag freed with its tree while still in use, or a tag freed
    twice."""

    def test_borrowed_tag_keeps_its_tree_alive(self):
        address = bkzova.parse(ORDER)[1][0]  # the root object is gone at once
        collect()
        self.assertEqual(address.value, "Baker St")
        self.assertEqual(address.parent.parent.name, "order")
        attrs = bkzova.parse(ORDER).attrs  # a view keeps its tag alive too
        collect()
        self.assertEqual(attrs["id"], "7")

    def test_detached_sub_tree_outlives_its_former_tree(self):
        root = bkzova.parse(ORDER)
        customer = root.pop(1)
        del root
        collect()
        self.assertEqual(customer[0].value, "Baker St")

    def test_moved_sub_tree_lives_with_its_new_tree(self):
        source = bkzova.parse(ORDER)
        target = bkzova.Tag("target")
        target.append(source[1])
        del source
        collect()
        self.assertEqual(target[0][0].value, "Baker St")
        kept = target[0][0]
        del target
        collect()  # the borrowed tag now keeps the target tree alive
        self.assertEqual(kept.parent.parent.name, "target")

    def test_a_root_handed_to_a_tree_is_no_longer_freed_by_python(self):
        child = bkzova.Tag("child")
        holder = bkzova.Tag("holder")
        holder.append(child)
        del holder
        collect()
        self.assertEqual(child.parent.name, "holder")
        del child
        collect()  # the tree is freed once, through its root

    def test_removed_and_cleared_sub_trees_mark_their_objects_freed(self):
        root = bkzova.parse(ORDER)
        customer, address, item = root[1], root[1][0], root[0]
        root.remove(customer)
        for tag in (customer, address):
            self.assertTrue(tag.freed)
            with self.assertRaises(bkzova.FreedTagError):
                tag.name
        self.assertFalse(item.freed)
        with self.assertRaises(ValueError):
            root.remove(bkzova.Tag("stranger"))
        root.append(bkzova.Tag("new"))
        kept = root
        root.clear()
        self.assertEqual(len(root), 0)
        self.assertTrue(item.freed)
        self.assertFalse(kept.freed)
        with self.assertRaises(bkzova.FreedTagError):
            bkzova.Tag("x").append(item)

    def test_del_by_index_frees_that_sub_tree(self):
        root = bkzova.parse(ORDER)
        item = root[0]
        del root[0]
        self.assertTrue(item.freed)
        self.assertEqual([tag.name for tag in root], ["customer"])
        for name in "abc":
            root.append(bkzova.Tag(name))
        doomed = root[1:3]
        del root[1:3]
        self.assertTrue(all(tag.freed for tag in doomed))
        self.assertEqual([tag.name for tag in root], ["customer", "c"])

    def test_free_and_with_block(self):
        root = bkzova.parse(ORDER)
        inner = root[1][0]
        with self.assertRaises(ValueError):
            inner.free()  # held by a tree
        root.free()
        self.assertTrue(inner.freed and root.freed)
        with bkzova.parse(ORDER) as scoped:
            address = scoped[1][0]
        self.assertTrue(address.freed)

    def test_many_trees_on_many_threads(self):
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
        self.assertEqual(errors, [])


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1].endswith(".xml"):
        SAMPLE = sys.argv.pop(1)
    unittest.main(verbosity=1)
