"""The bkZova library through ctypes: finding it, and the 26 functions with
their argument and result types declared.

Without a declared result type ctypes takes every result for a C int, which
cuts a pointer short on a 64-bit process; every function of `lib` therefore
has both argtypes and restype set before it is called.

Calls that only read or edit a tree hold the GIL (ctypes.PyDLL): they are
shorter than releasing and taking it back, and threads walking separate
trees would otherwise queue for it at every call. Parsing and the calls that
free or copy whole sub-trees release it (ctypes.CDLL), so that other threads
run meanwhile.

The readers that a walk calls once per tag also exist as `fast()` functions:
the same exports with a result type but no argument conversions, which cost
more than the call itself. They are called only with handle objects (ctypes
pointers, passed as pointers) and Python ints for indexes and flags (passed
as C ints, range-checked by ctypes), so no pointer is ever cut short.
"""

import ctypes
import ctypes.util
import os
import sys

_P = ctypes.c_void_p  # both handle kinds are opaque pointers
_S = ctypes.c_char_p  # zero-terminated bytes
_I = ctypes.c_int

# The 26 exports: name, result type, argument types.
SIGNATURES = (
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

# The calls that release the GIL while they run: they take time in proportion
# to a document or a sub-tree.
RELEASING_GIL = {"bkParserZovaBuffer", "bkDeleteZovaParser", "bkDeleteZovaTag", "bkCloneZovaTag",
                 "bkDelZovaTagSubTag", "bkClearZovaTagSubTag"}

# A buffer count is a C int.
MAX_BUFFER = (1 << 31) - 1


def library_candidates():
    """Where to look: BKZOVA_LIBRARY if set, else the loader's search path."""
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
    return names + ([found] if found and found not in names else [])


def load():
    """Loads the library and declares the 26 functions on it."""
    errors = []
    for candidate in library_candidates():
        try:
            # CDLL and PyDLL: the exports use the C calling convention (cdecl
            # on 32-bit Windows).
            releasing = ctypes.CDLL(candidate)
            break
        except OSError as error:
            errors.append(str(error))
    else:
        raise ImportError("bkZova library not found (set BKZOVA_LIBRARY to its path): " + "; ".join(errors))
    lib = ctypes.PyDLL(releasing._name, handle=releasing._handle)
    for name, restype, argtypes in SIGNATURES:
        function = getattr(releasing if name in RELEASING_GIL else lib, name)
        function.restype = restype
        function.argtypes = argtypes
        setattr(lib, name, function)
    return lib


lib = load()


def fast(name, restype):
    """The export `name` with result type `restype` and no argument
    conversions: for handle objects and ints only (see above)."""
    function = ctypes.PyDLL(lib._name, handle=lib._handle)[name]
    function.restype = restype
    return function


def addresses():
    """The address of every export, by name, for the compiled extension."""
    return {name: ctypes.cast(getattr(lib, name), ctypes.c_void_p).value for name, _, _ in SIGNATURES}


def encode(text, what="string"):
    """str (UTF-8, surrogate escapes kept) or bytes, refused with a zero byte,
    which the library would take for the end of the string."""
    if isinstance(text, str):
        data = text.encode("utf-8", "surrogateescape")
    elif isinstance(text, (bytes, bytearray)):
        data = bytes(text)
    else:
        raise TypeError(f"{what} must be str or bytes, not {type(text).__name__}")
    if b"\0" in data:
        raise ValueError(f"{what} must not contain a zero character")
    return data


def checked_index(index, count, what):
    """A Python index (negative from the end) as the library's index."""
    if index < 0:
        index += count
    if not 0 <= index < count:
        raise IndexError(f"{what} index out of range")
    return index


def decode(data):
    """bytes from the library as str (surrogate escapes for bytes that are not UTF-8)."""
    return None if data is None else data.decode("utf-8", "surrogateescape")
