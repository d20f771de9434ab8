/*
 * Models what the module reports for the coilset thermometer. ResistanceOhm maps temperature and
 * field to sensor resistance through the fixed curve plus a magnetoresistance term. Calibrated
 * maps a resistance back to temperature through the pairs the option wrote, and both use LogLog.
 * Reading picks the true temperature, the calibrated value or 0, then applies the injected fault
 * and keeps the result for the stale fault.
 */
#include "sim/modules/CoilThermometerBridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/TextCodec.h"

namespace sorbex::sim::modules {
namespace {

// The sensor's own curve: resistance (ohm) at temperature (K), temperature descending.
constexpr std::array<std::pair<double, double>, 12> kCurve{{{400, 52.8},
                                                             {300, 68.1},
                                                             {200, 95.6},
                                                             {120, 149},
                                                             {77, 231},
                                                             {40, 398},
                                                             {20, 702},
                                                             {10, 1358},
                                                             {4.2, 2870},
                                                             {2, 4980},
                                                             {1.2, 7460},
                                                             {0.3, 30000}}};

// Log-log interpolation through (x, y) points sorted by x, extended along the end segments.
double LogLog(const std::vector<std::pair<double, double>>& points, double x) {
  // i stops at the first point whose x is not below x, or at the last point, so an x outside the
  // table uses the first or last segment. With the reversed curve and x = 300, i stops at (300,
  // 68.1) after (200, 95.6), t = 1, and the result is 68.1.
  std::size_t i = 1;
  while (i + 1 < points.size() && points[i].first < x) ++i;
  const auto [x0, y0] = points[i - 1];
  const auto [x1, y1] = points[i];
  const double t = (std::log(x) - std::log(x0)) / (std::log(x1) - std::log(x0));
  return std::exp(std::log(y0) + t * (std::log(y1) - std::log(y0)));
}

}  // namespace

std::optional<CoilThermometerBridge::Fault> CoilThermometerBridge::FaultNamed(const std::string& name) {
  const std::string upper = platform::ToUpperAscii(name);
  if (upper == "STALE") return Fault::kStale;
  if (upper == "NAN") return Fault::kNaN;
  if (upper == "DRIFT") return Fault::kDrift;
  return std::nullopt;
}

double CoilThermometerBridge::ResistanceOhm(double kelvin, double fieldOe) {
  // The fixed curve runs with temperature descending, but LogLog needs x ascending, hence the
  // reversed copy.
  std::vector<std::pair<double, double>> curve(kCurve.begin(), kCurve.end());
  std::reverse(curve.begin(), curve.end());
  // The clamp keeps the temperature inside the curve and above zero for the logarithms and the
  // 10/t term.
  const double t = std::clamp(kelvin, 0.3, 400.0);
  const double r0 = LogLog(curve, t);
  // b is the field in units of 50 kOe. At 10 K and 50 kOe the factor is 1 + 0.03 * 1 * 1 = 1.03,
  // so 1358 ohm becomes about 1398.7.
  const double b = fieldOe / 50000;
  return r0 * (1 + kMagnetoresistance * (10 / t) * b * b);
}

void CoilThermometerBridge::SetCalibrationPair(int index, double x, double y) { pairs_[index] = {x, y}; }

void CoilThermometerBridge::SetMrCell(int row, int column, double value) { mrCells_[{row, column}] = value; }

void CoilThermometerBridge::SetFault(Fault fault, double timeS) {
  fault_ = fault;
  faultSinceS_ = timeS;
}

std::optional<double> CoilThermometerBridge::Calibrated(double ohm) const {
  std::vector<std::pair<double, double>> points;
  for (const auto& [index, pair] : pairs_) {
    // Only pairs numbered 1 to the written count with both values positive take part, since
    // logarithms need positive input. Pairs beyond a lowered count stay stored but are ignored.
    if (index >= 1 && index <= calibrationCount_ && pair.first > 0 && pair.second > 0) points.push_back(pair);
  }
  if (points.size() < 2) return std::nullopt;
  // Sorts by the pair's first member, the resistance, which LogLog uses as x.
  std::sort(points.begin(), points.end());
  return LogLog(points, ohm);
}

bool CoilThermometerBridge::MrComplete() const {
  if (mrRows_ < 1 || mrColumns_ < 1) return false;
  for (int i = 1; i <= mrRows_; ++i) {
    for (int j = 1; j <= mrColumns_; ++j) {
      if (mrCells_.find({i, j}) == mrCells_.end()) return false;
    }
  }
  return true;
}

double CoilThermometerBridge::Reading(double kelvin, double fieldOe, double timeS, bool bridgeOn, bool calibrationOn,
                                      bool mrOn) {
  // A stale fault set before any reading returns 0, the initial lastReading_.
  if (fault_ == Fault::kStale) return lastReading_;
  if (fault_ == Fault::kNaN) return std::numeric_limits<double>::quiet_NaN();
  double reading = 0;
  if (pairs_.empty()) {
    // Until the option downloads a calibration the module's own gives the temperature.
    reading = std::max(kelvin, 0.0);
  } else if (bridgeOn && calibrationOn && kelvin > 0) {
    // A complete correction table takes the field's share of the resistance out again.
    const double ohm = ResistanceOhm(kelvin, mrOn && MrComplete() ? 0 : fieldOe);
    reading = Calibrated(ohm).value_or(0);
  }
  // Drift grows linearly from SetFault's time: 4.2 K read 10 s later becomes 4.2 * 1.2 = 5.04.
  // Zero readings stay zero.
  if (fault_ == Fault::kDrift && reading > 0) reading *= 1 + kDriftPerS * std::max(0.0, timeS - faultSinceS_);
  lastReading_ = reading;
  return reading;
}

}  // namespace sorbex::sim::modules
