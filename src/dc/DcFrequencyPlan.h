#pragma once
// The lock-in and motor frequencies of a DC run. The lock-in's sample clock divides 23400 Hz and
// the motor's 6 MHz by a whole number, so in the band where the lock-in divides, both are moved to
// the nearest frequencies the two clocks can make together. Pure.
namespace sorbex::dc {

struct DcFrequencyPlan {
  double lockinHz = 0;  // the lock-in's reference (fL)
  double motorHz = 0;   // the motor's oscillation (fM)
  int prescaler = 0;    // k; 0 outside the band
  int lockinDivider = 0;  // N
  int motorDivider = 0;   // M
};

inline constexpr double kDividedBandLowHz = 7.81;
inline constexpr double kDividedBandHighHz = 93.75;  // excluded: used as asked

DcFrequencyPlan PlanDcFrequencies(double frequencyHz);

}  // namespace sorbex::dc
