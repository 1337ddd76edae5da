# Shared by the check scripts that run steps in order and stop at the first
# failure: a scratch folder removed on exit, and fail, step and quietly.
# Set CHECK_NAME (the script's name in messages) before sourcing this.
work=$(mktemp -d "${TMPDIR:-/tmp}/bkzova-$CHECK_NAME.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "test-$CHECK_NAME: $*" >&2
  exit 1
}
step() { echo "-- $*"; }
# Runs a command with its output in a log that is shown only when it fails.
quietly() {
  "$@" >"$work/last.log" 2>&1 || { cat "$work/last.log" >&2; fail "failed: $*"; }
}
