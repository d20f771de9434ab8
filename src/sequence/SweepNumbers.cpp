/*
 * Checks a sweep's numbers against the line's DC run and run choice, and works out how many set
 * points the sweep records. Problem returns the message of the first check that fails, in a fixed
 * order, or an empty string. Count takes the count, the increment's count or the continuous law's
 * kept share, and for a sweep cuts it to what the rate and the averaging time allow.
 */
#include "sequence/SweepNumbers.h"

#include <algorithm>

#include "sequence/SweepSpacing.h"

namespace sorbex::sequence {

std::string SweepNumbers::Problem(const runs::DcMeasureCommand& c, const SweepRunChoice& choice) const {
  const std::string n(noun);
  // Written as a negated test so that a NaN rate fails too.
  if (!(std::isfinite(sweepRate) && sweepRate > 0)) return "The sweep rate must be above 0";
  if (choice.runVsmCommand != 1 && choice.runACMeasureCommand != 1) return "The sweep must run the DC or the AC measurement";
  if (!InRange(c.Duration, 0.1, 1e6)) return "The averaging time must be at least 0.1 s";
  if (!InRange(c.MeasureType, kLawContinuous, kLastLaw)) return "The spacing of the " + n + "s must be one of the six laws";
  if (!InRange(keepIndex, 0, kKeepChoices - 1)) return "The share of measurements kept must be one of the seven choices";
  if (!InRange(c.Repetitions, 1, kMaxSweepCount)) return "The repetitions must be 1 to 1000";
  if (!InRange(waitTime, 0, 1e6)) return "The settling wait must not be negative";
  if (countChecked == 1) {
    if (!InRange(count, 1, kMaxSweepCount)) return "The number of " + n + "s must be 1 to 1000";
  } else {
    if (!std::isfinite(increment) || increment == 0) return "The " + n + " increment must not be 0";
    // For example, a span of 100 with an increment of 0.05 gives 2001 points and is refused.
    if (!InRange(std::fabs(span / increment) + 1, 1, kMaxSweepCount)) {
      return "The " + n + " increment gives more than 1000 " + n + "s";
    }
  }
  return {};
}

SweepCount SweepNumbers::Count(const runs::DcMeasureCommand& c) const {
  SweepCount result;
  // The points the rate leaves time for: a span of 10000 at 100 per minute (rateSeconds 60) takes
  // 6000 s, and with a 1 s averaging time that gives 6001.
  const double natural = c.Duration > 0 && sweepRate > 0 ? std::fabs(span) / (sweepRate / rateSeconds) / c.Duration + 1 : 1;
  double n = 0;
  if (c.MeasureType != kLawContinuous) {
    // For example, a span of 10 with an increment of 2 gives 6 points.
    n = countChecked == 1 ? count : (increment != 0 ? std::fabs(span / increment) + 1 : 1);
  } else {
    // A negative index counts as the first choice ("all measurements").
    result.keepRatio = KeepPercent(std::max(0, Truncated(keepIndex)));
    // For example, 6001 natural points with the 10% choice give 600.1, which rounds up to 601
    // below.
    n = natural * result.keepRatio / 100;
  }
  // Only a sweep is bound by its rate; a stepped run settles at each point.
  if (n > natural && stepMode == 2) {
    n = natural;
    result.timed = true;
  }
  // The continuous law has no 1000-point check in Problem, so this clamp to 1 through 4000 is what
  // bounds its count.
  result.count = static_cast<int>(std::clamp(std::ceil(n), 1.0, kMaxSweepCount * 4));
  return result;
}

}  // namespace sorbex::sequence
