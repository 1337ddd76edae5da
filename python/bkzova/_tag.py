"""Tag through ctypes alone: one element of a tree, and the rules that decide
which Python object frees which tree. The package uses it when the compiled
extension is missing or BKZOVA_CTYPES is set.

A Tag object is itself a ctypes pointer to its tag, so it goes to the library
as it is, and the readers that a walk calls return new Tag objects straight
from C. Three links keep the ownership rules:

- `_keeper` is the Tag object of the holding tag (a strong reference, so a
  borrowed tag keeps its whole chain up to the root alive), or, for a root
  that Python owns, the `_Owner` that frees the tree once nothing refers to
  it.
- `_kids` maps the address of each sub-tag that has an object to a weak
  reference to it (None until a sub-tag is first reached). One tag therefore
  has at most one live object: a live object keeps its holder's object
  alive, so the holder's map always knows it. An object that goes takes its
  entry with it, so a walk leaves no dead entries behind. Freeing a
  sub-tree walks these maps to mark every live object in it.
- A freed or marked object holds a null pointer and no keeper: whatever
  reaches the library through it gets the library's null-handle answer,
  never freed memory. Its methods raise FreedTagError.
"""

from __future__ import annotations

import ctypes
import weakref
from collections.abc import Sequence
from typing import Iterator, List, Optional, Tuple, Union, overload

from ._attrs import Attrs
from ._common import FreedTagError, TagMixin, _plain_name, path_find, path_findall
from ._native import encode, fast, lib

__all__ = ["FreedTagError", "Tag"]

_pointer = ctypes.c_void_p.value  # the pointer itself; Tag.value is the tag's text
_address_of = _pointer.__get__
_set_address = _pointer.__set__
_new_ref = weakref.ref


class _Owner:
    """Frees one root, with its tree, when the last object that refers to it
    goes; `address` None once the root is freed or held by another tag."""

    __slots__ = ("address",)
    _tag_class = None  # Tag, reached through the type at interpreter exit too

    def __init__(self, address):
        self.address = address

    def __del__(self):
        if self.address:
            type(self)._tag_class._delete(self.address)


class Tag(ctypes.c_void_p, TagMixin):
    __doc__ = TagMixin.__doc__

    __slots__ = ("_keeper", "_kids")

    def __init__(self, name: Union[str, bytes]) -> None:
        address = lib.bkCreateZovaTag(encode(name, "a tag name"))
        if not address:
            raise ValueError("a tag name must not be empty")
        _set_address(self, address)
        self._keeper = _Owner(address)
        self._kids = None

    # Held by the class, so that a finaliser at interpreter exit can reach it.
    _delete = lib.bkDeleteZovaTag

    # ctypes pointers are unhashable; a tag is its own identity.
    __hash__ = object.__hash__

    def __eq__(self, other: object) -> bool:
        return self is other

    # Before c_void_p's own: a tag is true, and shows its name.
    __bool__ = TagMixin.__bool__
    __repr__ = TagMixin.__repr__

    def __del__(self) -> None:
        # The holder's map forgets this object as it goes.
        keeper = getattr(self, "_keeper", None)
        if keeper is None or keeper.__class__ is _Owner:
            return
        kids = keeper._kids
        if kids:
            key = _address_of(self)
            ref = kids.get(key)
            if ref is not None:
                known = ref()
                if known is None or known is self:
                    del kids[key]
                    if not kids:
                        keeper._kids = None  # a dict keeps its size once grown

    @classmethod
    def _own(cls, address: Optional[int]) -> Optional["Tag"]:
        """A new object for a root that Python now owns."""
        if not address:
            return None
        tag = cls.__new__(cls)
        _set_address(tag, address)
        tag._keeper = _Owner(address)
        tag._kids = None
        return tag

    def _adopt(self, found: "Tag") -> "Tag":
        """The one object of the sub-tag that `found` (a fresh object from the
        library) points to: a live one if there is, else `found`, registered."""
        kids = self._kids
        key = _address_of(found)
        if kids is None:
            self._kids = kids = {}
        else:
            ref = kids.get(key)
            known = ref() if ref is not None else None
            if known is not None:
                return known
        found._keeper = self
        found._kids = None
        kids[key] = _new_ref(found)
        return found

    def _children(self, reverse: bool = False, count: Optional[int] = None) -> List["Tag"]:
        """The objects of every sub-tag, in order (or last first); `count`
        when the caller has just read it."""
        if count is None:
            count = _sub_tag_count(self)
        if not count:
            if _address_of(self) is None:
                raise FreedTagError("this tag has been freed")
            return []
        indexes = range(count - 1, -1, -1) if reverse else range(count)
        found = [_sub_tag(self, index, 0) for index in indexes]
        if self._kids:
            return [self._adopt(tag) for tag in found]
        # No live sub-tag objects: nothing to look up.
        for tag in found:
            tag._keeper = self
            tag._kids = None
        self._kids = dict(zip(map(_address_of, found), map(_new_ref, found)))
        return found

    def _live(self) -> "Tag":
        if _address_of(self) is None:
            raise FreedTagError("this tag has been freed")
        return self

    @property
    def _address(self) -> Optional[int]:
        """The tag's address, None once freed."""
        return _address_of(self)

    # ---- the primitives of the editing side (see _common) ----------------

    def _detached(self, address: int) -> "Tag":
        found = Tag.__new__(Tag)
        _set_address(found, address)
        child = self._adopt(found)
        del self._kids[_address_of(child)]
        child._keeper = _Owner(_address_of(child))
        return child

    def _moved_under(self, holder: "Tag") -> None:
        keeper = self._keeper
        if keeper is holder:
            return
        if isinstance(keeper, _Owner):
            keeper.address = None  # the new tree frees it now
        elif keeper._kids is not None:
            keeper._kids.pop(_address_of(self), None)
        if holder._kids is None:
            holder._kids = {}
        holder._kids[_address_of(self)] = _new_ref(self)
        self._keeper = holder

    def _mark_freed(self, include_self: bool) -> None:
        """Marks every live object in this tag's sub-tree as freed."""
        pending = [self] if include_self else self._drop_kids()
        while pending:
            tag = pending.pop()
            pending.extend(tag._drop_kids())
            keeper = tag._keeper
            if isinstance(keeper, Tag) and keeper._kids is not None:
                keeper._kids.pop(_address_of(tag), None)
            elif isinstance(keeper, _Owner):
                keeper.address = None
            _set_address(tag, None)
            tag._keeper = None

    def _drop_kids(self) -> List["Tag"]:
        kids, self._kids = self._kids, None
        if not kids:
            return []
        return [tag for tag in (ref() for ref in list(kids.values())) if tag is not None]

    def _before_edit(self) -> None:
        """Walks here hold the objects they have still to visit already."""

    # ---- the tag itself -------------------------------------------------

    @property
    def name(self) -> str:
        """The tag's name: never empty, never changes."""
        name = _name(self)
        if name is None:
            raise FreedTagError("this tag has been freed")
        return name.decode("utf-8", "surrogateescape")

    @property
    def value(self) -> str:
        """The tag's text ("" when it has none); settable, None sets ""."""
        value = _value(self)
        if value is None:
            raise FreedTagError("this tag has been freed")
        return value.decode("utf-8", "surrogateescape")

    @value.setter
    def value(self, text: Union[str, bytes, None]) -> None:
        data = None if text is None else encode(text, "a value")
        if not lib.bkSetZovaTagValue(self._live(), data):
            raise MemoryError("no memory left for the value")

    @property
    def parent(self) -> Optional["Tag"]:
        """The holding tag, or None for a root."""
        keeper = self._live()._keeper
        return keeper if isinstance(keeper, Tag) else None

    @property
    def attrs(self) -> Attrs:
        """The attributes: a mapping-like view by name, and by index."""
        return Attrs(self)

    def get(self, name: Union[str, bytes], default: Optional[str] = None) -> Optional[str]:
        """The value of the first attribute called `name`, else `default`."""
        value = _attr(self, encode(name, "an attribute name"))
        if value is None:
            self._live()
            return default
        return value.decode("utf-8", "surrogateescape")

    @property
    def freed(self) -> bool:
        """True once the tag behind this object has been freed."""
        return _address_of(self) is None

    @property
    def owned(self) -> bool:
        """True for a root that Python frees when this object goes."""
        return isinstance(self._keeper, _Owner)

    def iter(self, tag_name: Optional[str] = None) -> Iterator["Tag"]:
        """Yields this tag and every tag below it, in document order (depth
        first), or only those called `tag_name` ("*" or None: all). A tag
        freed while the walk goes on is left out with its sub-tree."""
        wanted = None if tag_name in (None, "*") else encode(tag_name, "a tag name")
        pending = [self._live()]
        pop, extend = pending.pop, pending.extend
        while pending:
            tag = pop()
            if tag._keeper is None:
                continue  # freed since it was reached
            if wanted is None or _name(tag) == wanted:
                yield tag
            count = _sub_tag_count(tag)  # 0 also for a tag freed meanwhile
            if count:
                extend(tag._children(True, count))

    def walk(self) -> Iterator[Tuple[int, "Tag"]]:
        """Yields (depth, tag) for this tag (depth 0) and every tag below it,
        in document order."""
        pending = [(0, self._live())]
        while pending:
            depth, tag = pending.pop()
            if tag._keeper is None:
                continue  # freed since it was reached
            yield depth, tag
            count = _sub_tag_count(tag)  # 0 also for a tag freed meanwhile
            if count:
                depth += 1
                pending.extend((depth, child) for child in tag._children(True, count))

    def find(self, path: Union[str, bytes], namespaces=None) -> Optional["Tag"]:
        """The first sub-tag that path reaches (a name, or ElementTree's path
        language), or None."""
        if namespaces is not None or not _plain_name(path):
            return path_find(self._live(), path, namespaces)
        wanted = encode(path, "a tag name")
        for child in self._children():
            if _name(child) == wanted:
                return child
        return None

    def findall(self, path: Union[str, bytes], namespaces=None) -> List["Tag"]:
        """Every sub-tag that path reaches (a name, or ElementTree's path
        language), in document order."""
        if namespaces is not None or not _plain_name(path):
            return path_findall(self._live(), path, namespaces)
        wanted = encode(path, "a tag name")
        return [child for child in self._children() if _name(child) == wanted]

    # ---- sub-tags -------------------------------------------------------

    def __len__(self) -> int:
        count = _sub_tag_count(self)
        if not count:
            self._live()
        return count

    @overload
    def __getitem__(self, index: int) -> "Tag": ...

    @overload
    def __getitem__(self, index: slice) -> List["Tag"]: ...

    def __getitem__(self, index):
        if isinstance(index, int):
            count = _sub_tag_count(self)
            if index < 0:
                index += count
            if not 0 <= index < count:
                self._live()
                raise IndexError("sub-tag index out of range")
            return self._adopt(_sub_tag(self, index, 0))
        if isinstance(index, slice):
            return self._children()[index]
        raise TypeError(f"sub-tag indexes are ints or slices, not {type(index).__name__}: "
                        "tag.get(name) or tag.attrs[name] reads an attribute, tag.find(name) a sub-tag")

    def __iter__(self) -> Iterator["Tag"]:
        """The sub-tags as they are when iteration starts, less those freed
        on the way."""
        for tag in self._children():
            if tag._keeper is not None:
                yield tag

    def __contains__(self, tag: object) -> bool:
        return isinstance(tag, Tag) and tag._keeper is self._live()


_Owner._tag_class = Tag
Sequence.register(Tag)

# The readers called once per tag (see _native.fast): handle objects in,
# new Tag objects out for the sub-tag getter.
_sub_tag_count = fast("bkGetZovaTagSubTagCount", ctypes.c_int)
_sub_tag = fast("bkGetZovaTagSubTag", Tag)
_name = fast("bkGetZovaTagName", ctypes.c_char_p)
_value = fast("bkGetZovaTagValue", ctypes.c_char_p)
_attr = fast("bkGetZovaTagAttr", ctypes.c_char_p)
