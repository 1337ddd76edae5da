"""What the two kinds of Tag and Attrs share: editing through the library,
the Python protocols, and ElementTree's path language.

A concrete Tag (the compiled one, bkzova._ext over _compiled.py, or the
ctypes one in _tag.py) supplies the readers and these primitives, which keep
its objects in step with the tree around each edit:

- `_own(address)`: a new object for a root that Python owns;
- `_detached(address)`: the one object of the sub-tag at `address`, which
  the library has just taken out of this tag's list, now an owned root;
- `_moved_under(holder)`: holder's tag now holds this one;
- `_mark_freed(include_self)`: marks every live object of the sub-tree as
  freed, before the library frees it;
- `_before_edit()`: called before this tag's list of sub-tags changes.

A Tag object goes to the library as it is (ctypes takes its handle); a freed
one passes a null handle, which the library answers without touching
memory.
"""

from __future__ import annotations

from collections.abc import Mapping, MutableMapping
from typing import Iterator, List, Optional, Tuple, Union
from xml.etree import ElementPath

from ._native import checked_index, encode, lib

_Text = Union[str, bytes]


class FreedTagError(ValueError):
    """The tag behind this object has been freed with the tree that held it."""


# ---- ElementTree's path language ---------------------------------------------
# find(), findall(), iterfind() and findtext() hand any path that is not a
# plain name to xml.etree.ElementPath, which walks our objects through
# tag, text, get(), iter(), itertext(), find(), findall() and iteration.
# The library reads no namespaces: a tag's name is the name as written,
# prefix included, so a path that needs namespaces is refused rather than
# answered with nothing.

def _servable(path, namespaces) -> str:
    if isinstance(path, bytes):
        path = path.decode("utf-8", "surrogateescape")
    if not isinstance(path, str):
        raise TypeError(f"a path must be str, not {type(path).__name__}")
    if namespaces:
        raise ValueError("bkzova reads no namespaces, so a path cannot use a namespace map: "
                         "a tag's name is its name as written, prefix included (find('x:item'))")
    if "{" in path:
        raise ValueError("bkzova reads no namespaces: a tag's name has no '{uri}' part; "
                         f"use the name as written in the document, not {path!r}")
    return path


def path_find(tag, path, namespaces=None):
    """find() for a path that is not a plain name."""
    return ElementPath.find(tag, _servable(path, namespaces))


def path_findall(tag, path, namespaces=None):
    """findall() for a path that is not a plain name."""
    return ElementPath.findall(tag, _servable(path, namespaces))


def _plain_name(path) -> bool:
    if isinstance(path, bytes):
        return True
    return (isinstance(path, str) and path != "" and not path.startswith(".")
            and not any(ch in "/*[]@{}()=! \t\r\n" for ch in path))


class TagMixin:
    """One element: name, text value, ordered attributes, ordered sub-tags.

    Tag(name) makes a new root that Python owns. A Tag is a Sequence of its
    sub-tags: len(tag), tag[i] and tag[i:j] (borrowed), iteration, reversed(),
    index(), count() and `in`. Tree changes: insert() and append() move a tag
    here, pop() and detach() hand back owned roots, remove(), del tag[i] and
    clear() free sub-trees. Reading: attrs (a mapping-like view of the
    attributes), get(), find(), findall(), iterfind(), findtext() (with
    ElementTree's path language), iter() and walk(). Tags hash and compare
    by identity.
    """

    __slots__ = ()

    # ---- ElementTree's names -------------------------------------------------

    @property
    def tag(self) -> str:
        """The tag's name, as ElementTree calls it."""
        return self.name

    @property
    def text(self) -> str:
        """The tag's text, as ElementTree calls it (trimmed, its runs joined)."""
        return self.value

    @property
    def attrib(self):
        """The attributes, as ElementTree calls them (the same view as attrs)."""
        return self.attrs

    def items(self) -> List[Tuple[str, str]]:
        """Every (name, value) pair of the attributes, in order."""
        return self.attrs.items()

    def keys(self) -> List[str]:
        """Every attribute name, in order."""
        return self.attrs.keys()

    def iterfind(self, path: _Text, namespaces=None) -> Iterator:
        """Every sub-tag that path reaches, in document order, as an iterator."""
        if namespaces is None and _plain_name(path):
            return iter(self.findall(path))
        return ElementPath.iterfind(self._live(), _servable(path, namespaces))

    def findtext(self, path: _Text, default: Optional[str] = None, namespaces=None) -> Optional[str]:
        """The text of the first sub-tag that path reaches ("" when it has
        none), or default when path reaches none."""
        found = self.find(path, namespaces)
        return default if found is None else found.value

    def itertext(self) -> Iterator[str]:
        """The text of this tag and of every tag below it, in document order,
        leaving out tags without text (there is no tail text)."""
        for tag in self.iter():
            text = tag.value
            if text:
                yield text

    # ---- the tag itself ----------------------------------------------------

    def _live(self):
        if self._address is None:
            raise FreedTagError("this tag has been freed")
        return self

    @property
    def _handle(self):
        """The object itself, for the library; FreedTagError once freed."""
        return self._live()

    def clone(self):
        """A deep, independent copy as a new root that Python owns."""
        address = lib.bkCloneZovaTag(self._live())
        if not address:
            raise MemoryError("no memory left for the copy")
        return type(self)._own(address)

    def free(self) -> None:
        """Frees a root that Python owns, with its whole tree, at once."""
        if not self.owned:
            self._live()
            raise ValueError("only a root that Python owns can be freed; use remove() on its parent")
        address = self._address
        self._mark_freed(True)
        self._delete(address)

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        if self.owned:
            self.free()

    # ---- sub-tags ------------------------------------------------------------

    def __bool__(self) -> bool:
        return True  # a tag is a tag, with or without sub-tags

    def __reversed__(self):
        return iter(self._children(True))

    def index(self, child, start: int = 0, stop: Optional[int] = None) -> int:
        """The position of the direct sub-tag `child`; ValueError if it is not one."""
        children = self._children()
        for position in range(*slice(start, stop).indices(len(children))):
            if children[position] is child:
                return position
        raise ValueError("not a sub-tag of this tag")

    def count(self, child: object) -> int:
        """1 if `child` is a direct sub-tag of this tag, else 0."""
        return 1 if child in self else 0

    def insert(self, position: int, child):
        """Puts child before position (as list.insert does), moving it out of
        any other holder; a child already here stays where it is. Returns
        child, which this tree now holds. ValueError if child is this tag or
        one above it."""
        if not isinstance(child, type(self)):
            raise TypeError("child must be a Tag")
        child._live()
        count = len(self)
        if position < 0:
            position = max(0, position + count)
        position = min(position, count)
        holder = child.parent
        self._before_edit()
        if holder is not None and holder is not self:
            holder._before_edit()
        if not lib.bkAddZovaTagSubTag(self, position, child):
            raise ValueError("a tag cannot go below itself or below one of its sub-tags")
        child._moved_under(self)
        return child

    def append(self, child):
        """Puts child after the last sub-tag; see insert()."""
        return self.insert(len(self), child)

    def pop(self, index: int = -1):
        """Takes the sub-tag at index out; it becomes a root that Python owns."""
        index = checked_index(index, len(self), "sub-tag")
        self._before_edit()
        return self._detached(lib.bkGetZovaTagSubTag(self, index, 1))

    def detach(self):
        """Takes this tag out of its holder; it becomes a root that Python owns."""
        holder = self.parent
        if holder is not None:
            holder.pop(holder.index(self))
        return self

    def remove(self, child) -> None:
        """Frees the direct sub-tag child with its sub-tree."""
        if not isinstance(child, type(self)) or child.freed or child.parent is not self._live():
            raise ValueError("not a sub-tag of this tag")
        address = child._address
        self._before_edit()
        child._mark_freed(True)
        lib.bkDelZovaTagSubTag(self, address)

    def __delitem__(self, index: Union[int, slice]) -> None:
        for child in self[index] if isinstance(index, slice) else [self[index]]:
            self.remove(child)

    def clear(self) -> None:
        """Frees every sub-tag with its sub-tree."""
        self._live()._before_edit()
        self._mark_freed(False)
        lib.bkClearZovaTagSubTag(self)

    # ---- Python protocols -----------------------------------------------------

    def __repr__(self) -> str:
        if self._address is None:
            return "<Tag (freed)>"
        return f"<Tag {self.name!r} attrs={len(self.attrs)} sub-tags={len(self)}>"

    def __reduce_ex__(self, protocol):
        raise TypeError("a Tag cannot be pickled or copied; clone() copies a sub-tree")

    def __copy__(self):
        raise TypeError("a Tag cannot be copied shallowly; clone() copies a sub-tree")

    def __deepcopy__(self, memo):
        return self.clone()


class AttrsMixin(MutableMapping):
    """The part of Attrs that both kinds share: editing, and comparing.

    A mutable mapping by name (a str key), acting on the first attribute of
    that name: attrs["id"], attrs["id"] = "7", del attrs["id"], "id" in
    attrs, get(), pop(), setdefault(), update(). By index (an int key) it
    reaches every entry, duplicates included: attrs[1] is a (name, value)
    pair, attrs[1] = (name, value) replaces it, del attrs[1] removes it.
    len() counts entries, iteration yields every entry's name, and keys(),
    values() and items() are lists in order, duplicates included; getall()
    gives every value of one name and add() appends a duplicate. The view
    reads the tag each time: it is never stale, and it keeps the tree alive.
    It compares equal to a dict or mapping with the same items (a view with
    a repeated name equals none), and to another view with the same items
    in the same order.
    """

    __slots__ = ()

    def _handle(self):
        return self._tag._handle  # FreedTagError once the tag is freed

    def _index(self, index: int) -> int:
        return checked_index(index, len(self), "attribute")

    def __setitem__(self, key: Union[int, _Text], value) -> None:
        handle = self._handle()
        if isinstance(key, int):
            name, value = value
            done = lib.bkSetZovaTagAttrNameValue(handle, self._index(key), encode(name, "an attribute name"),
                                                 encode(value, "an attribute value"))
        else:
            done = lib.bkSetZovaTagAttr(handle, encode(key, "an attribute name"), encode(value, "an attribute value"))
        if not done:
            raise ValueError("attribute names and values must not be empty")

    def __delitem__(self, key: Union[int, _Text]) -> None:
        handle = self._handle()
        if isinstance(key, int):
            lib.bkRemoveZovaTagAttr(handle, self._index(key))
        elif not lib.bkDelZovaTagAttr(handle, encode(key, "an attribute name")):
            raise KeyError(key)

    def add(self, name: _Text, value: _Text) -> None:
        """Appends name=value even when the name is present already."""
        if not lib.bkAddZovaTagAttr(self._handle(), encode(name, "an attribute name"),
                                    encode(value, "an attribute value")):
            raise ValueError("attribute names and values must not be empty")

    def getall(self, name: str) -> List[str]:
        """The values of every attribute with this name, in order."""
        return [value for entry, value in self.items() if entry == name]

    def clear(self) -> None:
        """Removes every attribute."""
        lib.bkClearZovaTagAttr(self._handle())

    def __eq__(self, other: object) -> bool:
        if isinstance(other, _ATTRS_TYPES):
            return self.items() == other.items()
        if isinstance(other, Mapping):
            items = self.items()
            mine = dict(items)
            return len(mine) == len(items) == len(other) and mine == dict(other.items())
        return NotImplemented

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        return f"Attrs({self.items()!r})"


# The Attrs types that compare by their items in order (the compiled one
# joins when it is loaded).
_ATTRS_TYPES = (AttrsMixin,)
