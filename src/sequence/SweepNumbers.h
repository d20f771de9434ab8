#pragma once
// The numbers the field and the temperature sweep both carry, each under its own names, and what
// both make of them: the checks and the number of set points.
#include <cmath>
#include <string>
#include <string_view>

#include "runs/MeasureCommands.h"
#include "sequence/SweepTokens.h"

namespace sorbex::sequence {

// The most set points a line may ask for (per quadrant).
inline constexpr double kMaxSweepCount = 1000;

inline int Truncated(double v) { return static_cast<int>(std::trunc(v)); }

inline bool InRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

struct SweepCount {
  int count = 1;          // at least 1
  double keepRatio = 100;  // percent
  bool timed = false;      // cut to what the rate allows
};

struct SweepNumbers {
  std::string_view noun;  // "field" or "temperature", in the messages
  double span = 0;        // from the first to the last set point
  double sweepRate = 0;
  double rateSeconds = 1;  // the seconds of the rate's time unit (60 for a rate per minute)
  double countChecked = 1;   // 1: count, else increment
  double count = 1;
  double increment = 0;
  double stepMode = 2;  // 2 sweep, anything else step
  double keepIndex = 0;
  double waitTime = 0;

  // Empty when the numbers make a sweep with the line's DC run and run choice; else the operator's
  // message. The kind's own range is checked before.
  std::string Problem(const runs::DcMeasureCommand& dc, const SweepRunChoice& choice) const;
  // The number of set points: the count or the increment's, or for the continuous law the share
  // kept of what the rate gives; a sweep is cut to what its rate allows.
  SweepCount Count(const runs::DcMeasureCommand& dc) const;
};

}  // namespace sorbex::sequence
