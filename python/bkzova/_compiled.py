"""Tag and Attrs over the compiled extension bkzova._ext, which reads the
tree in C through the same library that _native loaded. The extension's two
types get the shared methods of _common here (editing through ctypes, the
Python protocols, the path language); what the extension defines itself
stays its own."""

from __future__ import annotations

from collections.abc import MutableMapping, Sequence

from . import _common, _ext
from ._common import AttrsMixin, FreedTagError, TagMixin, path_find, path_findall
from ._native import addresses, lib

__all__ = ["Attrs", "FreedTagError", "Tag"]

Tag = _ext.Tag
Attrs = _ext.Attrs

# Class machinery that stays the extension's own.
_NOT_SHARED = {"__dict__", "__weakref__", "__slots__", "__module__", "__qualname__", "__abstractmethods__",
               "_abc_impl", "__init_subclass__", "__subclasshook__", "__class_getitem__", "__parameters__"}


def _complete(target, mixin, own):
    """Copies the methods of mixin and its bases onto target, the most
    derived last, except those that target defines itself."""
    for cls in reversed(mixin.__mro__[:-1]):
        for name, value in vars(cls).items():
            if name not in _NOT_SHARED and name not in own:
                setattr(target, name, value)


def _detached(self, address):
    return _ext.detached(self, address)


def _mark_freed(self, include_self):
    _ext.mark_freed(self, include_self)


def _moved_under(self, holder):
    _ext.moved(self, holder)


def _before_edit(self):
    _ext.before_edit(self)


_complete(Tag, TagMixin, set(vars(Tag)))
_complete(Attrs, AttrsMixin, set(vars(Attrs)))
Tag.__doc__ = TagMixin.__doc__
Attrs.__doc__ = AttrsMixin.__doc__
# Frees an owned root when its object goes; held by the class, so that a
# finaliser at interpreter exit can reach it.
Tag._delete = lib.bkDeleteZovaTag
Tag._own = staticmethod(_ext.own)
Tag._detached = _detached
Tag._mark_freed = _mark_freed
Tag._moved_under = _moved_under
Tag._before_edit = _before_edit
Sequence.register(Tag)
MutableMapping.register(Attrs)
_common._ATTRS_TYPES = (AttrsMixin, Attrs)
_ext.bind(addresses(), FreedTagError, path_find, path_findall)
