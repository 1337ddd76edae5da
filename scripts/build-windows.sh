#!/usr/bin/env bash
# Builds the 32-bit Windows DLL and its zip with MinGW-w64, without tests:
# build/mingw32/bkZova.dll and build/mingw32/bkZova-<version>-win32.zip.
# Installs the cross toolchain and builds a static expat for Windows from
# Debian's source package when missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$BKZOVA_ROOT/scripts/lib/windows.sh"
cd "$BKZOVA_ROOT"

ensure_windows_build_tools
mkdir -p "$BKZOVA_WIN_DEPS"
build_windows_expat
build_windows_tree -DBKZOVA_BUILD_TESTS=OFF
echo "built: $BKZOVA_WIN_BUILD/bkZova.dll"
ls "$BKZOVA_WIN_BUILD"/bkZova-*-win32.zip
