// sorbex instrument check: the scripted initialise, move and measure on the virtual instrument.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "InstrumentCheck.h"
#include "Validators.h"

namespace sorbex::app {
namespace {

void AddInstrumentCommands(CLI::App& app) {
  // The options sit in a shared_ptr captured by the callback, so the values CLI11 parses into stay
  // alive until the callback runs after parsing.
  auto o = std::make_shared<InstrumentCheckOptions>();
  CLI::App* group = app.add_subcommand("instrument", "The virtual instrument");
  // Exactly one subcommand is required, so "instrument" on its own is an error.
  group->require_subcommand(1);
  CLI::App* check = group->add_subcommand(
      "check", "Initialise both modules, centre the sample, measure its DC moment and an AC reading, and compare "
               "them with the sample's truth");
  // CLI11 refuses a path that is not an existing file before the check starts.
  check->add_option("--instrument", o->instrumentFile, "Description file (default: the example instrument.ini)")
      ->check(CLI::ExistingFile);
  // Uses the same ceiling that RunInstrumentCheck enforces on the clock.
  check->add_option("--speed", o->speed, "Clock seconds per real second (default: SORBEX_CLOCK_SPEED or 1)")
      ->check(ClockSpeedIn(kMaxCheckSpeed));
  check->add_option("--temperature", o->temperatureK, "Platform temperature (K, default 10)")
      ->check(NumberIn(0.01, 1000));
  check->add_option("--field", o->fieldOe, "Platform field (Oe, default 1000)")->check(NumberIn(-70000, 70000));
  check->add_option("--amplitude", o->amplitudeMm, "DC oscillation amplitude (mm, default 2)")
      ->check(NumberIn(0.1, 5));
  check->add_option("--frequency", o->frequencyHz, "DC oscillation frequency (Hz, default 40)")
      ->check(NumberIn(1, 90));
  check->add_option("--drive", o->acDriveOe, "AC drive amplitude (Oe, default 5)")->check(NumberIn(0.01, 15));
  check->add_option("--ac-frequency", o->acFrequencyHz, "AC drive frequency (Hz, default 1000)")
      ->check(NumberIn(10, 10000));
  check->add_option("--averaging", o->averagingS, "Lock-in averaging time (s, default 0.5)")
      ->check(NumberIn(0.05, 10));
  check->add_option("--tolerance", o->tolerance, "Relative agreement with the truth (default 0.02)")
      ->check(NumberIn(0, 1));
  // Fault names are only checked later, case-insensitively, against the known lists when the setup
  // loads.
  check->add_option("--ac-fault", o->acFaults, "Inject an AC module fault, e.g. \"SDO TIMEOUT\" (repeatable)");
  check->add_option("--motor-fault", o->motorFaults, "Inject a motor fault, e.g. \"ENCODER\" (repeatable)");
  check->callback([o] {
    const int rc = RunInstrumentCheck(*o, std::cout, std::cerr);
    // A non-zero result becomes CLI::RuntimeError, which carries the code out as the exit status.
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}

const Registrar instrumentRegistrar(AddInstrumentCommands);

}  // namespace
}  // namespace sorbex::app
