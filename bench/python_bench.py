#!/usr/bin/env python3
"""The Python package against xml.etree.ElementTree on one document, in one
process, rounds interleaved: parse, the first walk over the fresh tree,
reading every attribute of every tag, a second walk (caches warm), and
parse plus collecting every glob pattern (freedesktop.org.xml's own use).
Prints a Markdown table of the fastest of the rounds (on a shared machine
other work only ever adds time) and its ratio to ElementTree's.

usage: python_bench.py DOCUMENT [ROUNDS]     (bkzova and its library found as usual)
"""
import gc
import sys
import time
import xml.etree.ElementTree as ElementTree

import bkzova


def local_name(name):
    return name.rpartition("}")[2]


def et_operations(path):
    tree = {}

    def parse():
        tree["root"] = ElementTree.parse(path).getroot()

    def walk():
        for _ in tree["root"].iter():
            pass

    def attributes():
        for element in tree["root"].iter():
            element.items()

    def globs():
        root = ElementTree.parse(path).getroot()
        namespace = root.tag[:-len(local_name(root.tag))]
        return [element.get("pattern") for element in root.iter(namespace + "glob")]

    return tree, {"parse": parse, "walk": walk, "read every attribute": attributes, "walk again": walk,
                  "parse + every glob pattern": globs}


def zova_operations(path):
    tree = {}

    def parse():
        tree["root"] = bkzova.parse(path)

    def walk():
        for _ in tree["root"].iter():
            pass

    def attributes():
        for tag in tree["root"].iter():
            tag.attrs.items()

    def globs():
        return [tag.get("pattern") for tag in bkzova.parse(path).iter("glob")]

    return tree, {"parse": parse, "walk": walk, "read every attribute": attributes, "walk again": walk,
                  "parse + every glob pattern": globs}


def timed(function):
    gc.collect()
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    path = argv[1]
    rounds = int(argv[2]) if len(argv) == 3 else 9
    libraries = {"bkzova": zova_operations(path), "ElementTree": et_operations(path)}
    names = list(libraries["bkzova"][1])
    times = {(library, name): [] for library in libraries for name in names}
    for round_number in range(rounds):
        order = list(libraries) if round_number % 2 == 0 else list(reversed(libraries))
        for library in order:
            tree, operations = libraries[library]
            for name in names:
                times[(library, name)].append(timed(operations[name]))
            tree.clear()  # the tree goes before the other library's round
    count = sum(1 for _ in bkzova.parse(path).iter())
    print(f"{path}: {count} tags, fastest of {rounds} rounds, Python {sys.version.split()[0]}\n")
    print("| operation | bkzova | ElementTree | ratio |\n|---|---|---|---|")
    for name in names:
        ours = min(times[("bkzova", name)])
        theirs = min(times[("ElementTree", name)])
        print(f"| {name} | {ours * 1000:.1f} ms | {theirs * 1000:.1f} ms | {ours / theirs:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
