#include "locate/FitCenter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sorbex::locate {

namespace {

constexpr double kSingularPivot = 1e-15;

struct Trial {
  double centre = 0;
  double amplitude = 0;
  double offset = 0;  // relative to the signal's mean
  double quality = 0;
};

// Solves [a b; c d] [x; y] = [e; f] by Gauss-Jordan elimination with row exchange; false when no
// usable pivot is left.
bool Solve2(double a, double b, double c, double d, double e, double f, double& x, double& y) {
  if (std::fabs(c) > std::fabs(a)) {
    std::swap(a, c);
    std::swap(b, d);
    std::swap(e, f);
  }
  if (!(std::fabs(a) >= kSingularPivot)) return false;
  const double m = c / a;
  d -= m * b;
  f -= m * e;
  if (!(std::fabs(d) >= kSingularPivot)) return false;
  y = f / d;
  x = (e - b * y) / a;
  return std::isfinite(x) && std::isfinite(y);
}

class Fitter {
 public:
  Fitter(std::span<const double> z, std::span<const double> centredSignal, const ResponseCurve& model)
      : z_(z), y_(centredSignal), model_(model) {
    for (const double v : y_) sumYY_ += v * v;
  }

  // The least-squares scale and offset of the response centred at x, and how well it fits.
  Trial At(double x) const {
    Trial t{x, 0, 0, 0};
    double sg = 0, sgg = 0, sgy = 0;
    for (std::size_t i = 0; i < z_.size(); ++i) {
      const double g = model_(z_[i] - x);
      sg += g;
      sgg += g * g;
      sgy += g * y_[i];
    }
    const double n = static_cast<double>(z_.size());
    double alpha = 0, beta = 0;
    // The signal is centred: its sum is 0.
    if (!Solve2(sgg, sg, sg, n, sgy, 0, alpha, beta)) return t;
    t.amplitude = alpha;
    t.offset = beta;
    const double sumFF = alpha * alpha * sgg;
    const double sumYY = sumYY_ + n * beta * beta;  // sum of (y - beta)^2 with sum y = 0
    const double sumYF = alpha * (sgy - beta * sg);
    if (sumFF > 0 && sumYY > 0) {
      const double r2 = sumYF * sumYF / (sumYY * sumFF);
      if (std::isfinite(r2)) t.quality = r2;
    }
    return t;
  }

  // The best trial of an even search from low to high; best keeps its value when nothing beats it.
  void Search(double low, double high, double step, Trial& best) const {
    const auto steps = static_cast<long>(std::floor((high - low) / step + 1e-9));
    for (long k = 0; k <= steps; ++k) {
      const Trial t = At(low + static_cast<double>(k) * step);
      if (t.quality > best.quality) best = t;
    }
  }

 private:
  std::span<const double> z_;
  std::span<const double> y_;
  const ResponseCurve& model_;
  double sumYY_ = 0;
};

}  // namespace

FitResult FitCenter(std::span<const double> positions, std::span<const double> signal, const ResponseCurve& model,
                    double entryCentre, const FitThresholds& thresholds) {
  FitResult out;
  out.centre = entryCentre;
  const std::size_t n = std::min(positions.size(), signal.size());
  out.signal.assign(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(n));
  if (n < kMinFitPoints) return out;
  positions = positions.first(n);

  // Centring the signal first keeps the sums well conditioned for a small signal on a large offset.
  const double mean = std::accumulate(out.signal.begin(), out.signal.end(), 0.0) / static_cast<double>(n);
  std::vector<double> centred(n);
  for (std::size_t i = 0; i < n; ++i) centred[i] = out.signal[i] - mean;

  const double zlo = std::min(positions.front(), positions.back());
  const double zhi = std::max(positions.front(), positions.back());
  const double windowLow = zlo - kFitMarginMm;
  const double windowHigh = zhi + kFitMarginMm;
  const Fitter fitter(positions, centred, model);

  // Nothing beating r^2 = 0 (a constant or empty signal) leaves the entry centre and a failed fit.
  Trial coarse{entryCentre, 0, 0, 0};
  fitter.Search(windowLow, windowHigh, kCoarseStepMm, coarse);
  Trial best{entryCentre, 0, 0, 0};
  if (coarse.quality > 0) {
    fitter.Search(std::max(coarse.centre - kFineHalfSpanMm, windowLow),
                  std::min(coarse.centre + kFineHalfSpanMm, windowHigh), kFineStepMm, best);
    if (best.quality < coarse.quality) best = coarse;
  }

  out.amplitude = best.amplitude;
  out.quality = best.quality;
  // A best trial on the search window's upper edge is no optimum: the response would fit better
  // further up, beyond the scan, so it counts as outside the range.
  const bool onEdge = best.centre >= windowHigh - kFineStepMm / 2;
  const bool inRange = best.quality > 0 && best.centre >= zlo && !onEdge;
  if (inRange && best.quality >= thresholds.failure) {
    out.state = best.quality < thresholds.marginal ? kFitMarginal : kFitGood;
    out.centre = best.centre;
    out.offset = best.offset + mean;
    for (std::size_t i = 0; i < n; ++i) out.signal[i] = centred[i] - best.offset;
  } else {
    out.state = best.quality >= thresholds.failure && best.quality > 0 ? kFitOutOfRange : kFitFailed;
    out.offset = mean;
    out.signal = std::move(centred);
  }
  out.curve.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.curve[i] = out.amplitude * model(positions[i] - out.centre);
  return out;
}

}  // namespace sorbex::locate
