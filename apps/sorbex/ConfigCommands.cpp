// sorbex config check: reads a configuration file as the option would and prints every value it
// took, the default kept for each missing key, the derived values and every message.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Commands.h"
#include "config/IdealWaveforms.h"
#include "config/CoilCalibration.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileNames.h"
#include "config/ConfigLookupLog.h"
#include "config/MotorCalibration.h"
#include "config/OvenCalibration.h"
#include "services/OptionNames.h"
#include "services/SettingsLoad.h"
#include "services/TraceList.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::app {
namespace {

using platform::FormatG;

// What the config check subcommand reads from the command line; kind stays empty without --kind
// and is then taken from the file name.
struct CheckOptions {
  std::string file;
  std::string kind;
  bool vantor = false;
};

// Keeps every message a reader sends instead of showing it, and counts them, so RunCheck can list
// them afterwards and decide the exit status.
class CollectingReporter final : public config::ConfigReporter {
 public:
  void Status(int level, const std::string& text) override {
    lines.push_back("status " + std::to_string(level) + ": " + text);
    // A key the reader did not take shows up only as this text in a status line, so it is counted
    // by matching the text.
    if (text.find(" Misspelled or duplicate key in line: ") != std::string::npos) ++unreadKeys;
    // Level 0 counts as information only; any higher level marks the file as having a problem.
    if (level >= 1) ++problems;
  }
  void ErrorBox(const std::string& text) override {
    lines.push_back("error box: " + text);
    ++errorBoxes;
    ++problems;
  }
  void WarningBox(const std::string& text) override {
    lines.push_back("warning box: " + text);
    ++problems;
  }

  std::vector<std::string> lines;
  int unreadKeys = 0;
  // RunCheck reads this from the silent probe parse as the count of invalid lines.
  int errorBoxes = 0;
  int problems = 0;  // warnings, errors and boxes
};

// A file's bytes as a terminal may show them: control bytes escaped, so a binary file cannot
// drive the terminal.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes below space and DEL are replaced, so a tab (0x09) becomes \x followed by 09; bytes
    // from 0x80 up pass through unchanged.
    if (b < 0x20 || b == 0x7F) {
      out += "\\x" + platform::FormatHex(b, 2);
    } else {
      out += c;
    }
  }
  return out;
}

// Chooses the reader from the base name alone, compared in upper case: "VantorCoil-12.cfg" becomes
// "VANTORCOIL-12.CFG", sets vantor and gives "coil". An empty text means no rule fits; vantor is
// only ever set here, never cleared.
std::string DetectKind(const std::string& path, bool& vantor) {
  const std::string name = platform::ToUpperAscii(config::BaseFileName(path));
  // True when name begins with prefix, because rfind anchored at position 0 cannot match anywhere
  // else.
  auto starts = [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  // The size above 4 keeps a bare ".CFG" from counting as a configuration file name.
  const bool cfg = name.size() > 4 && name.compare(name.size() - 4, 4, ".CFG") == 0;
  if (cfg && starts("VANTORCOIL-")) vantor = true;
  if (cfg && (starts("SORBEXCOIL-") || starts("VANTORCOIL-"))) return "coil";
  if (cfg && starts("MOTOR-")) return "motor";
  if (cfg && starts("OVEN-")) return "oven";
  if (name == "HEATERSTICK.CFG") return "heaterstick";
  // Any .INI name is taken as the settings file; the exact heater-stick name is checked first.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".INI") == 0) return "settings";
  return {};
}

// The lookups of one list (all of them when list is null).
void PrintValues(const config::ConfigLookupRecorder& recorder, const config::ConfigList* list) {
  std::cout << "values:\n";
  for (const config::ConfigLookup& l : recorder.Lookups()) {
    // For motor and oven files, lookups in other lists, such as the empty uploaded one, are left
    // out.
    if (list != nullptr && l.list != list) continue;
    std::cout << "  " << l.key << " = " << Printable(l.result);
    // A key not taken prints why: no text at all, an empty text or a text the reader rejected, and
    // whether a default replaced it or the value stayed as it was.
    if (!l.taken) {
      const std::string reason = !l.text          ? "missing"
                                 : l.text->empty() ? "empty"
                                                   : "\"" + Printable(*l.text) + "\" is not valid";
      std::cout << " (" << (l.hasDefault ? "default" : "unchanged") << ", " << reason << ")";
    }
    std::cout << "\n";
  }
}

void PrintDerived(const std::vector<std::pair<std::string, std::string>>& values) {
  std::cout << "derived:\n";
  for (const auto& [name, value] : values) std::cout << "  " << name << " = " << Printable(value) << "\n";
}

int CheckCoil(const CheckOptions& o, config::ConfigReporter& report) {
  auto coil = std::make_unique<config::TCoilCalibration>();
  auto ideal = std::make_unique<config::IdealWaveforms>();
  config::CoilLoadInput in;
  in.fileName = o.file;
  in.vantorMode = o.vantor;
  in.productName = services::OptionNames::For(o.vantor).displayName;
  // The recorder is not handed to the loader; it is made before the load so that PrintValues can
  // list the keys the load read.
  config::ConfigLookupRecorder recorder;
  const int result = config::LoadCoilConfiguration(in, *coil, *ideal, report);
  PrintValues(recorder, nullptr);
  const config::TCoilCalibration& c = *coil;
  double offCentre = 0;
  // Evaluates the ideal static response 2.7 mm off centre into offCentre, which is printed among
  // the derived values.
  ideal->staticResponse.Interpret(2.7, offCentre);
  PrintDerived({{"Tc1", FormatG(c.Tc1)},
                {"Tc2", FormatG(c.Tc2)},
                {"Tx1", FormatG(c.Tx1)},
                {"CalCoilPolarity", FormatG(c.CalCoilPolarity)},
                {"CalCoilModeNormal", std::to_string(c.CalCoilModeNormal)},
                {"CalCoilModeReversed", std::to_string(c.CalCoilModeReversed)},
                {"SimulatedStartTemperature", FormatG(c.SimulatedStartTemperature)},
                {"nTrimTables", std::to_string(c.nTrimTables)},
                {"MaxDriveCurrent", FormatG(c.MaxDriveCurrent)},
                {"trimBoverI", FormatG(c.trimBoverI)},
                {"AmplitudeCorrection points", std::to_string(c.AmplitudeCorrection.Count())},
                {"Shrinkage", FormatG(c.Shrinkage)},
                {"UserTempIx", std::to_string(c.UserTempIx)},
                {"CoilCenter", FormatG(c.CoilCenter)},
                {"CoilCC", FormatG(c.CoilCC)},
                {"ideal static response at 2.7 mm", FormatG(offCentre, 4)}});
  // Only a full coil load counts as success; any other load result gives exit status 1.
  return result == config::kCoilLoaded ? 0 : 1;
}

int CheckMotor(const CheckOptions& o, config::ConfigReporter& report) {
  config::ConfigList uploaded;
  config::ConfigList file;
  config::TMotorCalibration m;
  config::ConfigLookupRecorder recorder;
  const int parsed = config::ParseConfigFile(o.file, file, report);
  // uploaded is left empty here, and only lookups in the file list are printed.
  config::ReadMotorCalibration(uploaded, file, m);
  // Run after the read, so the keys the read did not take can be reported through report.
  config::CheckUnreadKeys(o.file, file, report);
  PrintValues(recorder, &file);
  PrintDerived({{"MinAmplitude", FormatG(m.MinAmplitude)},
                {"MaxAmplitude", FormatG(m.MaxAmplitude)},
                {"MinFrequencyHead", FormatG(m.MinFrequencyHead)},
                {"MaxFrequencyHead", FormatG(m.MaxFrequencyHead)}});
  return parsed == config::kParseOk ? 0 : 1;
}

int CheckOven(const CheckOptions& o, config::ConfigReporter& report) {
  config::ConfigList uploaded;
  config::ConfigList file;
  config::TOvenCalibration oven;
  config::ConfigLookupRecorder recorder;
  const int parsed = config::ParseConfigFile(o.file, file, report);
  config::ReadOvenCalibration(uploaded, file, oven);
  config::CheckUnreadKeys(o.file, file, report);
  PrintValues(recorder, &file);
  return parsed == config::kParseOk ? 0 : 1;
}

int CheckHeaterStick(const CheckOptions& o, config::ConfigReporter& report) {
  config::THeaterStick stick;
  config::ConfigLookupRecorder recorder;
  const int result = config::LoadHeaterStickConfiguration({o.file, false}, stick, report);
  PrintValues(recorder, nullptr);
  // The loader's own result is passed on as the exit status.
  return result;
}

int CheckSettings(const CheckOptions& o, config::ConfigReporter& report) {
  services::DebugLogWindowModel window;
  services::LogWriteFailure failure;
  services::TTraceList trace(window, failure, platform::UiDispatcher());
  services::SettingsLoad load(report, trace);
  services::SettingsLoadInput in;
  in.names = services::OptionNames::For(o.vantor);
  in.settingsFile = o.file;
  services::TSystemData system;
  services::ModuleSettings modules;
  config::ConfigLookupRecorder recorder;
  const services::SettingsLoadResult result = load.Run(in, system, modules);
  PrintValues(recorder, nullptr);
  PrintDerived({{"simulation mask", std::to_string(result.simulationMask)},
                {"coil file", config::BaseFileName(config::CoilConfigFileName("", modules.coilSerial, o.vantor))},
                {"motor file", config::MotorConfigFileName("", modules.motorSerial)},
                {"oven file", config::OvenConfigFileName("", modules.ovenSerial)}});
  return result.status;
}

// Takes the options by value because it fills in kind and vantor from the file name.
int RunCheck(CheckOptions o) {
  bool vantorByName = false;
  const std::string detected = DetectKind(o.file, vantorByName);
  // --kind wins over the name; the detected kind only fills a gap.
  if (o.kind.empty()) o.kind = detected;
  if (o.kind.empty()) {
    std::cerr << "sorbex config check: cannot tell the kind of " << o.file << " from its name; give --kind\n";
    return 1;
  }
  // A VANTORCOIL- name switches on Vantor mode even without --vantor; the name never switches the
  // flag off.
  o.vantor = o.vantor || vantorByName;
  std::cout << "file: " << Printable(o.file) << " (" << o.kind << (o.vantor ? ", VANTOR" : "") << ")\n";

  // Invalid lines are counted once here, then reported by the real reader below.
  CollectingReporter silent;
  config::ConfigList probe;
  // A separate parse with its own reporter, so its messages stay out of the listing and its error
  // boxes serve only as the invalid-line count.
  const int parsed = config::ParseConfigFile(o.file, probe, silent);

  CollectingReporter report;
  int result = 0;
  if (o.kind == "coil") result = CheckCoil(o, report);
  else if (o.kind == "motor") result = CheckMotor(o, report);
  else if (o.kind == "oven") result = CheckOven(o, report);
  else if (o.kind == "heaterstick") result = CheckHeaterStick(o, report);
  else result = CheckSettings(o, report);

  std::cout << "messages:\n";
  for (const std::string& line : report.lines) std::cout << "  " << Printable(line) << "\n";
  std::cout << silent.errorBoxes << " invalid lines, " << report.unreadKeys << " unread keys\n";
  // Whatever was reported is a problem of the file, even where the option reads on.
  return parsed != config::kParseOk || result != 0 || report.problems > 0 ? 1 : 0;
}

void AddConfigCommands(CLI::App& app) {
  CLI::App* config = app.add_subcommand("config", "Check configuration files");
  // config on its own is rejected; exactly one subcommand must follow it.
  config->require_subcommand(1);
  // Shared, so the option bindings below and the callback, which CLI11 keeps after this function
  // returns, point at one live object.
  auto options = std::make_shared<CheckOptions>();
  CLI::App* check = config->add_subcommand("check", "Read a configuration file as the option does and report on it");
  check->add_option("FILE", options->file, "The settings file or a coil, motor, oven or heater-stick file")
      ->required()
      ->check(CLI::ExistingFile);
  check->add_option("--kind", options->kind, "The kind of file, when its name does not tell")
      ->check(CLI::IsMember({"coil", "motor", "oven", "heaterstick", "settings"}));
  check->add_flag("--vantor", options->vantor, "Read it as the dilution-refrigerator variant does");
  check->callback([options] {
    const int status = RunCheck(*options);
    // A nonzero status leaves through CLI11's RuntimeError, which carries it as the exit code.
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

// Registers the group during static initialisation of this file.
const Registrar configRegistrar(AddConfigCommands);

}  // namespace
}  // namespace sorbex::app
