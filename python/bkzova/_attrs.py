"""Attrs: the ordered attributes of a tag, by name and by index."""

from __future__ import annotations

import ctypes
from collections.abc import MutableMapping
from typing import Iterator, List, Optional, Tuple, Union, overload

from ._native import checked_index, decode, encode, fast, lib

_Text = Union[str, bytes]


class Attrs(MutableMapping):
    """The attributes of a tag, in document order; names may repeat.

    A mutable mapping by name (a str key), acting on the first attribute of
    that name: attrs["id"], attrs["id"] = "7", del attrs["id"], "id" in
    attrs, get(), pop(), setdefault(), update(). By index (an int key) it
    reaches every entry, duplicates included: attrs[1] is a (name, value)
    pair, attrs[1] = (name, value) replaces it, del attrs[1] removes it.
    len() counts entries, iteration yields every entry's name, and keys(),
    values() and items() are lists in order, duplicates included; getall()
    gives every value of one name and add() appends a duplicate. The view
    reads the tag each time: it is never stale, and it keeps the tree alive.
    """

    __slots__ = ("_tag",)

    def __init__(self, tag) -> None:
        self._tag = tag  # keeps the tree alive while the view is

    def _handle(self):
        return self._tag._handle  # FreedTagError once the tag is freed

    def __len__(self) -> int:
        return lib.bkGetZovaTagAttrCount(self._handle())

    def _index(self, index: int) -> int:
        return checked_index(index, len(self), "attribute")

    @overload
    def __getitem__(self, key: int) -> Tuple[str, str]: ...

    @overload
    def __getitem__(self, key: _Text) -> str: ...

    def __getitem__(self, key):
        handle = self._handle()
        if isinstance(key, int):
            index = self._index(key)
            return (decode(lib.bkGetZovaTagAttrName(handle, index)), decode(lib.bkGetZovaTagAttrValue(handle, index)))
        value = lib.bkGetZovaTagAttr(handle, encode(key, "an attribute name"))
        if value is None:
            raise KeyError(key)
        return decode(value)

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

    def __contains__(self, name: object) -> bool:
        if not isinstance(name, (str, bytes)):
            return False
        return lib.bkGetZovaTagAttr(self._handle(), encode(name, "an attribute name")) is not None

    def __iter__(self) -> Iterator[str]:
        return iter(self.keys())

    def get(self, name: _Text, default: Optional[str] = None) -> Optional[str]:
        """The value of the first attribute called name, else default."""
        value = lib.bkGetZovaTagAttr(self._handle(), encode(name, "an attribute name"))
        return default if value is None else decode(value)

    def add(self, name: _Text, value: _Text) -> None:
        """Appends name=value even when the name is present already."""
        if not lib.bkAddZovaTagAttr(self._handle(), encode(name, "an attribute name"),
                                    encode(value, "an attribute value")):
            raise ValueError("attribute names and values must not be empty")

    def getall(self, name: str) -> List[str]:
        """The values of every attribute with this name, in order."""
        return [value for entry, value in self.items() if entry == name]

    def _count(self) -> int:
        count = _attr_count(self._tag)
        if not count:
            self._handle()  # 0 also for a freed tag, which raises here
        return count

    def items(self) -> List[Tuple[str, str]]:  # type: ignore[override]
        """Every (name, value) pair, in order, duplicates included."""
        tag = self._tag
        return [(_attr_name(tag, index).decode("utf-8", "surrogateescape"),
                 _attr_value(tag, index).decode("utf-8", "surrogateescape"))
                for index in range(self._count())]

    def keys(self) -> List[str]:  # type: ignore[override]
        """Every name, in order, duplicates included."""
        tag = self._tag
        return [_attr_name(tag, index).decode("utf-8", "surrogateescape") for index in range(self._count())]

    def values(self) -> List[str]:  # type: ignore[override]
        """Every value, in order."""
        tag = self._tag
        return [_attr_value(tag, index).decode("utf-8", "surrogateescape") for index in range(self._count())]

    def clear(self) -> None:
        """Removes every attribute."""
        lib.bkClearZovaTagAttr(self._handle())

    def __eq__(self, other: object) -> bool:
        if isinstance(other, Attrs):
            return self.items() == other.items()
        return NotImplemented

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        return f"Attrs({self.items()!r})"


# The readers of every attribute (see _native.fast).
_attr_count = fast("bkGetZovaTagAttrCount", ctypes.c_int)
_attr_name = fast("bkGetZovaTagAttrName", ctypes.c_char_p)
_attr_value = fast("bkGetZovaTagAttrValue", ctypes.c_char_p)
