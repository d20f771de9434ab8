#!/bin/sh
# read-sequence-data.sh READER PROGRAM ARGS...: runs a sequence with --keep, then reads the data
# file it names ("Data file: ...") with the pandas READER script, prints what both printed, removes
# the kept folder, and exits with the first failure's status.
reader=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/sequence-XXXXXX")
"$@" --keep >"$out" 2>&1
status=$?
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
