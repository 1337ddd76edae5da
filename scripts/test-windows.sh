#!/usr/bin/env bash
# The Windows leg of the tests: builds the 32-bit DLL, the whole GoogleTest
# suite and the Windows-only tests with MinGW-w64, and runs them under Wine
# through ctest. Installs what is missing (cross toolchain, Wine, clang and
# lld) and builds static expat and GoogleTest for Windows once. Exits
# non-zero when anything fails.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$BKZOVA_ROOT/scripts/lib/windows.sh"
cd "$BKZOVA_ROOT"

step() {
  local name="$1"; shift
  local start=$SECONDS
  if ! "$@"; then
    echo "windows: $name FAILED" >&2
    exit 1
  fi
  echo "windows: $name ($((SECONDS - start)) s)"
}

step "tools installed" ensure_windows_test_tools
mkdir -p "$BKZOVA_WIN_DEPS"
step "expat built" build_windows_expat
step "GoogleTest built" build_windows_gtest
step "DLL and tests built" build_windows_tree -DBKZOVA_BUILD_TESTS=ON

# The prefix is made, and its server started, before ctest: Wine's
# background processes then never hold ctest's output open. The server is
# stopped whatever happens.
trap '"$BKZOVA_WINE_RUN" "$BKZOVA_WINEPREFIX" --stop' EXIT
init_wine_prefix() { "$BKZOVA_WINE_RUN" "$BKZOVA_WINEPREFIX" --init </dev/null >/dev/null 2>&1; }
step "Wine prefix ready" init_wine_prefix

start=$SECONDS
ctest --test-dir "$BKZOVA_WIN_BUILD" -j "$(bkzova_win_jobs)" --timeout 300 --output-on-failure </dev/null
status=$?
echo "windows: tests under Wine ($((SECONDS - start)) s)"
exit $status
