#pragma once
// The centring fit: the ideal response, scaled and offset, slid along the scanned positions until it
// matches the signal best. A coarse pass over the scanned range widened by 5 mm, then a fine pass
// around the best coarse centre inside the same window; only then is the centre tested against the
// range it may lie in, so a sample outside the scan is reported as such and never pinned to the
// range's edge (a best centre on the search window's upper edge counts as outside). Pure: no I/O,
// no clock.
#include <span>
#include <vector>

#include "locate/ResponseCurve.h"

namespace sorbex::locate {

// Fit states.
inline constexpr int kFitGood = 0;
inline constexpr int kFitMarginal = 1;      // quality below the marginal threshold
inline constexpr int kFitFailed = 2;        // quality below the failure threshold
inline constexpr int kFitOutOfRange = 3;    // acceptable, but the centre lies outside the allowed range
inline constexpr int kFitTooFewPoints = 4;  // fewer than kMinFitPoints

inline constexpr std::size_t kMinFitPoints = 5;
inline constexpr double kFitMarginMm = 5;        // the coarse pass's widening of the scanned range
inline constexpr double kCoarseStepMm = 1;
inline constexpr double kFineHalfSpanMm = 15;
inline constexpr double kFineStepMm = 0.01;

struct FitThresholds {
  double marginal = 0.5;  // "MARGINAL CHI SQUARE": below it a fit is marginal
  double failure = 0.2;   // "FAILURE CHI SQUARE": below it a fit has failed
};

struct FitResult {
  int state = kFitTooFewPoints;
  double centre = 0;     // the fitted centre; the entry centre unless the state is good or marginal
  double amplitude = 0;  // the response's scale at the best trial
  double offset = 0;     // the constant the fit took off the signal
  double quality = 0;    // r^2 of the best trial, 0 to 1
  std::vector<double> curve;   // the fitted response at each position (empty for too few points)
  std::vector<double> signal;  // the signal less the fitted offset (or less its mean without a fit)
};

// positions (mm) and signal pair by index. entryCentre is kept when no centre is fitted.
FitResult FitCenter(std::span<const double> positions, std::span<const double> signal, const ResponseCurve& model,
                    double entryCentre, const FitThresholds& thresholds);

}  // namespace sorbex::locate
