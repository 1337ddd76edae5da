#!/usr/bin/env python3
"""The Python package against xml.etree.ElementTree on one document, in one
process, rounds interleaved: parse, a walk, a walk reading every name,
reading every attribute of every tag, find() in each child of the root,
iter(name), and parse plus collecting every glob pattern (freedesktop.org.xml's
own use). Prints a Markdown table of the fastest of the rounds (on a shared
machine other work only ever adds time) and its ratio to ElementTree's, then
four walks of four trees on four threads against the same four one after
another.

usage: python_bench.py DOCUMENT [ROUNDS]     (bkzova and its library found as usual)
       python_bench.py --generate PATH MIB   writes a document of at least MIB MiB
"""
import gc
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree

import bkzova

# The names looked for in each child and by iter(name): in freedesktop.org.xml
# and in the generated document alike.
CHILD_NAME = "comment"
ITER_NAME = "glob"


def local_name(name):
    return name.rpartition("}")[2]


def et_operations(path):
    tree = {}

    def parse():
        tree["root"] = ElementTree.parse(path).getroot()
        root = tree["root"]
        tree["ns"] = root.tag[:-len(local_name(root.tag))]

    def walk():
        for _ in tree["root"].iter():
            pass

    def names():
        for element in tree["root"].iter():
            element.tag

    def attributes():
        for element in tree["root"].iter():
            element.items()

    def find():
        name = tree["ns"] + CHILD_NAME
        for child in tree["root"]:
            child.find(name)

    def iter_name():
        for _ in tree["root"].iter(tree["ns"] + ITER_NAME):
            pass

    def globs():
        root = ElementTree.parse(path).getroot()
        namespace = root.tag[:-len(local_name(root.tag))]
        return [element.get("pattern") for element in root.iter(namespace + "glob")]

    return tree, {"parse": parse, "walk": walk, "walk with names": names, "every attribute": attributes,
                  "find in each child": find, "iter(name)": iter_name, "parse + every glob pattern": globs}


def zova_operations(path):
    tree = {}

    def parse():
        tree["root"] = bkzova.parse(path)

    def walk():
        for _ in tree["root"].iter():
            pass

    def names():
        for tag in tree["root"].iter():
            tag.name

    def attributes():
        for tag in tree["root"].iter():
            tag.attrs.items()

    def find():
        for child in tree["root"]:
            child.find(CHILD_NAME)

    def iter_name():
        for _ in tree["root"].iter(ITER_NAME):
            pass

    def globs():
        return [tag.get("pattern") for tag in bkzova.parse(path).iter("glob")]

    return tree, {"parse": parse, "walk": walk, "walk with names": names, "every attribute": attributes,
                  "find in each child": find, "iter(name)": iter_name, "parse + every glob pattern": globs}


def timed(function):
    gc.collect()
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def threads_against_sequence(parse, walk, rounds):
    """Fastest time of four walks of four trees on four threads, and of the
    same four walks one after another."""
    trees = [parse() for _ in range(4)]
    best_threads = best_sequence = float("inf")
    for _ in range(rounds):
        threads = [threading.Thread(target=walk, args=(tree,)) for tree in trees]
        gc.collect()
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        best_threads = min(best_threads, time.perf_counter() - start)
        gc.collect()
        start = time.perf_counter()
        for tree in trees:
            walk(tree)
        best_sequence = min(best_sequence, time.perf_counter() - start)
    return best_threads, best_sequence


def walk_tree(root):
    for _ in root.iter():
        pass


def generate(path, mebibytes):
    """freedesktop.org.xml's records, numbered apart, under one root until the
    document holds at least `mebibytes` MiB."""
    record = ('<mime-type type="application/x-kind-{n}"><comment>Document of kind {n}</comment>'
              '<comment xml:lang="de">Dokument der Art {n}</comment><acronym>K{n}</acronym>'
              '<sub-class-of type="text/plain"/><generic-icon name="text-x-generic"/>'
              '<glob pattern="*.k{n}"/><glob pattern="*.kind{n}" weight="60"/>'
              '<magic priority="50"><match type="string" value="KIND{n}" offset="0"/></magic></mime-type>\n')
    target = mebibytes << 20
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">\n')
        written = n = 0
        while written < target:
            text = "".join(record.format(n=n + i) for i in range(1000))
            out.write(text)
            written += len(text)
            n += 1000
        out.write("</mime-info>\n")


def main(argv):
    if len(argv) == 4 and argv[1] == "--generate":
        generate(argv[2], int(argv[3]))
        return 0
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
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
    print(f"{path}: {count} tags, fastest of {rounds} rounds, Python {sys.version.split()[0]}, "
          f"bkzova through its {getattr(bkzova, 'backend', 'ctypes')}\n")
    print("| operation | bkzova | ElementTree | ratio |\n|---|---|---|---|")
    for name in names:
        ours = min(times[("bkzova", name)])
        theirs = min(times[("ElementTree", name)])
        print(f"| {name} | {ours * 1000:.1f} ms | {theirs * 1000:.1f} ms | {ours / theirs:.2f} |")
    if count <= 200_000:
        print("\nFour walks of four trees: on four threads, and one after another\n")
        print("| library | four threads | one after another | ratio |\n|---|---|---|---|")
        for library, parse in (("bkzova", lambda: bkzova.parse(path)),
                               ("ElementTree", lambda: ElementTree.parse(path).getroot())):
            threaded, sequence = threads_against_sequence(parse, walk_tree, max(3, rounds // 2))
            print(f"| {library} | {threaded * 1000:.1f} ms | {sequence * 1000:.1f} ms | "
                  f"{threaded / sequence:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
