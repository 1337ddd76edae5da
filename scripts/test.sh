#!/usr/bin/env bash
# Runs the test stages, in this order, and prints one line per stage:
#
#   format       the C and C++ sources follow .clang-format
#   release      unit tests, Release build
#   asan         unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan         unit tests under ThreadSanitizer
#   compat       a failing build shown; old and new expat headers and libraries (scripts/test-compat.sh)
#   conformance  the W3C XML conformance suite     (scripts/test-conformance.sh)
#   fuzz         the fuzz smoke run                 (scripts/test-fuzz.sh)
#   windows      the Windows DLLs under Wine        (scripts/test-windows.sh)
#   packaging    install, consumers, bindings, Debian packages (scripts/test-packaging.sh)
#
# usage: scripts/test.sh [STAGE...]     (no STAGE: all of them)
#
# Each stage's full output goes to build/logs/STAGE.log; a failed stage also
# prints the end of that log without the lines of passing steps. The last
# line is "stages: N passed, M failed"; the exit status is non-zero when a
# stage failed. BKZOVA_JOBS sets the parallel jobs (default: the cores, at
# most 8). Installs what is missing (see the README's quick start).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

ALL_STAGES=(format release asan tsan compat conformance fuzz windows packaging)
declare -A TITLES=(
  [format]="source format" [release]="unit tests (Release)" [asan]="unit tests (ASan+UBSan)"
  [tsan]="unit tests (TSan)" [compat]="set-up and expat versions" [conformance]="conformance" [fuzz]="fuzz" [windows]="windows"
  [packaging]="packaging")

usage() {
  sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}" >&2
  exit 2
}

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${ALL_STAGES[@]}")
for stage in "${stages[@]}"; do
  [ -n "${TITLES[$stage]+set}" ] || { echo "test.sh: unknown stage '$stage'" >&2; usage; }
done
jobs=$(bkzova_jobs) || exit 2
export BKZOVA_JOBS="$jobs"

linux_preset() {
  local preset="$1"
  cmake --preset "$preset" &&
    cmake --build --preset "$preset" -j "$jobs" &&
    ctest --preset "$preset" -j "$jobs"
}

# The C and C++ sources follow the project's .clang-format.
format_check() {
  ensure_packages clang-format || return 1
  local files
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files '*.c' '*.cpp' '*.h')
  else
    files=$(find include src tests tools bench fuzz examples -name '*.c' -o -name '*.cpp' -o -name '*.h')
  fi
  # shellcheck disable=SC2086
  clang-format --dry-run -Werror $files
}

run_stage() {
  case "$1" in
    format) format_check ;;
    release | asan | tsan) linux_preset "$1" ;;
    *) bash "scripts/test-$1.sh" ;;
  esac
}

# What a failed stage shows: its log without the lines that only report
# progress or passing tests, so that errors and failing tests' output remain.
show_failure() {
  grep -v -E '^\[[0-9]+/[0-9]+\] |^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed |^-- ' "$1" |
    tail -n 150 | sed 's/^/    /'
}

logs="$BKZOVA_ROOT/build/logs"
mkdir -p "$logs"
passed=0 failed=0
if ! ensure_build_tools >"$logs/setup.log" 2>&1; then
  cat "$logs/setup.log"
  echo "test.sh: the build tools could not be installed (log: build/logs/setup.log)"
  echo "stages: 0 passed, ${#stages[@]} failed"
  exit 1
fi
for stage in "${stages[@]}"; do
  log="$logs/$stage.log"
  start=$SECONDS
  if run_stage "$stage" </dev/null >"$log" 2>&1; then
    printf '%-26s passed  %4d s\n' "${TITLES[$stage]}" $((SECONDS - start))
    passed=$((passed + 1))
  else
    printf '%-26s FAILED  %4d s   log: build/logs/%s.log\n' "${TITLES[$stage]}" $((SECONDS - start)) "$stage"
    show_failure "$log"
    failed=$((failed + 1))
  fi
done
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
