#!/usr/bin/env bash
# Packaging and consumers. Builds the library, installs it into temporary
# prefixes and checks, in order:
#   cmake    the install (shared and static side by side, static alone),
#            zova-tree's RUNPATH, C consumers of either library through the
#            CMake package, through pkg-config with only the needed .pc files
#            visible, and through add_subdirectory (shared and static)
#   python   the bkzova package installed with pip (offline), with its
#            extension and, without a compiler, without it; its pytest tests
#            through the extension and through ctypes, also against the
#            library under AddressSanitizer
#   csharp   the C# example, built with mono-mcs and run with mono
#   debian   the Debian packages made by CPack: contents, lintian, and a
#            program packaged against libbkzova1 through dpkg-shlibdeps
# Exits non-zero on the first failure, with the output of the failing step.
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"

ensure_build_tools
# dpkg-shlibdeps (dpkg-dev), file and lintian for the packages, Debian's
# Python with its headers (for the extension), pip, venv, setuptools, wheel
# and pytest, and mono for C#.
ensure_packages dpkg-dev file lintian python3 python3-dev python3-pip python3-venv python3-setuptools \
  python3-wheel python3-pytest mono-mcs mono-runtime

jobs=$(bkzova_jobs)
CHECK_NAME=packaging
# shellcheck source=scripts/lib/check_steps.sh
source "$BKZOVA_ROOT/scripts/lib/check_steps.sh"
sample="$BKZOVA_ROOT/samples/order.xml"
version=$(sed -n 's/^project(bkZova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The parsed tree in walk_edit's output (C) or TreeEdit's (C#).
parsed_tree() { sed -n '/^parsed:$/,/^edited:$/{/^parsed:$/d;/^edited:$/d;p}' "$1" | grep -v '^tree_edit: '; }

# The Debian way of building: dpkg-buildflags with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
deb_cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
deb_cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
deb_ldflags="$(dpkg-buildflags --get LDFLAGS)"

# build_library DIR CMAKE-ARGS...: a Release build of the library and
# zova-tree, configured for /usr (the Debian packages' prefix, so that the
# library directory is the multiarch one). GoogleTest is installed here: the
# tests must stay off all the same unless asked for.
build_library() {
  local dir="$1"; shift
  quietly cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBKZOVA_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_C_FLAGS=$deb_cflags" "-DCMAKE_CXX_FLAGS=$deb_cxxflags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$deb_ldflags" "-DCMAKE_MODULE_LINKER_FLAGS=$deb_ldflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$deb_ldflags" "$@"
  grep -qx 'BKZOVA_BUILD_TESTS:BOOL=OFF' "$dir/CMakeCache.txt" || fail "the tests are on without being asked for"
  quietly cmake --build "$dir" -j "$jobs"
}

build="$BKZOVA_ROOT/build/packaging"
step "building the shared library (Release) in build/packaging"
build_library "$build"
libdir_rel=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
arch_libdir="usr/$libdir_rel"

source scripts/lib/packaging-cmake.sh
source scripts/lib/packaging-bindings.sh
source scripts/lib/packaging-debian.sh

echo "test-packaging: all checks passed"
