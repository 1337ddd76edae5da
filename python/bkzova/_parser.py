"""Parser, parse() and fromstring(): a document fed to the library in
buffers, and the explanation of a rejected one."""

from __future__ import annotations

import os
import re
from typing import BinaryIO, Callable, Optional, Tuple, Union
from xml.parsers import expat as pyexpat

from ._native import MAX_BUFFER, lib
from ._backend import Tag

DEFAULT_CHUNK_SIZE = 1 << 16

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]


class ParseError(SyntaxError):
    """The document is not well-formed XML, or it ended too early.

    As ElementTree's ParseError: str(error) is expat's message with the
    place ("mismatched tag: line 3, column 2"), `code` is expat's error
    number (xml.parsers.expat.errors), `position` is (line, column), the
    line counted from 1 and the column from 0. The library itself reports
    only that a document failed; the reason comes from reading the rejected
    input once more with Python's own expat, only when a parse fails. Where
    that expat accepts the input (it reads more encodings than the library,
    or the library ran out of memory) `code` and `position` are None.
    """

    def __init__(self, message: str, code: Optional[int] = None,
                 position: Optional[Tuple[int, int]] = None) -> None:
        super().__init__(message)
        self.code = code
        self.position = position


# The encodings that the library's expat reads by itself; the Python one
# reads more through Python's codecs.
_BUILT_IN_ENCODINGS = {"utf-8", "utf-16", "utf-16le", "utf-16be", "iso-8859-1", "us-ascii"}


def _explain(data: bytes, final: bool = True) -> ParseError:
    """Why expat rejects `data`: its message, code and place."""
    reader = pyexpat.ParserCreate()
    declared = []
    reader.XmlDeclHandler = lambda version, encoding, standalone: declared.append(encoding)
    try:
        reader.Parse(data, final)
    except pyexpat.ExpatError as error:
        return ParseError(str(error), error.code, (error.lineno, error.offset))
    start = _ENCODING_NAME.match(data)
    if declared and declared[0] and declared[0].lower() not in _BUILT_IN_ENCODINGS and start:
        # The library's expat stops at the encoding's name.
        code = pyexpat.errors.codes[pyexpat.errors.XML_ERROR_UNKNOWN_ENCODING]
        before = data[len(start.group(1) or b""):start.end()]
        position = (before.count(b"\n") + 1, len(before) - (before.rfind(b"\n") + 1))
        return ParseError(f"{pyexpat.ErrorString(code)}: line {position[0]}, column {position[1]}", code, position)
    return ParseError("not a well-formed document")


_ENCODING_NAME = re.compile(rb"(\xef\xbb\xbf)?<\?xml[^>]*?\sencoding\s*=\s*[\"']")


class Parser:
    """Builds one document from buffers: feed() them in order, then close()
    for the root. Any split point works, even inside a tag or a character.

    To explain a failure, a Parser keeps a copy of what it was fed until the
    document ends (close(), or the failure itself); parse() and fromstring()
    read their input again instead and keep nothing.
    """

    def __init__(self) -> None:
        self._handle = lib.bkCreateZovaParser()
        if not self._handle:
            raise MemoryError("no memory left for a parser")
        self._failed = False
        self._fed: Optional[bytearray] = bytearray()
        self._reread: Optional[Callable[[], bytes]] = None

    def feed(self, data: Union[bytes, bytearray, memoryview], final: bool = False) -> None:
        """Parses the next buffer; final=True for the last one. Raises
        ParseError when the document is rejected."""
        if self._handle is None:
            raise ValueError("the parser is closed")
        if self._failed:
            raise ParseError("the document already failed")
        data = memoryview(data).cast("B")
        if self._fed is not None:
            self._fed += data
        starts = range(0, len(data), MAX_BUFFER) or [0]
        for start in starts:
            piece = bytes(data[start:start + MAX_BUFFER])
            last = final and start == starts[-1]
            if not lib.bkParserZovaBuffer(self._handle, piece, len(piece), 1 if last else 0):
                # The library has freed everything built for the document.
                self._failed = True
                raise self._failure(final)

    def _failure(self, final: bool) -> ParseError:
        if self._reread is not None:
            error = _explain(self._reread(), True)
        else:
            error = _explain(bytes(self._fed), final)
        self._fed = None
        return error

    def close(self) -> Tag:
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

    def _free(self, _delete=lib.bkDeleteZovaParser) -> None:
        if getattr(self, "_handle", None):
            _delete(self._handle)
        self._handle = None
        self._fed = None

    __del__ = _free

    def __enter__(self) -> "Parser":
        return self

    def __exit__(self, *exc) -> None:
        self._free()


def _looks_like_xml(text: str) -> bool:
    return text.lstrip().startswith("<")


def parse(source: Source, chunk_size: int = DEFAULT_CHUNK_SIZE) -> Tag:
    """Parses a whole document and returns its root, a Tag that Python owns.

    source is a path (str or os.PathLike), a binary file object (anything
    with read()), or the document as bytes (or any bytes-like object). XML
    text in a str goes to fromstring() instead. The library is fed
    chunk_size bytes at a time. Raises ParseError for a rejected document.
    """
    if not isinstance(chunk_size, int) or chunk_size <= 0:
        raise ValueError("chunk_size must be a positive int")
    if isinstance(source, (str, os.PathLike)):
        try:
            opened = open(source, "rb")
        except OSError:
            if isinstance(source, str) and _looks_like_xml(source):
                raise ValueError("parse() takes a path or a file, and this str is XML text, not the name of "
                                 "a file: bkzova.fromstring() parses XML text") from None
            raise
        with opened:
            return _parse_file(opened, chunk_size, lambda: _read_path(source))
    if hasattr(source, "read"):
        return _parse_file(source, chunk_size, _rereader(source))
    return _parse_bytes(memoryview(source).cast("B"), chunk_size)


def fromstring(text: Union[str, bytes, bytearray, memoryview]) -> Tag:
    """Parses a document held in memory and returns its root, a Tag that
    Python owns.

    text is bytes (read as the XML declaration or byte order mark says) or a
    str, which is written in the encoding that its XML declaration names
    when the library reads that one (UTF-8, UTF-16, ISO-8859-1, US-ASCII),
    in UTF-8 otherwise. Raises ParseError for a rejected document.
    """
    if isinstance(text, str):
        text = _encode_document(text)
    elif not isinstance(text, (bytes, bytearray, memoryview)):
        raise TypeError(f"fromstring() takes str or bytes, not {type(text).__name__}")
    return _parse_bytes(memoryview(text).cast("B"), DEFAULT_CHUNK_SIZE)


_DECLARED_ENCODING = re.compile(r"<\?xml[^>]*?\sencoding\s*=\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']")
_CODECS = {"utf-8": "utf-8", "utf-16": "utf-16", "utf-16le": "utf-16-le", "utf-16be": "utf-16-be",
           "iso-8859-1": "latin-1", "us-ascii": "ascii"}


def _encode_document(text: str) -> bytes:
    declared = _DECLARED_ENCODING.match(text.lstrip("\ufeff"))
    codec = _CODECS.get(declared.group(1).lower(), "utf-8") if declared else "utf-8"
    try:
        return text.encode(codec, "surrogateescape" if codec == "utf-8" else "strict")
    except UnicodeEncodeError as error:
        raise ValueError(f"the text has characters that its declared encoding "
                         f"{declared.group(1)} cannot hold: {error}") from None


def _read_path(path) -> bytes:
    with open(path, "rb") as opened:
        return opened.read()


def _rereader(file) -> Optional[Callable[[], bytes]]:
    """Reads a seekable file again from where parsing began; None otherwise."""
    try:
        if not file.seekable():
            return None
        start = file.tell()
    except (AttributeError, OSError):
        return None

    def again() -> bytes:
        file.seek(start)
        return file.read()
    return again


def _parse_bytes(data: memoryview, chunk_size: int) -> Tag:
    parser = Parser()
    parser._fed = None
    parser._reread = lambda: bytes(data)
    for start in range(0, len(data), chunk_size):
        parser.feed(data[start:start + chunk_size])
    return parser.close()


def _parse_file(file, chunk_size: int, reread: Optional[Callable[[], bytes]]) -> Tag:
    parser = Parser()
    if reread is not None:
        parser._fed = None
        parser._reread = reread
    while True:
        chunk = file.read(chunk_size)
        if not chunk:
            return parser.close()
        if isinstance(chunk, str):
            raise TypeError("the file must be opened in binary mode")
        parser.feed(chunk)
