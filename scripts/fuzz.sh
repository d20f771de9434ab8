#!/usr/bin/env bash
# fuzz.sh: builds the libFuzzer targets of fuzz/ with clang in build-fuzz, then for each target
# replays its committed corpus (fuzz/corpus/<target>/) and runs it briefly with a fixed seed and
# a fixed number of runs, so the result is the same on every machine. New inputs go to a scratch
# folder, never into the committed corpus; a crash leaves its input in build-fuzz/artifacts/.
# FUZZ_RUNS overrides the number of runs per target (longer exploratory runs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-fuzz"
export CCACHE_DIR="${CCACHE_DIR:-${HOME:-/tmp}/.cache/sorbex-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top/fuzz" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}"

runs=${FUZZ_RUNS:-20000}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for corpus in "$top"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  echo "== fuzz $name: replay $(find "$corpus" -type f | wc -l) inputs, then $runs runs"
  mapfile -t inputs < <(find "$corpus" -type f | sort)
  "$dir/$name" -artifact_prefix="$dir/artifacts/$name-" "${inputs[@]}" >"$scratch/$name.log" 2>&1 ||
    { cat "$scratch/$name.log"; exit 1; }
  mkdir -p "$scratch/$name"
  "$dir/$name" -seed=1 -runs="$runs" -max_len=4096 -artifact_prefix="$dir/artifacts/$name-" "$scratch/$name" "$corpus" \
    >"$scratch/$name.log" 2>&1 || { cat "$scratch/$name.log"; exit 1; }
  grep -E '^(Done|#[0-9]+ +DONE)' "$scratch/$name.log" || tail -1 "$scratch/$name.log"
done
