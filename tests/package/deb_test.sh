#!/usr/bin/env bash
# Makes the Debian package from a build folder (cpack -G DEB), unpacks it into a scratch root
# with dpkg -x and checks that the program, the command-line tool, the desktop entry, the MIME
# package, the icon, the user guide and the examples are where the desktop and the program look
# for them, that the package declares the shared libraries it needs, and that the unpacked tool
# runs. Exit status 77: a tool it needs is not installed (the test is skipped).
#   tests/package/deb_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
        >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$scratch"/out/kortelvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$scratch/out"; echo "FAIL: no single .deb"; exit 1; }
deb=${debs[0]}
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for f in usr/bin/kortelvane usr/bin/kortelvane-cli; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
for f in usr/share/applications/kortelvane.desktop \
         usr/share/mime/packages/kortelvane.xml \
         usr/share/icons/hicolor/scalable/apps/kortelvane.svg \
         usr/share/doc/Kortelvane/user-guide.html \
         usr/share/doc/Kortelvane/file-formats.html \
         usr/share/doc/Kortelvane/user-guide.md; do
  [ -s "$root/$f" ] || fail "$f is missing or empty"
done
ls "$root"/usr/share/doc/Kortelvane/examples/*.kvx >/dev/null 2>&1 || fail "no example surveys"
# Only the program and the tool are installed as programs; nothing lands outside /usr.
[ "$(ls "$root/usr/bin" | sort | tr '\n' ' ')" = "kortelvane kortelvane-cli " ] ||
  fail "usr/bin holds $(ls "$root/usr/bin" | tr '\n' ' ')"
[ "$(ls "$root")" = "usr" ] || fail "files outside /usr: $(ls "$root" | tr '\n' ' ')"

# The desktop starts the installed program with the file, for the package's own type.
desktop="$root/usr/share/applications/kortelvane.desktop"
grep -qx 'Exec=kortelvane %f' "$desktop" || fail "desktop entry's Exec line"
grep -qx 'MimeType=application/x-kortelvane;' "$desktop" || fail "desktop entry's MimeType line"
grep -q '<glob pattern="\*.kvx"/>' "$root/usr/share/mime/packages/kortelvane.xml" ||
  fail "MIME package without *.kvx"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
fi

# Dependencies found by dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6svg6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = kortelvane ] || fail "package name"

# The unpacked tool runs (stripped, from its new place) on an unpacked example.
example=$(ls "$root"/usr/share/doc/Kortelvane/examples/*.kvx | head -1)
"$root/usr/bin/kortelvane-cli" info "$example" >/dev/null || fail "kortelvane-cli info $example"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; package contents:"
  dpkg-deb -c "$deb"
  exit 1
fi
echo "ok: $(basename "$deb"), Depends: $depends"
