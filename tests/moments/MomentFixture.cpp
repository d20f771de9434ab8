/*
 * Builds the sample points the moment tests share and strips the labels out of trace lines.
 */
#include "MomentFixture.h"

namespace sorbex::moments_test {

std::vector<std::string> TraceLabels(const std::vector<std::string>& lines) {
  std::vector<std::string> labels;
  for (const auto& line : lines) {
    // The label lies between the first ", " and the next one. If no second one follows, substr
    // takes the rest of the line.
    const auto start = line.find(", ") + 2;
    labels.push_back(line.substr(start, line.find(", ", start) - start));
  }
  return labels;
}

dc::TVsmMeasurement DcPoint() {
  dc::TVsmMeasurement m;
  auto& d = m.fMeasureData;
  d.fValid = true;
  d.fFrequency = 40;
  d.fAmplitude = {2, 0};
  d.fSignal = {0.2, 0};
  // A deviation of (0.003, 0.004) has magnitude 0.005 V, the value the DC tests scale into
  // fMStdDev.
  d.fSignalStd = {0.003, 0.004};
  return m;
}

dc::TVsmMeasurement AcPoint() {
  dc::TVsmMeasurement m;
  m.fMeasureSetup.fMeasureType = 1;
  auto& d = m.fMeasureData;
  d.fACSignal = {0.2, 0.1};
  d.fACSignalStdDev = {0.002, 0.001};
  d.fACcalBB = {1, 0};
  d.fACActualAmplitude = 2;
  d.fACActualFrequency = 1000;
  d.fTemperature = 10;
  d.fField = 0;
  return m;
}

}  // namespace sorbex::moments_test
