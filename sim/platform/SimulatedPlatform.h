#pragma once
// The simulated cryostat platform of the host's process: temperature, field, chamber and pressure
// on the process clock (the motions are described in PlatformModels.h), the platform controller's
// text commands, the data channels, and the host's sequence state and hold. Every route (the host
// automation object, the communication library, the platform-controller emulator) answers from
// one instance. Thread-safe.
//
// Text commands (upper-case words; a leading "FORCE " is dropped; ";" ends a command):
//   FIELD? -> "field,status;"            FIELD f rate approach mode
//   TEMP?  -> "set,rate,approach;"       TEMP t rate approach (to the redirect listeners while
//                                        "$redir temp <name> <nonzero>" is in force)
//   CHAMBER? -> "state;"                 CHAMBER code
//   PRESCNF? -> "2,6,100.000;" in high vacuum (states 6, 7), else "3,6,100.000;"
//   $GETONE? k -> "value;" (channel 1 temperature, 2 field, 19 and 52 pressure, others from MAPDAT;
//                 ";" for a channel never written)
//   GETDAT? mask -> "mask,seconds,values of the channels whose bits are set"
//   MAPDAT ch x value t, $RESTAT n ..., $REL_SCAN n, USERTEMP ..., USERTEMP? -> stored items
//   SEQSTAT? -> "1;" while the controller runs a sequence, else "0;"   SEQCTRL 0 stops it
//   HOLDOFF 1 minutes holds, HOLDOFF -1 releases     CNTR_TEMP? -> "temperature,2|1;"
//   LINE? -> "60;"     $LIMITS? FIELD 1|2, TEMP 1|2     $LIMITS TEMP 1|2 values
//   Any other WORD args is stored and answered by "WORD?"; a query never stored fails.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/platform/PlatformModels.h"

namespace sorbex::sim {

struct PlatformReading {
  double temperature = 300;
  std::int32_t temperatureStatus = 1;
  double field = 0;
  std::int32_t fieldStatus = 1;
  std::int32_t chamber = 1;
  double pressure = 5;
};

struct ControllerReply {
  bool failed = false;
  std::string text;
  std::int32_t errorCode = 0;
  std::string errorText;
};

class SimulatedPlatform {
 public:
  SimulatedPlatform() = default;
  SimulatedPlatform(const SimulatedPlatform&) = delete;
  SimulatedPlatform& operator=(const SimulatedPlatform&) = delete;

  // The host automation object's view; results as the host's methods answer them.
  std::int32_t GetTemperature(double& temperature, std::int32_t& status);
  // 1 outside the limits, or for a rate that is not a finite number.
  std::int32_t SetTemperature(double temperature, double rate, std::int32_t approach);
  void GetTempLimits(double& minimum, double& maximum, double& minRate, double& maxRate) const;
  std::int32_t GetField(double& field, std::int32_t& status);
  // 1 beyond the magnet, or for a rate that is not a finite number.
  std::int32_t SetField(double field, double rate, std::int32_t approach, std::int32_t mode);
  void GetMagnetLimits(double& maxField, double& minRate, double& maxRate) const;
  std::int32_t GetChamber(std::int32_t& state);
  std::int32_t SetChamber(std::int32_t code);  // 1 for an unknown code
  std::int32_t GetPressure(double& pressure, std::int32_t& status);  // 1: valid
  std::int32_t MacroState() const;
  void SetHostHold(bool hold);

  // The platform controller's text channel.
  ControllerReply Command(const std::string& command);

  // Redirected temperature commands call every listener (outside the lock). 0 never names one.
  std::int32_t AddRedirectListener(std::function<void()> listener);
  void RemoveRedirectListener(std::int32_t handle);
  bool TemperatureRedirected() const;

  // Called under the platform's lock with the temperature and field at the moment a new
  // temperature or field set point takes over, before its motion starts: between two calls each
  // moves one way only, so a listener learns every turning point. It must not call the platform.
  // One listener; an empty function removes it.
  void SetCourseListener(std::function<void(double temperatureK, double fieldOe)> listener);

  // Everything at once, for displays.
  PlatformReading Read() const;
  // The user-temperature state the platform-controller emulator reports (USERTEMP's items).
  std::vector<double> UserTemp() const;
  bool Held() const;
  double HoldMinutes() const;
  std::int32_t RelScanCount() const;
  // The text commands received, as sent, oldest first (the last kCommandLogSize).
  static constexpr std::size_t kCommandLogSize = 1000;
  std::vector<std::string> CommandLog() const;
  std::string Restat(std::int32_t index) const;
  // Mapped channel values (MAPDAT), by channel.
  std::map<std::int32_t, double> MappedChannels() const;

  // Levers for the host stand-in, the command line and tests.
  void SetMacroRunning(bool running);
  void SetControllerSequenceRunning(bool running);
  // The next count "SEQSTAT?" commands get no answer.
  void FailSeqStat(int count);
  void SetTemperatureNotANumber(bool on);
  // A status or state reported instead of the model's (faults: field 9 to 15, chamber 14 and 15,
  // temperature 0, 7, 10, 13, 14); nothing ends it.
  void ForceFieldStatus(std::optional<std::int32_t> status);
  void ForceChamberState(std::optional<std::int32_t> state);
  void ForceTemperatureStatus(std::optional<std::int32_t> status);
  void SetMagnetLimits(double maxField, double minRate, double maxRate);
  void SetTempLimits(double minimum, double maximum, double minRate, double maxRate);

 private:
  std::int64_t Now() const;
  double TemperatureLocked(std::int64_t now) const;
  std::int32_t TemperatureStatusLocked(std::int64_t now) const;
  std::int32_t FieldStatusLocked(std::int64_t now) const;
  std::int32_t ChamberLocked(std::int64_t now) const;
  bool ChannelLocked(std::int32_t channel, std::int64_t now, double& value) const;
  void CourseChangingLocked(std::int64_t now) const;
  ControllerReply CommandLocked(const std::string& word, const std::vector<std::string>& args, bool& redirect);

  mutable std::mutex mutex_;
  TemperatureModel temperature_;
  FieldModel field_;
  ChamberModel chamber_;
  double magnetMax_ = 70000, magnetRateMin_ = 0.1, magnetRateMax_ = 700;
  double tempMin_ = 1.8, tempMax_ = 400, tempRateMin_ = 0.01, tempRateMax_ = 50;
  std::vector<double> limitsTemp1_{1.8, 400, 1};
  std::vector<double> limitsTemp2_{0.01, 50};
  double redirectSet_ = 300, redirectRate_ = 10;
  std::int32_t redirectApproach_ = 0;
  bool redirected_ = false;
  std::map<std::int32_t, std::function<void()>> listeners_;
  std::function<void(double, double)> course_;
  std::int32_t nextListener_ = 1;
  std::map<std::int32_t, double> mapped_;
  std::map<std::int32_t, std::string> restat_;
  std::map<std::string, std::string> stored_;
  std::vector<double> userTemp_;
  std::int32_t relScan_ = 0;
  std::deque<std::string> commandLog_;
  bool macroRunning_ = false;
  bool controllerSequence_ = false;
  bool hostHold_ = false;
  bool controllerHold_ = false;
  double holdMinutes_ = 0;
  int seqStatFailures_ = 0;
  bool temperatureNaN_ = false;
  std::optional<std::int32_t> forcedFieldStatus_;
  std::optional<std::int32_t> forcedChamber_;
  std::optional<std::int32_t> forcedTemperatureStatus_;
};

}  // namespace sorbex::sim
