#!/usr/bin/env bash
# Makes the Debian package from a build folder (cpack -G DEB), unpacks it into a scratch root
# with dpkg -x and checks that the program, the command-line tool, their manual pages, the
# desktop entry, the MIME package, the icon, the user guide and the examples are where the
# desktop, man and the program look for them, that the documentation folder holds what Debian
# asks for (copyright, changelog.gz), that the package declares the shared libraries it needs,
# and that the unpacked programs run. When lintian is installed it checks the package, and any
# error or warning fails the test (informational tags do not). Exit status 77: a tool it needs is
# not installed (the test is skipped).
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
doc=usr/share/doc/kortelvane
for f in usr/share/applications/kortelvane.desktop \
         usr/share/mime/packages/kortelvane.xml \
         usr/share/icons/hicolor/scalable/apps/kortelvane.svg \
         $doc/user-guide.html \
         $doc/file-formats.html \
         $doc/user-guide.md \
         $doc/copyright \
         $doc/changelog.gz \
         usr/share/man/man1/kortelvane.1.gz \
         usr/share/man/man1/kortelvane-cli.1.gz; do
  [ -s "$root/$f" ] || fail "$f is missing or empty"
done
ls "$root"/$doc/examples/*.kvx >/dev/null 2>&1 || fail "no example surveys"
# Debian keeps a package's documents under the package's own name, and nowhere else.
[ "$(ls "$root/usr/share/doc")" = kortelvane ] ||
  fail "usr/share/doc holds $(ls "$root/usr/share/doc" | tr '\n' ' ')"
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
example=$(ls "$root"/$doc/examples/*.kvx | head -1)
"$root/usr/bin/kortelvane-cli" info "$example" >/dev/null || fail "kortelvane-cli info $example"

# The copyright file is machine-readable, with the project's licence; the changelog's entry is
# this package's version, the maintainer's address one that mail could reach in form.
version=$(dpkg-deb -f "$deb" Version)
copyright="$root/$doc/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not machine-readable: $(head -1 "$copyright")"
grep -qx 'License: BSD-3-Clause' "$copyright" || fail "copyright names no BSD-3-Clause licence"
grep -q 'Neither the name of the copyright holder' "$copyright" || fail "copyright lacks the licence text"
zcat "$root/$doc/changelog.gz" >"$scratch/changelog" || fail "changelog.gz is not gzip"
if command -v dpkg-parsechangelog >/dev/null; then
  entry=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1) || fail "changelog: $entry"
  [ "$entry" = "$version" ] || fail "changelog's version $entry, package's $version"
fi
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' <<<"$maintainer" || fail "Maintainer: $maintainer"

# The program answers --version and --help on standard output without a display, and the
# version is the package's.
noenv=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${noenv[@]}" timeout 60 "$root/usr/bin/kortelvane" --version 2>&1) ||
  fail "kortelvane --version: $out"
[ "$out" = "kortelvane $version" ] || fail "kortelvane --version says '$out'"
out=$("${noenv[@]}" timeout 60 "$root/usr/bin/kortelvane" --help 2>/dev/null) ||
  fail "kortelvane --help failed"
grep -q '^Usage: kortelvane ' <<<"$out" || fail "kortelvane --help: $out"
# The Python module, when the build made one, imports from where the package puts it and
# computes with the packaged core.
pymodule="$root/usr/lib/python3/dist-packages/kortelvane"
if [ -d "$pymodule" ]; then
  out=$(PYTHONPATH="$root/usr/lib/python3/dist-packages" timeout 60 /usr/bin/python3 -c \
        'import kortelvane, os; print(os.path.dirname(kortelvane.__file__))' 2>&1) ||
    fail "import kortelvane from the package: $out"
  [ "$out" = "$pymodule" ] || fail "kortelvane imported from $out, not from the package"
fi
# Help finds the installed user guide: the program looks in the documentation folder above its
# own bin folder (a path held as UTF-16 text in the program).
if command -v strings >/dev/null; then
  strings -e l "$root/usr/bin/kortelvane" | grep -x '\.\./share/doc/kortelvane' >/dev/null ||
    fail "the program does not look for the guide in ../share/doc/kortelvane"
fi

# The manual pages read without complaint from man, and the tool's page describes every command
# of the tool's help.
if command -v man >/dev/null; then
  for page in kortelvane kortelvane-cli; do
    file="$root/usr/share/man/man1/$page.1.gz"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$scratch/man.err") ||
      fail "man $page: $(cat "$scratch/man.err")"
    [ ! -s "$scratch/man.err" ] || fail "man $page warns: $(cat "$scratch/man.err")"
    grep -q "^NAME" <<<"$text" || fail "man $page has no NAME section"
    printf '%s\n' "$text" >"$scratch/$page.txt"
  done
  commands=$("$root/usr/bin/kortelvane-cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
  [ -n "$commands" ] || fail "kortelvane-cli --help lists no commands"
  for c in $commands; do
    grep -q "kortelvane-cli $c" "$scratch/kortelvane-cli.txt" || fail "man kortelvane-cli lacks $c"
  done
fi

# Debian's package checker: no error and no warning.
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log"
    fail "lintian reports errors or warnings"
  fi
  grep -E '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"
else
  echo "note: lintian is not installed; the package was not checked by it"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; package contents:"
  dpkg-deb -c "$deb"
  exit 1
fi
echo "ok: $(basename "$deb"), Depends: $depends"
