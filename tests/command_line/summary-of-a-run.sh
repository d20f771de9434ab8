#!/bin/sh
# summary-of-a-run.sh BIN EXAMPLES SEQUENCE [SUMMARY OPTIONS...]: runs the sequence on the virtual
# instrument of EXAMPLES/instrument holding the demonstration's composite sample, then summarises
# the data file it wrote against that sample; exits with the summary's status. Works in TMPDIR and
# removes what it made there.
bin=$1 examples=$2 sequence=$3
shift 3
work=${TMPDIR:-/tmp}/summary-of-a-run.$$
mkdir -p "$work" || exit 2
cp -R "$examples/instrument" "$work/" || exit 2
sed -i 's|^FILE=.*|FILE=samples/demo-composite.ini|' "$work/instrument/instrument.ini"
"$bin/sorbex" sequence run "$sequence" --instrument "$work/instrument/instrument.ini" --speed 100 --keep > "$work/run.txt" 2>&1
data=$(sed -n 's/^Data file: //p' "$work/run.txt")
kept=$(sed -n "s/^Scratch folder kept: //p" "$work/run.txt")
# A point the option failed shows in the output (the summary goes on without it).
grep -i "failed" "$work/run.txt"
"$bin/sorbex" summary --sample "$work/instrument/samples/demo-composite.ini" --dc "$data" --ac "$data" "$@"
status=$?
rm -rf "$work"
[ -n "$kept" ] && rm -rf "$kept"
exit $status
