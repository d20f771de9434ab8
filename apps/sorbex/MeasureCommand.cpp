// sorbex measure ac|dc: one measurement through the installed option on the virtual instrument.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "InstrumentCheck.h"
#include "InstrumentSetup.h"
#include "MeasureRun.h"
#include "Validators.h"
#include "platform/TextCodec.h"

namespace sorbex::app {
namespace {

// Accepts only the whole numbers 1, 3 and 5. Text that does not parse as a 32-bit integer fails
// the same way, so "2" or "x" is refused, with control bytes in the echoed value escaped.
CLI::Validator MeasureMethod() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const auto method = platform::ParseInt32(text);
        if (method && (*method == 1 || *method == 3 || *method == 5)) return {};
        return "\"" + Printable(text) + "\" is not a measurement method: 1, 3 or 5 points";
      },
      "1|3|5");
}

// What both kinds take: the instrument, the sample, the data file, the platform and the clock.
void AddCommonMeasureOptions(CLI::App& command, MeasureOptions& o) {
  command.add_option("--instrument", o.instrumentFile, "The virtual instrument's description file")
      ->required()
      ->check(CLI::ExistingFile);
  command.add_option("--sample", o.sampleFile, "A sample file replacing the description's sample")
      ->check(CLI::ExistingFile);
  command.add_option("--datafile", o.datafile,
                     "The data file to write (default: sorbex-<kind>-<date>-<time>.dat in the current folder)");
  // Both set points are optional; when they are left out, the platform's own temperature and field
  // stand.
  command.add_option("--temperature", o.temperatureK, "Platform temperature (K; default: the platform's)")
      ->check(NumberIn(0.01, 1000));
  command.add_option("--field", o.fieldOe, "Platform field (Oe; default: the platform's)")
      ->check(NumberIn(-100000, 100000));
  command.add_option("--speed", o.speed, "Clock seconds per real second (default: SORBEX_CLOCK_SPEED or 1)")
      ->check(ClockSpeedIn(kMaxCheckSpeed));
}

// A nonzero return becomes CLI::RuntimeError carrying that code, so the parser's caller exits with
// it; the reason is already on cerr.
void RunMeasureCommand(const MeasureOptions& o) {
  const int rc = RunMeasure(o, std::cout, std::cerr);
  if (rc != 0) throw CLI::RuntimeError(rc);
}

void AddMeasureCommands(CLI::App& app) {
  CLI::App* group = app.add_subcommand("measure", "Measure on the virtual instrument through the installed option");
  // Exactly one of ac or dc must follow measure.
  group->require_subcommand(1);

  // Each kind has its own options object, shared with its callback, which keeps it alive until the
  // parse runs it.
  auto ac = std::make_shared<MeasureOptions>();
  ac->kind = MeasureKind::Ac;
  CLI::App* acCommand = group->add_subcommand(
      "ac", "AC susceptibility over amplitude and frequency lists; one line per row written");
  AddCommonMeasureOptions(*acCommand, *ac);
  // With the comma delimiter, "--amplitudes 1,5" gives two values, and the check applies to each.
  acCommand->add_option("--amplitudes", ac->amplitudesOe, "Drive amplitudes (Oe), comma-separated")
      ->required()
      ->delimiter(',')
      ->check(PositiveNumber());
  acCommand->add_option("--frequencies", ac->frequenciesHz, "Drive frequencies (Hz), comma-separated")
      ->required()
      ->delimiter(',')
      ->check(PositiveNumber());
  acCommand->add_option("--method", ac->method, "One-, three- or five-point measurement (default 3)")
      ->check(MeasureMethod());
  // Optional; each listed harmonic must be a whole number from 2 to 10.
  acCommand->add_option("--harmonics", ac->harmonics, "Harmonics to measure, 2 to 10, comma-separated")
      ->delimiter(',')
      ->check(WholeNumberIn(2, 10));
  acCommand->callback([ac] { RunMeasureCommand(*ac); });

  auto dc = std::make_shared<MeasureOptions>();
  dc->kind = MeasureKind::Dc;
  CLI::App* dcCommand =
      group->add_subcommand("dc", "DC magnetization, repeated; one line per row written");
  AddCommonMeasureOptions(*dcCommand, *dc);
  // A whole number from 1 to 604800; when it is left out, the default in MeasureOptions applies.
  dcCommand->add_option("--points", dc->points, "Rows to write (the repetitions, default 1)")
      ->check(WholeNumberIn(1, 604800));
  // Amplitude and frequency only need to be positive here.
  dcCommand->add_option("--amplitude", dc->amplitudeMm, "Peak amplitude of the oscillation (mm, default 2)")
      ->check(PositiveNumber());
  dcCommand->add_option("--frequency", dc->frequencyHz, "Oscillation frequency (Hz, default 40)")
      ->check(PositiveNumber());
  dcCommand->callback([dc] { RunMeasureCommand(*dc); });
}

// Hooks AddMeasureCommands in through a static Registrar, as the locate commands do.
const Registrar measureRegistrar(AddMeasureCommands);

}  // namespace
}  // namespace sorbex::app
