#!/usr/bin/env bash
# The Windows leg of the tests, for the 32-bit and the 64-bit DLL: builds
# each DLL, the whole GoogleTest suite, the Windows-only tests and the
# conformance runner with MinGW-w64, and runs them under Wine (32-bit Wine,
# and wine64 for the 64-bit build) through ctest; builds each DLL and its zips
# again in clean trees and compares the bytes. Installs what is missing
# (both cross toolchains, Wine, clang and lld) and builds static expat and
# GoogleTest once per build tree. Exits non-zero when anything fails.
#   scripts/test-windows.sh [mingw32|mingw64]...   (default: both)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$BKZOVA_ROOT/scripts/lib/windows.sh"
source "$BKZOVA_ROOT/scripts/lib/conformance.sh"
cd "$BKZOVA_ROOT"

targets=("$@")
[ ${#targets[@]} -eq 0 ] && read -r -a targets <<<"$BKZOVA_WINDOWS_TARGETS"

step() {
  local name="$1"; shift
  local start=$SECONDS
  if ! "$@"; then
    echo "windows: $name FAILED" >&2
    exit 1
  fi
  echo "windows: $name ($((SECONDS - start)) s)"
}

init_wine_prefix() {
  "$BKZOVA_WINE_RUN" "$BKZOVA_WINE_ARCH" "$BKZOVA_WINEPREFIX" --init </dev/null >/dev/null 2>&1
}
stop_wine_prefixes() {
  local target
  for target in "${targets[@]}"; do
    bkzova_windows_target "$target" && "$BKZOVA_WINE_RUN" "$BKZOVA_WINE_ARCH" "$BKZOVA_WINEPREFIX" --stop
  done
}

step "tools installed" ensure_windows_test_tools
step "conformance suite installed" ensure_conformance_suite
# The servers are stopped whatever happens.
trap stop_wine_prefixes EXIT

status=0
for target in "${targets[@]}"; do
  bkzova_windows_target "$target" || exit 1
  step "$target: expat built" build_windows_expat
  step "$target: GoogleTest built" build_windows_gtest
  step "$target: DLL and tests built" build_windows_tree -DBKZOVA_BUILD_TESTS=ON -DBKZOVA_BUILD_CONFORMANCE=ON \
    -DBKZOVA_CONFORMANCE_SUITE="$BKZOVA_ROOT/$CONFORMANCE_SUITE_DIR"
  # The DLL and its zips are built twice more in another folder while the
  # prefix is made: that check only reads this tree. It ends before the
  # tests start, so that no build competes with Wine starting the programs.
  step "$target: same bytes from clean trees" check_windows_reproducible </dev/null &
  reproducible=$!
  # The prefix is made, and its server started, before ctest: Wine's
  # background processes then never hold ctest's output open.
  step "$target: Wine prefix ready" init_wine_prefix
  wait "$reproducible" || status=1
  start=$SECONDS
  # On a loaded machine Wine now and then fails to start a program at all
  # (it ends at once, printing nothing); such a test runs once more, and a
  # test that fails twice fails the stage.
  ctest --test-dir "$BKZOVA_WIN_BUILD" -j "$(bkzova_win_jobs)" --timeout 300 --output-on-failure \
    --repeat until-pass:2 </dev/null ||
    status=1
  echo "windows: $target: tests under Wine ($((SECONDS - start)) s)"
done
exit $status
