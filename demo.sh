#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demonstration: the option installed into the host
# stand-in in full simulation, its menu items and command kinds, a menu command, the uninstall and
# the status log. Everything is written to a scratch folder, never into the tracked tree.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh build
./build/bin/kelvrahost --simulate 1 --choose "&View,SORBEX Status Log" --choose "&Measure,SORBEX AC Susceptibility..."
# The drivers against the virtual instrument at 100 clock seconds per real second: initialise,
# centre, measure the example sample's DC moment and an AC reading against its truth.
./build/bin/sorbex instrument check --speed 100
# An AC and a DC measurement through the installed option, each row printed beside the sample's
# truth: the example paramagnet at 10 K over three drive amplitudes and two frequencies, then the
# fixed moment's DC moment in 1000 Oe. Their data files go to a scratch folder, removed at the end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorbex-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
./build/bin/sorbex measure ac --instrument examples/instrument/instrument.ini --temperature 10 \
  --amplitudes 1,5,10 --frequencies 100,1000 --speed 100 --datafile "$scratch/ac.dat"
./build/bin/sorbex measure dc --instrument examples/instrument/instrument.ini \
  --sample examples/instrument/samples/fixed-moment.ini --field 1000 --points 5 --speed 100 \
  --datafile "$scratch/dc.dat"
