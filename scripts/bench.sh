#!/usr/bin/env bash
# Builds the benchmarks in Release (in build/bench) and runs them: every case
# on every input in one run, then tables of ratios to the floor, memory per
# input byte, and time per element of the wide and deep series. Installs
# the benchmark library and the peers when they are missing. Not part of the
# test command.
#
#   scripts/bench.sh [--keep-heap] [--no-scaling] [benchmark options] [document.xml ...]
#       timed run; without documents, a large real document of the system is
#       added when there is one; --keep-heap has the heap keep freed memory
#   scripts/bench.sh --instructions [document.xml ...]
#       instruction counts under callgrind instead (repeatable on a busy
#       machine), on inputs a tenth of the timed sizes, as ratios to expat's
#       count on the same input
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

jobs=$(bkzova_jobs)
[ "$jobs" -gt 8 ] && jobs=8

mode=timed
if [ "${1:-}" = "--instructions" ]; then mode=instructions; shift; fi

ensure_build_tools
ensure_packages libbenchmark-dev libpugixml-dev libtinyxml2-dev libxml2-dev
[ "$mode" = instructions ] && ensure_packages valgrind

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBKZOVA_WERROR=ON -DBKZOVA_BUILD_BENCH=ON \
  -DBKZOVA_BUILD_TESTS=OFF -DBKZOVA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target bkzova-bench bkzova-bench-once

options=()
documents=()
for argument in "$@"; do
  case "$argument" in
    --*) options+=("$argument") ;;
    *) documents+=("$argument") ;;
  esac
done
default_document=/usr/share/mime/packages/freedesktop.org.xml
if [ ${#documents[@]} -eq 0 ] && [ -f "$default_document" ]; then documents=("$default_document"); fi

if [ "$mode" = timed ]; then
  # Without benchmark options of its own, each case runs three times in shuffled order
  # and the tables take the fastest run: on a shared machine other work only
  # ever adds time.
  case " ${options[*]} " in
    *" --benchmark_"*) ;;
    *) options+=(--benchmark_repetitions=3 --benchmark_enable_random_interleaving=true) ;;
  esac
  exec "$build/bench/bkzova-bench" "${options[@]}" "${documents[@]}"
fi

# Instruction counts: one callgrind run per case and input, a few at a time.
cases=(floor floor-64k parse parse-64k free parse+free parse-64k+free clone walk)
inputs=(mixed wide deep text-heavy attribute-heavy "${documents[@]}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
index=0
for input in "${inputs[@]}"; do
  for name in "${cases[@]}"; do
    (valgrind --tool=callgrind --collect-atstart=no --toggle-collect=bench_measured_run \
      --callgrind-out-file="$out/$index.$name.out" "$build/bench/bkzova-bench-once" "$name" "$input" \
      >/dev/null 2>&1 || echo "failed: $name $input" >&2) &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  done
  index=$((index + 1))
done
wait

count() { awk '/^(summary|totals):/ { print $2; exit }' "$1" 2>/dev/null || echo 0; }
printf '\nInstructions as a ratio to expat with empty handlers on the same input (64k cases: to expat fed in 64 KiB buffers):\n\n'
printf '| input | floor Ir/byte |'
for name in "${cases[@]:1}"; do printf ' %s |' "$name"; done
printf '\n|---|---|'
for name in "${cases[@]:1}"; do printf -- '---|'; done
printf '\n'
index=0
for input in "${inputs[@]}"; do
  floor=$(count "$out/$index.floor.out")
  floor64=$(count "$out/$index.floor-64k.out")
  size=$("$build/bench/bkzova-bench-once" size "$input")
  printf '| %s | %s |' "$(basename "$input")" "$(awk -v a="$floor" -v b="$size" 'BEGIN { printf "%.1f", a / b }')"
  for name in "${cases[@]:1}"; do
    base=$floor
    case "$name" in floor-64k) ;; *-64k*) base=$floor64 ;; esac
    printf ' %s |' "$(awk -v a="$(count "$out/$index.$name.out")" -v b="$base" 'BEGIN { printf "%.3f", a / b }')"
  done
  printf '\n'
  index=$((index + 1))
done
