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
        wineboot </dev/null >>"$prefix.boot.log" 2>&1 9>&-
      else
        wineboot -i </dev/null >"$prefix.boot.log" 2>&1 9>&- && touch "$ready"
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
wine "$@" >"$out" 2>"$err" &
child=$!
status=0
wait "$child" || status=$?
child=""
cat "$out"
cat "$err" >&2
exit "$status"
