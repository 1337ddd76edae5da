"""Python access to bkZova through ctypes (standard library only).

    import bkzova
    root = bkzova.parse_file("order.xml")       # or bkzova.parse(b"<a/>")
    for child in root:
        print(child.name, child.value, child.attrs.items())
    root.attrs["checked"] = "yes"
    root[-1].append(root[0])                    # moves a sub-tree
    copy = root.clone()

Ownership. The library frees every tag it allocates; this module decides only
when to ask it to. A Tag object frees its tag when Python finalises it, and
only if that tag is a root that Python owns: one from Tag(name), clone(),
parse(), pop() or detach(). A Tag that a tree holds is borrowed: it keeps its
parent's Tag object, and so the whole chain up to the owning root, alive, so
that a borrowed tag is never freed under it. Handing a root to another tag
(insert, append) makes it borrowed. remove(), del tag[i] and clear() free
sub-trees at once; Tag objects that pointed into them are marked freed, and
using one raises FreedTagError.

Strings are str (UTF-8 on the library side; bytes that are not UTF-8 come
back as surrogate escapes and round-trip). A str or bytes holding a zero
character is refused, since the library would cut it short there.

Threads: a tree, and each Parser, must be used from one thread at a time;
separate trees may be used from different threads.

The library is found through the environment variable BKZOVA_LIBRARY (a
path), then under its usual file name on the loader's search path.
"""

import ctypes
import ctypes.util
import os
import sys
import threading
import weakref

__all__ = ["Attrs", "FreedTagError", "ParseError", "Parser", "Tag", "parse", "parse_file"]

_P = ctypes.c_void_p  # both handle kinds are opaque pointers
_S = ctypes.c_char_p  # zero-terminated bytes
_I = ctypes.c_int

# The 26 exports: name, result type, argument types.
_SIGNATURES = (
    ("bkCreateZovaParser", _P, ()),
    ("bkDeleteZovaParser", None, (_P,)),
    ("bkParserZovaBuffer", _I, (_P, _S, _I, _I)),
    ("bkGetParserZova", _P, (_P, _I)),
    ("bkCreateZovaTag", _P, (_S,)),
    ("bkDeleteZovaTag", None, (_P,)),
    ("bkGetZovaTagName", _S, (_P,)),
    ("bkGetZovaTagValue", _S, (_P,)),
    ("bkSetZovaTagValue", _I, (_P, _S)),
    ("bkGetZovaTagParentTag", _P, (_P,)),
    ("bkGetZovaTagSubTagCount", _I, (_P,)),
    ("bkGetZovaTagSubTag", _P, (_P, _I, _I)),
    ("bkAddZovaTagSubTag", _P, (_P, _I, _P)),
    ("bkDelZovaTagSubTag", _I, (_P, _P)),
    ("bkClearZovaTagSubTag", _I, (_P,)),
    ("bkGetZovaTagAttr", _S, (_P, _S)),
    ("bkSetZovaTagAttr", _I, (_P, _S, _S)),
    ("bkDelZovaTagAttr", _I, (_P, _S)),
    ("bkClearZovaTagAttr", _I, (_P,)),
    ("bkGetZovaTagAttrCount", _I, (_P,)),
    ("bkGetZovaTagAttrName", _S, (_P, _I)),
    ("bkGetZovaTagAttrValue", _S, (_P, _I)),
    ("bkSetZovaTagAttrNameValue", _I, (_P, _I, _S, _S)),
    ("bkAddZovaTagAttr", _I, (_P, _S, _S)),
    ("bkRemoveZovaTagAttr", _I, (_P, _I)),
    ("bkCloneZovaTag", _P, (_P,)),
)

# A buffer count is a C int: larger inputs go in pieces of this size.
_MAX_BUFFER = 1 << 30


def _library_candidates():
    explicit = os.environ.get("BKZOVA_LIBRARY")
    if explicit:
        return [explicit]
    if sys.platform == "win32":
        names = ["bkZova.dll"]
    elif sys.platform == "darwin":
        names = ["libbkZova.1.dylib", "libbkZova.dylib"]
    else:
        names = ["libbkZova.so.1"]
    found = ctypes.util.find_library("bkZova")
    return names + ([found] if found else [])


def _load():
    errors = []
    for candidate in _library_candidates():
        try:
            # CDLL: the exports use the C calling convention (cdecl on 32-bit
            # Windows).
            lib = ctypes.CDLL(candidate)
            break
        except OSError as error:
            errors.append(str(error))
    else:
        raise OSError("bkZova library not found (set BKZOVA_LIBRARY): " + "; ".join(errors))
    for name, restype, argtypes in _SIGNATURES:
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


_lib = _load()


class ParseError(ValueError):
    """The document is not well-formed XML, or it ended too early."""


class FreedTagError(ValueError):
    """The tag behind this object has been freed with the tree that held it."""


def _encode(text, what="string"):
    if isinstance(text, str):
        data = text.encode("utf-8", "surrogateescape")
    elif isinstance(text, (bytes, bytearray)):
        data = bytes(text)
    else:
        raise TypeError(f"{what} must be str or bytes, not {type(text).__name__}")
    if b"\0" in data:
        raise ValueError(f"{what} must not contain a zero character")
    return data


def _decode(data):
    return None if data is None else data.decode("utf-8", "surrogateescape")


# Every live Tag object by the address of its tag, so that one tag has one
# object (handles compare by identity) and so that freeing a sub-tree can
# mark the objects that pointed into it. The lock keeps the table whole when
# separate trees are used from separate threads.
_live_tags = weakref.WeakValueDictionary()
_live_tags_lock = threading.RLock()


class Tag:
    """One element: name, value, ordered attributes and ordered sub-tags.

    Tag(name) makes a new root that Python owns. len(tag) is the number of
    sub-tags, tag[i] the sub-tag at i (borrowed), iter(tag) walks them.
    """

    __slots__ = ("_address", "_keeper", "_owned", "__weakref__")

    def __init__(self, name):
        address = _lib.bkCreateZovaTag(_encode(name, "a tag name"))
        if not address:
            raise ValueError("a tag name must not be empty")
        self._adopt(address, keeper=None, owned=True)

    def _adopt(self, address, keeper, owned):
        self._address = address
        self._keeper = keeper  # the parent's Tag object; None for a root
        self._owned = owned  # True for a root that Python frees
        with _live_tags_lock:
            _live_tags[address] = self

    @classmethod
    def _wrap(cls, address):
        """The Tag object of a borrowed tag, made if none is alive."""
        if not address:
            return None
        # Walk up to the nearest tag that has a live object (every borrowed
        # object keeps its parent's alive, so this is usually one step), then
        # make the missing objects from there down.
        with _live_tags_lock:
            missing = []
            keeper = None
            while address:
                keeper = _live_tags.get(address)
                if keeper is not None:
                    break
                missing.append(address)
                address = _lib.bkGetZovaTagParentTag(address)
            for address in reversed(missing):
                tag = cls.__new__(cls)
                # A root without a live object was never Python's: never free it.
                tag._adopt(address, keeper=keeper, owned=False)
                keeper = tag
            return keeper

    @classmethod
    def _own(cls, address):
        """The Tag object of a root that Python now owns."""
        if not address:
            return None
        with _live_tags_lock:
            tag = _live_tags.get(address)
            if tag is None:
                tag = cls.__new__(cls)
                tag._adopt(address, keeper=None, owned=True)
            else:
                tag._keeper = None
                tag._owned = True
            return tag

    def __del__(self, _delete=_lib.bkDeleteZovaTag):
        if getattr(self, "_owned", False) and self._address:
            _delete(self._address)

    @property
    def _handle(self):
        if self._address is None:
            raise FreedTagError("this tag has been freed")
        return self._address

    def _mark_freed(self):
        with _live_tags_lock:
            _live_tags.pop(self._address, None)
        self._address = None
        self._keeper = None
        self._owned = False

    def _mark_freed_below(self, include_self):
        """Marks every live object in this tag's sub-tree as freed."""
        with _live_tags_lock:
            doomed = []
            for tag in list(_live_tags.values()):
                above = tag if include_self else tag._keeper
                while above is not None and above is not self:
                    above = above._keeper
                if above is self:
                    doomed.append(tag)
            for tag in doomed:
                tag._mark_freed()

    # ---- the tag itself -------------------------------------------------

    @property
    def name(self):
        return _decode(_lib.bkGetZovaTagName(self._handle))

    @property
    def value(self):
        return _decode(_lib.bkGetZovaTagValue(self._handle))

    @value.setter
    def value(self, text):
        data = None if text is None else _encode(text, "a value")
        _lib.bkSetZovaTagValue(self._handle, data)

    @property
    def parent(self):
        """The holding tag, or None for a root."""
        return Tag._wrap(_lib.bkGetZovaTagParentTag(self._handle))

    @property
    def attrs(self):
        return Attrs(self)

    @property
    def freed(self):
        return self._address is None

    def clone(self):
        """A deep, independent copy as a new root that Python owns."""
        address = _lib.bkCloneZovaTag(self._handle)
        if not address:
            raise MemoryError("no memory left for the copy")
        return Tag._own(address)

    def walk(self):
        """Yields (depth, tag) for this tag and every tag below, depth first."""
        pending = [(0, self)]
        while pending:
            depth, tag = pending.pop()
            yield depth, tag
            pending.extend((depth + 1, child) for child in reversed(list(tag)))

    def free(self):
        """Frees a root that Python owns, with its whole tree, at once."""
        if not self._owned:
            raise ValueError("only a root that Python owns can be freed; use remove() on its parent")
        address = self._handle
        self._mark_freed_below(include_self=True)
        _lib.bkDeleteZovaTag(address)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self._owned:
            self.free()

    # ---- sub-tags -------------------------------------------------------

    def __len__(self):
        return _lib.bkGetZovaTagSubTagCount(self._handle)

    def __bool__(self):
        return True  # a tag is a tag, with or without sub-tags

    def _index(self, index):
        count = len(self)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError("sub-tag index out of range")
        return index

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        return Tag._wrap(_lib.bkGetZovaTagSubTag(self._handle, self._index(index), 0))

    def __iter__(self):
        index = 0
        while index < len(self):
            yield self[index]
            index += 1

    def __contains__(self, tag):
        return isinstance(tag, Tag) and tag.parent is self

    def index(self, child):
        for position, tag in enumerate(self):
            if tag is child:
                return position
        raise ValueError("not a sub-tag of this tag")

    def insert(self, position, child):
        """Puts child before position (as list.insert does), moving it out of
        any other holder; a child already here stays where it is. Returns
        child. ValueError if child is this tag or one above it."""
        if not isinstance(child, Tag):
            raise TypeError("child must be a Tag")
        count = len(self)
        if position < 0:
            position = max(0, position + count)
        position = min(position, count)
        if not _lib.bkAddZovaTagSubTag(self._handle, position, child._handle):
            raise ValueError("a tag cannot go below itself or below one of its sub-tags")
        child._keeper = self
        child._owned = False
        return child

    def append(self, child):
        return self.insert(len(self), child)

    def pop(self, index=-1):
        """Takes the sub-tag at index out; it becomes a root that Python owns."""
        return Tag._own(_lib.bkGetZovaTagSubTag(self._handle, self._index(index), 1))

    def detach(self):
        """Takes this tag out of its holder; it becomes a root that Python owns."""
        holder = self.parent
        if holder is not None:
            holder.pop(holder.index(self))
        return self

    def remove(self, child):
        """Frees the direct sub-tag child with its sub-tree."""
        if not isinstance(child, Tag) or child.parent is not self:
            raise ValueError("not a sub-tag of this tag")
        address = child._handle
        child._mark_freed_below(include_self=True)
        _lib.bkDelZovaTagSubTag(self._handle, address)

    def __delitem__(self, index):
        for child in self[index] if isinstance(index, slice) else [self[index]]:
            self.remove(child)

    def clear(self):
        """Frees every sub-tag with its sub-tree."""
        self._mark_freed_below(include_self=False)
        _lib.bkClearZovaTagSubTag(self._handle)

    def __repr__(self):
        if self._address is None:
            return "<Tag (freed)>"
        return f"<Tag {self.name!r} attrs={len(self.attrs)} sub-tags={len(self)}>"


class Attrs:
    """The attributes of a tag, in order; names may repeat.

    By name (a str key) it acts on the first attribute with that name, as a
    mapping would: attrs["id"], attrs["id"] = "7", del attrs["id"]. By index
    (an int key) it reaches every entry, duplicates included: attrs[1] is a
    (name, value) pair, attrs[1] = (name, value) replaces it, del attrs[1]
    removes it. len() counts entries and iteration yields every entry's name.
    """

    __slots__ = ("_tag",)

    def __init__(self, tag):
        self._tag = tag  # keeps the tree alive while the view is

    def __len__(self):
        return _lib.bkGetZovaTagAttrCount(self._tag._handle)

    def _index(self, index):
        count = len(self)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError("attribute index out of range")
        return index

    def __getitem__(self, key):
        handle = self._tag._handle
        if isinstance(key, int):
            index = self._index(key)
            return (_decode(_lib.bkGetZovaTagAttrName(handle, index)),
                    _decode(_lib.bkGetZovaTagAttrValue(handle, index)))
        value = _lib.bkGetZovaTagAttr(handle, _encode(key, "an attribute name"))
        if value is None:
            raise KeyError(key)
        return _decode(value)

    def __setitem__(self, key, value):
        handle = self._tag._handle
        if isinstance(key, int):
            name, value = value
            done = _lib.bkSetZovaTagAttrNameValue(handle, self._index(key), _encode(name, "an attribute name"),
                                                  _encode(value, "an attribute value"))
        else:
            done = _lib.bkSetZovaTagAttr(handle, _encode(key, "an attribute name"),
                                         _encode(value, "an attribute value"))
        if not done:
            raise ValueError("attribute names and values must not be empty")

    def __delitem__(self, key):
        handle = self._tag._handle
        if isinstance(key, int):
            _lib.bkRemoveZovaTagAttr(handle, self._index(key))
        elif not _lib.bkDelZovaTagAttr(handle, _encode(key, "an attribute name")):
            raise KeyError(key)

    def __contains__(self, name):
        return _lib.bkGetZovaTagAttr(self._tag._handle, _encode(name, "an attribute name")) is not None

    def __iter__(self):
        return iter(self.keys())

    def get(self, name, default=None):
        try:
            return self[name]
        except KeyError:
            return default

    def add(self, name, value):
        """Appends name=value even when the name is present already."""
        if not _lib.bkAddZovaTagAttr(self._tag._handle, _encode(name, "an attribute name"),
                                     _encode(value, "an attribute value")):
            raise ValueError("attribute names and values must not be empty")

    def getall(self, name):
        """The values of every attribute with this name, in order."""
        return [value for entry, value in self.items() if entry == name]

    def items(self):
        return [self[index] for index in range(len(self))]

    def keys(self):
        return [name for name, _ in self.items()]

    def values(self):
        return [value for _, value in self.items()]

    def clear(self):
        _lib.bkClearZovaTagAttr(self._tag._handle)

    def __eq__(self, other):
        if isinstance(other, Attrs):
            return self.items() == other.items()
        return NotImplemented

    def __repr__(self):
        return f"Attrs({self.items()!r})"


class Parser:
    """Builds one document from buffers: feed() them in order, then close()
    for the root. Any split point works, even inside a tag or a character."""

    def __init__(self):
        self._handle = _lib.bkCreateZovaParser()
        if not self._handle:
            raise MemoryError("no memory left for a parser")
        self._failed = False

    def feed(self, data, final=False):
        if self._handle is None:
            raise ValueError("the parser is closed")
        if self._failed:
            raise ParseError("the document already failed")
        data = bytes(data)
        pieces = [data[start:start + _MAX_BUFFER] for start in range(0, len(data), _MAX_BUFFER)] or [b""]
        for number, piece in enumerate(pieces, 1):
            last = final and number == len(pieces)
            if not _lib.bkParserZovaBuffer(self._handle, piece, len(piece), 1 if last else 0):
                # The library has freed everything built for the document.
                self._failed = True
                raise ParseError("not a well-formed document")

    def close(self):
        """Ends the document and returns its root, which Python then owns."""
        try:
            self.feed(b"", final=True)
            # Detached: the tree is Python's alone and no later call on the
            # parser can free it.
            root = Tag._own(_lib.bkGetParserZova(self._handle, 1))
        finally:
            self._free()
        if root is None:
            raise ParseError("the document is incomplete")
        return root

    def _free(self, _delete=_lib.bkDeleteZovaParser):
        if getattr(self, "_handle", None):
            _delete(self._handle)
        self._handle = None

    __del__ = _free

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._free()


def parse(data, chunk_size=1 << 16):
    """Parses a whole document given as bytes; returns its root."""
    parser = Parser()
    data = memoryview(bytes(data))
    for start in range(0, len(data), chunk_size):
        parser.feed(data[start:start + chunk_size])
    return parser.close()


def parse_file(file, chunk_size=1 << 16):
    """Parses a document from a path or a binary file, chunk by chunk."""
    if isinstance(file, (str, bytes, os.PathLike)):
        with open(file, "rb") as opened:
            return parse_file(opened, chunk_size)
    parser = Parser()
    while True:
        chunk = file.read(chunk_size)
        if not chunk:
            return parser.close()
        parser.feed(chunk)
