#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: plain, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh

run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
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
