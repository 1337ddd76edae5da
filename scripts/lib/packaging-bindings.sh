# Sourced by scripts/test-packaging.sh: the Python package and the C#
# example, against the shared library installed into $prefix.

# ---- Python -------------------------------------------------------------------
# Debian's own Python (/usr/bin/python3), whatever else is on PATH: its
# setuptools, wheel and pytest are the packages the README names.
python=/usr/bin/python3
export PYTHONDONTWRITEBYTECODE=1 # keeps the source tree clean

step "Python package: pip install --no-build-isolation, offline, into a virtual environment"
pyproject_version=$(sed -n 's/^version = "\(.*\)"$/\1/p' python/pyproject.toml)
[ "$pyproject_version" = "$version" ] || fail "python/pyproject.toml has version $pyproject_version, not $version"
# pip builds in the directory it is given: a copy keeps build/ and
# *.egg-info out of the source tree.
cp -r python "$work/python-src"
rm -rf "$work/python-src/build" "$work/python-src"/*.egg-info
quietly "$python" -m venv --system-site-packages "$work/venv"
quietly "$work/venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps "$work/python-src"
site=$("$work/venv/bin/python" -m pip show bkzova | sed -n 's/^Location: //p')
[ -f "$site/bkzova/__init__.py" ] && [ "${site#"$work/venv"}" != "$site" ] ||
  fail "bkzova was not installed into the virtual environment ($site)"
ext_suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
[ -f "$site/bkzova/_ext$ext_suffix" ] || fail "pip did not build the extension bkzova._ext$ext_suffix"
# backend_of PYTHON [ENV...]: which path bkzova reads through.
backend_of() {
  local interpreter="$1"; shift
  env "$@" BKZOVA_LIBRARY="$libdir/libbkZova.so.1" "$interpreter" -X dev -W error -c 'import bkzova; print(bkzova.backend)'
}
[ "$(backend_of "$work/venv/bin/python")" = extension ] || fail "bkzova does not read through its extension"
[ "$(backend_of "$work/venv/bin/python" BKZOVA_CTYPES=1)" = ctypes ] || fail "BKZOVA_CTYPES=1 does not force the ctypes path"

# Without a C compiler (or without python3-dev) pip warns and installs the
# package alone, which reads through ctypes.
step "Python package: pip install without a compiler installs the ctypes path, with a warning"
# A copy of its own: pip leaves its build/ in the directory it builds in.
cp -r python "$work/python-pure"
rm -rf "$work/python-pure/build" "$work/python-pure"/*.egg-info
quietly "$python" -m venv --system-site-packages "$work/venv-pure"
CC=false "$work/venv-pure/bin/python" -m pip install -v --no-build-isolation --no-index --no-deps "$work/python-pure" \
  >"$work/pip-pure.log" 2>&1 || { cat "$work/pip-pure.log" >&2; fail "pip install without a compiler failed"; }
grep -q 'building extension "bkzova._ext" failed' "$work/pip-pure.log" ||
  fail "pip install without a compiler gave no warning"
[ "$(backend_of "$work/venv-pure/bin/python")" = ctypes ] || fail "bkzova without its extension does not read through ctypes"

# The README's install block, as a user copies it: the apt-get line names
# what the rest needs (installed above), the rest runs as written in a home
# of its own beside a copy of python/, with pip kept from any index, so that
# needing a download fails.
step "Python package: the README's install block, run as written"
readme_block=$(awk '/^ *```sh$/ { inside = 1; text = ""; next }
  /^ *```$/ { if (inside && text ~ /pip install --no-build-isolation/) printf "%s", text; inside = 0; next }
  inside { line = $0; sub(/^ +/, "", line); text = text line "\n" }' README.md)
[ -n "$readme_block" ] || fail "README.md has no Python install block"
readme_packages=$(sed -n 's/^sudo apt-get install //p' <<<"$readme_block")
for package in $readme_packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    fail "the README's package $package is not installed"
done
mkdir -p "$work/readme/home" && cp -r python "$work/readme/python"
rm -rf "$work/readme/python/build" "$work/readme/python"/*.egg-info
(cd "$work/readme" && HOME="$work/readme/home" PIP_NO_INDEX=1 PIP_CONFIG_FILE=/dev/null bash -euo pipefail -c "$(grep -v '^sudo apt-get' <<<"$readme_block")") \
  >"$work/readme.log" 2>&1 || { cat "$work/readme.log" >&2; fail "the README's install block failed"; }
readme_python=$(compgen -G "$work/readme/home/*/bin/python") || fail "the README's block made no virtual environment"
[ "$(BKZOVA_LIBRARY="$libdir/libbkZova.so.1" "$readme_python" -c \
  'import bkzova, importlib.metadata as m; bkzova.fromstring("<a/>"); print(bkzova.backend, m.version("bkzova"))')" = \
  "extension $version" ] || fail "bkzova from the README's block does not work, or lacks its extension"

# run_pytest VENV LIBRARY PATHS [ENV...]: the package's tests in that virtual
# environment, against that library, through each of PATHS ("extension
# ctypes", or one of them).
run_pytest() {
  local venv="$1" library="$2" paths="$3" path; shift 3
  for path in $paths; do
    env "$@" BKZOVA_LIBRARY="$library" BKZOVA_XMLCONF="$xmlconf" BKZOVA_EXPECT_BACKEND=$path \
      BKZOVA_CTYPES=$([ $path = ctypes ] && echo 1 || echo 0) \
      "$venv/bin/python" -X dev -W error -m pytest -q -p no:cacheprovider \
      "$BKZOVA_ROOT/python/tests" >"$work/pytest.out" 2>&1 || { cat "$work/pytest.out" >&2; return 1; }
    echo "   $path: $(tail -n 1 "$work/pytest.out")"
  done
}

# The conformance suite's not-well-formed cases check ParseError's reasons.
source scripts/lib/conformance.sh
ensure_conformance_suite
xmlconf="$BKZOVA_ROOT/$CONFORMANCE_SUITE_DIR"

step "Python tests (pytest) against the installed library, through the extension and through ctypes"
run_pytest "$work/venv" "$libdir/libbkZova.so.1" "extension ctypes" || fail "the Python tests failed"

step "Python example against the C example on every sample"
for doc in samples/*.xml; do
  "$work/cmake-consumer/walk_edit" "$doc" 3 >"$work/c-sample.out" || fail "walk_edit failed on $doc"
  parsed_tree "$work/c-sample.out" | sed 's/^  //' >"$work/c-tree.out"
  BKZOVA_LIBRARY="$libdir/libbkZova.so.1" "$work/venv/bin/python" -X dev -W error examples/python/tree.py "$doc" 7 \
    >"$work/py-tree.out" || fail "tree.py failed on $doc"
  cmp -s "$work/c-tree.out" "$work/py-tree.out" || {
    diff "$work/c-tree.out" "$work/py-tree.out" >&2 || true
    fail "the C and Python consumers disagree on $doc"
  }
done

# The same tests against a library built with AddressSanitizer: a tag that
# the package frees while a tree still holds it, or frees twice, is reported
# as the memory error it is instead of passing by luck. The extension is
# built with AddressSanitizer too, in a virtual environment of its own, so
# that its own tables and walks are checked as well.
step "Python tests under AddressSanitizer (library and extension), through the extension and through ctypes"
asan_build="$BKZOVA_ROOT/build/packaging-asan"
quietly cmake -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBKZOVA_WERROR=ON \
  -DBKZOVA_BUILD_TESTS=OFF -DBKZOVA_BUILD_TOOLS=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address -fno-omit-frame-pointer" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address"
quietly cmake --build "$asan_build" -j "$jobs"
cp -r python "$work/python-asan"
rm -rf "$work/python-asan/build" "$work/python-asan"/*.egg-info
quietly "$python" -m venv --system-site-packages "$work/venv-asan"
CFLAGS="-fsanitize=address -fno-omit-frame-pointer" LDFLAGS=-fsanitize=address quietly \
  "$work/venv-asan/bin/python" -m pip install --no-build-isolation --no-index --no-deps "$work/python-asan"
[ -n "$(compgen -G "$work/venv-asan/lib/python3*/site-packages/bkzova/_ext$ext_suffix")" ] ||
  fail "pip did not build the extension with AddressSanitizer"
# Python itself is not built for leak checking: only memory errors count.
run_pytest "$work/venv-asan" "$asan_build/libbkZova.so.1" "extension ctypes" \
  LD_PRELOAD="$(cc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 ||
  fail "the Python tests failed under AddressSanitizer"

# ---- C# -----------------------------------------------------------------------
step "C# example: built with mono-mcs, run with mono against libbkZova.so.1 alone"
declared=$(grep -o 'static extern [A-Za-z]* bk[A-Za-z]*' examples/csharp/BkZova.cs | awk '{print $4}' | sort)
[ "$declared" = "$(sort cmake/exports.txt)" ] || fail "the C# declarations are not the 26 exports"
[ "$(grep -c 'CallingConvention = CallingConvention.Cdecl' examples/csharp/BkZova.cs)" -eq 26 ] ||
  fail "a C# declaration lacks CallingConvention.Cdecl"
mkdir -p "$work/csharp"
quietly mcs -warnaserror -out:"$work/csharp/TreeEdit.exe" examples/csharp/BkZova.cs examples/csharp/TreeEdit.cs
cp examples/csharp/TreeEdit.exe.config "$work/csharp/"
# The runtime library alone, as libbkzova1 ships it: the .config maps the
# declarations' "bkZova" to libbkZova.so.1.
mkdir -p "$work/csharp-lib"
cp -P "$libdir/libbkZova.so.1" "$libdir/libbkZova.so.$version" "$work/csharp-lib/"
for doc in samples/*.xml; do
  LD_LIBRARY_PATH="$work/csharp-lib" mono "$work/csharp/TreeEdit.exe" "$doc" 5 >"$work/cs.out" 2>&1 || {
    cat "$work/cs.out" >&2
    fail "the C# example failed on $doc"
  }
  grep -qx 'tree_edit: ok' "$work/cs.out" || fail "the C# example did not finish on $doc"
  "$work/cmake-consumer/walk_edit" "$doc" >"$work/c-sample.out"
  parsed_tree "$work/cs.out" >"$work/cs-tree.out"
  parsed_tree "$work/c-sample.out" | cmp -s - "$work/cs-tree.out" || fail "the C and C# consumers disagree on $doc"
done
