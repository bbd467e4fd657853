#!/usr/bin/env bash
# kv_manpage on a made-up program whose help texts hold every form the generator reads: the
# page man shows keeps prose, lists with a nested list, an example line for line, a line
# starting with roff's control character, a backslash and a character beyond ASCII, gives every
# command its subsection, and refuses a program whose command help fails.
#   tests/man/manpage_test.sh KV_MANPAGE
# Exit status 77: man is not installed (the test is skipped).
set -euo pipefail
manpage=$1
command -v man >/dev/null || { echo "skipped: man is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fake="$scratch/fakeprog"
cat >"$fake" <<'EOF'
#!/bin/sh
case "$1 $2" in
"--version ") echo "fakeprog 9.8.7" ;;
"--help ")
  cat <<'HELP'
Usage: fakeprog COMMAND [ARGUMENTS]
       fakeprog --version

Does made-up work for the test, in C:\temp by default.
.this line starts with a dot
and goes on here.

Commands:
  first            the first command
  second           the second command

Exit status:
  0     done
  2     bad usage, or a file that cannot be read
        or written
HELP
  ;;
"first --help")
  cat <<'HELP'
Usage: fakeprog first FILE --mode y|x [--weights W]
                      [--iterations N]

Reads FILE and prints two lines:
  misfit gravity: <value> %
  misfit magnetic: <value> %

Options:
  --weights W   how the sets weigh:
                  plain    the plain sum
                  spread   each set by its spread,
                           squared
                the weights are checked before the run
  -h, --help    show this help
HELP
  ;;
"second --help")
  if [ -n "${FAKE_BROKEN:-}" ]; then exit 3; fi
  cat <<'HELP'
Usage: fakeprog second

Depth from −1e9 to 2000 m.
HELP
  ;;
*) exit 2 ;;
esac
EOF
chmod +x "$fake"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

page="$scratch/fakeprog.1"
"$manpage" "$page" "$fake" "a program for the test" --commands --see-also "kortelvane(1)" ||
  { echo "FAIL: kv_manpage failed"; exit 1; }
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/err") ||
  fail "man: $(cat "$scratch/err")"
[ ! -s "$scratch/err" ] || fail "man warns: $(cat "$scratch/err")"
printf '%s\n' "$text" >"$scratch/page.txt"

# Each expected line of the page as man shows it, with its indentation (a regular expression).
expect() {
  grep -Eq -- "$1" "$scratch/page.txt" || fail "no line like '$1'"
}
expect '^NAME$'
expect '^       fakeprog - a program for the test$'
expect '^       fakeprog COMMAND \[ARGUMENTS\]$'
expect '^       fakeprog --version$'
expect 'in C:\\temp by default\.'
expect '\.this line$'
expect '^       starts with a dot and goes on here\.$'
expect '^COMMANDS$'
expect '^       first  +the first command$'
expect '^   first$'
expect '^   second$'
# The synopsis's continuation joins its line.
expect '^       fakeprog first FILE --mode y\|x \[--weights W\] \[--iterations N\]$'
# The example keeps its lines, indented under the prose.
expect '^           misfit gravity: <value> %$'
expect '^           misfit magnetic: <value> %$'
# The option, its nested list indented below its description, the description going on after it.
expect '^       --weights W$'
expect '^              how the sets weigh:$'
expect '^              plain +the plain sum$'
expect '^              spread +each set by its spread, squared$'
expect '^              the weights are checked before the run$'
expect '^       -h, --help$'
expect 'Depth from −1e9 to 2000 m\.'
expect '^EXIT STATUS$'
expect '^       2 +bad usage, or a file that cannot be read or written$'
expect '^SEE ALSO$'
expect '^       kortelvane\(1\)$'
expect '^fakeprog 9\.8\.7 '

# A command whose help fails makes no page.
if FAKE_BROKEN=1 "$manpage" "$scratch/broken.1" "$fake" "x" --commands 2>/dev/null; then
  fail "kv_manpage made a page although 'fakeprog second --help' failed"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; the page as man shows it:"
  cat "$scratch/page.txt"
  exit 1
fi
echo "ok"
