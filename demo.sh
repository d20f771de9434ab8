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
