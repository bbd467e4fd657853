#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test;
# then builds the core with AddressSanitizer + UBSan and runs the core tests again; then runs each
# libFuzzer target of fuzz/ for 20 s (KV_FUZZ_SECONDS), failing on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_SANITIZE=ON \
      -DKV_BUILD_APP=OFF -DKV_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Coverage-guided fuzzing (clang, libFuzzer): a short pass over every target.
KV_FUZZ_SEED=${KV_FUZZ_SEED:-1} bash scripts/fuzz.sh "${KV_FUZZ_SECONDS:-20}"
