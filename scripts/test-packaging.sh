#!/usr/bin/env bash
# Packaging and consumers: builds the library (Release) in its own directory,
# installs it into a temporary prefix, checks what was installed, builds and
# runs the C example against that install through the CMake package and
# through pkg-config, runs the Python example with the system's python3,
# and builds and inspects the Debian packages. Exits non-zero on any failure.
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

ensure_build_tools
# dpkg-shlibdeps (dpkg-dev) and file are what CPack uses to work out Depends.
ensure_packages dpkg-dev file python3

jobs=$(bkzova_jobs)
[ "$jobs" -gt 8 ] && jobs=8 # the machine is shared
build="$BKZOVA_ROOT/build/packaging"
work=$(mktemp -d "${TMPDIR:-/tmp}/bkzova-packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
sample="$BKZOVA_ROOT/samples/order.xml"

fail() {
  echo "test-packaging: $*" >&2
  exit 1
}
step() { echo "-- $*"; }
# Runs a command with its output in a log that is shown only when it fails.
quietly() {
  "$@" >"$work/last.log" 2>&1 || { cat "$work/last.log" >&2; fail "failed: $*"; }
}

# Configured for /usr, as the Debian package installs, so that the library
# directory is the multiarch one; the test install below overrides the prefix.
step "building the library (Release) in build/packaging"
quietly cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBKZOVA_WERROR=ON \
  -DBKZOVA_BUILD_TESTS=OFF -DBKZOVA_BUILD_TOOLS=OFF -DCMAKE_INSTALL_PREFIX=/usr
quietly cmake --build "$build" -j "$jobs"

step "installing into a temporary prefix"
quietly cmake --install "$build" --prefix "$prefix"
libdir_rel=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
libdir="$prefix/$libdir_rel"
for path in "$libdir/libbkZova.so.1.0.0" "$libdir/libbkZova.so.1" "$libdir/libbkZova.so" \
  "$prefix/include/bkZova.h" "$libdir/cmake/bkZova/bkZovaConfig.cmake" \
  "$libdir/cmake/bkZova/bkZovaConfigVersion.cmake" "$libdir/cmake/bkZova/bkZovaTargets.cmake" \
  "$libdir/pkgconfig/bkzova.pc"; do
  [ -e "$path" ] || fail "not installed: ${path#"$prefix"/}"
done
[ "$(readlink "$libdir/libbkZova.so")" = libbkZova.so.1 ] || fail "libbkZova.so does not point to the SONAME"
[ "$(readlink "$libdir/libbkZova.so.1")" = libbkZova.so.1.0.0 ] || fail "libbkZova.so.1 does not point to the library"
readelf -d "$libdir/libbkZova.so.1.0.0" | grep -q 'Library soname: \[libbkZova.so.1\]' ||
  fail "the library's SONAME is not libbkZova.so.1"
cmp -s include/bkZova.h "$prefix/include/bkZova.h" || fail "the installed header differs from include/bkZova.h"

step "C example through the CMake package (find_package(bkZova CONFIG))"
quietly cmake -S examples/c -B "$work/cmake-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quietly cmake --build "$work/cmake-consumer"
# Small chunks split tags and characters; the tree must not depend on it.
"$work/cmake-consumer/walk_edit" "$sample" 3 >"$work/cmake.out" || fail "walk_edit (CMake build) failed"
grep -q '^walk_edit: ok$' "$work/cmake.out" || fail "walk_edit (CMake build) did not finish"
"$work/cmake-consumer/walk_edit" "$sample" >"$work/whole.out"
cmp -s "$work/cmake.out" "$work/whole.out" || fail "the tree depends on the chunk size"

step "a request for an incompatible major version is refused"
mkdir -p "$work/version-check"
cat >"$work/version-check/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(version_check NONE)
find_package(bkZova 2 CONFIG REQUIRED)
EOF
if cmake -S "$work/version-check" -B "$work/version-check/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null 2>&1; then
  fail "find_package(bkZova 2) accepted version 1"
fi

step "C example through pkg-config (bkzova), with AddressSanitizer watching for leaks"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion bkzova)" = 1.0.0 ] || fail "pkg-config reports the wrong version"
[ "$(pkg-config --print-requires-private bkzova)" = expat ] || fail "expat is not a private requirement"
pkg-config --libs bkzova | grep -q -- -lexpat && fail "expat leaks into the shared link line"
pkg-config --static --libs bkzova | grep -q -- -lexpat || fail "a static link line lacks expat"
# shellcheck disable=SC2046 # pkg-config's output is a list of words
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -fsanitize=address,undefined -fno-sanitize-recover=all \
  $(pkg-config --cflags bkzova) examples/c/walk_edit.c -o "$work/walk_edit_pc" \
  $(pkg-config --libs bkzova) -Wl,-rpath,"$(pkg-config --variable=libdir bkzova)"
ASAN_OPTIONS=detect_leaks=1 "$work/walk_edit_pc" "$sample" 1 >"$work/pc.out" || fail "walk_edit (pkg-config build) failed"
cmp -s "$work/pc.out" "$work/whole.out" || fail "the pkg-config build prints another tree"
printf '<a>hi</a>' >"$work/one.xml"
ASAN_OPTIONS=detect_leaks=1 "$work/walk_edit_pc" "$work/one.xml" >/dev/null || fail "walk_edit on a one-tag document failed"
printf '<a><b></a>' >"$work/bad.xml"
status=0
ASAN_OPTIONS=detect_leaks=1 "$work/walk_edit_pc" "$work/bad.xml" 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "walk_edit did not report a malformed document (status $status)"

step "Python example with /usr/bin/python3"
export BKZOVA_LIBRARY="$libdir/libbkZova.so.1"
export PYTHONDONTWRITEBYTECODE=1 # keeps the source tree clean
/usr/bin/python3 -X dev -W error examples/python/test_bkzova.py "$sample" >"$work/python.out" 2>&1 ||
  { cat "$work/python.out"; fail "the Python tests failed"; }
/usr/bin/python3 -X dev -W error examples/python/tree.py "$sample" >"$work/tree.out" ||
  fail "the Python example failed"
grep -q 'item sku="A1": pen' "$work/tree.out" || fail "the Python example printed no item"
# Every sample: the C and the Python consumer, each in its own chunk size,
# must print the same tree.
for doc in samples/*.xml; do
  "$work/cmake-consumer/walk_edit" "$doc" 3 >"$work/c-sample.out" || fail "walk_edit failed on $doc"
  sed -n '/^parsed:$/,/^edited:$/{/^parsed:$/d;/^edited:$/d;s/^  //;p}' "$work/c-sample.out" >"$work/c-tree.out"
  /usr/bin/python3 -X dev -W error examples/python/tree.py "$doc" 7 >"$work/py-tree.out" ||
    fail "tree.py failed on $doc"
  cmp -s "$work/c-tree.out" "$work/py-tree.out" || {
    diff "$work/c-tree.out" "$work/py-tree.out" >&2 || true
    fail "the C and Python consumers disagree on $doc"
  }
done

# The same tests against a library built with AddressSanitizer: a tag that
# the module frees while a tree still holds it, or frees twice, is reported
# as the memory error it is instead of passing by luck.
step "Python tests against the library under AddressSanitizer"
asan_build="$BKZOVA_ROOT/build/packaging-asan"
quietly cmake -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBKZOVA_WERROR=ON \
  -DBKZOVA_BUILD_TESTS=OFF -DBKZOVA_BUILD_TOOLS=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address -fno-omit-frame-pointer" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address"
quietly cmake --build "$asan_build" -j "$jobs"
# Python itself is not built for leak checking: only memory errors count.
LD_PRELOAD="$(cc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
  BKZOVA_LIBRARY="$asan_build/libbkZova.so.1" \
  /usr/bin/python3 -X dev -W error examples/python/test_bkzova.py "$sample" >"$work/python-asan.out" 2>&1 ||
  { cat "$work/python-asan.out"; fail "the Python tests failed under AddressSanitizer"; }
unset BKZOVA_LIBRARY PKG_CONFIG_PATH

step "Debian packages (CPack) and their contents"
rm -f "$build"/*.deb
quietly cpack -G DEB -B "$build" --config "$build/CPackConfig.cmake"
runtime_deb=$(ls "$build"/libbkzova1_1.0.0_*.deb)
dev_deb=$(ls "$build"/libbkzova-dev_1.0.0_*.deb)
runtime_depends=$(dpkg-deb -f "$runtime_deb" Depends)
dev_depends=$(dpkg-deb -f "$dev_deb" Depends)
grep -Eq '(^|, )libexpat1( |,|$)' <<<"$runtime_depends" || fail "libbkzova1 does not depend on libexpat1: $runtime_depends"
grep -Eq '(^|, )libbkzova1 \(= 1\.0\.0\)' <<<"$dev_depends" || fail "libbkzova-dev does not depend on libbkzova1: $dev_depends"
arch_libdir="usr/$libdir_rel"
runtime_files=$(dpkg-deb -c "$runtime_deb" | awk '{print $6}')
dev_files=$(dpkg-deb -c "$dev_deb" | awk '{print $6}')
for path in "$arch_libdir/libbkZova.so.1.0.0" "$arch_libdir/libbkZova.so.1"; do
  grep -qx "./$path" <<<"$runtime_files" || fail "libbkzova1 lacks $path"
done
for path in usr/include/bkZova.h "$arch_libdir/libbkZova.so" "$arch_libdir/pkgconfig/bkzova.pc" \
  "$arch_libdir/cmake/bkZova/bkZovaConfig.cmake" "$arch_libdir/cmake/bkZova/bkZovaTargets.cmake"; do
  grep -qx "./$path" <<<"$dev_files" || fail "libbkzova-dev lacks $path"
done
grep -q 'include/' <<<"$runtime_files" && fail "libbkzova1 holds development files"
grep -q 'libbkZova.so.1.0.0' <<<"$dev_files" && fail "libbkzova-dev holds the library itself"

# Unpacked side by side, the two packages form a working /usr: the C example
# builds against it through the CMake package and through pkg-config.
step "building the C example against the unpacked packages"
root="$work/debroot"
dpkg-deb -x "$runtime_deb" "$root"
dpkg-deb -x "$dev_deb" "$root"
grep -qx 'prefix=/usr' "$root/$arch_libdir/pkgconfig/bkzova.pc" || fail "the packaged bkzova.pc is not for /usr"
quietly cmake -S examples/c -B "$work/deb-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr"
quietly cmake --build "$work/deb-consumer"
LD_LIBRARY_PATH="$root/$arch_libdir" "$work/deb-consumer/walk_edit" "$sample" >"$work/deb.out" ||
  fail "walk_edit against the packages failed"
cmp -s "$work/deb.out" "$work/whole.out" || fail "walk_edit against the packages prints another tree"
# shellcheck disable=SC2046
cc -std=c99 examples/c/walk_edit.c -o "$work/walk_edit_deb" \
  $(PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_PATH="$root/$arch_libdir/pkgconfig" \
    pkg-config --cflags --libs bkzova)
LD_LIBRARY_PATH="$root/$arch_libdir" "$work/walk_edit_deb" "$sample" >/dev/null ||
  fail "walk_edit (pkg-config, packages) failed"

echo "test-packaging: all checks passed"
