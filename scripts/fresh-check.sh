#!/usr/bin/env bash
# Proves the README's two commands on a clean Debian 12 system: builds a minimal bookworm root
# with debootstrap, copies the committed checkout into it and runs there, as root and with no
# standard input,
#   1. the run command (scripts/run.sh under Xvfb): it must install what it needs, build, and
#      keep the program open on the example survey for 15 s;
#   2. the test command (.ci/run, that is scripts/test.sh), exactly as CI runs it.
# Nothing installed on this machine can hide a missing install step there. Run it before any
# change of dependencies lands:
#   scripts/fresh-check.sh            both commands, in that order
#   scripts/fresh-check.sh run        only the run command
#   scripts/fresh-check.sh test       only the test command
# Environment:
#   KV_FRESH_ROOT     where the root is built (default /var/tmp/kortelvane-fresh/root); it is
#                     removed first and again at the end unless KV_FRESH_KEEP=1
#   KV_FRESH_REF      the commit to check (default HEAD; uncommitted changes are not copied)
#   KV_DEBIAN_MIRROR  the Debian archive to bootstrap from; by default the one this machine's
#                     apt uses for bookworm (KV_DEBIAN_SECURITY_MIRROR likewise for security)
# The downloaded packages of the bootstrap are kept in /var/tmp/kortelvane-fresh/debs, so a
# second run fetches less. A log of each command is left in /var/tmp/kortelvane-fresh/.
set -euo pipefail
# One block, read whole before it runs: editing this file meanwhile cannot change a running check.
{
repo="$(cd "$(dirname "$0")/.." && pwd)"
what=${1:-both}
case "$what" in
  both|run|test) ;;
  *) echo "usage: scripts/fresh-check.sh [both|run|test]" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh-check.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }

work=/var/tmp/kortelvane-fresh
root=${KV_FRESH_ROOT:-$work/root}
ref=${KV_FRESH_REF:-HEAD}
mkdir -p "$work/debs"

if ! command -v debootstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends debootstrap </dev/null
fi

# The URI this machine's apt uses for a suite: one-line sources.list entries and deb822
# .sources stanzas alike.
apt_uri_for() {
  local suite=$1 f uri=""
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk -v s="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                                           if ($(i + 1) == s) { print $i; exit } }' "$f")
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
      { types = ""; uris = ""; suites = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
          if ($i ~ /^Suites:/) suites = " " $i " "
        }
        if (types ~ /[ \t]deb([ \t]|$)/ && index(suites, " " s " ")) { split(uris, u, " "); print u[1]; exit } }' "$f")
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
}
mirror=${KV_DEBIAN_MIRROR:-$(apt_uri_for bookworm)}
security=${KV_DEBIAN_SECURITY_MIRROR:-$(apt_uri_for bookworm-security)}
[ -n "$mirror" ] || { echo "fresh-check.sh: no bookworm archive in this machine's apt sources; set KV_DEBIAN_MIRROR" >&2; exit 2; }

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  if [ "${KV_FRESH_KEEP:-0}" != 1 ] && [ -d "$root" ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

seconds_since() { echo $(( $(date +%s) - $1 )); }

rm -rf --one-file-system "$root"
mkdir -p "$root"
start=$(date +%s)
echo "=== debootstrap bookworm (minbase) into $root"
debootstrap --variant=minbase --cache-dir="$work/debs" bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log"; exit 1; }
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [ -n "$security" ] && echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
echo "    root ready in $(seconds_since "$start") s"

for m in proc sys dev; do
  case $m in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sysfs "$root/sys" ;;
    # A slave copy: unmounting it later must not reach the machine's own /dev/pts or /dev/shm
    # where mounts propagate (systemd makes / shared).
    dev) mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" ;;
  esac
  mounted+=("$root/$m")
done

# The committed tree, as a clean clone has it (no build folders, nothing untracked).
mkdir -p "$root/root/kortelvane"
git -C "$repo" archive --format=tar "$ref" | tar -x -C "$root/root/kortelvane"
echo "=== checking $(git -C "$repo" rev-parse --short "$ref") in a clean Debian 12 root"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/kortelvane && $1" </dev/null
}

status=0
if [ "$what" != test ]; then
  start=$(date +%s)
  echo "=== run command: scripts/run.sh (Xvfb installed first, only to give it a screen)"
  # run.sh refuses to start without a display; the test command installs Xvfb anyway, so
  # giving it one here hides nothing that the run command needs.
  in_root 'export DEBIAN_FRONTEND=noninteractive; apt-get update -q && apt-get install -y -q --no-install-recommends xvfb xauth' \
    >"$work/run.log" 2>&1
  display=${KV_FRESH_DISPLAY:-87}
  in_root "xvfb-run -n $display -s '-screen 0 1280x800x24' bash scripts/run.sh" >>"$work/run.log" 2>&1 &
  runner=$!
  # Wait for the program (the build comes first), then for 15 s of it running.
  opened=0
  while kill -0 "$runner" 2>/dev/null; do
    if pgrep -f "^/root/kortelvane/build/src/app/kortelvane" >/dev/null; then opened=1; break; fi
    sleep 2
  done
  if [ "$opened" = 1 ]; then
    sleep 15
    if pgrep -f "^/root/kortelvane/build/src/app/kortelvane" >/dev/null; then
      if command -v import >/dev/null; then
        # xvfb-run's cookie lies in the root's /tmp; the server's abstract socket is shared.
        auth=$(ls "$root"/tmp/xvfb-run.*/Xauthority 2>/dev/null | head -n 1)
        XAUTHORITY=$auth DISPLAY=:$display import -window root "$work/run.png" 2>/dev/null &&
          echo "    screenshot: $work/run.png"
      fi
      echo "    the program is open on the example survey ($(seconds_since "$start") s with set-up and build)"
      pkill -TERM -f "^/root/kortelvane/build/src/app/kortelvane" || true
    else
      opened=0
    fi
  fi
  wait "$runner" 2>/dev/null || true
  if [ "$opened" != 1 ]; then
    echo "    the run command did not keep the program open; the end of $work/run.log:"
    tail -n 40 "$work/run.log"
    status=1
  fi
fi

if [ "$what" != run ] && [ "$status" = 0 ]; then
  start=$(date +%s)
  echo "=== test command: bash .ci/run (log: $work/test.log)"
  if in_root 'bash .ci/run' >"$work/test.log" 2>&1; then
    grep -E 'tests passed|fuzzing:' "$work/test.log" | sed 's/^/    /'
    echo "    passed in $(seconds_since "$start") s"
  else
    tail -n 60 "$work/test.log"
    echo "    FAILED after $(seconds_since "$start") s"
    status=1
  fi
fi
exit "$status"
}
