/*
 * Each model keeps only its segment's start, target, rate and start time and computes value and
 * status from the time asked, so nothing needs ticking and any clock time can be asked at any
 * point.
 */
#include "sim/platform/PlatformModels.h"

#include <algorithm>
#include <cmath>

namespace sorbex::sim {

void TemperatureModel::Set(std::int64_t nowUs, double target, double rateKPerMin, std::int32_t approach) {
  // Starting from the current value lets a new set point take over mid-ramp without a jump.
  start_ = Value(nowUs);
  target_ = target;
  rate_ = rateKPerMin > 0 ? rateKPerMin : kDefaultRate;
  approach_ = approach;
  t0Us_ = nowUs;
}

double TemperatureModel::TailStartSeconds() const {
  return std::max(0.0, std::fabs(target_ - start_) - TailDistance()) / (rate_ / 60.0);
}

double TemperatureModel::ArrivalSeconds() const {
  const double distance = std::fabs(target_ - start_);
  if (!FirstOrder()) return distance / (rate_ / 60.0);
  const double band = NearBand(target_);
  if (distance <= band) return 0;
  const double tail = std::min(distance, TailDistance());
  // 300 K to 310 K at 10 K/min first order: the tail distance is 10 K, so the ramp has no length,
  // the band is 3.1 K and arrival comes at 60 ln(10/3.1), about 70 s.
  return TailStartSeconds() + (tail > band ? kApproachSeconds * std::log(tail / band) : 0.0);
}

double TemperatureModel::Value(std::int64_t nowUs) const {
  // A time before the segment's start counts as its start.
  const double t = std::max(Seconds(nowUs), 0.0);
  const double direction = target_ >= start_ ? 1.0 : -1.0;
  if (FirstOrder()) {
    const double tailStart = TailStartSeconds();
    if (t < tailStart) return start_ + direction * rate_ / 60.0 * t;
    const double tail = std::min(std::fabs(target_ - start_), TailDistance());
    return target_ - direction * tail * std::exp(-(t - tailStart) / kApproachSeconds);
  }
  if (t >= ArrivalSeconds()) return target_;
  return start_ + direction * rate_ / 60.0 * t;
}

double TemperatureModel::NearBand(double target) { return std::max(0.5, 0.01 * std::fabs(target)); }

std::int32_t TemperatureModel::Status(std::int64_t nowUs) const {
  if (Seconds(nowUs) >= ArrivalSeconds() + kSettleSeconds) return 1;
  return std::fabs(target_ - Value(nowUs)) <= NearBand(target_) ? 5 : 6;
}

void FieldModel::Set(std::int64_t nowUs, double target, double rateOePerS, std::int32_t approach, std::int32_t mode,
                     double minRate, double maxRate) {
  start_ = Value(nowUs);
  target_ = target;
  // Taking the larger of the two as the upper bound keeps std::clamp's bounds in order when the
  // limits are given inverted; 1000 Oe/s within 0.1 to 700 gives 700.
  rate_ = std::clamp(rateOePerS, minRate, std::max(minRate, maxRate));
  approach_ = approach;
  mode_ = mode;
  t0Us_ = nowUs;
}

double FieldModel::Value(std::int64_t nowUs) const {
  const double t = static_cast<double>(nowUs - t0Us_) / 1e6;
  const double moved = rate_ * std::max(t, 0.0);
  if (moved >= std::fabs(target_ - start_)) return target_;
  return target_ >= start_ ? start_ + moved : start_ - moved;
}

std::int32_t FieldModel::Status(std::int64_t nowUs) const {
  const double value = Value(nowUs);
  // The exact comparison holds because Value returns target_ itself once the ramp is done.
  if (value == target_) return mode_ == 0 ? 1 : 4;
  const double direction = target_ > value ? 1.0 : -1.0;
  // On its way from -200 Oe to +500 Oe the value's sign is against the direction, so it reads 7
  // until it passes zero and 6 after.
  return value * direction >= 0 ? 6 : 7;
}

namespace {

struct Transition {
  std::int32_t code;
  std::int32_t moving;
  double seconds;
  std::int32_t settled;
};

constexpr Transition kTransitions[] = {{1, 4, 40, 1}, {11, 4, 120, 1}, {4, 5, 20, 2}, {5, 6, 60, 7}};

}  // namespace

bool ChamberModel::Set(std::int64_t nowUs, std::int32_t code) {
  // A code not in kTransitions leaves the model as it was.
  for (const Transition& t : kTransitions) {
    if (t.code != code) continue;
    code_ = code;
    moving_ = t.moving;
    settled_ = t.settled;
    endUs_ = nowUs + static_cast<std::int64_t>(t.seconds * 1e6);
    return true;
  }
  return false;
}

std::int32_t ChamberModel::State(std::int64_t nowUs) const {
  return moving_ != 0 && nowUs < endUs_ ? moving_ : settled_;
}

double ChamberPressure(std::int32_t state) {
  switch (state) {
    case 1: return 5.0;
    case 2: return 760.0;
    case 3: return 5.0;
    case 4: return 20.0;
    case 5: return 400.0;
    case 6: return 0.5;
    case 7: return 0.0015;
    case 8: return 0.05;
    case 9: return 760.0;
    case 14: return 1.0;
    default: return 760.0;
  }
}

}  // namespace sorbex::sim
