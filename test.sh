#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: plain, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and with ThreadSanitizer; then the fuzz targets' corpora and short runs.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 300 "$@" | tee -a "$summary"
}

echo "== plain build"
./scripts/build.sh build
run_ctest build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
./scripts/build.sh build-asan -DSORBEX_SANITIZE=address -DSORBEX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-asan

echo "== ThreadSanitizer"
./scripts/build.sh build-tsan -DSORBEX_SANITIZE=thread -DSORBEX_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan
./scripts/fuzz.sh

# One closing line for all three runs (a failure has already stopped the script).
total=$(grep -Eo 'tests failed out of [0-9]+' "$summary" | awk '{s += $5} END {print s + 0}')
echo "test.sh: $total passed, 0 failed"

