#!/bin/sh
# read-sequence-data.sh READER PROGRAM ARGS...: runs a sequence with --keep, then reads the data
# file it names ("Data file: ...") with the pandas READER script, prints what both printed, removes
# the kept folder, and exits with the first failure's status. A run still going after 90 s is
# interrupted (as Ctrl-C would) and killed 15 s later, so what it printed up to then is shown.
reader=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/sequence-XXXXXX")
timeout --foreground -s INT -k 15 90 "$@" --keep >"$out" 2>&1
status=$?
[ "$status" -eq 124 ] && echo "read-sequence-data: the run did not end within 90 s" >>"$out"
cat "$out"
kept=$(sed -n 's/^Scratch folder kept: //p' "$out")
data=$(sed -n 's/^Data file: //p' "$out" | tail -n 1)
rm -f "$out"
if [ "$status" -eq 0 ]; then
  if [ -n "$data" ] && [ -f "$data" ]; then
    /usr/bin/python3 "$reader" "$data" || status=4
  else
    echo "read-sequence-data: no data file named"
    status=5
  fi
fi
[ -n "$kept" ] && rm -rf "$kept"
exit $status
