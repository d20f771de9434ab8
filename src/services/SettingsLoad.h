#pragma once
// Reading the settings file into the option-wide settings, with every key checked and every line
// that no key consumed reported.
#include <cstdint>
#include <functional>
#include <string>

#include "config/ConfigReporter.h"
#include "services/OptionFolders.h"
#include "services/OptionNames.h"
#include "services/SystemData.h"
#include "services/TraceList.h"

namespace sorbex::services {

// What the settings decide about the main window's controls; the window applies it.
struct SettingsWindowEffects {
  int rawFileMode = 1;           // 0 raw-data box disabled, 1 enabled, 2 ticked and disabled
  int units = 0;                 // the "Units of Measure" choice
  bool showLocateButton = false;
  bool showReprocessGroup = false;
  bool showPdoPushButton = false;
  bool showDiagnosticsPage = false;
  int showVantorNulling = 0;     // Vantor only: >0 auto-nulling boxes, >1 also target phases
  std::string simulationNote;    // the FORCE ON text when it took something out of simulation
};

struct SettingsLoadInput {
  OptionNames names;
  std::string settingsFile;
  std::string debugLogFile;
  std::string byApp;              // the application identification, kept for data files
  bool debuggerAttached = false;  // the module heartbeat is then off
  std::uint32_t simulationMask = 0;
};

struct SettingsLoadResult {
  int status = 0;  // 0 the file was read; 1 it is missing or empty (all defaults apply)
  std::uint32_t simulationMask = 0;
  bool forcedOn = false;  // FORCE ON took something out of simulation: the option is initializing
  bool debugLogRotated = false;
  int unreadKeys = 0;
  SettingsWindowEffects effects;
};

class SettingsLoad {
 public:
  using ApplyEffects = std::function<void(const SettingsWindowEffects&)>;

  SettingsLoad(config::ConfigReporter& report, TTraceList& trace, ApplyEffects applyEffects = {})
      : report_(report), trace_(trace), applyEffects_(std::move(applyEffects)) {}

  // Run when the hardware is initialized, before the connection.
  SettingsLoadResult Run(const SettingsLoadInput& input, TSystemData& system, ModuleSettings& modules);

  // The MOMENT UNITS value as the settings file keeps it, with its note and the date and time.
  static std::string MomentUnitsValue(int units);
  // The COIL SERIAL value as the sample wizard writes it.
  static std::string CoilSerialValue(const std::string& serial);

 private:
  config::ConfigReporter& report_;
  TTraceList& trace_;
  ApplyEffects applyEffects_;
};

// The SIMULATION words add to mask, the FORCE ON words take out; then a simulated CAN link
// simulates every bus module. forcedOn tells whether FORCE ON took anything out.
std::uint32_t ApplySimulationSettings(std::uint32_t mask, const std::string& simulation, const std::string& forceOn,
                                      bool vantorMode, bool& forcedOn);

}  // namespace sorbex::services
