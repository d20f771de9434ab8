#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: plain, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and with ThreadSanitizer; then the fuzz targets' corpora and short runs.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
# timed LABEL COMMAND...: runs the command and prints its wall time and its processor time
# (docs/PERFORMANCE.md); the processor time does not depend on what else the machine is doing.
timed() {
  local label=$1
  shift
  local TIMEFORMAT="== $label: %0R s (processor %0U s user, %0S s system)"
  time "$@"
}
run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 300 "$@" | tee -a "$summary"
}

echo "== plain build"
timed "plain build" ./scripts/build.sh build
timed "plain ctest" run_ctest build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
timed "ASan+UBSan build" ./scripts/build.sh build-asan -DSORBEX_SANITIZE=address -DSORBEX_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
timed "ASan+UBSan ctest" run_ctest build-asan

echo "== ThreadSanitizer"
timed "TSan build" ./scripts/build.sh build-tsan -DSORBEX_SANITIZE=thread -DSORBEX_BUILD_BENCH=OFF
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
timed "TSan ctest" run_ctest build-tsan
timed "fuzz" ./scripts/fuzz.sh

# One closing line for all three runs (a failure has already stopped the script). The plain build
# has a ctest entry per test, the sanitizer builds one per test program.
total=$(grep -Eo 'tests failed out of [0-9]+' "$summary" | awk '{s += $5} END {print s + 0}')
echo "test.sh: $total ctest entries passed, 0 failed"
