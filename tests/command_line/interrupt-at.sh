#!/bin/sh
# interrupt-at.sh PATTERN DELAY PROGRAM ARGS...: runs the program, and once its output matches
# PATTERN (a grep -E expression) and DELAY more seconds passed, sends it Ctrl-C (SIGINT). Prints
# the program's output and exits with its status; a program still running 90 s after the
# interrupt is killed and reported.
pattern=$1
delay=$2
shift 2
out=$(mktemp "${TMPDIR:-/tmp}/interrupt-XXXXXX")
"$@" >"$out" 2>&1 &
pid=$!
waited=0
until grep -Eq "$pattern" "$out"; do
  if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 1200 ]; then
    cat "$out"
    echo "interrupt-at: the output never matched: $pattern"
    kill -9 "$pid" 2>/dev/null
    rm -f "$out"
    exit 3
  fi
  sleep 0.1
  waited=$((waited + 1))
done
sleep "$delay"
kill -INT "$pid"
waited=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$waited" -ge 900 ]; then
    kill -9 "$pid"
    cat "$out"
    echo "interrupt-at: still running 90 s after the interrupt"
    rm -f "$out"
    exit 3
  fi
  sleep 0.1
  waited=$((waited + 1))
done
wait "$pid"
status=$?
cat "$out"
rm -f "$out"
exit $status
