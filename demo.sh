#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demonstration: the option installed into the host
# stand-in in full simulation, its menu items and command kinds, a menu command, the uninstall and
# the status log; then the demonstration sequence. Nothing is written into the tracked tree.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh build
./build/bin/kelvrahost --simulate 1 --choose "&View,SORBEX Status Log" --choose "&Measure,SORBEX AC Susceptibility..."
# The drivers against the virtual instrument at 100 clock seconds per real second: initialise,
# centre, measure the example sample's DC moment and an AC reading against its truth.
./build/bin/sorbex instrument check --speed 100
# The demonstration sequence on the composite sample at 100 clock seconds per real second: centre,
# a ferromagnet's hysteresis loop at 20 K, an AC susceptibility sweep through the superconductor's
# transition. Its data files and plots stay in a folder of their own, named at the end; the
# summary recovers the coercive field, the saturation moment and the transition temperature from
# them and sets each beside the sample model's truth.
out=$(mktemp -d "${TMPDIR:-/tmp}/sorbex-demo-XXXXXX")
./build/bin/sorbex sequence run examples/sequences/sweeps.seq --instrument examples/instrument/demo-instrument.ini \
  --speed 100 --plots "$out" --keep | tee "$out/sequence.log"
kept=$(sed -n 's/^Scratch folder kept: //p' "$out/sequence.log")
mv "$kept/Data/sweeps-loop.dat" "$kept/Data/sweeps-ac.dat" "$out/"
rm -rf "$kept"
./build/bin/sorbex summary --sample examples/instrument/samples/demo-composite.ini \
  --dc "$out/sweeps-loop.dat" --ac "$out/sweeps-ac.dat"
echo "Data files and plots: $out"
ls "$out"
