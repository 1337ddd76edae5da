"""Attrs through ctypes alone: the attributes of a tag, in order, as a
mutable mapping by name and a sequence of entries by index (see
_common.AttrsMixin)."""

from __future__ import annotations

import ctypes
from typing import Iterator, List, Optional, Tuple, Union, overload

from ._common import AttrsMixin
from ._native import decode, encode, fast, lib

_Text = Union[str, bytes]


class Attrs(AttrsMixin):
    __doc__ = AttrsMixin.__doc__

    __slots__ = ("_tag",)

    def __init__(self, tag) -> None:
        self._tag = tag  # keeps the tree alive while the view is

    def __len__(self) -> int:
        return lib.bkGetZovaTagAttrCount(self._handle())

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


# The readers of every attribute (see _native.fast).
_attr_count = fast("bkGetZovaTagAttrCount", ctypes.c_int)
_attr_name = fast("bkGetZovaTagAttrName", ctypes.c_char_p)
_attr_value = fast("bkGetZovaTagAttrValue", ctypes.c_char_p)
