#!/usr/bin/env bash
# The set-up on any machine: a failing build, any expat. Checks, in order:
#   demo     scripts/demo.sh on a copy of the tree with a source that does
#            not compile exits non-zero, shows the compiler's error and names
#            its log
#   minimum  configuring against an expat older than 2.4.0 stops with the
#            reason
#   old      the library built against expat 2.5.0's header as released
#            (no reparse-deferral call, no 64-bit index) passes the parser
#            tests with the system's expat
#   new      the library built against the system's header passes them with
#            that old expat's libexpat.so.1, which has no reparse deferral
#   symbols  neither build needs an expat symbol that expat 2.4.0 lacks;
#            the calls that newer expats added are weak references
# The old expat is the upstream tarball of Debian 12's source package
# (cmake/expat-old-source.txt), built once into build/compat/. Exits non-zero
# on the first failure, with the output of the failing step.
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$BKZOVA_ROOT/scripts/lib/windows.sh"
cd "$BKZOVA_ROOT"

ensure_build_tools
jobs=$(bkzova_jobs)
compat="$BKZOVA_ROOT/build/compat"
mkdir -p "$compat"
CHECK_NAME=compat
# shellcheck source=scripts/lib/check_steps.sh
source "$BKZOVA_ROOT/scripts/lib/check_steps.sh"

step "demo: a source that does not compile"
tree="$work/tree"
mkdir -p "$tree"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z | tar --null -T - -cf - | tar -C "$tree" -xf -
else
  tar --exclude=./build -cf - . | tar -C "$tree" -xf -
fi
echo 'int bkzova_broken = undeclared_on_purpose;' >>"$tree/src/tag/byte_string.cpp"
status=0
bash "$tree/scripts/demo.sh" >"$work/demo.out" 2>"$work/demo.err" || status=$?
[ "$status" -ne 0 ] || fail "demo.sh exited 0 with a source that does not compile"
grep -q "byte_string.cpp:.*error: .*undeclared_on_purpose" "$work/demo.err" ||
  { cat "$work/demo.err" >&2; fail "demo.sh does not show the compiler's error"; }
grep -q "build/logs/demo.log" "$work/demo.err" || { cat "$work/demo.err" >&2; fail "demo.sh does not name its log"; }
[ ! -s "$work/demo.out" ] || fail "demo.sh printed on standard output: $(head -n 3 "$work/demo.out")"
echo "   exit status $status; it showed: $(grep -m1 'error: ' "$work/demo.err")"

step "minimum: configuring against expat 2.3.0"
mkdir -p "$work/expat-2.3.0"
printf '#define XML_MAJOR_VERSION 2\n#define XML_MINOR_VERSION 3\n#define XML_MICRO_VERSION 0\n' \
  >"$work/expat-2.3.0/expat.h"
if cmake -S . -B "$work/too-old" -G Ninja -DEXPAT_INCLUDE_DIR="$work/expat-2.3.0" -DBKZOVA_BUILD_TESTS=OFF \
  >"$work/too-old.log" 2>&1; then
  fail "configuring against expat 2.3.0 succeeded"
fi
grep -q 'bkZova needs expat 2.4.0 or newer; found expat 2.3.0' "$work/too-old.log" ||
  { cat "$work/too-old.log" >&2; fail "configuring against expat 2.3.0 failed without saying why"; }

# The old expat: its source once, then its shared library once.
old_pin="$BKZOVA_ROOT/cmake/expat-old-source.txt"
old_version=$(bkzova_pin "$old_pin" version)
old_source="$compat/expat-old-source"
old_prefix="$compat/expat-old"
if [ "$(cat "$old_prefix/.version" 2>/dev/null)" != "$old_version" ]; then
  step "fetching and building the old expat (Debian source $old_version, upstream tarball)"
  _bkzova_ensure_source_entry expat "$old_pin" /etc/apt/sources.list.d/bkzova-deb-src-expat-old.sources
  rm -rf "$old_source" "$old_prefix" && mkdir -p "$old_source"
  (cd "$old_source" && quietly apt-get source --download-only -qq "expat=$old_version")
  orig=$(find "$old_source" -maxdepth 1 -name 'expat_*.orig.tar.*' | head -n 1)
  [ -n "$orig" ] || fail "no upstream tarball in $old_source"
  tar -C "$old_source" -xf "$orig"
  cmakelists=$(find "$old_source" -maxdepth 3 -name expat_config.h.cmake | head -n 1)
  [ -n "$cmakelists" ] || fail "no expat source tree in $old_source"
  quietly cmake -S "${cmakelists%/*}" -B "$old_source/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$old_prefix" -DCMAKE_INSTALL_LIBDIR=lib -DEXPAT_SHARED_LIBS=ON \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
  quietly cmake --build "$old_source/build" -j "$jobs"
  quietly cmake --install "$old_source/build"
  cp "${cmakelists%/*}/lib/libexpat.def" "$old_prefix/libexpat.def" 2>/dev/null ||
    cp "${cmakelists%/*}/lib/libexpat.def.cmake" "$old_prefix/libexpat.def"
  echo "$old_version" >"$old_prefix/.version"
fi
old_header="$old_prefix/include/expat.h"
old_lib="$old_prefix/lib/libexpat.so.1"
grep -Eq '^#define XML_MAJOR_VERSION 2$' "$old_header" && grep -Eq '^#define XML_MINOR_VERSION [45]$' "$old_header" ||
  fail "the old expat is not a 2.4 or 2.5: $(grep -E 'define XML_M[AI]' "$old_header" | tr '\n' ' ')"
for call in XML_SetReparseDeferralEnabled XML_GetCurrentByteIndex64; do
  ! grep -q "$call" "$old_header" || fail "the old expat's header declares $call"
  ! nm -D --defined-only "$old_lib" | grep -qw "$call" || fail "the old libexpat.so.1 has $call"
done

# build_parser_tests DIR CMAKE-ARGS...: the library and the parser tests,
# Release, warnings as errors.
parser_tests=(parser_streaming_test parser_split_test parser_document_test parser_states_test
  hostile_documents_test)
sliced_tests=(parser_streaming_test_sliced parser_split_test_sliced slice_boundaries_test)
build_parser_tests() {
  local dir=$1
  shift
  quietly cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBKZOVA_WERROR=ON -DBKZOVA_BUILD_TESTS=ON \
    -DBKZOVA_BUILD_TOOLS=OFF "$@"
  quietly cmake --build "$dir" -j "$jobs" --target bkZova "${parser_tests[@]}" "${sliced_tests[@]}"
}
# run_parser_tests DIR [LIBRARY-PATH GTEST-FILTER]: runs them, with expat
# from LIBRARY-PATH when it is given.
run_parser_tests() {
  local dir=$1 path=${2:-} filter=${3:-*} test
  for test in "${parser_tests[@]/#/tests/}" "${sliced_tests[@]/#/tests/small_sizes/}"; do
    quietly env LD_LIBRARY_PATH="$path" "$dir/$test" --gtest_filter="$filter"
  done
  echo "   $((${#parser_tests[@]} + ${#sliced_tests[@]})) test programs passed"
}
# expat_of BINARY [LIBRARY-PATH]: the libexpat.so.1 that the loader picks.
expat_of() {
  LD_LIBRARY_PATH="${2:-}" ldd "$1" | sed -n 's/^[[:space:]]*libexpat\.so\.1 => \([^ ]*\).*/\1/p'
}

step "old: built against expat 2.5.0's header, run with the system's expat"
old_build="$compat/old-header"
build_parser_tests "$old_build" -DEXPAT_INCLUDE_DIR="$old_prefix/include"
grep -qx "EXPAT_INCLUDE_DIR:PATH=$old_prefix/include" "$old_build/CMakeCache.txt" ||
  fail "the old-header build does not use the old header"
system_expat=$(expat_of "$old_build/tests/parser_streaming_test")
[ "${system_expat#"$old_prefix"}" = "$system_expat" ] || fail "the old-header build runs with the old expat"
echo "   expat at run time: $system_expat"
run_parser_tests "$old_build"

step "new: built against the system's header, run with the old expat"
new_build="$compat/system-header"
build_parser_tests "$new_build"
[ "$(expat_of "$new_build/tests/parser_streaming_test" "$old_prefix/lib")" = "$old_lib" ] ||
  fail "the tests do not load the old expat"
echo "   expat at run time: $old_lib"
# Every test, the linear ones too: the library decides when expat rescans,
# with or without expat's own deferral.
run_parser_tests "$new_build" "$old_prefix/lib"


step "symbols: what libbkZova.so needs of expat, against expat 2.4.0's exports"
# The exports of 2.4.0: the def file's entries up to those added after it.
awk '/^; added with version / { split($5, v, "."); if (v[1] > 2 || (v[1] == 2 && v[2] > 4)) exit }
     /XML_[A-Za-z0-9_]+ @/ && !/^;/ { for (i = 1; i <= NF; i++) if ($i ~ /^XML_/) print $i }' \
  "$old_prefix/libexpat.def" | sort -u >"$work/expat-2.4.0.txt"
grep -qx XML_SetBillionLaughsAttackProtectionMaximumAmplification "$work/expat-2.4.0.txt" &&
  ! grep -qx XML_SetReparseDeferralEnabled "$work/expat-2.4.0.txt" ||
  fail "the list of expat 2.4.0's exports is wrong: $(tr '\n' ' ' <"$work/expat-2.4.0.txt")"
for build in "$old_build" "$new_build"; do
  nm -D --undefined-only "$build/libbkZova.so" | awk '$2 ~ /^XML_/' >"$work/needed.txt"
  strong=$(awk '$1 == "U" { print $2 }' "$work/needed.txt")
  [ -n "$strong" ] || fail "libbkZova.so needs nothing of expat"
  missing=$(comm -23 <(sort -u <<<"$strong") "$work/expat-2.4.0.txt")
  [ -z "$missing" ] || fail "${build#"$BKZOVA_ROOT"/}/libbkZova.so needs what expat 2.4.0 lacks: $missing"
  for call in XML_SetReparseDeferralEnabled XML_GetCurrentByteIndex64; do
    awk -v c="$call" '$2 == c { found = 1; if ($1 != "w") exit 1 } END { exit !found }' "$work/needed.txt" ||
      fail "${build#"$BKZOVA_ROOT"/}/libbkZova.so does not refer to $call weakly: $(grep "$call" "$work/needed.txt")"
  done
done
echo "   strong: $(tr '\n' ' ' <<<"$strong")"
echo "   weak: $(awk '$1 == "w" { printf "%s ", $2 }' "$work/needed.txt")"
echo "test-compat: all checks passed"
