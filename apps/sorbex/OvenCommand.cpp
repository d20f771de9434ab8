// sorbex oven: a temperature set on the virtual instrument's sample oven through the host's own
// temperature command, as a scientist's sequence sets it, then one line a clock second: the oven
// module's temperature, state and heater, and the temperature and status the host reads.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Commands.h"
#include "InstrumentCheck.h"
#include "InstrumentSetup.h"
#include "MeasureHost.h"
#include "OvenHostView.h"
#include "Validators.h"
#include "platform/ProcessIdentity.h"
#include "platform/RealClock.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "sim/instrument/Coupling.h"
#include "sim/modules/OvenEmulator.h"

namespace sorbex::app {
namespace {

using sim::modules::OvenEmulator;
using sim::modules::OvenFault;

struct OvenOptions {
  std::string instrumentFile;
  double setK = 0;
  double rate = 20;
  std::string family = "kelvra";
  std::string fault;
  double seconds = 120;
  double speed = 0;
};

constexpr std::int64_t kOvenReadyMs = 120000;
// The oven module's own limit on the rate it is sent (K/min).
constexpr double kMaxOvenRate = 1000;

struct NamedOvenFault {
  const char* name;
  OvenFault fault;
};
constexpr NamedOvenFault kOvenFaults[] = {{"sensor-open", OvenFault::SensorOpen},
                                          {"over-temperature", OvenFault::OverTemperature},
                                          {"lost-node", OvenFault::LostNode}};
constexpr const char* kOvenFamilies[] = {"kelvra", "tamrix", "brenvo"};

std::optional<OvenFault> OvenFaultNamed(const std::string& text) {
  for (const NamedOvenFault& f : kOvenFaults) {
    if (platform::EqualsIgnoreCase(text, f.name)) return f.fault;
  }
  return std::nullopt;
}

CLI::Validator OvenFaultName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (OvenFaultNamed(text)) return {};
        return "\"" + Printable(text) + "\" is not an oven fault: sensor-open, over-temperature or lost-node";
      },
      "sensor-open|over-temperature|lost-node");
}

// Takes the family in any case and leaves it in lower case.
CLI::Validator OvenFamilyName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        for (const char* family : kOvenFamilies) {
          if (platform::EqualsIgnoreCase(text, family)) {
            text = family;
            return {};
          }
        }
        return "\"" + Printable(text) + "\" is not a platform family: kelvra, tamrix or brenvo";
      },
      "kelvra|tamrix|brenvo");
}

CLI::Validator OvenRate() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const auto value = platform::ParseDouble(text);
        if (!value) return "\"" + Printable(text) + "\" is not a number";
        if (!(*value > 0 && *value <= kMaxOvenRate)) {
          return text + " K/min is not above 0 and at most " + platform::FormatG(kMaxOvenRate);
        }
        return {};
      },
      "K_PER_MIN");
}

std::string HeaterText(double watts) {
  return watts > 0 ? "heater " + platform::FormatFixed(watts, 2) + " W" : std::string("heater off");
}

// Whole lines from the watch thread and the user-interface thread, never mixed. A status shown
// again unchanged (its colours restored, a text only logged) is not repeated.
class OvenLines {
 public:
  explicit OvenLines(std::ostream& out) : out_(out) {}
  void Line(const std::string& text) {
    std::lock_guard lock(mutex_);
    out_ << text << std::endl;
  }
  void Status(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text == lastStatus_) return;
    lastStatus_ = text;
    out_ << "Status: " << text << std::endl;
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
  std::string lastStatus_;
};

struct OvenWatchResult {
  bool reached = false;
  bool injected = false;
};

// One line a clock second until limitMs, on a thread of its own: a user-interface thread busy in
// the option's recovery still shows what the heater does meanwhile.
OvenWatchResult WatchOven(OvenEmulator& module, const OvenHostView& view, std::optional<OvenFault> fault,
                          const std::string& faultName, std::int64_t limitMs, OvenLines& lines) {
  OvenWatchResult result;
  platform::Clock& clock = platform::ProcessClock();
  const std::int64_t start = clock.NowMs();
  for (std::int64_t elapsed = 0;; elapsed = clock.NowMs() - start) {
    const HostReading seen = view.Read();
    lines.Line(std::to_string(elapsed / 1000) + " s  oven " + platform::FormatFixed(module.ReadingK(), 2) + " K " +
               OvenStateWord(module.OvenState()) + "  " + HeaterText(module.HeaterPowerW()) + "  host " +
               (seen.read ? platform::FormatFixed(seen.kelvin, 2) + " K " + HostStatusWord(seen.status)
                          : std::string("no reading")));
    if (!result.reached && !result.injected && view.WaitEnded(seen)) {
      result.reached = true;
      lines.Line("Set point reached: the host's wait ended at " + platform::FormatFixed(seen.kelvin, 2) + " K");
    }
    // The fault comes once the oven heats, where it matters.
    if (fault && !result.injected && module.HeaterOn()) {
      module.InjectFault(*fault);
      result.injected = true;
      lines.Line("Fault injected: " + platform::ToUpperAscii(faultName));
    }
    if (elapsed >= limitMs) break;
    // To the next whole clock second, so that a slow line does not push the rest off it.
    const std::int64_t next = std::min(limitMs, (elapsed / 1000 + 1) * 1000);
    clock.SleepFor(std::max<std::int64_t>(1, next - (clock.NowMs() - start)));
  }
  return result;
}

int RunOvenWatch(const OvenOptions& o, std::ostream& out, std::ostream& err) {
  auto setup = LoadMeasuringInstrument(o.instrumentFile, "", err);
  if (!setup) return 1;
  // The host program of the family: its name is what the option reads the family from.
  platform::SetProgramName(o.family == "kelvra" ? "kelvrahost" : o.family);
  const bool kelvra = o.family == "kelvra";
  sim::instrument::Coupling::Standard();
  if (o.speed > 0) platform::Services::Get().SetClock(std::make_shared<platform::RealClock>(o.speed));
  const std::optional<OvenFault> fault = o.fault.empty() ? std::nullopt : OvenFaultNamed(o.fault);
  OvenLines lines(out);
  try {
    MeasureHost host(*setup, out, true);
    services::StatusLine& statusLine = host.Context().logs->statusLine;
    statusLine.SetLabelChanged([&lines](const services::StatusLabel& label) { lines.Status(label.text); });
    if (!host.WaitReady(kOvenReadyMs)) {
      err << "The option did not become ready: " << statusLine.Label().text << "\n";
      return 1;
    }
    OvenEmulator* module = host.Instrument().Oven();
    const auto oven = host.Session().Oven();
    if (module == nullptr || !oven) {
      err << "The option found no oven module on the virtual instrument\n";
      return 1;
    }
    // As the installation wizard starts the oven: the module up and the host's temperature
    // commands redirected to the option.
    if (const int r = host.Session().OvenControl().Install(false); r != 0) {
      err << "The oven did not start (" << r << "): " << statusLine.Label().text << "\n";
      return 1;
    }
    OvenHostView view(host, kelvra, oven->MapChannel);
    if (!view.Redirected()) {
      err << "The oven started, but the host's temperature commands do not reach it\n";
      return 1;
    }
    lines.Line("Oven started: " + platform::FormatG(oven->OvenMinTemp) + " to " + platform::FormatG(oven->OvenMaxTemp) +
               " K on " + o.family + "'s host");
    if (const std::string refused = view.SetTemperature(o.setK, o.rate); !refused.empty()) {
      err << "The host's temperature command was not applied: " << refused << "\n";
      return 1;
    }
    lines.Line("Set " + platform::FormatG(o.setK) + " K at " + platform::FormatG(o.rate) + " K/min through the host");
    const auto limit = static_cast<std::int64_t>(o.seconds * 1000);
    OvenWatchResult watched;
    RunOffUiThread([&] { watched = WatchOven(*module, view, fault, o.fault, limit, lines); }, limit + kOvenReadyMs);
    statusLine.SetLabelChanged({});
    if (fault && !watched.injected) {
      err << "The heater never came on within " << platform::FormatG(o.seconds) << " s: no fault was injected\n";
      return 1;
    }
  } catch (const std::exception& failure) {
    err << "The oven watch failed: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

void AddOvenCommand(CLI::App& app) {
  auto o = std::make_shared<OvenOptions>();
  CLI::App* command = app.add_subcommand(
      "oven", "Set a temperature on the virtual instrument's sample oven through the host and watch it");
  command->add_option("--instrument", o->instrumentFile, "The virtual instrument's description file")
      ->required()
      ->check(CLI::ExistingFile);
  command->add_option("--set", o->setK, "The temperature to set (K)")
      ->required()
      ->check(NumberIn(OvenEmulator::kMinTemp, OvenEmulator::kMaxTemp));
  command->add_option("--rate", o->rate, "The rate (K/min, default 20)")->check(OvenRate());
  command->add_option("--family", o->family, "The host's platform family: kelvra (default), tamrix or brenvo")
      ->check(OvenFamilyName());
  command->add_option("--fault", o->fault, "Inject an oven fault once the heater is on: sensor-open, "
                                           "over-temperature or lost-node")
      ->check(OvenFaultName());
  command->add_option("--seconds", o->seconds, "Clock seconds to watch (default 120)")->check(NumberIn(0, 86400));
  command->add_option("--speed", o->speed, "Clock seconds per real second (default: SORBEX_CLOCK_SPEED or 1)")
      ->check(ClockSpeedIn(kMaxCheckSpeed));
  command->callback([o] {
    const int rc = RunOvenWatch(*o, std::cout, std::cerr);
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}

const Registrar ovenRegistrar(AddOvenCommand);

}  // namespace
}  // namespace sorbex::app
