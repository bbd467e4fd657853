#!/usr/bin/env bash
# Installs every Debian package the project needs that is not installed yet.
# Non-interactive; runs 'apt-get update' once and only when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
)
# The program window (built when present and KV_BUILD_APP is on).
if [ -f "$(dirname "$0")/../src/app/CMakeLists.txt" ]; then
  packages+=(qt6-base-dev qt6-svg-dev qt6-base-dev-tools libgl-dev xvfb xauth fonts-dejavu-core)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
