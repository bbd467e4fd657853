#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer + UBSan) into build-fuzz/ and
# runs each for SECONDS (default 60), one after the other:
#   scripts/fuzz.sh [SECONDS]
# KV_FUZZ_SEED fixes libFuzzer's random seed (0, the default, draws a new one each run): with a
# fixed seed a short pass walks the same inputs every time, so the test command's verdict does
# not depend on luck.
# Each target fuzz/fuzz_<name>.cpp starts from its kept corpus fuzz/corpus/<name>/ (when there
# is one) and uses the dictionary fuzz/fuzz_<name>.dict (when there is one); what it learns goes
# to build-fuzz/fuzz-work/<name>/corpus. Any finding (crash, sanitizer report, failed property,
# leak, timeout, memory beyond the limit) fails the script after all targets have run, with the
# reproducer's path, its bytes and the command that replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
bash scripts/setup.sh --fuzz

build=${KV_FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++-14 -DKV_FUZZ=ON \
      -DKV_BUILD_APP=OFF -DKV_BUILD_CLI=OFF -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if command -v llvm-symbolizer-14 >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14)}
fi

failed=()
targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
[ -n "$targets" ] || { echo "no fuzz targets built in $build/fuzz" >&2; exit 1; }
for exe in $targets; do
  name=$(basename "$exe")
  short=${name#fuzz_}
  work="$build/fuzz-work/$short"
  rm -rf "$work/artifacts"
  mkdir -p "$work/corpus" "$work/artifacts"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1
        -seed="${KV_FUZZ_SEED:-0}"
        -artifact_prefix="$work/artifacts/")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  corpora=("$work/corpus")
  [ -d "fuzz/corpus/$short" ] && corpora+=("fuzz/corpus/$short")
  echo "=== $name: ${seconds} s"
  if "$exe" "${args[@]}" "${corpora[@]}" >"$work/log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done ' "$work/log" || true
  else
    failed+=("$name")
    tail -n 60 "$work/log"
    for artifact in "$work"/artifacts/*; do
      [ -f "$artifact" ] || continue
      echo "--- reproducer: $artifact ($(stat -c %s "$artifact") bytes)"
      head -c 2048 "$artifact" | od -A d -c | head -n 40
      echo "--- replay: $exe $artifact"
    done
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no finding in $(echo "$targets" | wc -l) targets, ${seconds} s each"
