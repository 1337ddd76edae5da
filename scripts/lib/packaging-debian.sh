# Sourced by scripts/test-packaging.sh: the Debian packages that CPack makes
# from build/packaging, checked field by field, file by file, with lintian,
# and by packaging a program against libbkzova1.

step "Debian packages (CPack)"
rm -f "$build"/*.deb "$build/SHA256SUMS"
quietly cpack -G DEB -B "$build" --config "$build/CPackConfig.cmake"
deb_version="$version-1"
arch=$(dpkg --print-architecture)
runtime_deb="$build/libbkzova1_${deb_version}_$arch.deb"
dev_deb="$build/libbkzova-dev_${deb_version}_$arch.deb"
tools_deb="$build/bkzova-tools_${deb_version}_$arch.deb"
python_deb="$build/python3-bkzova_${deb_version}_$arch.deb"
all_debs=("$runtime_deb" "$dev_deb" "$tools_deb" "$python_deb")
for deb in "${all_debs[@]}"; do [ -f "$deb" ] || fail "not made: ${deb##*/}"; done

step "package fields: Depends, Multi-Arch, Section"
field() { dpkg-deb -f "$1" "$2"; }
runtime_depends=$(field "$runtime_deb" Depends)
for dependency in libexpat1 libc6 libstdc++6; do
  grep -Eq "(^|, )${dependency//+/\\+}( |,|$)" <<<"$runtime_depends" || fail "libbkzova1 does not depend on $dependency: $runtime_depends"
done
# The library, and expat's development files for the static library
# (bkzova-static.pc requires expat.pc, the static CMake target expat's).
grep -Eq "^libbkzova1 \(= $deb_version\), libexpat1-dev$|^libexpat1-dev, libbkzova1 \(= $deb_version\)$" \
  <<<"$(field "$dev_deb" Depends)" || fail "libbkzova-dev depends on: $(field "$dev_deb" Depends)"
grep -Eq "(^|, )libbkzova1 \(= $deb_version\)" <<<"$(field "$tools_deb" Depends)" ||
  fail "bkzova-tools does not depend on libbkzova1: $(field "$tools_deb" Depends)"
# python3-bkzova holds an extension for the system's Python version: it needs
# that python3 and no other, the library, and libc (dpkg-shlibdeps).
python_version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
python_next="${python_version%.*}.$((${python_version#*.} + 1))"
grep -Eq "^python3 \(<< ${python_next//./\\.}\), python3 \(>= ${python_version//./\\.}~\), libbkzova1 \(>= $version\), libc6 \(>= [0-9.]+\)$" \
  <<<"$(field "$python_deb" Depends)" || fail "python3-bkzova depends on: $(field "$python_deb" Depends)"
[ "$(field "$python_deb" Architecture)" = "$arch" ] || fail "python3-bkzova is not Architecture: $arch"
for deb in "$runtime_deb" "$dev_deb"; do
  [ "$(field "$deb" Multi-Arch)" = same ] || fail "${deb##*/} is not Multi-Arch: same"
done
[ "$(field "$runtime_deb" Section)" = libs ] && [ "$(field "$dev_deb" Section)" = libdevel ] ||
  fail "the library packages have the wrong sections"

step "libbkzova1's control files: shlibs, symbols, ldconfig trigger, no maintainer scripts"
control="$work/runtime-control"
dpkg-deb -e "$runtime_deb" "$control"
[ "$(cat "$control/shlibs")" = "libbkZova 1 libbkzova1 (>= 1.0.0)" ] || fail "shlibs: $(cat "$control/shlibs")"
[ "$(head -n 1 "$control/symbols")" = "libbkZova.so.1 libbkzova1 #MINVER#" ] || fail "the symbols file's header"
[ "$(sed -n 's/^ \(bk[A-Za-z]*\)@Base .*/\1/p' "$control/symbols" | sort)" = "$(sort cmake/exports.txt)" ] ||
  fail "the symbols file does not list the 26 exports"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "no ldconfig trigger"
for script in preinst postinst prerm postrm; do
  [ ! -e "$control/$script" ] || fail "libbkzova1 has a $script script"
done

step "package contents"
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||'; }
expect_files() {
  local deb="$1" listing path; shift
  listing=$(contents "$deb")
  for path in "$@"; do grep -qx "$path" <<<"$listing" || fail "${deb##*/} lacks $path"; done
}
for deb in "${all_debs[@]}"; do
  package=$(field "$deb" Package)
  expect_files "$deb" "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.Debian.gz" \
    "usr/share/doc/$package/changelog.gz"
done
expect_files "$runtime_deb" "$arch_libdir/libbkZova.so.$version" "$arch_libdir/libbkZova.so.1"
expect_files "$dev_deb" usr/include/bkZova.h "$arch_libdir/libbkZova.so" "$arch_libdir/libbkZova.a" \
  "$arch_libdir/pkgconfig/bkzova.pc" "$arch_libdir/pkgconfig/bkzova-static.pc" \
  "$arch_libdir/cmake/bkZova/bkZovaConfig.cmake" "$arch_libdir/cmake/bkZova/bkZovaTargets.cmake" \
  "$arch_libdir/cmake/bkZova/bkZovaStaticTargets.cmake" usr/share/doc/libbkzova-dev/guide.md.gz \
  usr/share/doc/libbkzova-dev/examples/c/walk_edit.c usr/share/doc/libbkzova-dev/examples/c/CMakeLists.txt \
  usr/share/doc/libbkzova-dev/examples/python/tree.py usr/share/doc/libbkzova-dev/examples/csharp/BkZova.cs
expect_files "$tools_deb" usr/bin/zova-tree usr/share/man/man1/zova-tree.1.gz
expect_files "$python_deb" usr/lib/python3/dist-packages/bkzova/__init__.py \
  usr/lib/python3/dist-packages/bkzova/_native.py usr/lib/python3/dist-packages/bkzova/py.typed \
  "usr/lib/python3/dist-packages/bkzova/_ext$ext_suffix" \
  "usr/lib/python3/dist-packages/bkzova-$version.dist-info/METADATA"
grep -q 'include/' <<<"$(contents "$runtime_deb")" && fail "libbkzova1 holds development files"
grep -q "libbkZova.so.$version" <<<"$(contents "$dev_deb")" && fail "libbkzova-dev holds the library itself"
grep -q '__pycache__\|\.pyc$' <<<"$(contents "$python_deb")" && fail "python3-bkzova holds compiled files"

root="$work/debroot"
for deb in "${all_debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
for binary in "$root/$arch_libdir/libbkZova.so.$version" "$root/usr/bin/zova-tree" \
  "$root/usr/lib/python3/dist-packages/bkzova/_ext$ext_suffix"; do
  grep -q 'not stripped' <<<"$(file -b "$binary")" && fail "${binary#"$root"} is not stripped"
done
readelf -S "$root/$arch_libdir/libbkZova.a" | grep -Eq '\.debug_|\.comment' &&
  fail "libbkZova.a keeps debugging or .comment sections"
# The packaged programs find the library by the standard path; the RUNPATH
# they carry points there too.
grep -q "RUNPATH.*\[\\\$ORIGIN/../$libdir_rel\]" <<<"$(readelf -d "$root/usr/bin/zova-tree")" ||
  fail "the packaged zova-tree's RUNPATH: $(readelf -d "$root/usr/bin/zova-tree" | grep -i path)"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/libbkzova1/copyright" || fail "the copyright file is not machine-readable"

# libbkzova1 needs the libexpat1 that has each symbol it refers to strongly,
# by libexpat1's own symbols file, and at least expat 2.4.0; a weak reference
# (a call that only newer expats have) must not raise it.
step "libbkzova1's libexpat1: what its strong references to expat need"
expat_symbols=$(dpkg-query --control-show "libexpat1:$arch" symbols)
expat_needed=2.4.0 weak=()
while read -r kind name; do
  case "$kind" in
    U)
      minver=$(awk -v symbol="$name@Base" '$1 == symbol { print $2; exit }' <<<"$expat_symbols")
      [ -n "$minver" ] || fail "libexpat1's symbols file lacks $name"
      if dpkg --compare-versions "$minver" gt "$expat_needed"; then expat_needed=$minver; fi
      ;;
    w) weak+=("$name") ;;
    *) fail "libbkZova.so refers to $name as '$kind'" ;;
  esac
done < <(nm -D --undefined-only "$root/$arch_libdir/libbkZova.so.$version" | awk '$2 ~ /^XML_/ { print $1, $2 }')
[ ${#weak[@]} -gt 0 ] || fail "libbkZova.so refers to no expat call weakly"
expat_depends=$(grep -Eo '(^|, )libexpat1 \([^)]*\)' <<<"$runtime_depends" | sed 's/^, //')
[ "$expat_depends" = "libexpat1 (>= $expat_needed)" ] ||
  fail "libbkzova1 depends on '$expat_depends', its strong references need libexpat1 (>= $expat_needed)"
echo "   $expat_depends; weak: ${weak[*]}"

# lintian fails the stage on any error or warning; the informational and
# pedantic tags that remain are listed in the log.
step "lintian -I --pedantic"
lintian -I --pedantic "${all_debs[@]}" >"$work/lintian.out" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.out" || true
if grep -E '^[EW]: ' "$work/lintian.out" >&2; then fail "lintian reports errors or warnings"; fi

# Unpacked side by side, the packages form a working /usr.
step "the unpacked packages: C through CMake and pkg-config, zova-tree, Python"
quietly cmake -S examples/c -B "$work/deb-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr"
quietly cmake --build "$work/deb-consumer"
LD_LIBRARY_PATH="$root/$arch_libdir" "$work/deb-consumer/walk_edit" "$sample" >"$work/deb.out" ||
  fail "walk_edit against the packages failed"
cmp -s "$work/deb.out" "$work/whole.out" || fail "walk_edit against the packages prints another tree"
grep -qx 'prefix=/usr' "$root/$arch_libdir/pkgconfig/bkzova.pc" || fail "the packaged bkzova.pc is not for /usr"
# shellcheck disable=SC2046
quietly cc -std=c99 examples/c/walk_edit.c -o "$work/walk_edit_deb" \
  $(PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$root/$arch_libdir/pkgconfig" pkg-config --cflags --libs bkzova)
LD_LIBRARY_PATH="$root/$arch_libdir" "$work/walk_edit_deb" "$sample" >/dev/null ||
  fail "walk_edit (pkg-config, packages) failed"
env -u LD_LIBRARY_PATH "$root/usr/bin/zova-tree" "$sample" | cmp -s - "$work/zova-tree.out" ||
  fail "the packaged zova-tree prints another tree"
grep -q "libbkZova.so.1 => $root/usr/" <<<"$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/zova-tree")" ||
  fail "the unpacked zova-tree does not load the unpacked library"
# The static library of libbkzova-dev, through the CMake package and
# through bkzova-static.pc, and the packaged example's own CMakeLists.txt.
quietly cmake -S "$root/usr/share/doc/libbkzova-dev/examples/c" -B "$work/deb-static" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root/usr" -DWALK_EDIT_STATIC=ON
quietly cmake --build "$work/deb-static"
static_consumer "$work/deb-static/walk_edit"
# shellcheck disable=SC2046
quietly cc -std=c99 examples/c/walk_edit.c -o "$work/walk_edit_deb_static" \
  $(PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$root/$arch_libdir/pkgconfig:$(dirname "$expat_pc")" \
    pkg-config --cflags --libs bkzova-static)
static_consumer "$work/walk_edit_deb_static"
# No BKZOVA_LIBRARY: the package finds libbkZova.so.1 on the loader's path.
LD_LIBRARY_PATH="$root/$arch_libdir" PYTHONPATH="$root/usr/lib/python3/dist-packages" \
  "$python" -X dev -W error -c 'import bkzova, sys; assert bkzova.parse(sys.argv[1])[0].value == "pen"
assert bkzova.backend == "extension", bkzova.backend' "$sample" ||
  fail "python3-bkzova does not work with libbkzova1, or not through its extension"
# Its metadata, as the standard library reads it.
[ "$(PYTHONPATH="$root/usr/lib/python3/dist-packages" "$python" -s -c 'import importlib.metadata as m; print(m.version("bkzova"))' 2>&1)" = "$version" ] ||
  fail "importlib.metadata does not find python3-bkzova's version"

# A program packaged against libbkzova1 gets its Depends from
# dpkg-shlibdeps, through libbkzova1's symbols file.
step "a program packaged against libbkzova1 (dpkg-shlibdeps)"
app="$work/app"
mkdir -p "$app/debian/walk-edit/usr/bin" "$app/debian/walk-edit/DEBIAN"
# dpkg-shlibdeps reads the shlibs and symbols of packages being built from
# debian/<package>/DEBIAN: libbkzova1 unpacked there stands for the
# installed package.
dpkg-deb -R "$runtime_deb" "$app/debian/libbkzova1"
printf 'Source: walk-edit\n\nPackage: walk-edit\nArchitecture: any\n' >"$app/debian/control"
install -m 0755 "$work/walk_edit_deb" "$app/debian/walk-edit/usr/bin/walk_edit"
(cd "$app" && dpkg-shlibdeps -O -l"debian/libbkzova1/$arch_libdir" debian/walk-edit/usr/bin/walk_edit) \
  >"$work/shlibdeps.out" 2>"$work/shlibdeps.err" || { cat "$work/shlibdeps.err" >&2; fail "dpkg-shlibdeps failed"; }
app_depends=$(sed -n 's/^shlibs:Depends=//p' "$work/shlibdeps.out")
grep -Eq "(^|, )libbkzova1 \(>= $version\)" <<<"$app_depends" || fail "dpkg-shlibdeps gave: $app_depends"
printf 'Package: walk-edit\nVersion: 1.0-1\nArchitecture: %s\nMaintainer: %s\nDepends: %s\nDescription: %s\n' \
  "$arch" "$(field "$runtime_deb" Maintainer)" "$app_depends" "walk_edit, packaged as a bkZova user would" \
  >"$app/debian/walk-edit/DEBIAN/control"
quietly dpkg-deb --root-owner-group --build "$app/debian/walk-edit" "$work/walk-edit.deb"
[ "$(field "$work/walk-edit.deb" Depends)" = "$app_depends" ] || fail "the program's package lost its Depends"
echo "   walk-edit Depends: $app_depends"

# SHA256SUMS beside the packages, in the form that sha256sum -c reads.
step "SHA256SUMS beside the packages"
mapfile -t deb_names < <(printf '%s\n' "${all_debs[@]##*/}" | sort)
(cd "$build" && sha256sum -- "${deb_names[@]}" >SHA256SUMS && sha256sum --quiet -c SHA256SUMS) ||
  fail "SHA256SUMS does not match the packages"
echo "   $build/SHA256SUMS: ${#deb_names[@]} packages"
