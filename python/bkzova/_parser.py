"""Parser and parse(): a document fed to the library in buffers."""

import os

from ._native import MAX_BUFFER, lib
from ._tag import Tag

DEFAULT_CHUNK_SIZE = 1 << 16


class ParseError(ValueError):
    """The document is not well-formed XML, or it ended too early."""


class Parser:
    """Builds one document from buffers: feed() them in order, then close()
    for the root. Any split point works, even inside a tag or a character."""

    def __init__(self):
        self._handle = lib.bkCreateZovaParser()
        if not self._handle:
            raise MemoryError("no memory left for a parser")
        self._failed = False

    def feed(self, data, final=False):
        if self._handle is None:
            raise ValueError("the parser is closed")
        if self._failed:
            raise ParseError("the document already failed")
        data = memoryview(data).cast("B")
        starts = range(0, len(data), MAX_BUFFER) or [0]
        for start in starts:
            piece = bytes(data[start:start + MAX_BUFFER])
            last = final and start == starts[-1]
            if not lib.bkParserZovaBuffer(self._handle, piece, len(piece), 1 if last else 0):
                # The library has freed everything built for the document.
                self._failed = True
                raise ParseError("not a well-formed document")

    def close(self):
        """Ends the document and returns its root, which Python then owns."""
        try:
            self.feed(b"", final=True)
            # Detached: the tree is Python's alone and no later call on the
            # parser can free it.
            root = Tag._own(lib.bkGetParserZova(self._handle, 1))
        finally:
            self._free()
        if root is None:
            raise ParseError("the document is incomplete")
        return root

    def _free(self, _delete=lib.bkDeleteZovaParser):
        if getattr(self, "_handle", None):
            _delete(self._handle)
        self._handle = None

    __del__ = _free

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._free()


def parse(data_or_file, chunk_size=DEFAULT_CHUNK_SIZE):
    """Parses a whole document and returns its root, a Tag that Python owns.

    data_or_file is the document as bytes (or any bytes-like object), a
    binary file object (anything with read()), or a path (str or
    os.PathLike). The library is fed chunk_size bytes at a time.
    """
    if not isinstance(chunk_size, int) or chunk_size <= 0:
        raise ValueError("chunk_size must be a positive int")
    if isinstance(data_or_file, (str, os.PathLike)):
        with open(data_or_file, "rb") as opened:
            return _parse_file(opened, chunk_size)
    if hasattr(data_or_file, "read"):
        return _parse_file(data_or_file, chunk_size)
    data = memoryview(data_or_file).cast("B")
    parser = Parser()
    for start in range(0, len(data), chunk_size):
        parser.feed(data[start:start + chunk_size])
    return parser.close()


def _parse_file(file, chunk_size):
    parser = Parser()
    while True:
        chunk = file.read(chunk_size)
        if not chunk:
            return parser.close()
        if isinstance(chunk, str):
            raise TypeError("the file must be opened in binary mode")
        parser.feed(chunk)
