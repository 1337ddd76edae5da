"""Attrs: the ordered attributes of a tag, by name and by index."""

from ._native import checked_index, decode, encode, lib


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
        return lib.bkGetZovaTagAttrCount(self._tag._handle)

    def _index(self, index):
        return checked_index(index, len(self), "attribute")

    def __getitem__(self, key):
        handle = self._tag._handle
        if isinstance(key, int):
            index = self._index(key)
            return (decode(lib.bkGetZovaTagAttrName(handle, index)), decode(lib.bkGetZovaTagAttrValue(handle, index)))
        value = lib.bkGetZovaTagAttr(handle, encode(key, "an attribute name"))
        if value is None:
            raise KeyError(key)
        return decode(value)

    def __setitem__(self, key, value):
        handle = self._tag._handle
        if isinstance(key, int):
            name, value = value
            done = lib.bkSetZovaTagAttrNameValue(handle, self._index(key), encode(name, "an attribute name"),
                                                 encode(value, "an attribute value"))
        else:
            done = lib.bkSetZovaTagAttr(handle, encode(key, "an attribute name"), encode(value, "an attribute value"))
        if not done:
            raise ValueError("attribute names and values must not be empty")

    def __delitem__(self, key):
        handle = self._tag._handle
        if isinstance(key, int):
            lib.bkRemoveZovaTagAttr(handle, self._index(key))
        elif not lib.bkDelZovaTagAttr(handle, encode(key, "an attribute name")):
            raise KeyError(key)

    def __contains__(self, name):
        return lib.bkGetZovaTagAttr(self._tag._handle, encode(name, "an attribute name")) is not None

    def __iter__(self):
        return iter(self.keys())

    def get(self, name, default=None):
        try:
            return self[name]
        except KeyError:
            return default

    def add(self, name, value):
        """Appends name=value even when the name is present already."""
        if not lib.bkAddZovaTagAttr(self._tag._handle, encode(name, "an attribute name"),
                                    encode(value, "an attribute value")):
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
        lib.bkClearZovaTagAttr(self._tag._handle)

    def __eq__(self, other):
        if isinstance(other, Attrs):
            return self.items() == other.items()
        return NotImplemented

    def __repr__(self):
        return f"Attrs({self.items()!r})"
