#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demonstration: the option installed into the host
# stand-in in full simulation, its menu items and command kinds, a menu command, the uninstall and
# the status log. Everything is written to a scratch folder, never into the tracked tree.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh build
./build/bin/kelvrahost --simulate 1 --choose "&View,SORBEX Status Log" --choose "&Measure,SORBEX AC Susceptibility..."
