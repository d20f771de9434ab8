#pragma once
// sorbex host --instrument: the virtual instrument the installed option connects to. It answers on
// the process-wide virtual bus, and the option tree is set up to read the coil and the motor it has.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "InstrumentSetup.h"
#include "services/OptionFolders.h"
#include "sim/instrument/VirtualInstrument.h"
#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::app {

// A module leaving or joining the bus, "NAME@SECONDS": seconds of clock after the instrument is
// switched on, which is just before the option is installed.
struct PowerEvent {
  std::string module;
  double seconds = 0;
};

// The module name in lower case; nothing when the text is not NAME@SECONDS.
std::optional<PowerEvent> ParsePowerEvent(const std::string& text);
CLI::Validator PowerEventText();
// Why the events cannot run on this instrument (a module it lacks), or an empty text.
std::string PowerEventProblem(const InstrumentSetup& setup, const std::vector<PowerEvent>& events);

// Writes the instrument's serials and node numbers into the option's settings file and copies its
// calibration files into the option's Calibration folder; says what it did, one line each. Throws
// std::runtime_error naming what failed.
std::string FitOptionTree(const InstrumentSetup& setup, const services::OptionFolders& folders,
                   const services::OptionNames& names);

// A settings line given on the command line, "KEY=VALUE" with a key; nothing otherwise.
std::optional<std::pair<std::string, std::string>> ParseSettingLine(const std::string& text);
CLI::Validator SettingLineText();
// Writes each KEY=VALUE line into the option's settings file, as the option's own writer does; one
// line each saying so. Throws std::runtime_error naming what failed.
std::string WriteSettingLines(const services::OptionFolders& folders, const std::vector<std::string>& lines);

// The instrument on the process-wide bus, seeing the platform's temperature and field, switched on
// and booted, with its drops and returns scheduled.
std::unique_ptr<sim::instrument::VirtualInstrument> StartHostInstrument(
    const InstrumentSetup& setup, std::shared_ptr<sim::SimulatedPlatform> platform,
    const std::vector<PowerEvent>& drops, const std::vector<PowerEvent>& returns);

}  // namespace sorbex::app
