/*
 * Builds a table of evenly spaced samples from any response function, and FromIdeal feeds it the
 * chosen model's interpolated ideal-waveform table.
 */
#include "locate/ResponseCurve.h"

#include <cmath>

namespace sorbex::locate {

ResponseCurve::ResponseCurve(const std::function<double(double)>& response, double fromMm, double toMm) : from_(fromMm) {
  // A reversed or empty span, or an infinite one, leaves values_ empty, so Empty is true and every
  // lookup returns 0.
  if (!(toMm > fromMm) || !std::isfinite(toMm - fromMm)) return;
  // The span divided by kStepMm, rounded down, gives the number of steps; adding one keeps the
  // starting point as a sample.
  const auto count = static_cast<std::size_t>(std::floor((toMm - fromMm) / kStepMm)) + 1;
  values_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double value = response(fromMm + static_cast<double>(i) * kStepMm);
    // A NaN or infinite response value is stored as 0.
    values_.push_back(std::isfinite(value) ? value : 0);
  }
  last_ = static_cast<double>(count - 1);
}

ResponseCurve ResponseCurve::FromIdeal(const config::IdealWaveforms& ideal, int model) {
  // Interpret keeps the table's sort state, so it works on a copy.
  tables::TTableXY table = model == kStaticModel ? ideal.staticResponse : ideal.vibratingResponse;
  // A table needs at least two points to interpolate between; with fewer, the default curve is
  // returned, which is empty.
  if (table.Count() < 2) return {};
  const double from = table.XMin();
  const double to = table.XMax();
  // The lambda refers to the local copy of the table. This works because the constructor evaluates
  // every sample before FromIdeal returns.
  return ResponseCurve(
      [&table](double z) {
        double value = 0;
        return table.Interpret(z, value) == 0 ? value : 0.0;
      },
      from, to);
}

}  // namespace sorbex::locate
