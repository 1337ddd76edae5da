# Shared by the Windows scripts: the cross toolchain, Wine, and the static
# expat and GoogleTest that the 32-bit build links, each built once into a
# prefix inside the build tree. Source after common.sh.

BKZOVA_WIN_BUILD="$BKZOVA_ROOT/build/mingw32"
BKZOVA_WIN_DEPS="$BKZOVA_ROOT/build/mingw32-deps"
BKZOVA_WIN_PREFIX="$BKZOVA_WIN_DEPS/prefix"
BKZOVA_WIN_TOOLCHAIN="$BKZOVA_ROOT/cmake/toolchain-i686-w64-mingw32.cmake"
export BKZOVA_WIN_PREFIX

# At most 8 jobs: the machine is shared.
bkzova_win_jobs() {
  local jobs
  jobs=$(bkzova_jobs)
  [ "$jobs" -gt 8 ] && jobs=8
  echo "$jobs"
}

_bkzova_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The cross compilers (posix threads, for std::mutex in GoogleTest), the
# tools that make and inspect the DLL and its import libraries, and those
# that fetch and unpack Debian's expat source.
ensure_windows_build_tools() {
  ensure_build_tools || return 1
  ensure_packages g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
    mingw-w64-i686-dev dpkg-dev llvm
}

# What the tests add: Wine (below), and clang with lld-link to link a program
# against the zip's MSVC import library the way Microsoft's linker does.
ensure_windows_test_tools() {
  ensure_windows_build_tools && ensure_packages clang lld && ensure_wine
}

# Wine for 32-bit programs: the i386 architecture must be known to dpkg first.
ensure_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "adding the i386 architecture for wine32"
    _bkzova_sudo dpkg --add-architecture i386 || return 1
    _bkzova_apt_updated=""
  fi
  ensure_packages wine wine32:i386
}

# apt-get source needs a deb-src entry. When none exists, one is added for the
# release's main archive, taken from the machine's own binary sources (deb822
# or one-line format) so that no mirror is named here.
ensure_deb_src() {
  if grep -rqsE '^[[:space:]]*(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local codename uri=""
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # The first stanza whose suites hold the release itself and whose
    # components hold main.
    uri=$(awk -v rel="$codename" '
      BEGIN { RS = ""; FS = "\n" }
      {
        u = ""; s = 0; m = 0; d = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/ && $i ~ /[[:space:]]deb([[:space:]]|$)/) d = 1
          if ($i ~ /^URIs:/) { u = $i; sub(/^URIs:[[:space:]]*/, "", u); sub(/[[:space:]].*/, "", u) }
          if ($i ~ /^Suites:/ && (" " $i " ") ~ (" " rel " ")) s = 1
          if ($i ~ /^Components:/ && (" " $i " ") ~ / main /) m = 1
        }
        if (d && s && m && u != "") { print u; exit }
      }' "$file")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk -v rel="$codename" '$1 == "deb" && $0 ~ (" " rel " ") && $0 ~ / main/ {
            for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; exit } }' /etc/apt/sources.list)
  fi
  if [ -z "$uri" ]; then
    echo "error: no binary source for $codename main to derive a source entry from" >&2
    return 1
  fi
  echo "adding a source entry for $codename main"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$codename" | _bkzova_sudo tee /etc/apt/sources.list.d/bkzova-deb-src.sources >/dev/null || return 1
  _bkzova_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
}

# Debian's expat source, with Debian's patches applied, unpacked once into the
# dependency tree; prints its directory.
fetch_expat_source() {
  local dir="$BKZOVA_WIN_DEPS/expat-source"
  local found
  found=$(find "$dir" -maxdepth 3 -name expat_config.h.cmake 2>/dev/null | head -n1)
  if [ -z "$found" ]; then
    ensure_deb_src || return 1
    rm -rf "$dir" && mkdir -p "$dir" || return 1
    (cd "$dir" && apt-get source -qq expat >fetch.log 2>&1) || {
      cat "$dir/fetch.log" >&2
      return 1
    }
    found=$(find "$dir" -maxdepth 3 -name expat_config.h.cmake | head -n1)
  fi
  [ -n "$found" ] || { echo "error: no expat source tree in $dir" >&2; return 1; }
  dirname "$found"
}

# Static expat for 32-bit Windows, with DTD support (expat's guard against
# entity expansion depends on it), installed into the prefix.
build_windows_expat() {
  [ -f "$BKZOVA_WIN_PREFIX/.expat-done" ] && return 0
  local source
  source=$(fetch_expat_source) || return 1
  # Debian's patches test "#if XML_DTD == 1"; CMake's bare #cmakedefine
  # yields an empty macro, so the unpacked copy's template gets the value.
  sed -i -E 's/^#cmakedefine (XML_DTD|XML_NS)$/#cmakedefine \1 1/' "$source/expat_config.h.cmake" || return 1
  local build="$BKZOVA_WIN_DEPS/expat-build"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$BKZOVA_WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$BKZOVA_WIN_PREFIX" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF \
    -DEXPAT_ENABLE_INSTALL=ON -DEXPAT_DTD=ON -DEXPAT_NS=ON >"$BKZOVA_WIN_DEPS/expat-configure.log" 2>&1 || {
    cat "$BKZOVA_WIN_DEPS/expat-configure.log" >&2
    return 1
  }
  cmake --build "$build" -j "$(bkzova_win_jobs)" >/dev/null &&
    cmake --install "$build" >/dev/null &&
    touch "$BKZOVA_WIN_PREFIX/.expat-done"
}

# GoogleTest from Debian's source copy, cross-built with the same toolchain.
build_windows_gtest() {
  [ -f "$BKZOVA_WIN_PREFIX/.gtest-done" ] && return 0
  local build="$BKZOVA_WIN_DEPS/gtest-build"
  cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$BKZOVA_WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$BKZOVA_WIN_PREFIX" -DBUILD_GMOCK=OFF \
    -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF >"$BKZOVA_WIN_DEPS/gtest-configure.log" 2>&1 || {
    cat "$BKZOVA_WIN_DEPS/gtest-configure.log" >&2
    return 1
  }
  cmake --build "$build" -j "$(bkzova_win_jobs)" >/dev/null &&
    cmake --install "$build" >/dev/null &&
    touch "$BKZOVA_WIN_PREFIX/.gtest-done"
}

# The private Wine prefix of the build tree, and the wrapper that runs every
# Windows program of the build in it.
BKZOVA_WINEPREFIX="$BKZOVA_WIN_BUILD/wine-prefix"
BKZOVA_WINE_RUN="$BKZOVA_ROOT/cmake/windows/wine-run.sh"

# Configures and builds the DLL and the zip (and, with tests on, the tests) in
# the mingw32 preset's tree.
build_windows_tree() {
  cmake --preset mingw32 "$@" >"$BKZOVA_WIN_DEPS/configure.log" 2>&1 || {
    cat "$BKZOVA_WIN_DEPS/configure.log" >&2
    return 1
  }
  cmake --build "$BKZOVA_WIN_BUILD" -j "$(bkzova_win_jobs)" >"$BKZOVA_WIN_DEPS/build.log" 2>&1 || {
    grep -E -B2 -A12 'FAILED|error' "$BKZOVA_WIN_DEPS/build.log" | head -n 80 >&2
    echo "(full log: $BKZOVA_WIN_DEPS/build.log)" >&2
    return 1
  }
}
