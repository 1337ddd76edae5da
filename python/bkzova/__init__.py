"""Python access to bkZova: XML text to an in-memory tree of tags.

    import bkzova
    root = bkzova.parse("order.xml")            # a path, a binary file or bytes
    root = bkzova.fromstring("<order id='7'><item/></order>")
    for child in root:                          # a Tag is a Sequence of sub-tags
        print(child.name, child.value, child.attrs.items())
    root.get("id")                              # an attribute, or None
    root.attrs["checked"] = "yes"               # attrs: a mapping-like view
    items = root.findall("item")                # sub-tags by name, or by ElementTree's path
    for tag in root.iter("item"): ...           # the whole tree, document order
    root[-1].append(root[0])                    # moves a sub-tree
    copy = root.clone()

A rejected document raises ParseError, a SyntaxError with expat's message,
`code` and `position` (line, column), as ElementTree's.

Ownership. The library frees every tag it allocates; this package decides
only when to ask it to, and never frees a tag that a tree still holds:

- A Tag that owns a root (from parse(), Tag(name), clone(), pop() or
  detach()) frees that root, with its whole tree, when it is collected.
- A borrowed Tag (a sub-tag or a parent) keeps the object of its parent, and
  so the whole chain up to the owning root, alive.
- A detached sub-tag becomes an owning root.
- A root attached to another tag (insert(), append()) stops owning; its tree
  frees it.
- remove(), del tag[i] and clear() free sub-trees at once; Tag objects that
  pointed into them are marked freed, and using one raises FreedTagError.

Strings are str (UTF-8 on the library side; bytes that are not UTF-8 come
back as surrogate escapes and round-trip). A str or bytes holding a zero
character is refused, since the library would cut it short there.

Threads: a tree, and each Parser, must be used from one thread at a time;
separate trees may be used from different threads.

The library is found through the environment variable BKZOVA_LIBRARY (a
path), then under its usual file name on the loader's search path.

Reading goes through the compiled extension bkzova._ext when it was built
(`backend` is then "extension"), through ctypes otherwise ("ctypes"); the
environment variable BKZOVA_CTYPES=1 forces the ctypes path. Both give the
same API over the same library.
"""

from ._backend import Attrs, FreedTagError, Tag, backend
from ._parser import ParseError, Parser, fromstring, parse

__all__ = ["Attrs", "FreedTagError", "ParseError", "Parser", "Tag", "fromstring", "parse"]
__version__ = "1.0.0"
