// sorbex host: installs the option into the host stand-in, shows what it registered and the
// platform as the option reads it, sets temperature, field and chamber, chooses menu commands,
// uninstalls and prints the status log. With --instrument the option runs live against the virtual
// instrument and the command follows its status for a while. Also what runs under the names
// kelvrahost, tamrix and brenvo.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "Commands.h"
#include "HostInstrument.h"
#include "InstrumentSetup.h"
#include "PlotDrawing.h"
#include "Validators.h"
#include "host/OptionContext.h"
#include "host/TOption.h"
#include "platform/MemorySettingsStore.h"
#include "platform/ProcessIdentity.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "sim/host/HostStandIn.h"
#include "sim/host/OptionLibrary.h"
#include "sim/host/OptionTree.h"
#include "sim/platform/StatusWords.h"

#ifndef SORBEX_EXAMPLES_DIR
#define SORBEX_EXAMPLES_DIR "examples"
#endif

namespace sorbex::app {
namespace {

namespace fs = std::filesystem;

// Everything the host subcommand reads from the command line, in one object that the option
// bindings write into and RunHost reads.
struct HostOptions {
  std::string family;
  // Install's simulation bits: 1 when not given, and replaced by 0 when --instrument is used.
  int simulate = 1;
  bool vantor = false;
  bool welcome = false;
  bool mhmt = false;
  bool keep = false;
  std::vector<std::string> choose;
  std::vector<std::string> answers;
  std::string base;
  std::string library;
  std::string examples = SORBEX_EXAMPLES_DIR;
  std::vector<double> temperature;  // set point, rate, approach
  std::vector<double> field;        // set point, rate, approach, mode
  std::optional<std::int32_t> chamber;
  // Seconds of clock to wait after the platform requests before the platform is shown again.
  double wait = 0;
  // The virtual instrument; empty: the option runs in simulation as --simulate says.
  std::string instrument;
  std::vector<std::string> acFaults;
  std::vector<std::string> motorFaults;
  std::vector<std::string> drops;
  std::vector<std::string> returns;
  std::vector<std::string> settings;  // KEY=VALUE lines for the option's settings file
  // Seconds of instrument status that FollowInstrument prints, one poll line each.
  int seconds = 3;
};

// Texts that do not parse are skipped; the --drop and --return validators have already turned such
// texts away.
std::vector<PowerEvent> PowerEvents(const std::vector<std::string>& texts) {
  std::vector<PowerEvent> events;
  for (const std::string& text : texts) {
    if (auto event = ParsePowerEvent(text)) events.push_back(*event);
  }
  return events;
}

// The platform line the main window's poll refreshes every second.
std::string PollPlatformLine(host::OptionContext& context) {
  // context.main is absent until the main window exists, and its text stays empty until the first
  // poll.
  const std::string text = context.main ? context.main->SystemStatusText() : std::string();
  return text.empty() ? std::string("not polled yet") : text;
}

// The platform as the option's platform services read it.
void ShowPlatform(services::PlatformServices& p) {
  double t = 0, field = 0;
  std::int32_t ts = 0, fs = 0, chamber = 0;
  // Each read returns 0 on success; any other code prints "not read" in place of the value.
  const std::int32_t tr = p.ReadTemperature(t, ts);
  const std::int32_t fr = p.ReadField(field, fs);
  const std::int32_t cr = p.ReadChamber(chamber);
  // Pressure has no return code: NotSetValue marks a reading that did not come.
  const double pressure = p.ReadPressure();
  std::cout << "  Temperature: " << (tr == 0 ? platform::FormatFixed(t, 3) + " K  " + sim::TemperatureStatusWord(ts) +
                                                    " (" + std::to_string(ts) + ")"
                                              : std::string("not read"))
            << "\n  Field: "
            << (fr == 0 ? platform::FormatG(field) + " Oe  " + sim::FieldStatusWord(fs) + " (" + std::to_string(fs) + ")"
                        : std::string("not read"))
            << "\n  Chamber: "
            << (cr == 0 ? std::to_string(chamber) + "  " + sim::ChamberStateWord(chamber) : std::string("not read"))
            << "\n  Pressure: "
            << (pressure == services::NotSetValue ? std::string("not read") : platform::FormatG(pressure) + " torr") << "\n";
}

// Element i, or the fallback when the list is shorter: At({4.5}, 1, 10) gives the default rate 10.
double At(const std::vector<double>& v, std::size_t i, double fallback) { return i < v.size() ? v[i] : fallback; }

// One line per request: "done", or why the platform refused it. False when any was refused.
bool DrivePlatform(const HostOptions& o, services::PlatformServices& p, const sim::SimulatedPlatform& sim) {
  // Cleared by any refusal, while every request still runs and prints its line.
  bool ok = true;
  auto report = [&](const std::string& what, std::int32_t rc, const std::string& why) {
    if (rc == 0) {
      std::cout << what << ": done\n";
      return;
    }
    ok = false;
    // Return code 1 is the platform's own refusal and gets the reason passed in; any other nonzero
    // code is put down to the host.
    std::cout << what << ": refused (" << rc << "), " << (rc == 1 ? why : "the host raised an error") << "\n";
  };
  if (!o.temperature.empty()) {
    double minimum = 0, maximum = 0, minRate = 0, maxRate = 0;
    // The limits are read only to word the refusal; the request itself goes through the option's
    // services.
    sim.GetTempLimits(minimum, maximum, minRate, maxRate);
    report("Set temperature " + platform::FormatG(o.temperature[0]) + " K",
           p.SetPlatformTemperature(o.temperature[0], At(o.temperature, 1, 10),
                                    static_cast<std::int32_t>(At(o.temperature, 2, 0))),
           "outside the platform's limits " + platform::FormatG(minimum) + " to " + platform::FormatG(maximum) + " K");
  }
  if (!o.field.empty()) {
    double maxField = 0, minRate = 0, maxRate = 0;
    sim.GetMagnetLimits(maxField, minRate, maxRate);
    report("Set field " + platform::FormatG(o.field[0]) + " Oe",
           p.SetPlatformField(o.field[0], At(o.field, 1, 100), static_cast<std::int32_t>(At(o.field, 2, 0)),
                              static_cast<std::int32_t>(At(o.field, 3, 0))),
           "beyond the magnet's limit of " + platform::FormatG(maxField) + " Oe");
  }
  if (o.chamber) {
    report("Set chamber " + std::to_string(*o.chamber), p.SetPlatformChamber(*o.chamber),
           "not a chamber code (1, 4, 5 or 11)");
  }
  return ok;
}

// Rates above 0; approach and mode whole numbers. An empty text when the requests are sound.
std::string CheckPlatformRequests(const HostOptions& o) {
  // Whole and below 1000 in size, so the int32 casts in DrivePlatform keep the value exactly: 2
  // passes, 2.5 and 1000 fail.
  auto whole = [](double v) { return std::trunc(v) == v && std::fabs(v) < 1000; };
  // Written as !(rate > 0) so NaN is turned away as well, since every comparison with NaN is
  // false.
  if (o.temperature.size() > 1 && !(o.temperature[1] > 0)) return "--set-temperature: the rate must be above 0 K/min";
  if (o.temperature.size() > 2 && !whole(o.temperature[2])) return "--set-temperature: the approach must be a whole number";
  if (o.field.size() > 1 && !(o.field[1] > 0)) return "--set-field: the rate must be above 0 Oe/s";
  // Indexes 2 and 3 are the field's approach and mode.
  for (std::size_t i = 2; i < o.field.size(); ++i) {
    if (!whole(o.field[i])) return "--set-field: the approach and the mode must be whole numbers";
  }
  return {};
}

std::string ProgramForFamily(const std::string& family) {
  // Compared in upper case, so "Tamrix" gives "tamrix"; anything not listed keeps the name sorbex.
  const std::string f = platform::ToUpperAscii(family);
  if (f == "KELVRA") return "kelvrahost";
  if (f == "TAMRIX") return "tamrix";
  if (f == "BRENVO") return "brenvo";
  return "sorbex";
}

void QueueAnswers(platform::ScriptedPrompts& prompts, const std::vector<std::string>& answers) {
  for (const std::string& a : answers) {
    // Case does not matter for the answer words; any other text is taken as a button index.
    const std::string u = platform::ToUpperAscii(a);
    if (u == "YES") prompts.QueueAnswer(platform::PromptAnswer::Yes);
    else if (u == "NO") prompts.QueueAnswer(platform::PromptAnswer::No);
    else if (u == "OK") prompts.QueueAnswer(platform::PromptAnswer::Ok);
    else if (u == "CANCEL") prompts.QueueAnswer(platform::PromptAnswer::Cancel);
    else if (u == "CLOSE") prompts.QueueAnswer(platform::PromptAnswer::Closed);
    else prompts.QueueChoice(platform::ParseInt32(a).value_or(-1));
  }
}

// The status lines as they come and, every second, the poll's platform line.
void FollowInstrument(host::TOption& option, int seconds) {
  host::OptionContext* context = option.Context();
  // Without a session the option never got as far as connecting, so there is nothing to follow.
  if (context == nullptr || !context->session) {
    std::cout << "\nThe option is not installed far enough to connect\n";
    return;
  }
  std::cout << "\nStatus:\n";
  if (context->logs) {
    // Prints each status label as it changes while the dispatcher runs below.
    context->logs->statusLine.SetLabelChanged(
        [](const services::StatusLabel& label) { std::cout << "  " << label.text << std::endl; });
  }
  for (int second = 1; second <= seconds; ++second) {
    // Runs the dispatcher for a second, so timers such as the main window's poll can fire before
    // the line is printed.
    platform::UiDispatcher().PumpWait(1000);
    std::cout << "  [" << second << " s] " << PollPlatformLine(*context) << std::endl;
  }
  // Cleared so that no label change after this function prints to std::cout.
  if (context->logs) context->logs->statusLine.SetLabelChanged({});
}

int RunHost(const HostOptions& o) {
  // Set before anything reads ProgramName, which decides the host executable's key further down.
  if (!o.family.empty()) platform::SetProgramName(ProgramForFamily(o.family));
  const std::string shortName = o.vantor ? "VANTOR" : "SORBEXII";
  std::optional<InstrumentSetup> setup;
  // Parsed even without --instrument, where they go unused; with it they are checked against the
  // instrument's modules.
  const std::vector<PowerEvent> drops = PowerEvents(o.drops), returns = PowerEvents(o.returns);
  if (!o.instrument.empty()) {
    setup = LoadInstrumentSetup(o.instrument, o.acFaults, o.motorFaults, o.vantor, std::cerr);
    // LoadInstrumentSetup has already written the reason to std::cerr.
    if (!setup) return 1;
    std::vector<PowerEvent> events = drops;
    events.insert(events.end(), returns.begin(), returns.end());
    // Drops and returns are checked together: each must name a module that the description marks
    // as present.
    if (const std::string why = PowerEventProblem(*setup, events); !why.empty()) {
      std::cerr << why << "\n";
      return 1;
    }
  }
  // Without --base, a scratch base folder holding the installed example tree; the tracked tree
  // stays untouched and the scratch folder goes at exit unless kept.
  std::optional<sim::ScratchFolder> scratch;
  if (o.base.empty()) {
    scratch.emplace("sorbex-host-");
    if (o.keep) {
      scratch->Keep();
      std::cout << "Scratch folder kept: " << scratch->Path().string() << "\n";
    }
  }
  const fs::path baseFolder = scratch ? scratch->Path() : fs::path(o.base);
  // Installs the example tree as the folder named after the variant, SORBEXII or VANTOR.
  sim::InstallOptionTree(o.examples, baseFolder / shortName);
  // The trailing slash lets later paths be joined by plain concatenation, as in base +
  // "machine.store".
  const std::string base = baseFolder.string() + "/";
  std::string fitted;
  if (setup) {
    const services::OptionNames names = services::OptionNames::For(o.vantor);
    const services::OptionFolders folders = services::BuildFolders(base, names);
    // The instrument's serials, node numbers and calibration files and any --setting lines go into
    // the tree before Install; fitted lists what was written. A failure throws std::runtime_error,
    // which the host callback turns into status 1.
    fitted = FitOptionTree(*setup, folders, names) + WriteSettingLines(folders, o.settings);
  }

  auto& services = platform::Services::Get();
  // Both hives live as files in the base folder, so the store belongs to this base folder alone.
  auto store = std::make_shared<platform::FileSettingsStore>(base + "machine.store", base + "user.store");
  services.SetSettings(store);
  const std::string family = platform::ToUpperAscii(platform::ProgramName());
  // Any program name other than TAMRIX or BRENVO, sorbex included, is registered as
  // KELVRAHOST.EXE.
  const std::string exe = (family == "TAMRIX" ? "TAMRIX" : family == "BRENVO" ? "BRENVO" : "KELVRAHOST") + std::string(".EXE");
  const std::string config = "SOFTWARE\\Ostrel\\" + shortName + "\\Configuration";
  // Without these values the option would quietly fall back to the default folders.
  if (!store->Write(platform::Hive::Machine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exe,
                    "Path", platform::StoredValue::String(base + "Meridan")) ||
      !store->Write(platform::Hive::Machine, config, "ShowInstallDialog",
                    platform::StoredValue::Integer(o.welcome ? 1 : 0)) ||
      !store->Write(platform::Hive::Machine, config, "EnableMhMtDialogs", platform::StoredValue::Integer(o.mhmt ? 1 : 0))) {
    // The writes stop at the first failure; the store's collected problems are printed to explain
    // it before the command gives up.
    for (const std::string& problem : store->TakeProblems()) std::cerr << problem << "\n";
    std::cerr << "Unable to write the settings store " << store->FileOf(platform::Hive::Machine)
              << "; the option is not installed\n";
    return 1;
  }

  auto prompts = std::make_shared<platform::ScriptedPrompts>();
  // The scripted prompts hand these answers out in command-line order.
  QueueAnswers(*prompts, o.answers);
  services.SetPrompts(prompts);

  // The windows have no desktop here: record what the option asks of them.
  auto windows = std::make_shared<host::HeadlessWindows>();
  // Every window the option asks for comes from this one recorder, whose Events the --choose loop
  // reads.
  host::SetOptionSeams(host::OptionSeams{[windows] { return windows; }});

  sim::OptionLibrary library(o.library.empty() ? sim::OptionLibrary::DefaultPath() : o.library);
  auto hostObject = std::make_shared<sim::HostStandIn>();
  InstallGraphView(*hostObject, std::cout);
  host::HostRegistration registration;
  for (const char* progId : {"ZV.MERIDAN.KELVRA.1", "ZV.MERIDAN.TAMRIX.1", "ZV.MERIDAN.BRENVO.1"}) {
    registration.progIds[progId] = [hostObject] { return hostObject; };
  }
  library.RegisterHost(registration);
  std::unique_ptr<sim::instrument::VirtualInstrument> instrument;
  if (setup) {
    instrument = StartHostInstrument(*setup, hostObject->SharedPlatform(), drops, returns);
  }

  std::cout << "Host program: " << platform::ProgramName() << "\nBase folder: " << base << "\n"
            << (setup ? "Virtual instrument: " + setup->file + "\n" + fitted : std::string());
  auto option = library.CreateOption();
  std::int32_t value = -1;
  // A live option: the instrument answers on the bus.
  const std::int32_t bSimulate = (setup ? 0 : o.simulate) | (o.vantor ? host::kInstallVantor : 0);
  bool platformOk = true;
  // A failed Install ends the command with status 1 before anything is uninstalled.
  if (option->Install(100, 1, bSimulate, value) != host::kOk) {
    std::cerr << "Install failed\n";
    return 1;
  }
  std::cout << "Install: " << value << "\n\nMenu items:\n";
  for (const auto& item : hostObject->Menu()) std::cout << "  " << item.id << "  " << item.path << "\n";
  std::cout << "\nCommand kinds:\n";
  for (const auto& m : hostObject->Measurements()) {
    std::string fileString;
    option->GetFileString(m.handle, m.defaultCommand, fileString);
    std::cout << "  " << m.name << "  " << m.className << "  number " << m.number << "  handle " << m.handle
              << "  default command " << m.defaultCommand << "\n";
  }

  // Only a TOption exposes its context; the platform is shown and driven only when the install
  // reached a session.
  if (auto* installed = dynamic_cast<host::TOption*>(option.get());
      installed != nullptr && installed->Context() != nullptr && installed->Context()->session) {
    services::PlatformServices& platformServices = installed->Context()->session->Platform();
    std::cout << "\nPlatform:\n";
    ShowPlatform(platformServices);
    if (!o.temperature.empty() || !o.field.empty() || o.chamber) {
      std::cout << "\n";
      platformOk = DrivePlatform(o, platformServices, hostObject->Platform());
      // --wait is in seconds and SleepFor takes ms: --wait 2.5 sleeps 2500 ms.
      if (o.wait > 0) platform::ProcessClock().SleepFor(static_cast<std::int64_t>(o.wait * 1000));
      std::cout << "\nPlatform after " << platform::FormatG(o.wait) << " s:\n";
      ShowPlatform(platformServices);
    }
  }

  for (const std::string& path : o.choose) {
    std::int32_t id = 0;
    // The last item with this path wins; id stays 0 when none matches, which the code below treats
    // as no such item.
    for (const auto& item : hostObject->Menu()) {
      if (item.path == path) id = item.id;
    }
    std::cout << "\nChoose \"" << path << "\"" << (id == 0 ? " (no such menu item)" : "") << "\n";
    if (id == 0) continue;
    // Only the window events added by this command are printed.
    const std::size_t seen = windows->Events().size();
    option->CommandMessage(id, 0, 0, value);
    const auto events = windows->Events();
    for (std::size_t i = seen; i < events.size(); ++i) std::cout << "  window: " << events[i] << "\n";
  }
  // A dispatcher pump with a zero wait after the commands, before the instrument is followed or
  // the option uninstalled.
  platform::UiDispatcher().PumpWait(0);

  // Followed only with --instrument; a simulated run has no live status to watch.
  if (auto* installed = dynamic_cast<host::TOption*>(option.get()); setup && installed != nullptr) {
    FollowInstrument(*installed, o.seconds);
  }

  // Uninstall comes before the prompt records are printed, so any prompt it raises is listed too.
  option->Uninstall(value);
  std::cout << "\nUninstall: " << value << "\n";
  for (const auto& p : prompts->Records()) {
    std::cout << "Prompt [" << p.caption << "] " << p.text << "\n";
  }
  // The option is released before the instrument, and both before the status log is read.
  option.reset();
  instrument.reset();

  // The log under the variant's folder, e.g. base/SORBEXII/LogFiles/SORBEXIILog.txt.
  const fs::path log = fs::path(base) / shortName / "LogFiles" / (shortName + "Log.txt");
  std::ifstream in(log);
  if (in) {
    std::cout << "\nStatus log " << log.string() << ":\n" << in.rdbuf();
  } else {
    std::cout << "\nNo status log at " << log.string() << "\n";
  }
  // Only a refused platform request turns an otherwise complete run into status 1.
  return platformOk ? 0 : 1;
}

CLI::Validator AnswerWord() {
  // Accepts the five answer words in any case, or a whole number from 0: "Yes" and "2" pass, "-1"
  // and "maybe" fail.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::string u = platform::ToUpperAscii(text);
        if (u == "YES" || u == "NO" || u == "OK" || u == "CANCEL" || u == "CLOSE") return {};
        const auto index = platform::ParseInt32(text);
        if (index && *index >= 0) return {};
        return "\"" + text + "\" is not an answer: yes, no, ok, cancel, close or a button index from 0";
      },
      "ANSWER");
}

void AddHostCommand(CLI::App& app) {
  // Shared for the same reason as in the config command: the bindings and the kept callback use
  // one live object.
  auto options = std::make_shared<HostOptions>();
  CLI::App* host = app.add_subcommand("host", "Install the option into the host stand-in, choose menu commands, uninstall");
  host->add_option("--family", options->family, "kelvra, tamrix or brenvo (default: the program's own name)")
      ->check(CLI::IsMember({"kelvra", "tamrix", "brenvo"}, CLI::ignore_case));
  // The high bits of Install's argument choose the Vantor variant, which --vantor asks for.
  CLI::Option* simulate =
      host->add_option("--simulate", options->simulate, "Install's simulation bits 0 to 63 (1: everything simulated)")
          ->check(WholeNumberIn(0, 63));
  host->add_flag("--vantor", options->vantor, "Install as the dilution-refrigerator variant");
  host->add_flag("--welcome", options->welcome, "Show the welcome dialog (answered by --answer)");
  host->add_flag("--mhmt", options->mhmt, "Register the moment-versus-field and -temperature commands");
  host->add_option("--choose", options->choose, "A menu path to choose after installing (repeatable)");
  host->add_option("--answer", options->answers, "Prompt answers in order: yes, no, ok, cancel, close or a button index")
      ->check(AnswerWord());
  host->add_option("--base", options->base, "Base folder (default: a scratch folder, removed at exit)");
  host->add_flag("--keep", options->keep, "Keep the scratch base folder and print where it is");
  host->add_option("--library", options->library, "Path of libsorbexii.so");
  host->add_option("--examples", options->examples, "The example option tree to copy");
  host->add_option("--set-temperature", options->temperature, "Temperature set point K [rate K/min [approach]]")
      ->expected(1, 3)->delimiter(',')->check(FiniteNumber());
  host->add_option("--set-field", options->field, "Field set point Oe [rate Oe/s [approach [mode]]]")
      ->expected(1, 4)->delimiter(',')->check(FiniteNumber());
  host->add_option("--set-chamber", options->chamber, "Chamber code: 1 purge and seal, 4 vent, 5 high vacuum, 11 extended purge");
  host->add_option("--wait", options->wait, "Clock seconds to wait after setting, before showing the platform again")
      ->check(NumberIn(0, 3600));
  CLI::Option* instrument =
      host->add_option("--instrument", options->instrument,
                       "Run live against the virtual instrument of this description file (no simulation)")
          ->check(CLI::ExistingFile);
  // --instrument runs live, so it cannot be combined with --simulate; the options below need it.
  instrument->excludes(simulate);
  host->add_option("--seconds", options->seconds, "With --instrument: seconds of status to follow (default 3)")
      ->check(WholeNumberIn(0, 3600))
      ->needs(instrument);
  host->add_option("--ac-fault", options->acFaults, "With --instrument: inject an AC module fault (repeatable)")
      ->check(CLI::IsMember(sim::instrument::KnownAcModuleFaults(), CLI::ignore_case))
      ->needs(instrument);
  host->add_option("--motor-fault", options->motorFaults, "With --instrument: inject a motor fault (repeatable)")
      ->check(CLI::IsMember(sim::instrument::KnownMotorFaults(), CLI::ignore_case))
      ->needs(instrument);
  host->add_option("--drop", options->drops, "With --instrument: take a module (ac, motor) off the bus, NAME@SECONDS")
      ->check(PowerEventText())
      ->needs(instrument);
  host->add_option("--return", options->returns, "With --instrument: bring a module back onto the bus, NAME@SECONDS")
      ->check(PowerEventText())
      ->needs(instrument);
  host->add_option("--setting", options->settings,
                   "With --instrument: a KEY=VALUE line for the option's settings file (repeatable)")
      ->check(SettingLineText())
      ->needs(instrument);
  host->callback([options] {
    // Checks across values that the per-value validators cannot make, rejected as a usage error
    // before anything is installed.
    if (const std::string why = CheckPlatformRequests(*options); !why.empty()) throw CLI::ValidationError(why);
    int rc = 0;
    try {
      rc = RunHost(*options);
    } catch (const std::runtime_error& e) {
      std::cerr << e.what() << "\n";
      rc = 1;
    }
    // A nonzero status leaves through CLI11's RuntimeError as the exit code.
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}

// Registers the host group during static initialisation of this file.
const Registrar hostRegistrar(AddHostCommand);

}  // namespace
}  // namespace sorbex::app
