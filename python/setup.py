"""Builds the compiled extension bkzova._ext beside the pure package when a C
compiler and Python's headers (python3-dev) are there; without them the
build warns and installs the package alone, which then reads through
ctypes. The metadata is in pyproject.toml."""

from setuptools import Extension, setup

setup(ext_modules=[Extension("bkzova._ext", ["src/_ext.c"], optional=True)])
