#!/usr/bin/env bash
# Installs what is missing, builds the program and opens it on an example survey.
#   scripts/run.sh                 opens examples/basin.kvx (or the first example there is)
#   scripts/run.sh my-survey.kvx   opens that file instead
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kortelvane -j "$(nproc)"

survey="${1:-}"
if [ -z "$survey" ]; then
  if [ -f examples/basin.kvx ]; then
    survey=examples/basin.kvx
  else
    survey="$(find examples -maxdepth 1 -name '*.kvx' 2>/dev/null | sort | head -n 1 || true)"
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty); the program needs a desktop." >&2
  echo "        For a check without a screen: xvfb-run -s '-screen 0 1280x800x24' scripts/run.sh" >&2
  exit 1
fi
if [ -n "$survey" ]; then
  exec "$root/build/src/app/kortelvane" "$survey"
fi
exec "$root/build/src/app/kortelvane"
