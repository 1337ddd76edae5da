# Shared by the Windows scripts: the cross toolchains, Wine, and the static
# expat and GoogleTest that each Windows build links, built once into a
# prefix beside its build tree. Source after common.sh, then pick a target
# with bkzova_windows_target. Every message goes to standard error: some of
# these functions run inside command substitutions.

BKZOVA_EXPAT_PIN="$BKZOVA_ROOT/cmake/windows/expat-source.txt"
BKZOVA_WINE_RUN="$BKZOVA_ROOT/cmake/windows/wine-run.sh"
BKZOVA_WINDOWS_TARGETS="mingw32 mingw64"

# bkzova_windows_target mingw32|mingw64: the preset, triple, build tree,
# dependency prefix and Wine prefix that the functions below use.
bkzova_windows_target() {
  case "$1" in
  mingw32) BKZOVA_WIN_TRIPLE=i686-w64-mingw32 BKZOVA_WINE_ARCH=win32 ;;
  mingw64) BKZOVA_WIN_TRIPLE=x86_64-w64-mingw32 BKZOVA_WINE_ARCH=win64 ;;
  *)
    echo "error: unknown Windows target '$1' (mingw32 or mingw64)" >&2
    return 1
    ;;
  esac
  BKZOVA_WIN_PRESET=$1
  BKZOVA_WIN_BUILD="$BKZOVA_ROOT/build/$1"
  BKZOVA_WIN_DEPS="$BKZOVA_ROOT/build/$1-deps"
  BKZOVA_WIN_PREFIX="$BKZOVA_WIN_DEPS/prefix"
  BKZOVA_WIN_TOOLCHAIN="$BKZOVA_ROOT/cmake/toolchain-$BKZOVA_WIN_TRIPLE.cmake"
  BKZOVA_WINEPREFIX="$BKZOVA_WIN_BUILD/wine-prefix"
  export BKZOVA_WIN_PREFIX
  mkdir -p "$BKZOVA_WIN_DEPS"
}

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

# Both cross toolchains (posix threads, for std::mutex in GoogleTest), the
# tools that make and inspect the DLLs and their import libraries, and those
# that fetch and unpack Debian's expat source. Quiet unless it installs.
ensure_windows_build_tools() {
  ensure_build_tools >&2 || return 1
  local packages=(dpkg-dev llvm) arch
  for arch in i686 x86-64; do
    packages+=("g++-mingw-w64-$arch-posix" "gcc-mingw-w64-$arch-posix" "binutils-mingw-w64-$arch"
      "mingw-w64-$arch-dev")
  done
  ensure_packages "${packages[@]}" >&2 && ensure_windows_release_tools
}

# What packs the zips byte for byte the same in every build: Info-ZIP's zip,
# which can leave out each entry's owner and access times.
ensure_windows_release_tools() {
  ensure_packages zip >&2
}

# What the tests add: Wine (below), and clang with lld-link to link a program
# against a zip's MSVC import library the way Microsoft's linker does.
ensure_windows_test_tools() {
  ensure_windows_build_tools && ensure_packages clang lld >&2 && ensure_wine
}

# Wine for 32-bit and 64-bit programs; wine32 needs the i386 architecture.
ensure_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "adding the i386 architecture for wine32" >&2
    _bkzova_sudo dpkg --add-architecture i386 || return 1
    _bkzova_apt_updated=""
  fi
  ensure_packages wine wine32:i386 wine64 >&2
}

# bkzova_pin FILE version|suite: a field of a pinned Debian source package.
bkzova_pin() {
  local value
  value=$(sed -n "s/^$2=//p" "$1")
  if [ -z "$value" ]; then
    echo "error: $1 names no $2" >&2
    return 1
  fi
  echo "$value"
}

# bkzova_expat_pin version|suite: a field of the pinned expat source.
bkzova_expat_pin() {
  bkzova_pin "$BKZOVA_EXPAT_PIN" "$1"
}

# The archive URI that serves SUITE, taken from the machine's own binary
# sources (deb822 or one-line format), so that no host is written here: a
# security suite comes from the archive that serves this release's security
# suite, any other from the one that serves the release itself.
_bkzova_archive_uri() {
  local suite=$1 codename want
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  case "$suite" in
  *-security) want="$codename-security" ;;
  *) want="$codename" ;;
  esac
  local file uri
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    uri=$(awk -v rel="$want" '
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
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    uri=$(awk -v rel="$want" '$1 == "deb" && (" " $0 " ") ~ (" " rel " ") && $0 ~ / main/ {
            for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; exit } }' "$file")
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  echo "error: no binary source for $want main to derive a source entry for $suite from" >&2
  return 1
}

# (grep reads all of apt-cache's output: stopping at the first match would
# make apt-cache die of SIGPIPE, a failure under pipefail.)
_bkzova_source_served() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | grep -Fx "Version: $2" >/dev/null
}

# The source entries this project adds, one file per pinned package (deb-src
# only: they never change which binary packages apt installs).
BKZOVA_DEB_SRC_FILE=/etc/apt/sources.list.d/bkzova-deb-src.sources
BKZOVA_BENCHMARK_PIN="$BKZOVA_ROOT/cmake/windows/benchmark-source.txt"
BKZOVA_BENCHMARK_DEB_SRC_FILE=/etc/apt/sources.list.d/bkzova-deb-src-benchmark.sources

# _bkzova_ensure_source_entry PACKAGE PIN ENTRY_FILE: makes sure apt can fetch
# the pinned source of PACKAGE. When it cannot, writes ENTRY_FILE with the one
# entry for the pin's suite and refreshes that entry's index alone.
_bkzova_ensure_source_entry() {
  local package=$1 pin=$2 entry=$3 version suite uri
  version=$(bkzova_pin "$pin" version) && suite=$(bkzova_pin "$pin" suite) || return 1
  _bkzova_source_served "$package" "$version" && return 0
  uri=$(_bkzova_archive_uri "$suite") || return 1
  echo "adding a source entry for $suite main ($package $version)" >&2
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" | _bkzova_sudo tee "$entry" >/dev/null || return 1
  _bkzova_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq \
    -o Dir::Etc::sourcelist="$entry" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0 >/dev/null || {
    echo "error: apt-get update failed for $entry" >&2
    return 1
  }
  if ! _bkzova_source_served "$package" "$version"; then
    echo "error: $package $version is not served by $suite; served: $(apt-cache showsrc --only-source "$package" 2>/dev/null |
      sed -n 's/^Version: //p' | tr '\n' ' ')" >&2
    echo "Only that exact version is built; update $pin to the newest one served." >&2
    return 1
  fi
}

# _bkzova_fetch_source PACKAGE PIN ENTRY_FILE: Debian's source of PACKAGE at
# the pinned version, with Debian's patches applied, unpacked once for both
# targets; prints the unpacked directory. apt-get checks the files against the
# signed index.
_bkzova_fetch_source() {
  local package=$1 pin=$2 entry=$3 version dir
  version=$(bkzova_pin "$pin" version) || return 1
  dir="$BKZOVA_ROOT/build/windows-$package-source"
  if [ "$(cat "$dir/.version" 2>/dev/null)" != "$version" ]; then
    _bkzova_ensure_source_entry "$package" "$pin" "$entry" || return 1
    rm -rf "$dir" && mkdir -p "$dir" || return 1
    if ! (cd "$dir" && apt-get source -qq "$package=$version" >fetch.log 2>&1); then
      cat "$dir/fetch.log" >&2
      echo "error: apt-get source $package=$version failed" >&2
      return 1
    fi
    local unpacked got
    unpacked=$(find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)
    got=$(dpkg-parsechangelog -l "$unpacked/debian/changelog" -S Version 2>/dev/null)
    if [ "$got" != "$version" ]; then
      echo "error: the unpacked $package source is '$got', not $version" >&2
      return 1
    fi
    echo "$version" >"$dir/.version"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1
}

# The pinned expat source; prints the directory with expat's CMakeLists.txt.
fetch_expat_source() {
  local unpacked found
  unpacked=$(_bkzova_fetch_source expat "$BKZOVA_EXPAT_PIN" "$BKZOVA_DEB_SRC_FILE") || return 1
  found=$(find "$unpacked" -maxdepth 2 -name expat_config.h.cmake | head -n1)
  [ -n "$found" ] || { echo "error: no expat source tree in $unpacked" >&2; return 1; }
  dirname "$found"
}

# _bkzova_build_dependency NAME SOURCE [CMAKE_OPTION...]: configures, builds
# and installs one dependency into the current target's prefix, in Release
# with the target's toolchain; logs beside the prefix, shown on failure.
_bkzova_build_dependency() {
  local name=$1 source=$2 build="$BKZOVA_WIN_DEPS/$1-build"
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$BKZOVA_WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$BKZOVA_WIN_PREFIX" "$@" \
    >"$BKZOVA_WIN_DEPS/$name-configure.log" 2>&1 || {
    cat "$BKZOVA_WIN_DEPS/$name-configure.log" >&2
    return 1
  }
  cmake --build "$build" -j "$(bkzova_win_jobs)" >"$BKZOVA_WIN_DEPS/$name-build.log" 2>&1 &&
    cmake --install "$build" >/dev/null || {
    tail -n 40 "$BKZOVA_WIN_DEPS/$name-build.log" >&2
    return 1
  }
}

# Static expat for the current target, with DTD and general-entity support
# (expat's guards against entity expansion depend on them), installed into the
# target's prefix with the Debian version it came from and its licence.
# Without context bytes: that expat parses a whole document handed to it in
# one final buffer in place instead of copying it (the library then hands
# such a document over in one call), and gives up only XML_GetInputContext,
# which the library does not call. The prefix records the version and that
# setting, so that a prefix built otherwise is built again.
build_windows_expat() {
  local version
  version=$(bkzova_expat_pin version) || return 1
  local built="$version context-bytes=0"
  [ "$(cat "$BKZOVA_WIN_PREFIX/.expat-done" 2>/dev/null)" = "$built" ] && return 0
  local source
  source=$(fetch_expat_source) || return 1
  # A prefix with another expat in it is started afresh, GoogleTest and
  # Google Benchmark included, so that no file of the other version is left
  # to be found.
  rm -rf "$BKZOVA_WIN_DEPS/expat-build" "$BKZOVA_WIN_PREFIX"
  # EXPAT_GE (general entities) is separate from EXPAT_DTD since expat 2.6.
  _bkzova_build_dependency expat "$source" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF \
    -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_ENABLE_INSTALL=ON -DEXPAT_DTD=ON -DEXPAT_GE=ON -DEXPAT_NS=ON \
    -DEXPAT_CONTEXT_BYTES=0 || return 1
  mkdir -p "$BKZOVA_WIN_PREFIX/share/bkzova" &&
    cp "$source/COPYING" "$BKZOVA_WIN_PREFIX/share/bkzova/expat-COPYING" &&
    echo "$version" >"$BKZOVA_WIN_PREFIX/share/bkzova/expat-debian-version" &&
    echo "$built" >"$BKZOVA_WIN_PREFIX/.expat-done"
}

# GoogleTest from Debian's source copy, cross-built with the same toolchain.
build_windows_gtest() {
  [ -f "$BKZOVA_WIN_PREFIX/.gtest-done" ] && return 0
  _bkzova_build_dependency gtest /usr/src/googletest -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF &&
    touch "$BKZOVA_WIN_PREFIX/.gtest-done"
}

# Google Benchmark, for the benchmark program only, static, from Debian's
# source package of the pinned version: Debian 12 keeps no copy of its source
# under /usr/src as it does GoogleTest's. Its own tests and -Werror are left
# out; its package target links shlwapi, which it needs on Windows.
build_windows_benchmark() {
  local version source upstream
  version=$(bkzova_pin "$BKZOVA_BENCHMARK_PIN" version) || return 1
  [ "$(cat "$BKZOVA_WIN_PREFIX/.benchmark-done" 2>/dev/null)" = "$version" ] && return 0
  source=$(_bkzova_fetch_source benchmark "$BKZOVA_BENCHMARK_PIN" "$BKZOVA_BENCHMARK_DEB_SRC_FILE") || return 1
  rm -rf "$BKZOVA_WIN_DEPS/benchmark-build"
  # Debian's patches stop it reading its version from Git; its rules pass the
  # upstream version instead, and so does this.
  upstream=${version#*:}
  _bkzova_build_dependency benchmark "$source" -DGIT_VERSION="${upstream%-*}" -DBUILD_SHARED_LIBS=OFF \
    -DBENCHMARK_USE_BUNDLED_GTEST=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_DOWNLOAD_DEPENDENCIES=OFF &&
    echo "$version" >"$BKZOVA_WIN_PREFIX/.benchmark-done"
}

# Configures and builds the DLL and the zip (and, with tests on, the tests) in
# the current target's preset tree.
build_windows_tree() {
  cmake --preset "$BKZOVA_WIN_PRESET" "$@" >"$BKZOVA_WIN_DEPS/configure.log" 2>&1 || {
    cat "$BKZOVA_WIN_DEPS/configure.log" >&2
    return 1
  }
  cmake --build "$BKZOVA_WIN_BUILD" -j "$(bkzova_win_jobs)" >"$BKZOVA_WIN_DEPS/build.log" 2>&1 || {
    grep -E -B2 -A12 'FAILED|error' "$BKZOVA_WIN_DEPS/build.log" | head -n 80 >&2
    echo "(full log: $BKZOVA_WIN_DEPS/build.log)" >&2
    return 1
  }
}

# _bkzova_build_again DIR: configures and builds the DLL and the zips of the
# current target, without tests, in the new tree DIR.
_bkzova_build_again() {
  rm -rf "$1"
  cmake --preset "$BKZOVA_WIN_PRESET" -B "$1" -DBKZOVA_BUILD_TESTS=OFF >"$BKZOVA_WIN_DEPS/again.log" 2>&1 &&
    cmake --build "$1" -j "$(bkzova_win_jobs)" >>"$BKZOVA_WIN_DEPS/again.log" 2>&1 || {
    tail -n 40 "$BKZOVA_WIN_DEPS/again.log" >&2
    return 1
  }
}

# _bkzova_same_files FIRST SECOND FILE...: the files are byte for byte the
# same in both trees.
_bkzova_same_files() {
  local first=$1 second=$2 file
  shift 2
  for file in "$@"; do
    cmp "$first/$file" "$second/$file" >&2 || {
      echo "error: $file differs between two clean builds" >&2
      return 1
    }
  done
}

# Builds the DLL and the zips twice more in one new, clean tree (no tests),
# and compares byte for byte. First with the current target's build, which
# lies in another folder: the DLL, its MinGW import library and its zip,
# which hold no path of the build. Then the second build in the same folder
# with the first: also the symbols zip (its PDB lists the objects by their
# full paths) and SHA256SUMS. The current target's tree is only read.
check_windows_reproducible() {
  local again="$BKZOVA_WIN_BUILD-again" saved="$BKZOVA_WIN_BUILD-again-first" name
  name=$(cd "$BKZOVA_WIN_BUILD" && ls bkZova-*-win??.zip) || return 1
  local files=(bkZova.dll "$name" "${name%.zip}-symbols.zip" SHA256SUMS)
  _bkzova_build_again "$again" &&
    _bkzova_same_files "$BKZOVA_WIN_BUILD" "$again" bkZova.dll libbkZova.dll.a "$name" || return 1
  rm -rf "$saved" && mkdir -p "$saved" && (cd "$again" && cp "${files[@]}" "$saved/") || return 1
  _bkzova_build_again "$again" && _bkzova_same_files "$saved" "$again" "${files[@]}" || return 1
  rm -rf "$again" "$saved"
}
