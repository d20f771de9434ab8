// sorbex thermometer: the coilset thermometer of the installed option on the virtual instrument,
// one line a second: its reading, the platform's, and which of them is the sample temperature.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "InstrumentCheck.h"
#include "InstrumentSetup.h"
#include "MeasureHost.h"
#include "Validators.h"
#include "platform/ProcessIdentity.h"
#include "platform/RealClock.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "sim/instrument/Coupling.h"
#include "sim/modules/CoilThermometerBridge.h"

namespace sorbex::app {
namespace {

using platform::FormatG;
using Fault = sim::modules::CoilThermometerBridge::Fault;

// An empty fault means none is injected. A speed of 0 leaves the process clock alone, because only
// a speed above 0 installs a RealClock.
struct ThermometerOptions {
  std::string instrumentFile;
  double seconds = 10;
  std::string fault;
  double speed = 0;
};

// The limit in milliseconds passed to WaitReady before the watch gives up.
constexpr std::int64_t kReadyMs = 120000;

// Accepts only texts that FaultNamed recognises. The refusal shows the text through Printable.
CLI::Validator ThermometerFault() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (sim::modules::CoilThermometerBridge::FaultNamed(text)) return {};
        return "\"" + Printable(text) + "\" is not a thermometer fault: stale, nan or drift";
      },
      "stale|nan|drift");
}

// The checks run in order of precedence: a failed coil thermometer outranks "not in use", which
// outranks the freshness of the reading.
std::string State(const temperature::CoilReading& r, const temperature::CoilThermometer& coil) {
  if (coil.Failed()) return "system thermometer";
  if (!r.inUse) return "coil thermometer not used";
  return r.fresh ? "coil thermometer" : "coil thermometer, no reading";
}

// Returns 0 or 1 and reports failures on err. The program name, coupling and clock are all set
// before MeasureHost is constructed.
int Watch(const ThermometerOptions& o, std::ostream& out, std::ostream& err) {
  auto setup = LoadMeasuringInstrument(o.instrumentFile, "", err);
  if (!setup) return 1;
  // The option's host is Kelvra's, whose platform takes the coil's temperature through its text
  // commands and reads its own thermometer beside it.
  platform::SetProgramName("kelvrahost");
  sim::instrument::Coupling::Standard();
  if (o.speed > 0) platform::Services::Get().SetClock(std::make_shared<platform::RealClock>(o.speed));
  const std::optional<Fault> fault =
      o.fault.empty() ? std::nullopt : sim::modules::CoilThermometerBridge::FaultNamed(o.fault);
  try {
    MeasureHost host(*setup, out);
    host.Context().logs->statusLine.SetLabelChanged(
        [&out](const services::StatusLabel& label) { out << "Status: " << label.text << std::endl; });
    if (!host.WaitReady(kReadyMs)) {
      err << "The option did not become ready: " << host.Context().logs->statusLine.Label().text << "\n";
      return 1;
    }
    sim::SimulatedPlatform& platform = host.Platform();
    sim::modules::AcModuleEmulator* module = host.Instrument().AcModule();
    if (module == nullptr) {
      err << "The virtual instrument has no AC module\n";
      return 1;
    }
    // The module asks for the field through this lambda, which reads the simulated platform's
    // current field each time.
    module->SetFieldSource([&platform] { return platform.Read().field; });
    temperature::CoilThermometer& coil = host.Session().CoilThermometer();
    // The fault goes in only after WaitReady has succeeded.
    if (fault) {
      module->SetThermometerFault(*fault);
      out << "Fault injected: " << platform::ToUpperAscii(o.fault) << std::endl;
    }
    platform::Clock& clock = platform::ProcessClock();
    const std::int64_t start = clock.NowMs();
    // For example, --seconds 2.5 gives a limit of 2500 ms.
    const auto limit = static_cast<std::int64_t>(o.seconds * 1000);
    // A line is printed at elapsed 0, and the loop breaks only after printing the line where
    // elapsed reaches the limit, so --seconds 0 prints one line. The seconds shown use integer
    // division: 2500 ms shows as 2 s.
    for (std::int64_t elapsed = 0;; elapsed = clock.NowMs() - start) {
      const temperature::CoilReading r = host.Session().CoilTemperature();
      double platformK = 0;
      std::int32_t status = 0;
      platform.GetTemperature(platformK, status);
      out << (elapsed / 1000) << " s  coil " << (r.fresh ? FormatG(r.kelvin, 6) + " K" : std::string("no reading"))
          << "  platform " << FormatG(platformK, 6) << " K  " << State(r, coil) << std::endl;
      if (elapsed >= limit) break;
      // Runs the dispatcher for up to 1000 ms, which paces the loop to about one line per second
      // of clock time.
      platform::UiDispatcher().PumpWait(1000);
    }
    host.Context().logs->statusLine.SetLabelChanged({});
  } catch (const std::exception& failure) {
    err << "The thermometer watch failed: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

void AddThermometerCommand(CLI::App& app) {
  auto o = std::make_shared<ThermometerOptions>();
  CLI::App* command = app.add_subcommand(
      "thermometer", "Watch the coilset thermometer of the installed option on the virtual instrument");
  command->add_option("--instrument", o->instrumentFile, "The virtual instrument's description file")
      ->required()
      ->check(CLI::ExistingFile);
  command->add_option("--seconds", o->seconds, "Clock seconds to watch (default 10)")->check(NumberIn(0, 86400));
  command->add_option("--fault", o->fault, "Inject a thermometer fault once the option is ready: stale, nan or drift")
      ->check(ThermometerFault());
  command->add_option("--speed", o->speed, "Clock seconds per real second (default: SORBEX_CLOCK_SPEED or 1)")
      ->check(ClockSpeedIn(kMaxCheckSpeed));
  command->callback([o] {
    const int rc = Watch(*o, std::cout, std::cerr);
    // A nonzero result from Watch becomes a CLI11 error carrying that code.
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}

const Registrar thermometerRegistrar(AddThermometerCommand);

}  // namespace
}  // namespace sorbex::app
