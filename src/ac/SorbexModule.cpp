// TSorbexModule: construction, the set-points and read-backs, coil constants, bridge and tables.
#include "ac/SorbexModule.h"

#include <algorithm>
#include <cmath>

#include "ac/SorbexDictionary.h"
#include "services/TraceList.h"
#include "platform/Format.h"
#include "platform/Services.h"

namespace sorbex::ac {

// Each environment pointer that is null falls back to the module's own member, so the module
// always has a target for system data, calibration, coil, ideal waveforms and calibration list.
// random_ is seeded from the environment's randomSeed.
TSorbexModule::TSorbexModule(std::shared_ptr<bus::BusLink> link, SorbexEnvironment environment)
    : TModule(link, SorbexDictionary(), services::kSimAcModule, services::kTraceSorbex, link->Nodes().sorbex),
      env_(std::move(environment)),
      system_(env_.systemData ? env_.systemData : &ownSystem_),
      calibration_(env_.calibration ? env_.calibration : &ownCalibration_),
      coil_(env_.coil ? env_.coil : &ownCoil_),
      ideal_(env_.ideal ? env_.ideal : &ownIdeal_),
      calibrationList_(env_.calibrationList ? env_.calibrationList : &ownList_),
      random_(env_.randomSeed) {}

std::function<std::shared_ptr<bus::TModule>(const std::shared_ptr<bus::BusLink>&)> SorbexModuleFactory(
    SorbexEnvironment environment) {
  // The environment is captured by value, so every module made by the factory gets its own copy.
  return [environment](const std::shared_ptr<bus::BusLink>& link) -> std::shared_ptr<bus::TModule> {
    return std::make_shared<TSorbexModule>(link, environment);
  };
}

// Pumps the UI dispatcher for the wait rather than blocking the thread.
void TSorbexModule::Wait(std::int64_t ms) { platform::UiDispatcher().PumpWait(ms); }

void TSorbexModule::TraceSteps(const std::string& text) { Link().Trace(services::kTraceAcSteps, text); }

void TSorbexModule::NoteFailedRead(const char* what, int status) {
  // A zero status is success and produces no message.
  if (status != 0) Link().Status(-1, platform::Format("AC module: reading the %s failed (%d)", what, status));
}

// Example: a value of 12 with range 0 to 10 returns 10 and posts a status line giving both
// numbers.
double TSorbexModule::Clamp(double value, double low, double high, const char* what) {
  const double clamped = std::max(std::min(value, high), low);
  // The window may offer more than the module takes: the clamp is silent to the operator.
  if (clamped != value) {
    Link().Status(-1, platform::Format("AC module: %s %g limited to %g", what, value, clamped));
  }
  return clamped;
}

// The clamped value goes to the simulation state before sending. lastField_ changes only when the
// send succeeds.
int TSorbexModule::SetDriveField(double field) {
  const double value = Clamp(field, minField_, maxField_, "drive field");
  SetSimState(param::kDriveField, value);
  const int result = SendSDO(param::kDriveFieldSet, value);
  if (result == 0) lastField_ = value;
  return result;
}

// Also derives the simulated samples per result as trunc(max(frequency × averaging time, 1)).
// Example: 33.3 Hz and 0.5 s give 16.65, stored as 16.
int TSorbexModule::SetDriveFrequency(double freq) {
  const double value = Clamp(freq, minFrequency_, maxFrequency_, "frequency");
  SetSimState(param::kFrequency, value);
  double averaging = 0;
  GetSimState(param::kAveragingTime, averaging);
  const double n = std::max(value * averaging, 1.0);
  SetSimState(param::kSamplesPerResult, std::trunc(n));
  const int result = SendSDO(param::kFrequencySet, value);
  if (result == 0) lastFrequency_ = value;
  return result;
}

// Mode 1 uses the time for the given number of cycles, mode 2 the longer of duration and cycle
// time, and any other mode the duration. Example: duration 2 s, 10 cycles, 2 Hz gives n = 4 and t
// = 5, so mode 2 sends 5. Samples come from duration, not from the chosen time. A frequency of 0
// or below gives n = 1, t = 0.
int TSorbexModule::SetAveragingTime(int mode, double duration, double cycles, double frequency) {
  double n = 0, t = 0;
  if (frequency > 0) {
    n = duration * frequency;
    t = cycles / frequency;
  }
  n = std::max(n, 1.0);
  double time = duration;
  if (mode == 1) {
    time = t;
  } else if (mode == 2) {
    time = std::max(duration, t);
  }
  SetSimState(param::kAveragingTime, time);
  SetSimState(param::kSamplesPerResult, n);
  const int result = SendSDO(param::kAveragingTimeSet, time);
  if (result == 0) lastAveragingTime_ = time;
  return result;
}

int TSorbexModule::GetDriveField(double& field) { return ReadSDO(param::kDriveField, field); }

int TSorbexModule::GetDriveFrequency(double& freq) { return ReadSDO(param::kFrequency, freq); }

// In simulation this returns the stored state. On hardware a failed read returns 1.
double TSorbexModule::GetAveragingTime() {
  double value = 0;
  if (Simulated()) {
    GetSimState(param::kAveragingTime, value);
    return value;
  }
  return ReadSDO(param::kAveragingTime, value) == 0 ? value : 1;
}

// Returns 0 when the read fails.
int TSorbexModule::GetMeasureCount() {
  int n = 0;
  return ReadSDO(param::kSamplesPerResult, n) == 0 ? n : 0;
}

// In simulation each call advances the counter, so successive calls always see a new result.
int TSorbexModule::GetResultNumber(int& n) {
  if (Simulated()) {
    ++simResultCounter_;
    SetSimState(param::kResultNumber, simResultCounter_);
    n = simResultCounter_;
    return 0;
  }
  int value = 0;
  const int result = ReadSDO(param::kResultNumber, value);
  if (result == 0) n = value;
  return result;
}

int TSorbexModule::GetMeasureStatus() {
  // Simulation always reports 2, measure::kMeasuring. On hardware a failed read gives −1.
  if (Simulated()) return 2;
  int status = 0;
  return ReadSDO(param::kStatus, status) == 0 ? status : -1;
}

// Besides reading, this copies the simulated gain in use into the simulated set-point.
int TSorbexModule::ReadGain(double& dGain) {
  const int result = ReadSDO(param::kGain, dGain);
  double simulated = 0;
  GetSimState(param::kGain, simulated);
  SetSimState(param::kGainSet, simulated);
  return result;
}

int TSorbexModule::WriteGain(double dGain) {
  // Any gain outside 1 to 100 is sent as −2, automatic. The simulation then records set-point 1
  // and mirrors it into the gain in use.
  if (dGain < 1 || dGain > 100) dGain = -2;
  const int result = SendSDO(param::kGainSet, dGain);
  if (dGain < 1) SetSimState(param::kGainSet, 1);
  double simulated = 0;
  GetSimState(param::kGainSet, simulated);
  SetSimState(param::kGain, simulated);
  return result;
}

int TSorbexModule::SetMeasureMode(int mode, int harmonic) {
  // Harmonic k (bit k-1 of the mask, k = 2 to 10) goes to bit k of the word.
  const int word = mode | ((harmonic & 0x3FE) << 1);
  TraceSteps(platform::Format("Setting measurement mode/harmonic %d/%d(%d)", mode, harmonic, word));
  return SendSDO(param::kModeSet, word);
}

int TSorbexModule::GetMeasureMode() {
  double mode = 0;
  return ReadSDO(param::kMode, mode);
}

int TSorbexModule::SetCoilsBoverI(double ModBoverI, double TrimBoverI) {
  // Simulation skips the bus and reports success.
  if (Simulated()) return 0;
  int result = SendSDO(param::kModBoverI, ModBoverI);
  if (result == 0) result = SendSDO(param::kTrimBoverI, TrimBoverI);
  return result;
}

int TSorbexModule::GetCoilsBoverI(double& ModBoverI, double& TrimBoverI) {
  // Both values default to 1. Both reads are always attempted, and the first failure status is
  // returned.
  ModBoverI = TrimBoverI = 1;
  if (Simulated()) return 0;
  double value = 0;
  int result = ReadSDO(param::kModBoverI, value);
  if (result == 0) ModBoverI = value;
  const int trim = ReadSDO(param::kTrimBoverI, value);
  if (trim == 0) TrimBoverI = value;
  return result != 0 ? result : trim;
}

int TSorbexModule::GetTrimPhase(double& phase) {
  // The reading is cached in trimPhase_ and copied out even when the read fails.
  const int result = ReadSDO(param::kTrimPhase, trimPhase_);
  phase = trimPhase_;
  return result;
}

int TSorbexModule::GetTrimRatio(double& ratio) {
  const int result = ReadSDO(param::kTrimRatio, trimRatio_);
  ratio = trimRatio_;
  return result;
}

int TSorbexModule::SetTrimPhase(double phase) { return SendSDO(param::kTrimPhase, phase); }
int TSorbexModule::SetTrimRatio(double ratio) { return SendSDO(param::kTrimRatio, ratio); }

int TSorbexModule::SendReverseHeartbeat(int timeout) {
  // A failed send is retried once. The second attempt's status is returned.
  int result = SendSDO(param::kReverseHeartbeat, timeout);
  if (result != 0) result = SendSDO(param::kReverseHeartbeat, timeout);
  return result;
}

double TSorbexModule::SimulateSignal(double z, int MeasureMode) const {
  // table refers into *ideal_, so after an empty table is reloaded it already holds the loaded
  // data. A failed interpolation returns 0.
  tables::TTableXY& table = MeasureMode == 1 ? ideal_->staticResponse : ideal_->vibratingResponse;
  if (table.Count() == 0) *ideal_ = config::LoadIdealWaveforms();
  double value = 0;
  if (table.Interpret(z, value) != 0) return 0;
  return value;
}

void TSorbexModule::GetCalibrationItems() { config::ReadCalibrationItems(*calibrationList_, *calibration_); }

void TSorbexModule::Trace1(std::uint32_t opNumber) {
  // The marker is sent only while this module's trace type is on.
  if (Link().TraceOn(tracetype)) SendSDO(param::kTraceMarker, static_cast<double>(opNumber));
}

int TSorbexModule::SetBridgeIVmode(int mode) { return SendSDO(param::kBridgeMode, mode); }
int TSorbexModule::SetBridgeState(int state) { return SendSDO(param::kBridgeState, state); }
int TSorbexModule::SetBridgeCurrent(double current) { return SendSDO(param::kBridgeCurrent, current); }
int TSorbexModule::SetBridgeVoltage(double voltage) { return SendSDO(param::kBridgeVoltage, voltage); }
int TSorbexModule::SetBridgePower(double power) { return SendSDO(param::kBridgePower, power); }

int TSorbexModule::ReadBridgeResistance(double& resistance) {
  const int result = ReadSDO(param::kBridgeResistance, bridgeResistance_);
  resistance = bridgeResistance_;
  return result;
}

int TSorbexModule::ReadThermometer(double& kelvin) {
  const int result = ReadSDO(param::kThermometer, thermometer_);
  kelvin = thermometer_;
  return result;
}

namespace {

// Skips the write when the read-back already equals mode. A failed read falls through to the
// write.
int SetStateIfDifferent(bus::TModule& module, int readParam, int writeParam, int mode) {
  int state = 0;
  const int result = module.ReadSDO(readParam, state);
  if (result == 0 && state == mode) return 0;
  return module.SendSDO(writeParam, mode);
}

}  // namespace

int TSorbexModule::SetTableState(int mode) {
  return SetStateIfDifferent(*this, param::kTableState, param::kTableStateSet, mode);
}

int TSorbexModule::SetMrTableState(int mode) {
  return SetStateIfDifferent(*this, param::kMrTableState, param::kMrTableStateSet, mode);
}

int TSorbexModule::SetTableNumber(int tableType, int /*tableNumber*/) {
  // The module picks the table itself once the number is cleared.
  return SendSDO(tableType == 2 ? param::kMrTableNumber : param::kTableNumber, 0);
}

int TSorbexModule::SetTableName(int tableType, const std::string& tablename) {
  // The name is cut at 16 bytes and zero-padded. A name of 16 or more characters carries no
  // terminating zero.
  std::array<std::uint8_t, kTableNameBytes> bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < tablename.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(tablename[i]);
  }
  // A missing link is reported before the simulation shortcut, so simulation still needs a link
  // handle.
  if (Link().Handle() == 0) return bus::kNoLinkStatus;
  if (Simulated()) return bus::kSuccessStatus;
  return Link().WriteSDO(nodeId, tableType == 2 ? kMrTableNameObject : kTableNameObject, bytes, kTableNameSubindex);
}

}  // namespace sorbex::ac
