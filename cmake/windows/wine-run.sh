#!/bin/sh
# Runs one 32-bit Windows program under Wine for the build and the tests:
#   wine-run.sh PREFIX DLL_DIR PROGRAM [ARGUMENT...]
#   wine-run.sh PREFIX --init     (creates the prefix and starts its server)
#   wine-run.sh PREFIX --stop     (stops the prefix's server)
# The prefix is private to the build tree; DLL_DIR goes on the DLL search
# path. Wine's own background processes never inherit the caller's output,
# since a test runner waits for its output pipe to close.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY

start_server() {
  # Already running: wineserver says so and exits, which is fine.
  wineserver -p </dev/null >/dev/null 2>&1 || true
}

# The server writes the registry to disk lazily, so a marker of our own says
# that the prefix is complete.
ready="$prefix/.initialized"

init_prefix() {
  mkdir -p "$prefix"
  # One creator at a time; the others wait and find it made. Wine's
  # processes must not inherit the lock, or it would be held until they end.
  (
    flock 9
    if [ ! -f "$ready" ]; then
      start_server 9>&-
      wineboot -i </dev/null >"$prefix.boot.log" 2>&1 9>&- && touch "$ready"
    fi
  ) 9>"$prefix.lock"
}

case "${1:-}" in
--init)
  init_prefix
  exit 0
  ;;
--stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  exit 0
  ;;
esac

dll_dir=$1
shift
[ -f "$ready" ] || init_prefix
start_server
WINEPATH="Z:$(printf '%s' "$dll_dir" | tr / '\\')"
export WINEPATH
exec wine "$@"
