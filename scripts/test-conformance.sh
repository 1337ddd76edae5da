#!/usr/bin/env bash
# Runs the W3C XML Conformance Test Suite through the library (under
# AddressSanitizer and UndefinedBehaviorSanitizer, leaks checked): every
# case's verdict must equal expat's, and valid cases must give the tree of
# their canonical form. The suite comes from npm and is installed into the
# build tree when missing. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

source "$BKZOVA_ROOT/scripts/lib/conformance.sh"
BUILD_DIR=build/conformance

ensure_build_tools
ensure_conformance_suite

mkdir -p "$BUILD_DIR"
if ! { cmake --preset asan -B "$BUILD_DIR" -DBKZOVA_BUILD_CONFORMANCE=ON &&
  cmake --build "$BUILD_DIR" -j "$(bkzova_jobs)" --target conformance_runner; } >"$BUILD_DIR/build.log" 2>&1; then
  cat "$BUILD_DIR/build.log"
  echo "conformance: the runner does not build" >&2
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$BUILD_DIR/tests/conformance/conformance_runner" "$CONFORMANCE_SUITE_DIR" tests/conformance/expat_results.txt
