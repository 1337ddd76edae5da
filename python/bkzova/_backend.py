"""Which Tag the package uses: the compiled one when bkzova._ext is there,
the ctypes one when it is not or when the environment variable
BKZOVA_CTYPES is set to anything but "" or "0". Both have one public API and
work on the library that _native has loaded."""

import os
from importlib.machinery import EXTENSION_SUFFIXES
from typing import TYPE_CHECKING


def extension_built() -> bool:
    """Whether bkzova._ext is there, beside this file."""
    here = os.path.dirname(os.path.abspath(__file__))
    return any(os.path.isfile(os.path.join(here, "_ext" + suffix)) for suffix in EXTENSION_SUFFIXES)


_compiled = None
# An extension that is there but fails to load is not hidden: its error
# shows.
if os.environ.get("BKZOVA_CTYPES", "") in ("", "0") and extension_built():
    from . import _compiled

if _compiled is None or TYPE_CHECKING:  # type checkers read the annotated ctypes classes
    from ._attrs import Attrs
    from ._tag import Tag

    backend = "ctypes"
else:
    from ._compiled import Attrs, Tag

    backend = "extension"

from ._common import FreedTagError

__all__ = ["Attrs", "FreedTagError", "Tag", "backend"]
