#!/usr/bin/env python3
"""Prints the tree of an XML document with bkZova, one tag a line. Needs the
bkzova package (python/ or the Debian package python3-bkzova).

usage: tree.py FILE [CHUNK_BYTES]
"""
import sys

import bkzova


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    chunk_bytes = int(argv[2]) if len(argv) == 3 else 1 << 16
    try:
        root = bkzova.parse(argv[1], chunk_bytes)
    except OSError as error:
        print(f"tree.py: {error}", file=sys.stderr)
        return 2
    except bkzova.ParseError as error:
        print(f"tree.py: {argv[1]}: {error}", file=sys.stderr)
        return 1
    with root:  # frees the tree at the end of the block
        for depth, tag in root.walk():
            attrs = "".join(f' {name}="{value}"' for name, value in tag.attrs.items())
            value = f": {tag.value}" if tag.value else ""
            print(f"{'  ' * depth}{tag.name}{attrs}{value}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
