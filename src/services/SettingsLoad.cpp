/*
 * Reads the settings file into the system data and module settings, works out the simulation mask
 * and the main-window switches, and sets the debug log. Run parses the file once into a list and
 * pulls each key from it with its default. It range-checks node numbers, AC limits, raw-file mode
 * and moment units, then folds SIMULATION and FORCE ON into the incoming mask. The resulting
 * switches go to the optional window callback, the trace list opens or closes its debug log, and
 * unread lines are reported last.
 */
#include "services/SettingsLoad.h"

#include <filesystem>
#include <system_error>

#include "services/SimulationBits.h"
#include "config/ConfigFile.h"
#include "config/ConfigList.h"
#include "config/ConfigRange.h"
#include "config/SettingWriter.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::services {

using config::GetConfigFloat;
using config::GetConfigInteger;
using config::GetConfigString;

namespace {

bool Has(const std::string& upperText, const char* word) { return upperText.find(word) != std::string::npos; }

std::string WallStamp() { return platform::FormatDateTime(platform::ProcessClock().WallNow()); }

// Accepts 0 to 0xFFFFFFFF; a negative, larger or non-numeric text gives 0, so no channels are
// checked.
std::uint32_t ChannelMask(const std::string& text) {
  const auto value = platform::ParseInt64(text);
  if (!value || *value < 0 || *value > 0xFFFFFFFFLL) return 0;
  return static_cast<std::uint32_t>(*value);
}

// A node number outside the bus's range would reach another node once the drivers narrow it to 8
// bits, so it is refused and the default kept.
void GetNodeNumber(config::ConfigList& list, const std::string& key, int& target, int defaultValue,
                   config::ConfigReporter& report) {
  constexpr int kFirstNode = 1;
  constexpr int kLastNode = 127;
  GetConfigInteger(list, key, target, defaultValue);
  if (target >= kFirstNode && target <= kLastNode) return;
  // Example: MOTOR CAN=200 is reported as "Invalid MOTOR CAN entry (200), using 10" and the node
  // becomes 10.
  report.Status(1, "Invalid " + key + " entry (" + std::to_string(target) + "), using " + std::to_string(defaultValue));
  target = defaultValue;
}

}  // namespace

std::uint32_t ApplySimulationSettings(std::uint32_t mask, const std::string& simulation, const std::string& forceOn,
                                      bool vantorMode, bool& forcedOn) {
  // Words are found anywhere in the upper-cased text, so "can, motor" and "CANMOTOR" both set the
  // two bits.
  const std::string sim = platform::ToUpperAscii(simulation);
  if (Has(sim, "SYSTEM")) mask |= services::kSimPlatformCommands;
  if (Has(sim, "CAN")) mask |= services::kSimCanLink;
  if (Has(sim, "SORBEX")) mask |= services::kSimAcModule;
  if (Has(sim, "MOTOR")) mask |= services::kSimMotor;
  if (Has(sim, "OVEN")) mask |= services::kSimOvenOrController;
  if (Has(sim, "TCM")) mask |= services::kSimTemperatureControl;

  // forcedOn compares against the mask after SIMULATION was added, so FORCE ON clearing a bit
  // already set in the incoming mask also counts.
  const std::uint32_t before = mask;
  const std::string force = platform::ToUpperAscii(forceOn);
  if (Has(force, "CAN")) mask &= ~std::uint32_t{services::kSimCanLink};
  if (Has(force, "SYSTEM")) mask &= ~std::uint32_t{services::kSimPlatformCommands};
  // Forcing a bus module on also clears the CAN-link bit; SYSTEM and CAN clear only their own bit.
  if (Has(force, "SORBEX")) mask &= ~std::uint32_t{services::kSimAcModule | services::kSimCanLink};
  // In Vantor mode FORCE ON MOTOR changes nothing.
  if (Has(force, "MOTOR") && !vantorMode) mask &= ~std::uint32_t{services::kSimMotor | services::kSimCanLink};
  if (Has(force, "OVEN")) mask &= ~std::uint32_t{services::kSimOvenOrController | services::kSimCanLink};
  if (Has(force, "TCM")) mask &= ~std::uint32_t{services::kSimTemperatureControl | services::kSimCanLink};
  forcedOn = mask != before;

  // Example: SIMULATION=CAN MOTOR with FORCE ON=MOTOR clears both bits, forcedOn is true, and the
  // bus-module bit is not added; this function adds that bit but never clears it.
  if ((mask & services::kSimCanLink) != 0) mask |= services::kSimBusModules;
  return mask;
}

std::string SettingsLoad::MomentUnitsValue(int units) {
  // Example: units 1 gives "1 ; 0-emu 1-Am2 -- modified " followed by the wall-clock stamp.
  return std::to_string(units) + " ; 0-emu 1-Am2 -- modified " + WallStamp();
}

std::string SettingsLoad::CoilSerialValue(const std::string& serial) { return serial + " ; modified " + WallStamp(); }

SettingsLoadResult SettingsLoad::Run(const SettingsLoadInput& in, TSystemData& sd, ModuleSettings& mod) {
  SettingsLoadResult result;
  const OptionNames& names = in.names;
  const bool vantor = names.vantorMode;
  config::ConfigList list;

  const int parsed = config::ParseConfigFile(in.settingsFile, list, report_);
  // A file with invalid lines still counts as read. Any other parse failure, or a list with no
  // entries, counts as missing, and every key below then takes its default.
  const bool missing = (parsed != config::kParseOk && parsed != config::kParseInvalidLine) || list.Empty();
  const bool fullSimulation = (in.simulationMask & services::kSimPlatformCommands) != 0;
  if (missing) {
    result.status = 1;
    report_.Status(1, "Incorrect or missing .ini file");
    // Under full platform simulation the missing file is only reported, without a box.
    if (!fullSimulation) report_.ErrorBox("Incorrect or missing .ini file");
  }

  // These two values come from the mode and the input, not from the file.
  sd.MaxSorbexColumns = vantor ? 38 : 53;
  sd.ByAppForFile = in.byApp;

  GetConfigString(list, "COIL SERIAL", mod.coilSerial, "");
  GetNodeNumber(list, names.shortName + " CAN", mod.sorbexCan, vantor ? 29 : 22, report_);
  GetConfigString(list, names.shortName + " IDN", mod.sorbexIdn, vantor ? "VANTOR" : "SORBEX");
  GetConfigFloat(list, "MIN AC AMPLITUDE", mod.minAcAmplitude, 0);
  GetConfigFloat(list, "MAX AC AMPLITUDE", mod.maxAcAmplitude, vantor ? 4 : 15);
  GetConfigFloat(list, "MIN AC FREQUENCY", mod.minAcFrequency, 10);
  GetConfigFloat(list, "MAX AC FREQUENCY", mod.maxAcFrequency, 10000);
  // When the check refuses the pair, both ends go back to their defaults together, so a valid end
  // is never kept beside a default one.
  if (config::RefuseEmptyRange(in.settingsFile, "MIN AC AMPLITUDE", mod.minAcAmplitude, "MAX AC AMPLITUDE",
                               mod.maxAcAmplitude, report_)) {
    mod.minAcAmplitude = 0;
    mod.maxAcAmplitude = vantor ? 4 : 15;
  }
  if (config::RefuseEmptyRange(in.settingsFile, "MIN AC FREQUENCY", mod.minAcFrequency, "MAX AC FREQUENCY",
                               mod.maxAcFrequency, report_)) {
    mod.minAcFrequency = 10;
    mod.maxAcFrequency = 10000;
  }
  GetConfigFloat(list, "MAXIMUM NULLING FIELD", mod.maxNullingField, 1);
  GetConfigInteger(list, "RAWFILE ALLOWED", sd.RawFileMode, 1);
  // An out-of-range value gives 0, not the default 1, so the raw-data box ends up disabled.
  if (sd.RawFileMode < 0 || sd.RawFileMode > 2) sd.RawFileMode = 0;
  GetConfigString(list, "MOTOR SERIAL", mod.motorSerial, "");
  GetNodeNumber(list, "MOTOR CAN", mod.motorCan, 10, report_);
  GetConfigInteger(list, "SHUTDOWN DELAY", mod.shutdownDelay, 30);
  GetConfigFloat(list, "MAX SINK TEMPERATURE", mod.maxSinkTemperature, 0);
  GetConfigFloat(list, "MAX BOARD TEMPERATURE", mod.maxBoardTemperature, 0);
  double seconds = 60;
  GetConfigFloat(list, "SHUTDOWN TEMPERATURE DELAY", seconds, 60);
  // A negative delay counts as 0; the default 60 s becomes 60000 ms.
  mod.shutdownTemperatureDelayMs = (seconds < 0 ? 0 : seconds) * 1000;
  GetConfigFloat(list, "MAX FOLLOW ERROR", mod.maxFollowError, 30);
  GetConfigFloat(list, "MIN FOLLOW ERROR", mod.minFollowError, 5);
  GetConfigInteger(list, "ENABLE FOLLOW ERROR", mod.enableFollowError, 0);
  GetConfigString(list, "OVEN SERIAL", mod.ovenSerial, "");
  GetNodeNumber(list, "OVEN CAN", mod.ovenCan, 12, report_);
  GetConfigInteger(list, "OVEN TYPE", mod.ovenType, 0);
  mod.ovenType = 0;  // read, but no oven type is offered
  GetNodeNumber(list, "TAMRIX CAN", mod.tamrixCan, 2, report_);
  GetConfigInteger(list, "LINE FREQUENCY", sd.LineFrequency, 60);
  GetConfigFloat(list, "OPEN TEMPERATURE", sd.OpenTemperature, 305);
  GetConfigInteger(list, "OVERRIDE MAGNET ERROR", sd.OverrideMagErr, 0);
  GetConfigInteger(list, "MOMENT UNITS", sd.uu_units, 0);
  if (sd.uu_units < 0 || sd.uu_units > 1) sd.uu_units = 0;
  // Units 1 scales emu by 0.001; the only other value left is 0, which scales by 1.
  sd.emu_to_uu = sd.uu_units == 1 ? 0.001 : 1;

  std::string simulation;
  GetConfigString(list, "SIMULATION", simulation, "");
  GetConfigString(list, "FORCE ON", sd.InUseForce, "");
  // The result mask, not the input one, decides the PDO scan below.
  result.simulationMask =
      ApplySimulationSettings(in.simulationMask, simulation, sd.InUseForce, vantor, result.forcedOn);

  GetConfigInteger(list, "DEBUG MODE", sd.DebugMode, 0);
  std::string trace;
  GetConfigString(list, "TRACE", trace, "");
  sd.TraceMode = TraceSwitchesFromText(trace);
  GetConfigFloat(list, "DEBUG TEMPERATURE", sd.DebugTemperature, -1);
  GetConfigInteger(list, "AUTORESET", sd.AutoReset, 0);
  GetConfigInteger(list, "HEARTBEAT TIME", sd.HeartbeatTime, 30);
  // Overrides the file's value whenever a debugger is attached.
  if (in.debuggerAttached) sd.HeartbeatTime = 0;
  GetConfigInteger(list, "ADVANCED LOCATE DIALOG", sd.AdvancedLocate, 0);
  GetConfigInteger(list, "HARMONICS DEBUG", sd.HarmonicOverride, -1);
  // Harmonics is set to 0 here; only its debug override comes from the file.
  sd.Harmonics = 0;
  GetConfigFloat(list, "GOOD CHI SQUARE", sd.ChiSquareGood, 0.997);
  GetConfigFloat(list, "MARGINAL CHI SQUARE", sd.ChiSquareMin, 0.5);
  GetConfigFloat(list, "FAILURE CHI SQUARE", sd.ChiSquareBad, 0.2);
  GetConfigInteger(list, "SHOW REPROCESS DIALOG", mod.showReprocessDialog, 0);
  GetConfigInteger(list, "SHOW PDO PUSH DIALOG", mod.showPdoPushDialog, 0);
  GetConfigInteger(list, "SHOW VANTOR NULLING", sd.ShowVantorNulling, 0);
  GetConfigFloat(list, "DELTA TIME", sd.DeltaTime, 10);
  GetConfigFloat(list, "DELTA TEMPERATURE", sd.DeltaTemp, 10);
  GetConfigFloat(list, "DELTA FIELD", sd.DeltaField, 0);
  // seconds is reused; its earlier value is replaced by this key's value or 60, then turned into
  // milliseconds.
  GetConfigFloat(list, "MOTOR IDLE TIMEOUT", seconds, 60);
  sd.MotorIdleTimeout = seconds * 1000;
  GetConfigFloat(list, "FIELD HOLD TIMEOUT", sd.FieldTimeout, 30);
  // Divided by 1440, the minutes in a day: 30 gives about 0.0208.
  sd.FieldTimeoutDays = sd.FieldTimeout / 1440;
  GetConfigInteger(list, "PURGE CYCLES", sd.EPS_Cycles, 5);
  GetConfigFloat(list, "PURGE VENT", sd.EPS_VentTime, 15);
  GetConfigFloat(list, "PURGE PUMP", sd.EPS_PumpTime, 60);

  // Slot 2 holds the global data map; bGlobalQmap is cleared first, so an empty entry leaves it
  // off.
  GetConfigString(list, "DATA MAP FILE", sd.DataMapFile[2], "");
  sd.bGlobalQmap = false;
  if (!sd.DataMapFile[2].empty()) {
    report_.Status(0, "Loading Global Data Mapping specification from SorbexII.ini file");
    report_.Status(0, "DATA MAP FILE=" + sd.DataMapFile[2]);
    std::string checked;
    GetConfigString(list, "DATA MAP CHECKED", checked, "");
    // A checked-channel text outside 0 to 0xFFFFFFFF gives 0.
    sd.DataMapFlags[2] = ChannelMask(checked);
    report_.Status(0, "DATA MAP CHECKED=" + checked);
    std::error_code ec;
    // The error-code overload does not throw; a failed check reads as not present and only warns.
    sd.bGlobalQmap = std::filesystem::is_regular_file(sd.DataMapFile[2], ec);
    if (!sd.bGlobalQmap) report_.Status(1, "Warning! Global Data Map file does not exist: " + sd.DataMapFile[2]);
  }

  GetConfigFloat(list, "MINIMUM SCAN FIELD", sd.MinimumScanField, 2);
  GetConfigInteger(list, "DIAGNOSTICS", sd.Diagnostics, 0);
  GetConfigFloat(list, "AUTORANGE HIGH", sd.AutorangeHigh, 0.8);
  GetConfigFloat(list, "AUTORANGE LOW", sd.AutorangeLow, 0.0444);
  GetConfigFloat(list, "ADC MAX VOLTAGE", sd.ADCmaxVoltage, 4.5);
  GetConfigInteger(list, "PDO SCAN", sd.PdoScanSample, 1);
  // With the motor simulated the PDO scan is set to 0, whatever the file says.
  if ((result.simulationMask & services::kSimMotor) != 0) sd.PdoScanSample = 0;

  if (missing && fullSimulation) {
    // MOMENT UNITS is written back only when the file was missing and the platform is fully
    // simulated, using the units now in force.
    config::WriteSetting(in.settingsFile, "MOMENT UNITS", MomentUnitsValue(sd.uu_units), report_);
  }

  SettingsWindowEffects& fx = result.effects;
  fx.rawFileMode = sd.RawFileMode;
  fx.units = sd.uu_units;
  fx.showLocateButton = sd.AdvancedLocate != 0;
  fx.showReprocessGroup = mod.showReprocessDialog != 0;
  fx.showPdoPushButton = mod.showPdoPushDialog != 0;
  fx.showDiagnosticsPage = sd.Diagnostics != 0;
  // Outside Vantor mode the nulling controls get 0 and stay hidden.
  fx.showVantorNulling = vantor ? sd.ShowVantorNulling : 0;
  if (result.forcedOn) fx.simulationNote = sd.InUseForce;
  // The callback is optional; without one the switches are only returned in the result.
  if (applyEffects_) applyEffects_(fx);

  const bool debugLogOn = sd.DebugMode != 0 || sd.TraceMode != 0;
  // The log opens only when debug mode or a trace switch is on and a path was given; otherwise it
  // is closed.
  if (debugLogOn && !in.debugLogFile.empty()) {
    result.debugLogRotated = trace_.OpenDebugLog(in.debugLogFile);
  } else {
    trace_.CloseDebugLog();
  }
  trace_.SetDebugLogOn(debugLogOn);
  trace_.SetSwitches(sd.TraceMode);
  if (result.debugLogRotated) {
    // The rotation note is sent after the log settings are applied.
    report_.Status(1, names.displayName + " debug log file exceeds 25MB, records moved to .bak, starting new debug log.");
  }

  // Called after every key has been read, so each key read above counts as consumed and only
  // leftover lines are reported.
  result.unreadKeys = config::CheckUnreadKeys(in.settingsFile, list, report_);
  return result;
}

}  // namespace sorbex::services
