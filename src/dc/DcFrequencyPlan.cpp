/*
 * Picks the prescaler k by band, rounds the lock-in divider N, then picks the motor divider M
 * whose frequency lies nearest the lock-in's.
 */
#include "dc/DcFrequencyPlan.h"

#include <cmath>

namespace sorbex::dc {

namespace {
constexpr double kLockinClockHz = 23400;
constexpr double kMotorClockHz = 6e6;
}  // namespace

DcFrequencyPlan PlanDcFrequencies(double frequencyHz) {
  DcFrequencyPlan plan;
  // Outside 7.81 up to but not including 93.75 Hz, or for NaN, both frequencies are the request
  // and every divider stays 0.
  if (!(frequencyHz >= kDividedBandLowHz && frequencyHz < kDividedBandHighHz)) {
    plan.lockinHz = plan.motorHz = frequencyHz;
    return plan;
  }
  int k = 128;
  if (frequencyHz < 15.625) k = 256;
  if (frequencyHz >= 46.87) k = 64;
  // Halves to even, as the lock-in's own firmware rounds.
  const double n = std::nearbyint(kLockinClockHz / frequencyHz);
  const double fl = kLockinClockHz / n;
  // At 20 Hz: k 128, N 1170, fL 20; M starts at 2343, whose 20.0064 Hz is farther from fL than
  // 2344's 19.9979 Hz, so M becomes 2344.
  auto m = static_cast<long>(std::trunc(kMotorClockHz / (k * fl)));
  const double below = kMotorClockHz / (static_cast<double>(m) * k) - fl;
  const double above = fl - kMotorClockHz / (static_cast<double>(k) * static_cast<double>(m + 1));
  if (below > above) ++m;
  plan.prescaler = k;
  plan.lockinDivider = static_cast<int>(n);
  plan.motorDivider = static_cast<int>(m);
  plan.lockinHz = fl;
  plan.motorHz = kMotorClockHz / ((static_cast<double>(m) + 0.1) * k);
  return plan;
}

}  // namespace sorbex::dc
