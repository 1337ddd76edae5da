#!/usr/bin/env bash
# Runs every test: the unit tests in Release, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer, then the further
# stages (each a script of its own) that exist. Installs what is missing.
# Exits non-zero when anything fails.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

failed=()
stage() {
  local name="$1"; shift
  echo "==== $name"
  local start=$SECONDS
  if "$@"; then echo "==== $name: passed ($((SECONDS - start)) s)"; else
    echo "==== $name: FAILED ($((SECONDS - start)) s)"; failed+=("$name"); fi
}

linux_preset() {
  local preset="$1"
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$(bkzova_jobs)" &&
    ctest --preset "$preset" -j "$(bkzova_jobs)"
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

ensure_build_tools || exit 1
stage "source format" format_check
stage "unit tests (Release)" linux_preset release
stage "unit tests (ASan+UBSan)" linux_preset asan
stage "unit tests (TSan)" linux_preset tsan

# Further stages, in this order, each run when its script exists.
for extra in conformance fuzz windows packaging; do
  script="scripts/test-$extra.sh"
  [ -f "$script" ] && stage "$extra" bash "$script"
done

total=$(( ${#failed[@]} ))
if [ "$total" -ne 0 ]; then
  echo "FAILED stages: ${failed[*]}"
  exit 1
fi
echo "all test stages passed"
