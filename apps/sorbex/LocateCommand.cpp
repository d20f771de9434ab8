// sorbex locate touchdown|home|limits|scan-ac|scan-dc: one locate operation of the installed
// option on the virtual instrument.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "InstrumentCheck.h"
#include "LocateRun.h"
#include "Validators.h"

namespace sorbex::app {
namespace {

// Output goes to the process streams. A nonzero code becomes CLI::RuntimeError, so the parser's
// caller exits with that code.
void RunLocateCommand(const LocateOptions& o) {
  const int rc = RunLocate(o, std::cout, std::cerr);
  if (rc != 0) throw CLI::RuntimeError(rc);
}

void AddLocateCommands(CLI::App& app) {
  CLI::App* group = app.add_subcommand("locate", "Locate the sample on the virtual instrument through the installed option");
  // Exactly one kind must follow locate.
  group->require_subcommand(1);
  const struct {
    const char* name;
    LocateKind kind;
    const char* help;
  } kinds[] = {
      {"touchdown", LocateKind::Touchdown, "Lower the sample onto the chamber bottom and derive the centre"},
      {"home", LocateKind::Home, "Drive the motor into its top stop and learn the travel"},
      {"limits", LocateKind::Limits, "Find the bottom and top of the travel and redefine the top of the scale"},
      {"scan-ac", LocateKind::ScanAc, "Centre the sample by an AC scan through the coilset"},
      {"scan-dc", LocateKind::ScanDc, "Centre the sample by a DC scan through the coilset"},
  };
  for (const auto& k : kinds) {
    // Each kind gets a fresh options object, kept alive by the callback that captures it. The kind
    // is fixed here, not taken from the command line.
    auto o = std::make_shared<LocateOptions>();
    o->kind = k.kind;
    CLI::App* command = group->add_subcommand(k.name, k.help);
    command->add_option("--instrument", o->instrumentFile, "The virtual instrument's description file")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("--sample", o->sampleFile, "A sample file replacing the description's sample")
        ->check(CLI::ExistingFile);
    // Moves only the simulated sample, between 0 and 100 mm.
    command
        ->add_option("--offset", o->offsetMm,
                     "The sample's true height above the holder tip (mm), in place of the description's; the "
                     "option still believes the description's")
        ->check(NumberIn(0, 100));
    // Speeds above kMaxCheckSpeed are refused here, and RunLocate checks again against the clock
    // actually in place.
    command->add_option("--speed", o->speed, "Clock seconds per real second (default: SORBEX_CLOCK_SPEED or 1)")
        ->check(ClockSpeedIn(kMaxCheckSpeed));
    command->callback([o] { RunLocateCommand(*o); });
  }
}

const Registrar locateRegistrar(AddLocateCommands);

}  // namespace
}  // namespace sorbex::app
