# Sourced by scripts/test-packaging.sh: the install, and C consumers through
# the CMake package, pkg-config and add_subdirectory, shared and static.

# ---- shared and static: the install -------------------------------------------
step "installing the shared and the static library into a temporary prefix"
prefix="$work/prefix"
quietly cmake --install "$build" --prefix "$prefix"
libdir="$prefix/$libdir_rel"
for path in "$libdir/libbkZova.so.$version" "$libdir/libbkZova.so.1" "$libdir/libbkZova.so" "$libdir/libbkZova.a" \
  "$prefix/include/bkZova.h" "$libdir/cmake/bkZova/bkZovaConfig.cmake" \
  "$libdir/cmake/bkZova/bkZovaConfigVersion.cmake" "$libdir/cmake/bkZova/bkZovaTargets.cmake" \
  "$libdir/cmake/bkZova/bkZovaStaticTargets.cmake" "$libdir/pkgconfig/bkzova.pc" \
  "$libdir/pkgconfig/bkzova-static.pc" "$prefix/bin/zova-tree" "$prefix/share/man/man1/zova-tree.1"; do
  [ -e "$path" ] || fail "not installed: ${path#"$prefix"/}"
done
[ "$(readlink "$libdir/libbkZova.so")" = libbkZova.so.1 ] || fail "libbkZova.so does not point to the SONAME"
[ "$(readlink "$libdir/libbkZova.so.1")" = "libbkZova.so.$version" ] || fail "libbkZova.so.1 does not point to the library"
grep -q 'Library soname: \[libbkZova.so.1\]' <<<"$(readelf -d "$libdir/libbkZova.so.$version")" ||
  fail "the library's SONAME is not libbkZova.so.1"
cmp -s include/bkZova.h "$prefix/include/bkZova.h" || fail "the installed header differs from include/bkZova.h"
# Only files of the packages' own: no Python module, no Debian documents.
[ ! -e "$prefix/lib/python3" ] && [ ! -e "$prefix/share/doc" ] || fail "a plain install holds packaging files"
grep -q "^\.TH ZOVA-TREE 1 .* \"bkZova $version\"" tools/zova-tree/zova-tree.1 ||
  fail "tools/zova-tree/zova-tree.1 does not name bkZova $version"
# The installed program finds the library through its RUNPATH, relative to
# its own place: in this prefix, and in a copy of it moved elsewhere.
[ "$(readelf -d "$prefix/bin/zova-tree" | sed -n 's/.*(RUNPATH) *Library runpath: \[\(.*\)\]/\1/p')" = \
  "\$ORIGIN/../$libdir_rel" ] || fail "zova-tree's RUNPATH is not \$ORIGIN/../$libdir_rel: $(readelf -d "$prefix/bin/zova-tree" | grep -i path)"
env -u LD_LIBRARY_PATH "$prefix/bin/zova-tree" "$sample" >"$work/zova-tree.out" || fail "the installed zova-tree failed"
grep -q '^  item sku="A1" = "pen"$' "$work/zova-tree.out" || fail "the installed zova-tree printed no item"
cp -a "$prefix" "$work/moved-prefix"
env -u LD_LIBRARY_PATH "$work/moved-prefix/bin/zova-tree" "$sample" | cmp -s - "$work/zova-tree.out" ||
  fail "zova-tree in a moved prefix does not find its library"
grep -q "libbkZova.so.1 => $work/moved-prefix/" <<<"$(env -u LD_LIBRARY_PATH ldd "$work/moved-prefix/bin/zova-tree")" ||
  fail "zova-tree in a moved prefix loads another libbkZova.so.1"
rm -rf "$work/moved-prefix"

step "C example through the CMake package (find_package(bkZova CONFIG)), shared"
quietly cmake -S examples/c -B "$work/cmake-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quietly cmake --build "$work/cmake-consumer"
# Small chunks split tags and characters; the tree must not depend on it.
"$work/cmake-consumer/walk_edit" "$sample" 3 >"$work/cmake.out" || fail "walk_edit (CMake build) failed"
grep -q '^walk_edit: ok$' "$work/cmake.out" || fail "walk_edit (CMake build) did not finish"
"$work/cmake-consumer/walk_edit" "$sample" >"$work/whole.out"
cmp -s "$work/cmake.out" "$work/whole.out" || fail "the tree depends on the chunk size"
grep -q 'NEEDED.*\[libbkZova.so.1\]' <<<"$(readelf -d "$work/cmake-consumer/walk_edit")" ||
  fail "the CMake consumer does not load libbkZova.so.1"

# static_consumer BINARY: linked without libbkZova.so, prints the same tree.
static_consumer() {
  grep -q 'NEEDED.*libbkZova' <<<"$(readelf -d "$1")" && fail "$1 needs libbkZova.so"
  "$1" "$sample" 3 >"$work/static.out" || fail "$1 failed"
  cmp -s "$work/static.out" "$work/whole.out" || fail "$1 prints another tree"
}

step "C example through the CMake package, static library of the same prefix (COMPONENTS static)"
quietly cmake -S examples/c -B "$work/cmake-both-static" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DWALK_EDIT_STATIC=ON
quietly cmake --build "$work/cmake-both-static"
static_consumer "$work/cmake-both-static/walk_edit"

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

# PKG_CONFIG_LIBDIR replaces pkg-config's whole search path: only the .pc
# files copied into the directory are visible.
pc_only() {
  local dir="$1"; shift
  rm -rf "$dir" && mkdir -p "$dir" && cp "$@" "$dir/"
}

step "C example through pkg-config, shared, with bkzova.pc alone visible, under AddressSanitizer"
pc_only "$work/pc-shared" "$libdir/pkgconfig/bkzova.pc"
export PKG_CONFIG_LIBDIR="$work/pc-shared"
unset PKG_CONFIG_PATH
[ "$(pkg-config --modversion bkzova)" = "$version" ] || fail "pkg-config reports the wrong version"
[ -z "$(pkg-config --print-requires-private bkzova)" ] || fail "the shared bkzova.pc has private requirements"
pkg_libs=$(pkg-config --libs bkzova) || fail "pkg-config --libs bkzova fails without expat.pc"
grep -q -- -lexpat <<<"$pkg_libs" && fail "expat leaks into the shared link line"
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
unset PKG_CONFIG_LIBDIR

# The static library beside the shared one: bkzova-static.pc links the
# archive into a dynamic program, and bkzova.pc's --static list links a
# program with -static entirely.
expat_pc=$(env -u PKG_CONFIG_LIBDIR pkg-config --variable=pcfiledir expat)/expat.pc
step "C example through pkg-config bkzova-static, beside the shared library"
pc_only "$work/pc-both" "$libdir/pkgconfig/bkzova.pc" "$libdir/pkgconfig/bkzova-static.pc" "$expat_pc"
export PKG_CONFIG_LIBDIR="$work/pc-both"
[ "$(pkg-config --print-requires bkzova-static)" = expat ] || fail "bkzova-static.pc does not require expat"
[ "$(pkg-config --modversion bkzova-static)" = "$version" ] || fail "bkzova-static.pc has the wrong version"
grep -q -- -DBKZOVA_STATIC <<<"$(pkg-config --cflags bkzova-static)" || fail "bkzova-static.pc does not define BKZOVA_STATIC"
# shellcheck disable=SC2046
quietly cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags bkzova-static) examples/c/walk_edit.c \
  -o "$work/walk_edit_pc_static" $(pkg-config --libs bkzova-static)
static_consumer "$work/walk_edit_pc_static"
step "C example linked with -static through pkg-config --static bkzova"
# shellcheck disable=SC2046
quietly cc -static -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags bkzova) examples/c/walk_edit.c \
  -o "$work/walk_edit_all_static" $(pkg-config --static --libs bkzova)
grep -q 'statically linked' <<<"$(file -b "$work/walk_edit_all_static")" || fail "walk_edit -static is not statically linked"
static_consumer "$work/walk_edit_all_static"
unset PKG_CONFIG_LIBDIR

# ---- static alone ---------------------------------------------------------------
static_build="$BKZOVA_ROOT/build/packaging-static"
step "building and installing the static library alone (BUILD_SHARED_LIBS=OFF)"
build_library "$static_build" -DBUILD_SHARED_LIBS=OFF -DBKZOVA_BUILD_TOOLS=OFF
static_prefix="$work/prefix-static"
quietly cmake --install "$static_build" --prefix "$static_prefix"
static_libdir="$static_prefix/$libdir_rel"
[ -f "$static_libdir/libbkZova.a" ] || fail "libbkZova.a is not installed"
compgen -G "$static_libdir/libbkZova.so*" >/dev/null && fail "the static build installed a shared library"
[ ! -e "$static_libdir/cmake/bkZova/bkZovaTargets.cmake" ] || fail "the static build installed the shared targets"
grep -q 'find_package(EXPAT' "$static_libdir/cmake/bkZova/bkZovaConfig.cmake" ||
  fail "the static CMake package does not look for expat"

# Installed into the prefix of the shared and static build, the static
# build changes no file there but the archive, which it replaces with one of
# the same functions (its own compile of the same sources).
step "the static build installed over the shared one changes nothing else"
prefix_sums() {
  (cd "$prefix" && find . \( -type f -o -type l \) ! -name libbkZova.a | sort | xargs sha256sum)
  nm -g --defined-only "$libdir/libbkZova.a" | grep ' T ' | sort
}
prefix_sums >"$work/before.sums"
quietly cmake --install "$static_build" --prefix "$prefix"
prefix_sums >"$work/after.sums"
diff "$work/before.sums" "$work/after.sums" >&2 || fail "the static install changed files of the shared one"

step "C example through pkg-config, static library alone, with only the .pc files and expat.pc visible"
pc_only "$work/pc-static" "$static_libdir/pkgconfig/bkzova.pc" "$static_libdir/pkgconfig/bkzova-static.pc" "$expat_pc"
export PKG_CONFIG_LIBDIR="$work/pc-static"
[ "$(pkg-config --print-requires bkzova-static)" = expat ] || fail "bkzova-static.pc does not require expat"
# shellcheck disable=SC2046
quietly cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags bkzova-static) examples/c/walk_edit.c \
  -o "$work/walk_edit_static" $(pkg-config --libs bkzova-static)
static_consumer "$work/walk_edit_static"
# Where only the archive is installed, bkzova.pc's --static list links it.
# shellcheck disable=SC2046
quietly cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags bkzova) examples/c/walk_edit.c \
  -o "$work/walk_edit_static_pc" $(pkg-config --static --libs bkzova)
static_consumer "$work/walk_edit_static_pc"
unset PKG_CONFIG_LIBDIR

# ---- add_subdirectory ---------------------------------------------------------
# subproject DIR CMAKE-ARGS...: examples/subproject, which builds bkZova
# through add_subdirectory; only the library may come with it.
subproject() {
  local dir="$1"; shift
  quietly cmake -S examples/subproject -B "$dir" -G Ninja "$@"
  quietly cmake --build "$dir" -j "$jobs"
  cmake --build "$dir" --target help >"$work/targets.txt"
  grep -Eq 'zova-tree|_test|gtest|package|bkZova_static' "$work/targets.txt" &&
    fail "add_subdirectory brings targets besides the library: $(grep -E 'zova-tree|_test|gtest|package|bkZova_static' "$work/targets.txt" | head -3)"
  [ ! -e "$dir/CPackConfig.cmake" ] || fail "add_subdirectory includes CPack"
  quietly cmake --install "$dir" --prefix "$work/subproject-install"
  [ ! -e "$work/subproject-install/include/bkZova.h" ] || fail "add_subdirectory installs bkZova's files"
}

step "C example with bkZova through add_subdirectory, shared"
subproject "$work/subproject-shared"
"$work/subproject-shared/walk_edit" "$sample" 3 >"$work/sub.out" || fail "walk_edit (add_subdirectory) failed"
cmp -s "$work/sub.out" "$work/whole.out" || fail "walk_edit (add_subdirectory) prints another tree"

step "C example with bkZova through add_subdirectory, static"
subproject "$work/subproject-static" -DBUILD_SHARED_LIBS=OFF
static_consumer "$work/subproject-static/walk_edit"
