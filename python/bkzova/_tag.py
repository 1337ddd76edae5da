"""Tag: one element of a tree, and the rules that decide which Python object
frees which tree."""

import threading
import weakref

from ._attrs import Attrs
from ._native import checked_index, decode, encode, lib


class FreedTagError(ValueError):
    """The tag behind this object has been freed with the tree that held it."""


# Every live Tag object by the address of its tag, so that one tag has one
# object (handles compare by identity) and so that freeing a sub-tree can
# mark the objects that pointed into it. The lock keeps the table whole when
# separate trees are used from separate threads.
_live_tags = weakref.WeakValueDictionary()
_live_tags_lock = threading.RLock()


class Tag:
    """One element: name, value, ordered attributes and ordered sub-tags.

    Tag(name) makes a new root that Python owns. The sub-tags form a
    sequence: len(tag), tag[i] (borrowed), iteration, index(), insert(),
    append(), pop() and detach() (which hand back owned roots), remove(),
    del tag[i] and clear() (which free).
    """

    __slots__ = ("_address", "_keeper", "_owned", "__weakref__")

    def __init__(self, name):
        address = lib.bkCreateZovaTag(encode(name, "a tag name"))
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
                address = lib.bkGetZovaTagParentTag(address)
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

    # Held by the class, so that objects collected at interpreter exit can
    # still reach it.
    _delete = lib.bkDeleteZovaTag

    def __del__(self):
        if getattr(self, "_owned", False) and self._address:
            self._delete(self._address)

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
        return decode(lib.bkGetZovaTagName(self._handle))

    @property
    def value(self):
        return decode(lib.bkGetZovaTagValue(self._handle))

    @value.setter
    def value(self, text):
        data = None if text is None else encode(text, "a value")
        lib.bkSetZovaTagValue(self._handle, data)

    @property
    def parent(self):
        """The holding tag, or None for a root."""
        return Tag._wrap(lib.bkGetZovaTagParentTag(self._handle))

    @property
    def attrs(self):
        return Attrs(self)

    @property
    def freed(self):
        return self._address is None

    @property
    def owned(self):
        """True for a root that Python frees when this object goes."""
        return self._owned

    def clone(self):
        """A deep, independent copy as a new root that Python owns."""
        address = lib.bkCloneZovaTag(self._handle)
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
        self._delete(address)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self._owned:
            self.free()

    # ---- sub-tags -------------------------------------------------------

    def __len__(self):
        return lib.bkGetZovaTagSubTagCount(self._handle)

    def __bool__(self):
        return True  # a tag is a tag, with or without sub-tags

    def _index(self, index):
        return checked_index(index, len(self), "sub-tag")

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        return Tag._wrap(lib.bkGetZovaTagSubTag(self._handle, self._index(index), 0))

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
        child, which this tree now holds. ValueError if child is this tag or
        one above it."""
        if not isinstance(child, Tag):
            raise TypeError("child must be a Tag")
        count = len(self)
        if position < 0:
            position = max(0, position + count)
        position = min(position, count)
        if not lib.bkAddZovaTagSubTag(self._handle, position, child._handle):
            raise ValueError("a tag cannot go below itself or below one of its sub-tags")
        child._keeper = self
        child._owned = False
        return child

    def append(self, child):
        return self.insert(len(self), child)

    def pop(self, index=-1):
        """Takes the sub-tag at index out; it becomes a root that Python owns."""
        return Tag._own(lib.bkGetZovaTagSubTag(self._handle, self._index(index), 1))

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
        lib.bkDelZovaTagSubTag(self._handle, address)

    def __delitem__(self, index):
        for child in self[index] if isinstance(index, slice) else [self[index]]:
            self.remove(child)

    def clear(self):
        """Frees every sub-tag with its sub-tree."""
        self._mark_freed_below(include_self=False)
        lib.bkClearZovaTagSubTag(self._handle)

    def __repr__(self):
        if self._address is None:
            return "<Tag (freed)>"
        return f"<Tag {self.name!r} attrs={len(self.attrs)} sub-tags={len(self)}>"
