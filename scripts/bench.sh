#!/usr/bin/env bash
# Builds the benchmarks in Release (in build/bench) and runs them: every case
# on every input in one run, then tables of ratios to the floor, memory per
# input byte, and time per element of the wide, deep and text-runs series
# (10k, 100k and 1M elements). Installs
# the benchmark library and the peers when they are missing. Not part of the
# test command.
#
#   scripts/bench.sh [--keep-heap] [--no-scaling] [benchmark options] [document.xml ...]
#       timed run; without documents, a large real document of the system is
#       added when there is one; --keep-heap has the heap keep freed memory
#   scripts/bench.sh --pairs [document.xml ...]
#       parse+free and parse-64k+free against their floors in interleaved
#       pairs, 20 rounds per input, one input at a time; the median ratio
#       (with its quartiles) is the timed figure least moved by other work
#       on the machine; pin it to one CPU with taskset
#   scripts/bench.sh --default-heap [input]
#       the user's view: parse and free of one input (mixed-20m, *mixed* of
#       20 MiB, unless named) in a loop in one process with the heap as glibc
#       sets it up, the fastest of 7 runs, beside the floor's; pin it to one
#       CPU with taskset
#   scripts/bench.sh --instructions [document.xml ...]
#       instruction counts under callgrind instead (repeatable on a busy
#       machine), on inputs a tenth of the timed sizes, as ratios to expat's
#       count on the same input, then instructions per element of the three
#       series at 10k, 100k and 1M elements
#   scripts/bench.sh --python [document.xml]
#       the Python package against xml.etree.ElementTree: parse, walk, read
#       every attribute (bench/python_bench.py); the default document is
#       freedesktop.org.xml of the package shared-mime-info
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

jobs=$(bkzova_jobs)
[ "$jobs" -gt 6 ] && jobs=6

mode=timed
if [ "${1:-}" = "--python" ]; then
  shift
  ensure_build_tools
  ensure_packages python3 shared-mime-info
  build=build/bench-python
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBKZOVA_WERROR=ON -DBKZOVA_BUILD_TOOLS=OFF \
    -DBKZOVA_BUILD_STATIC=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target bkZova >/dev/null
  document=${1:-/usr/share/mime/packages/freedesktop.org.xml}
  exec env BKZOVA_LIBRARY="$BKZOVA_ROOT/$build/libbkZova.so.1" PYTHONPATH="$BKZOVA_ROOT/python" \
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 bench/python_bench.py "$document" 11
fi
if [ "${1:-}" = "--instructions" ]; then mode=instructions; shift; fi
if [ "${1:-}" = "--pairs" ]; then mode=pairs; shift; fi
if [ "${1:-}" = "--default-heap" ]; then mode=default-heap; shift; fi

ensure_build_tools
ensure_packages libbenchmark-dev libpugixml-dev libtinyxml2-dev libxml2-dev
[ "$mode" = instructions ] && ensure_packages valgrind

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBKZOVA_WERROR=ON -DBKZOVA_BUILD_BENCH=ON \
  -DBKZOVA_BUILD_TESTS=OFF -DBKZOVA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target bkzova-bench bkzova-bench-once bkzova-bench-pairs

options=()
documents=()
for argument in "$@"; do
  case "$argument" in
    --*) options+=("$argument") ;;
    *) documents+=("$argument") ;;
  esac
done
if [ "$mode" = default-heap ]; then
  exec "$build/bench/bkzova-bench-pairs" --default-heap "${documents[0]:-mixed-20m}" 7
fi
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

if [ "$mode" = pairs ]; then
  printf '\nTime in interleaved pairs, median ratio of 20 rounds (quartiles), heap keeping freed memory:\n\n'
  printf '| input | parse+free | parse-64k+free |\n|---|---|---|\n'
  for input in mixed wide deep text-runs text-heavy attribute-heavy "${documents[@]}"; do
    printf '| %s |' "$(basename "$input")"
    for name in parse+free parse-64k+free; do
      line=$("$build/bench/bkzova-bench-pairs" "$name" "$input" 20)
      printf ' %s |' "$(sed -E 's/.*median ratio ([0-9.]+) \(quartiles ([0-9.]+)\.\.([0-9.]+)\).*/\1 (\2..\3)/' <<<"$line")"
    done
    printf '\n'
  done
  exit 0
fi

# Instruction counts: one callgrind run per case and input, a few at a time.
cases=(floor floor-64k parse parse-64k free parse+free parse-64k+free clone walk)
inputs=(mixed wide deep text-runs text-heavy attribute-heavy "${documents[@]}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
series=(wide deep text-runs)
steps=(10k 100k 1m)
run_once() { # case input output [repeat]
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=bench_measured_run \
    --callgrind-out-file="$3" "$build/bench/bkzova-bench-once" "$1" "$2" "${4:-1}" >/dev/null 2>&1 ||
    echo "failed: $1 $2" >&2
}
# The series run each case three times in a row and count all three: where
# the C library's heap does deferred work (merging the small blocks that
# expat freed) then falls inside the counted runs, as it does in a timed
# loop, instead of after the one run or inside it by chance.
series_repeat=3
for family in "${series[@]}"; do
  for step in "${steps[@]}"; do
    for name in floor parse+free; do
      run_once "$name" "$family-$step" "$out/series.$family-$step.$name.out" "$series_repeat" &
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    done
  done
done
index=0
for input in "${inputs[@]}"; do
  for name in "${cases[@]}"; do
    run_once "$name" "$input" "$out/$index.$name.out" &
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

printf '\nInstructions per element as the document grows (parse+free, three runs in a row; ratio to the floor):\n\n'
printf '| input | 10k | 100k | 1M |\n|---|---|---|---|\n'
for family in "${series[@]}"; do
  printf '| %s |' "$family"
  for step in "${steps[@]}"; do
    elements=$("$build/bench/bkzova-bench-once" elements "$family-$step")
    floor=$(count "$out/series.$family-$step.floor.out")
    built=$(count "$out/series.$family-$step.parse+free.out")
    printf ' %s |' "$(awk -v a="$built" -v b="$floor" -v n="$((elements * series_repeat))" \
      'BEGIN { printf "%.0f (%.3f)", a / n, a / b }')"
  done
  printf '\n'
done
