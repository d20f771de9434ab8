// sorbex platform watch: the simulated platform on the process clock, one line per second of clock
// time while it moves, bounded by --seconds.
#include <iostream>
#include <memory>
#include <optional>

#include "Commands.h"
#include "Validators.h"
#include "platform/ClockSpeed.h"
#include "platform/RealClock.h"
#include "platform/Services.h"
#include "sim/platform/SimulatedPlatform.h"
#include "sim/platform/StatusWords.h"

namespace sorbex::app {
namespace {

// Holds the options of one watch run as filled from the command line. An unset optional leaves
// that part of the platform as it starts.
struct WatchOptions {
  std::optional<double> temperature;
  double rate = 10;
  std::optional<double> field;
  double fieldRate = 100;
  std::int32_t fieldMode = 0;
  std::optional<std::int32_t> chamber;
  double seconds = 60;
  double speed = 0;  // 0: the process clock as it is (SORBEX_CLOCK_SPEED)
  bool untilSettled = true;
};

int Watch(const WatchOptions& o) {
  // The process-wide clock is replaced before ProcessClock is read, so the clock below is the new
  // one; speed 2 runs two clock seconds per real second.
  if (o.speed > 0) platform::Services::Get().SetClock(std::make_shared<platform::RealClock>(o.speed));
  platform::Clock& clock = platform::ProcessClock();
  sim::SimulatedPlatform sim;
  // Each set-up call returns nonzero on refusal; the first refusal ends the watch with 1 before
  // any line is printed.
  if (o.temperature && sim.SetTemperature(*o.temperature, o.rate, 0) != 0) {
    std::cerr << "Temperature " << *o.temperature << " K is outside the platform's limits\n";
    return 1;
  }
  if (o.field && sim.SetField(*o.field, o.fieldRate, 0, o.fieldMode) != 0) {
    std::cerr << "Field " << *o.field << " Oe is beyond the magnet's limit\n";
    return 1;
  }
  if (o.chamber && sim.SetChamber(*o.chamber) != 0) {
    std::cerr << "Chamber code " << *o.chamber << " is not one of 1, 4, 5, 11\n";
    return 1;
  }
  const std::int64_t start = clock.NowMs();
  // --seconds 2.5 gives a limit of 2500 ms.
  const auto limit = static_cast<std::int64_t>(o.seconds * 1000);
  // elapsed is 0 on the first pass, so a line at 0 s is always printed, even with --seconds 0;
  // later passes measure from start on the same clock.
  for (std::int64_t elapsed = 0;; elapsed = clock.NowMs() - start) {
    const sim::PlatformReading r = sim.Read();
    // Whole seconds by integer division: 1999 ms prints as "1 s".
    std::cout << (elapsed / 1000) << " s  " << sim::DescribeReading(r) << std::endl;
    // The loop stops at the limit, or, unless --keep-going was given, as soon as a reading shows
    // nothing moving.
    if (elapsed >= limit || (o.untilSettled && !sim::Moving(r))) break;
    // The pause is one second of the clock, so at a faster speed the lines come sooner in real
    // time.
    clock.SleepFor(1000);
  }
  return 0;
}

void AddPlatformCommands(CLI::App& app) {
  auto o = std::make_shared<WatchOptions>();
  CLI::App* group = app.add_subcommand("platform", "The simulated cryostat platform");
  group->require_subcommand(1);
  CLI::App* watch = group->add_subcommand("watch", "Set the platform moving and print a line per second of clock time");
  watch->add_option("--temperature", o->temperature, "Set point (K)")->check(FiniteNumber());
  watch->add_option("--rate", o->rate, "Temperature rate (K/min)")->check(PositiveNumber());
  watch->add_option("--field", o->field, "Field set point (Oe)")->check(FiniteNumber());
  watch->add_option("--field-rate", o->fieldRate, "Field rate (Oe/s)")->check(PositiveNumber());
  watch->add_option("--field-mode", o->fieldMode, "0 persistent, 1 driven");
  watch->add_option("--chamber", o->chamber, "Chamber code: 1 purge and seal, 4 vent, 5 high vacuum, 11 extended purge");
  watch->add_option("--seconds", o->seconds, "Clock seconds at most (default 60)")->check(NumberIn(0, 86400));
  watch->add_option("--speed", o->speed, "Clock seconds per real second (default: SORBEX_CLOCK_SPEED or 1)")
      ->check(ClockSpeedIn(platform::kMaxClockSpeed));
  // The "!" prefix makes the flag store false into untilSettled, which is true by default.
  watch->add_flag("!--keep-going", o->untilSettled, "Keep printing after the platform has settled, up to --seconds");
  watch->callback([o] {
    const int rc = Watch(*o);
    // A nonzero result leaves through CLI11's RuntimeError, carrying rc as the exit code.
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}

const Registrar platformRegistrar(AddPlatformCommands);

}  // namespace
}  // namespace sorbex::app
