/*
 * Tracks a heat-sink limit and a board limit. Each one remembers when its reading first went above
 * its maximum. Check feeds both limits the latest readings and sets bit 1 or 2, with a message,
 * for each limit that stayed above past the delay.
 */
#include "bus/MotorTemperatureWatch.h"

#include <algorithm>
#include <cmath>

#include "platform/TextCodec.h"

namespace sorbex::bus {

MotorTemperatureWatch::MotorTemperatureWatch(double maxSinkC, double maxBoardC, double delayMs)
    : sink_{maxSinkC}, board_{maxBoardC}, delayMs_(std::isfinite(delayMs) ? std::max(delayMs, 0.0) : 0.0) {}

bool MotorTemperatureWatch::Limit::Exceeded(std::int64_t nowMs, double value, double delayMs) {
  // A limit of 0 or less, a NaN limit or reading, or any reading back at or below the maximum
  // resets the timer. With a 2000 ms delay and the first high reading at 1000, checks from 3001 on
  // report, and they keep reporting while the reading stays high.
  if (!(max > 0) || !(value > max)) {
    aboveSince = -1;
    return false;
  }
  if (aboveSince < 0) aboveSince = nowMs;
  return static_cast<double>(nowMs - aboveSince) > delayMs;
}

MotorTemperatureWatch::Verdict MotorTemperatureWatch::Check(std::int64_t nowMs, double sinkC, double boardC) {
  Verdict v;
  if (sink_.Exceeded(nowMs, sinkC, delayMs_)) {
    v.result |= 1;
    v.messages.push_back("Motor module heatsink temperature exceeds maximum " + platform::FormatG(sink_.max) +
                         "\u00B0C, measurement stopped");
  }
  if (board_.Exceeded(nowMs, boardC, delayMs_)) {
    v.result |= 2;
    v.messages.push_back("Motor module board temperature exceeds maximum " + platform::FormatG(board_.max) +
                         "\u00B0C, measurement stopped");
  }
  return v;
}

}  // namespace sorbex::bus
