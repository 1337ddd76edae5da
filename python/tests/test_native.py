"""The 26 declarations, and how the library is found."""
import os
import subprocess
import sys

import pytest

import bkzova
from bkzova import _backend, _native


def test_declares_every_export_with_types(exports):
    declared = [name for name, _, _ in _native.SIGNATURES]
    assert len(declared) == len(set(declared)) == 26
    assert set(declared) == exports
    for name, restype, argtypes in _native.SIGNATURES:
        function = getattr(_native.lib, name)
        assert tuple(function.argtypes) == argtypes, name
        assert function.restype is restype, name


def test_pointers_survive_the_round_trip():
    # Undeclared, ctypes would cut a 64-bit handle to an int.
    tag = _native.lib.bkCreateZovaTag(b"x")
    try:
        assert _native.lib.bkGetZovaTagName(tag) == b"x"
        assert _native.lib.bkGetZovaTagParentTag(tag) is None
    finally:
        _native.lib.bkDeleteZovaTag(tag)


def _import_in_child(env):
    return subprocess.run([sys.executable, "-c", "import bkzova; print(bkzova.Tag('a').name)"],
                          env=env, capture_output=True, text=True)


def test_library_is_found_through_bkzova_library_then_the_search_path():
    library = os.environ.get("BKZOVA_LIBRARY")
    if not library:
        pytest.skip("BKZOVA_LIBRARY is not set: the library is on the search path already")
    env = dict(os.environ, BKZOVA_LIBRARY=os.path.join(os.path.dirname(library), "missing.so"))
    refused = _import_in_child(env)
    assert refused.returncode != 0 and "BKZOVA_LIBRARY" in refused.stderr
    # Without the variable, the loader's path (here LD_LIBRARY_PATH) finds it.
    env = {key: value for key, value in os.environ.items() if key != "BKZOVA_LIBRARY"}
    env["LD_LIBRARY_PATH"] = os.path.dirname(os.path.abspath(library))
    found = _import_in_child(env)
    assert (found.returncode, found.stdout) == (0, "a\n"), found.stderr


def _backend_in_child(**env):
    result = subprocess.run([sys.executable, "-c", "import bkzova; print(bkzova.backend)"],
                            env=dict(os.environ, **env), capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


def test_the_extension_is_used_when_built_and_bkzova_ctypes_forces_ctypes():
    expected = os.environ.get("BKZOVA_EXPECT_BACKEND")  # set by the packaging tests
    if expected:
        assert bkzova.backend == expected
    built = _backend.extension_built()
    assert _backend_in_child(BKZOVA_CTYPES="0") == ("extension" if built else "ctypes")
    assert _backend_in_child(BKZOVA_CTYPES="1") == "ctypes"


def test_both_paths_share_one_library_and_one_tree():
    if bkzova.backend != "extension":
        pytest.skip("the extension is not in use")
    from bkzova import _ext
    tag = bkzova.Tag("a")
    # The extension reads through the very exports that ctypes calls.
    assert _native.lib.bkGetZovaTagName(tag) == b"a"
    tag.attrs["k"] = "v"  # written through ctypes, read in C
    assert tag.get("k") == "v" and isinstance(tag, _ext.Tag)


def test_public_names():
    assert set(bkzova.__all__) == {"Attrs", "FreedTagError", "ParseError", "Parser", "Tag", "fromstring", "parse"}
