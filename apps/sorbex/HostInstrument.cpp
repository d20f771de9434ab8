/*
 * Supports the host command's live mode: parses and validates NAME@SECONDS power events and
 * KEY=VALUE setting lines, writes the instrument's serials, node numbers, calibration files and
 * extra settings into the option's tree, and starts the virtual instrument on the process bus. The
 * same parsers back the CLI11 validators and the later use, so a text the validator accepts parses
 * the same way again. Write and copy failures throw std::runtime_error. StartHostInstrument ties
 * the instrument's readings to the simulated platform and schedules drops and returns relative to
 * its power-on.
 */
#include "HostInstrument.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "cancomm/VirtualBus.h"
#include "config/ConfigReporter.h"
#include "config/SettingWriter.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::app {
namespace {

namespace fs = std::filesystem;

// The latest clock time a drop or return may name.
constexpr double kLatestEventS = 86400;
// The instrument's power-up before the option is installed (ms of clock).
constexpr std::int64_t kInstrumentBootMs = 500;

// What the settings writer would tell the operator, kept for one error.
class SettingsWriteReporter final : public config::ConfigReporter {
 public:
  void Status(int, const std::string& text) override { Note(text); }
  void ErrorBox(const std::string& text) override { Note(text); }
  void WarningBox(const std::string& text) override { Note(text); }
  const std::string& Text() const { return text_; }

 private:
  // Joins every message with "; " so that one exception can carry all of them.
  void Note(const std::string& text) { text_ += (text_.empty() ? "" : "; ") + text; }
  std::string text_;
};

void WriteKey(const std::string& settingsFile, const std::string& key, const std::string& value) {
  SettingsWriteReporter report;
  // Any result other than kWriteOk throws, with the reporter's messages appended when there are
  // any.
  if (config::WriteSetting(settingsFile, key, value, report) != config::kWriteOk) {
    throw std::runtime_error("Cannot write " + key + " into " + settingsFile +
                             (report.Text().empty() ? "" : ": " + report.Text()));
  }
}

std::string NotASettingLine(const std::string& text) {
  return "\"" + Printable(text) + "\" is not KEY=VALUE with a key";
}

}  // namespace

std::optional<PowerEvent> ParsePowerEvent(const std::string& text) {
  const std::size_t at = text.rfind('@');
  if (at == std::string::npos) return std::nullopt;
  PowerEvent event;
  const std::string name = platform::Trim(std::string_view(text).substr(0, at));
  for (const std::string& known : sim::instrument::VirtualInstrument::ModuleNames()) {
    // The name is trimmed and matched ignoring case, but the known spelling is stored, so " AC "
    // becomes the module's own name.
    if (platform::EqualsIgnoreCase(name, known)) event.module = known;
  }
  if (event.module.empty()) return std::nullopt;
  const auto seconds = platform::ParseDouble(std::string_view(text).substr(at + 1));
  // Turns away non-numbers, infinities, NaN and times outside 0 to kLatestEventS.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > kLatestEventS) return std::nullopt;
  event.seconds = *seconds;
  return event;
}

CLI::Validator PowerEventText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ParsePowerEvent(text)) return {};
        std::string names;
        for (const std::string& n : sim::instrument::VirtualInstrument::ModuleNames()) {
          names += (names.empty() ? "" : " or ") + n;
        }
        return "\"" + Printable(text) + "\" is not NAME@SECONDS with NAME " + names + " and SECONDS from 0 to " +
               platform::FormatG(kLatestEventS);
      },
      "NAME@SECONDS");
}

std::string PowerEventProblem(const InstrumentSetup& setup, const std::vector<PowerEvent>& events) {
  for (const PowerEvent& e : events) {
    // Any module other than ac is taken as the motor.
    const bool present = e.module == "ac" ? setup.description.acModule.present : setup.description.motor.present;
    if (!present) return "The instrument " + setup.file + " has no " + (e.module == "ac" ? "AC module" : "motor") +
                         " to take off the bus or bring back";
  }
  return {};
}

std::string FitOptionTree(const InstrumentSetup& setup, const services::OptionFolders& folders,
                          const services::OptionNames& names) {
  const sim::instrument::InstrumentDescription& d = setup.description;
  // The coil and motor serials and the CAN node numbers of the AC module and the motor; the AC
  // module's key is named after the variant's short name.
  const std::pair<std::string, std::string> keys[] = {{"COIL SERIAL", d.coilSerial},
                                                      {"MOTOR SERIAL", d.motor.serial},
                                                      {names.shortName + " CAN", std::to_string(d.acModule.node)},
                                                      {"MOTOR CAN", std::to_string(d.motor.node)}};
  std::string done;
  for (const auto& [key, value] : keys) {
    WriteKey(folders.settingsFile, key, value);
    done += "Settings: " + key + "=" + value + "\n";
  }
  std::error_code ec;
  fs::create_directories(folders.calibration, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(setup.calibrationFolder, ec)) {
    // Only regular files are copied; subfolders are skipped.
    if (!entry.is_regular_file()) continue;
    const fs::path to = fs::path(folders.calibration) / entry.path().filename();
    // A file of the same name already in the tree is overwritten.
    fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      throw std::runtime_error("Cannot copy " + entry.path().string() + " to " + to.string() + ": " + ec.message());
    }
    done += "Calibration: " + entry.path().filename().string() + "\n";
  }
  // Set here when the calibration folder could not be opened or stepped through.
  if (ec) {
    throw std::runtime_error("Cannot read the calibration folder " + setup.calibrationFolder + ": " + ec.message());
  }
  return done;
}

std::optional<std::pair<std::string, std::string>> ParseSettingLine(const std::string& text) {
  // Splits at the first =, so "KEY = a=b" gives KEY and "a=b"; both sides are trimmed and an empty
  // value is allowed.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string key = platform::Trim(std::string_view(text).substr(0, equals));
  if (key.empty()) return std::nullopt;
  return std::make_pair(std::move(key), platform::Trim(std::string_view(text).substr(equals + 1)));
}

CLI::Validator SettingLineText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return ParseSettingLine(text) ? std::string() : NotASettingLine(text);
      },
      "KEY=VALUE");
}

// Lines are parsed again and written in order; a bad line throws before any line after it is
// written.
std::string WriteSettingLines(const services::OptionFolders& folders, const std::vector<std::string>& lines) {
  std::string done;
  for (const std::string& line : lines) {
    const auto setting = ParseSettingLine(line);
    if (!setting) throw std::runtime_error(NotASettingLine(line));
    WriteKey(folders.settingsFile, setting->first, setting->second);
    done += "Settings: " + setting->first + "=" + setting->second + "\n";
  }
  return done;
}

std::unique_ptr<sim::instrument::VirtualInstrument> StartHostInstrument(
    const InstrumentSetup& setup, std::shared_ptr<sim::SimulatedPlatform> platform,
    const std::vector<PowerEvent>& drops, const std::vector<PowerEvent>& returns) {
  // The lambdas hold the shared platform, so the instrument's readings stay valid for as long as
  // the instrument lives.
  auto temperature = [platform] {
    double t = 0;
    std::int32_t status = 0;
    platform->GetTemperature(t, status);
    return t;
  };
  auto field = [platform] {
    double h = 0;
    std::int32_t status = 0;
    platform->GetField(h, status);
    return h;
  };
  auto instrument = std::make_unique<sim::instrument::VirtualInstrument>(
      setup.description, *cancomm::VirtualBus::ProcessBus(), temperature, field);
  // The sample's history follows the platform's every change of course, as well as the readings.
  platform->SetCourseListener(instrument->Follower());
  // Taken before PowerOn, and event times count from here: a drop at 2.5 s is scheduled at start +
  // 2500 ms.
  const std::int64_t start = platform::MsClock();
  instrument->PowerOn();
  auto at = [start](const PowerEvent& e) { return start + static_cast<std::int64_t>(std::llround(e.seconds * 1000)); };
  for (const PowerEvent& e : drops) instrument->ScheduleDrop(e.module, at(e));
  for (const PowerEvent& e : returns) instrument->ScheduleReturn(e.module, at(e));
  // As an instrument switched on before the option starts.
  platform::ProcessClock().SleepFor(kInstrumentBootMs);
  return instrument;
}

}  // namespace sorbex::app
