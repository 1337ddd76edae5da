#!/usr/bin/env bash
# Fuzz smoke run: builds the libFuzzer targets with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer), replays every kept regression input, then
# fuzzes each target for a bounded time, starting from the committed corpus,
# the test fixtures and the samples. Exits non-zero on any crash, leak or
# failed check.
#
#   BKZOVA_FUZZ_SECONDS  time per target (default 60)
#   BKZOVA_FUZZ_BUILD    build folder (default build/fuzz)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

seconds="${BKZOVA_FUZZ_SECONDS:-60}"
build="${BKZOVA_FUZZ_BUILD:-$BKZOVA_ROOT/build/fuzz}"
targets=(document operations)

ensure_build_tools || exit 1
# clang's runtime (libFuzzer and the sanitizers) is packaged per clang
# version: libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on Debian 13.
ensure_packages clang || exit 1
clang_major=$(clang -dumpversion | cut -d. -f1)
ensure_packages "libclang-rt-$clang_major-dev" || exit 1

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBKZOVA_BUILD_FUZZ=ON -DBKZOVA_WERROR=ON \
  -DBKZOVA_BUILD_TESTS=OFF -DBKZOVA_BUILD_TOOLS=OFF >/dev/null || exit 1
cmake --build "$build" -j "$(bkzova_jobs)" --target "${targets[@]/%/_fuzz}" || exit 1

# The document target reads a flags byte before the document: a zero byte
# means one buffer with the final flag, so each file is seeded as it is.
seeds="$build/seeds/document"
rm -rf "$seeds" && mkdir -p "$seeds"
find samples tests/fixtures -type f 2>/dev/null | while read -r file; do
  { printf '\0'; cat "$file"; } >"$seeds/$(echo "$file" | tr '/' '_')"
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/${target}_fuzz"
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/artifacts"
  # The first folder collects what the run finds; the others only seed it.
  flags=() folders=("$work" "fuzz/corpus/$target")
  if [ "$target" = document ]; then flags=(-dict=fuzz/xml.dict); folders+=("$seeds"); fi

  mapfile -t regressions < <(find "fuzz/regressions/$target" -type f 2>/dev/null | sort)
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "-- $target: replaying ${#regressions[@]} regression inputs"
    if ! "$binary" "${regressions[@]}" >"$build/$target-regressions.log" 2>&1; then
      tail -n 40 "$build/$target-regressions.log"
      failed+=("$target regressions")
    fi
  fi

  echo "-- $target: fuzzing for $seconds s"
  log="$build/$target.log"
  if "$binary" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "${flags[@]}" "${folders[@]}" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/   $target /"
  else
    tail -n 60 "$log"
    echo "   $target: crash; the input is in $build/artifacts/"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz smoke run FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz smoke run passed"
