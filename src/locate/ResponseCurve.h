#pragma once
// The coilset's ideal response to a point sample (static or vibrating), sampled once on a fine even
// grid so that a fit can evaluate it thousands of times per trial centre cheaply and from any
// thread. Outside the sampled span the response is 0: the coilset no longer sees the sample.
#include <functional>
#include <vector>

#include "config/IdealWaveforms.h"

namespace sorbex::locate {

// The fit's models: the static response (AC scans) and the 1 mm vibrating response (DC scans).
inline constexpr int kStaticModel = 1;
inline constexpr int kVibratingModel = 2;

class ResponseCurve {
 public:
  static constexpr double kStepMm = 0.01;

  ResponseCurve() = default;
  // Samples response over [fromMm, toMm].
  ResponseCurve(const std::function<double(double)>& response, double fromMm, double toMm);
  // The model's table of the ideal waveforms, interpolated as the module's SimulateSignal does.
  static ResponseCurve FromIdeal(const config::IdealWaveforms& ideal, int model);

  double operator()(double zMm) const {
    const double u = (zMm - from_) * kInverseStep;
    if (!(u >= 0) || u >= last_) return 0;
    const auto i = static_cast<std::size_t>(u);
    const double w = u - static_cast<double>(i);
    return values_[i] + w * (values_[i + 1] - values_[i]);
  }
  bool Empty() const { return values_.size() < 2; }

 private:
  static constexpr double kInverseStep = 1 / kStepMm;
  double from_ = 0;
  double last_ = 0;  // the index of the last sample, as a real
  std::vector<double> values_;
};

}  // namespace sorbex::locate
