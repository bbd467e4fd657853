#!/usr/bin/env bash
# Installs every Debian package the project needs that is not installed yet.
# Non-interactive; runs 'apt-get update' once and only when something is missing.
#   scripts/setup.sh          what the build, the program and the tests need
#   scripts/setup.sh --fuzz   also clang 14 with libFuzzer and the sanitizer runtimes (fuzz/)
#   scripts/setup.sh --bench  also perf, to profile the benchmarks (bench/)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  locales
)
# The program window (built when present and KV_BUILD_APP is on).
if [ -f "$(dirname "$0")/../src/app/CMakeLists.txt" ]; then
  packages+=(qt6-base-dev qt6-svg-dev qt6-base-dev-tools libgl-dev xvfb xauth fonts-dejavu-core)
  # The desktop entry and file-type tests (desktop-file-validate, update-mime-database,
  # xdg-mime with its File::MimeInfo back end) and the Debian package (dpkg-shlibdeps, and
  # file, which CPack's DEB generator needs to find the binaries to hand to it).
  packages+=(desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev file)
  # The metafile tests turn the written pictures into SVG with these converters; libwmf's
  # font map needs the URW base fonts (only recommended by its package, so never installed
  # with --no-install-recommends): without them wmf2svg fails on every picture with text.
  packages+=(libwmf-bin emf2svg fonts-urw-base35)
fi
# The Python module (python/): pybind11 and the interpreter's headers to build it, NumPy for its
# arrays, pytest for its tests, matplotlib for the walkthrough's pictures and dask.distributed for
# the batch example on a cluster.
packages+=(pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-distributed)
# The package test checks the built .deb with Debian's package checker.
packages+=(lintian)
# The fuzz targets: clang with -fsanitize=fuzzer,address,undefined (the runtimes are in
# libclang-rt-14-dev), llvm-symbolizer for readable stack traces of a finding.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-14 libclang-rt-14-dev llvm-14)
fi
# Profiling the benchmarks: perf record / perf report (software clock events work in virtual
# machines without hardware counters).
if [ "${1:-}" = "--bench" ]; then
  packages+=(linux-perf)
fi

# The tests check that numbers read and write alike under a locale with a decimal comma.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  [ -f /etc/locale.gen ] || return 0
  "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
ensure_test_locale
