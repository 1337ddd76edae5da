#!/usr/bin/env bash
# Builds the Windows DLLs and their zips with MinGW-w64, without tests:
# build/mingw32/bkZova.dll with build/mingw32/bkZova-<version>-win32.zip, and
# build/mingw64/bkZova.dll with build/mingw64/bkZova-<version>-win64.zip.
# Installs both cross toolchains and builds a static expat for each target
# from Debian's source package (the pinned version) when missing.
#   scripts/build-windows.sh [mingw32|mingw64]...   (default: both)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$BKZOVA_ROOT/scripts/lib/windows.sh"
cd "$BKZOVA_ROOT"

targets=("$@")
[ ${#targets[@]} -eq 0 ] && read -r -a targets <<<"$BKZOVA_WINDOWS_TARGETS"

ensure_windows_build_tools
for target in "${targets[@]}"; do
  bkzova_windows_target "$target"
  build_windows_expat
  build_windows_tree -DBKZOVA_BUILD_TESTS=OFF
  echo "built: $BKZOVA_WIN_BUILD/bkZova.dll"
  ls "$BKZOVA_WIN_BUILD"/bkZova-*-win*.zip
done
