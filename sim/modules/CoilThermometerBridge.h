#pragma once
// The coilset thermometer as the AC module's resistance bridge sees it: a sensor whose resistance
// falls with temperature and rises with field, the calibration table (resistance, temperature
// pairs) and the magnetoresistance table the option downloads, and what the module then reports.
// Until a calibration is downloaded the module reports the true temperature (its own table);
// after one, only while the bridge is on and the table enabled; with the magnetoresistance
// table enabled and complete, the field's error is taken out. Not thread-safe: the module
// emulator holds its lock around every call.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace sorbex::sim::modules {

class CoilThermometerBridge {
 public:
  enum class Fault { kNone, kStale, kNaN, kDrift };
  // The drift fault's reading runs away from the truth by this fraction a second.
  static constexpr double kDriftPerS = 0.02;
  // The magnetoresistance: this fraction of the resistance at 10 K in 50 kOe, as 1/T and B².
  static constexpr double kMagnetoresistance = 0.03;

  // "stale", "nan", "drift" (any case); nothing for another name.
  static std::optional<Fault> FaultNamed(const std::string& name);

  // The sensor's resistance (ohm) at the temperature and field.
  static double ResistanceOhm(double kelvin, double fieldOe);

  // What the option writes (the module's table objects).
  void SetCalibrationPair(int index, double x, double y);
  void SetCalibrationCount(int n) { calibrationCount_ = n; }
  void SetMrCell(int row, int column, double value);
  void SetMrCounts(int rows, int columns) {
    mrRows_ = rows;
    mrColumns_ = columns;
  }

  // The fault from timeS on.
  void SetFault(Fault fault, double timeS);
  Fault CurrentFault() const { return fault_; }

  // The module's reading for the true temperature and field at timeS (kelvin; NaN for the NaN
  // fault; 0 with no calibration or the bridge off). A stale thermometer keeps its last reading.
  double Reading(double kelvin, double fieldOe, double timeS, bool bridgeOn, bool calibrationOn, bool mrOn);
  // Whether the module should send its process data now (not while stale).
  bool Publishing() const { return fault_ != Fault::kStale; }

 private:
  // Temperature from resistance through the downloaded pairs (log-log); nothing without two.
  std::optional<double> Calibrated(double ohm) const;
  bool MrComplete() const;

  std::map<int, std::pair<double, double>> pairs_;
  int calibrationCount_ = 0;
  std::map<std::pair<int, int>, double> mrCells_;
  int mrRows_ = 0;
  int mrColumns_ = 0;
  Fault fault_ = Fault::kNone;
  double faultSinceS_ = 0;
  double lastReading_ = 0;
};

}  // namespace sorbex::sim::modules
