#!/bin/sh
# Runs one Windows program under Wine for the build and the tests:
#   wine-run.sh ARCH PREFIX DLL_DIR PROGRAM [ARGUMENT...]
#   wine-run.sh ARCH PREFIX --init     (creates the prefix and starts its server)
#   wine-run.sh ARCH PREFIX --stop     (stops the prefix's server)
# ARCH is win32 (32-bit programs) or win64 (64-bit programs, by wine64). The
# prefix is private to the build tree; DLL_DIR goes on the DLL search path.
# Wine's own background processes never inherit the caller's output, since a
# test runner waits for its output pipe to close.
set -eu
arch=$1
prefix=$2
shift 2
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
case "$arch" in
win32) wine=wine ;;
# Debian's wine command prefers the 32-bit loader; a 64-bit program and the
# 64-bit prefix's own programs need wine64.
win64)
  wine=/usr/lib/wine/wine64
  export WINELOADER="$wine"
  ;;
*)
  echo "wine-run.sh: ARCH must be win32 or win64, not '$arch'" >&2
  exit 2
  ;;
esac

# The server writes the registry to disk lazily, so a marker of our own says
# that the prefix is complete.
ready="$prefix/.initialized"

# Starts the prefix's server, and with it the session's own background
# programs, unless they run already; creates the prefix first when needed.
# Whoever starts them does so with the output redirected: a background
# program that inherited a test's output would hold the test runner's pipe
# open until it ended. One caller at a time; the lock is not inherited, or
# the background programs would hold it too.
ensure_session() {
  mkdir -p "$prefix"
  (
    flock 9
    # Exit status 0: this call started the server, so nothing runs yet.
    if wineserver -p </dev/null >/dev/null 2>&1 9>&- || [ ! -f "$ready" ]; then
      if [ -f "$ready" ]; then
        "$wine" wineboot </dev/null >>"$prefix.boot.log" 2>&1 9>&-
      else
        "$wine" wineboot -i </dev/null >"$prefix.boot.log" 2>&1 9>&- && touch "$ready"
      fi
    fi
  ) 9>"$prefix.lock"
}

case "${1:-}" in
--init)
  ensure_session
  exit 0
  ;;
--stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  exit 0
  ;;
esac

dll_dir=$1
shift
ensure_session
WINEPATH="Z:$(printf '%s' "$dll_dir" | tr / '\\')"
export WINEPATH

# The program writes into files, which are then copied to the caller's
# output: should Wine start a background program from it after all (a
# session restarted under load), that program holds only the files, and the
# caller still sees its output end when the program ends.
out=$(mktemp "$prefix.out.XXXXXX")
err=$(mktemp "$prefix.err.XXXXXX")
child=""
cleanup() {
  if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
  rm -f "$out" "$err"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
"$wine" "$@" >"$out" 2>"$err" &
child=$!
status=0
wait "$child" || status=$?
child=""
cat "$out"
cat "$err" >&2
exit "$status"
