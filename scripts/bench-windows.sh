#!/usr/bin/env bash
# The benchmark for the Windows DLLs, for information only: Wine's heap is
# not Windows' heap. For each target, builds the benchmark program with
# MinGW-w64 against that target's DLL (in build/<target>-bench, so that the
# test and release trees stay as they are), with Google Benchmark cross-built
# once from Debian's source package of the pinned version and the floor made
# of the same static expat that the DLL links; runs it under Wine in the
# target's own prefix and prints the same ratio and memory tables as
# scripts/bench.sh (the peers are not built in), then the default-heap loop
# of bkzova-heap-loop. Not part of the test command.
#   scripts/bench-windows.sh [mingw32|mingw64]... [benchmark options] [document.xml ...]
#       (default: both targets; without documents, the same real document of
#       the system as scripts/bench.sh)
#   scripts/bench-windows.sh [mingw32|mingw64]... --heap-loop
#       the default-heap loop alone: parse+free of mixed 20 MB against the
#       floor, fastest of 7
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$BKZOVA_ROOT/scripts/lib/windows.sh"
cd "$BKZOVA_ROOT"

targets=()
options=()
documents=()
heap_loop_only=""
for argument in "$@"; do
  case "$argument" in
  mingw32 | mingw64) targets+=("$argument") ;;
  --heap-loop) heap_loop_only=1 ;;
  --*) options+=("$argument") ;;
  *) documents+=("$argument") ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && read -r -a targets <<<"$BKZOVA_WINDOWS_TARGETS"
default_document=/usr/share/mime/packages/freedesktop.org.xml
if [ ${#documents[@]} -eq 0 ] && [ -f "$default_document" ]; then documents=("$default_document"); fi
# The same repetitions as the Linux run: the tables take the fastest of three.
case " ${options[*]} " in
*" --benchmark_"*) ;;
*) options+=(--benchmark_repetitions=3 --benchmark_enable_random_interleaving=true) ;;
esac
# Wine reaches the host's files through drive Z:, which takes forward slashes.
windows_documents=()
for document in "${documents[@]}"; do
  windows_documents+=("Z:$(realpath "$document")")
done

stop_wine_prefixes() {
  local target
  for target in "${targets[@]}"; do
    bkzova_windows_target "$target" && "$BKZOVA_WINE_RUN" "$BKZOVA_WINE_ARCH" "$BKZOVA_WINEPREFIX" --stop
  done
}

ensure_windows_build_tools
ensure_wine
trap stop_wine_prefixes EXIT
for target in "${targets[@]}"; do
  bkzova_windows_target "$target"
  build_windows_expat
  build_windows_benchmark
  # The preset's settings in a tree of its own; the Wine prefix stays the
  # target's.
  BKZOVA_WIN_BUILD="$BKZOVA_ROOT/build/$target-bench"
  build_windows_tree -B "$BKZOVA_WIN_BUILD" -DBKZOVA_BUILD_TESTS=OFF -DBKZOVA_BUILD_BENCH=ON
  "$BKZOVA_WINE_RUN" "$BKZOVA_WINE_ARCH" "$BKZOVA_WINEPREFIX" --init </dev/null >/dev/null 2>&1
  printf '\n# %s: bkZova.dll (%s) under Wine %s\n\n' "$target" "$BKZOVA_WINE_ARCH" "$(wine --version)"
  if [ -z "$heap_loop_only" ]; then
    "$BKZOVA_WINE_RUN" "$BKZOVA_WINE_ARCH" "$BKZOVA_WINEPREFIX" "$BKZOVA_WIN_BUILD" \
      "$BKZOVA_WIN_BUILD/bench/bkzova-bench.exe" "${options[@]}" "${windows_documents[@]}" </dev/null
  fi
  "$BKZOVA_WINE_RUN" "$BKZOVA_WINE_ARCH" "$BKZOVA_WINEPREFIX" "$BKZOVA_WIN_BUILD" \
    "$BKZOVA_WIN_BUILD/bench/bkzova-heap-loop.exe" </dev/null
done
