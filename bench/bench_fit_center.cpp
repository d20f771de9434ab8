// The centring fit on one captured pass: 5000 samples over a 45 mm travel, both responses, with the
// signal a scaled response plus a ripple, as a captured DC or AC scan hands it to the fit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "config/IdealWaveforms.h"
#include "locate/FitCenter.h"

namespace {

using namespace sorbex;

constexpr std::size_t kSamples = 5000;

void FitCapturedPass(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const config::IdealWaveforms ideal = config::LoadIdealWaveforms();
  const locate::ResponseCurve curve = locate::ResponseCurve::FromIdeal(ideal, model);
  std::vector<double> z(kSamples), y(kSamples);
  for (std::size_t i = 0; i < kSamples; ++i) {
    z[i] = 2 + 45.0 * static_cast<double>(i) / (kSamples - 1);
    y[i] = 1e-3 * curve(z[i] - 24.6) + 2e-5 + 1e-6 * std::sin(0.37 * static_cast<double>(i));
  }
  double centre = 0;
  for (auto _ : state) {
    locate::FitResult fit = locate::FitCenter(z, y, curve, 5, {});
    benchmark::DoNotOptimize(fit.curve.data());
    centre = fit.centre;
  }
  if (std::fabs(centre - 24.6) > 0.05) state.SkipWithError("the fit missed the centre");
}
BENCHMARK(FitCapturedPass)->Arg(locate::kStaticModel)->Arg(locate::kVibratingModel)->Unit(benchmark::kMillisecond);

}  // namespace
