#pragma once
// The motions of the simulated platform as functions of clock time (microseconds). Not locked:
// the platform calls them under its own lock.
//
// Temperature, by the approach asked:
//   0 (fast, and any other code): a linear ramp at the rate asked (K/min; 10 K/min when the rate
//     is not positive) from the reading at the time of the request to the set point; arrival when
//     it gets there. 300 K to 10 K at 5 K/min: arrival at 3480 s, near from 3474 s, stable from
//     3510 s.
//   1 (no overshoot): first order with time constant kApproachSeconds, never faster than the
//     rate asked: the linear ramp until the set point is rate x kApproachSeconds away, then the
//     distance falls as exp(-t / kApproachSeconds) and never crosses the set point; arrival when
//     inside the near band. 300 K to 10 K at 5 K/min: ramp until 3420 s (5 K away), near from
//     3420 + 60 ln 10 = 3558.2 s, stable from 3588.2 s.
// Status 6 (chasing) while farther than the near band (0.5 K or 1 % of the set point, whichever is
// larger), 5 (near) inside it, 1 (stable) from kSettleSeconds after arrival.
//
// Field: a linear ramp at the rate asked (Oe/s, held within the magnet's rate limits; the
// magnet's limits are 70000 Oe and 0.1 to 700 Oe/s unless changed). Status 6
// (charging) while the magnitude grows, 7 (discharging) while it falls; at the set point 1
// (persistent) for mode 0 and 4 (holding, driven) for any other mode.
//
// Chamber: a set code starts a transition; after its time the chamber settles:
//   1 purge and seal: 4 purging 40 s, then 1 purged and sealed
//   11 extended purge and seal: 4 purging 120 s, then 1
//   4 vent: 5 venting 20 s, then 2 vented and sealed
//   5 high vacuum: 6 pre-high-vacuum 60 s, then 7 high vacuum
// Other set codes are refused. The pressure (torr) follows the state (ChamberPressure).
#include <cstdint>

namespace sorbex::sim {

class TemperatureModel {
 public:
  static constexpr double kSettleSeconds = 30;
  static constexpr double kDefaultRate = 10;  // K/min
  static constexpr double kApproachSeconds = 60;
  static constexpr std::int32_t kNoOvershoot = 1;

  explicit TemperatureModel(double kelvin = 300) : start_(kelvin), target_(kelvin) {}

  void Set(std::int64_t nowUs, double target, double rateKPerMin, std::int32_t approach);
  double Value(std::int64_t nowUs) const;
  std::int32_t Status(std::int64_t nowUs) const;
  double Target() const { return target_; }
  double Rate() const { return rate_; }
  std::int32_t Approach() const { return approach_; }
  static double NearBand(double target);

 private:
  double Seconds(std::int64_t nowUs) const { return static_cast<double>(nowUs - t0Us_) / 1e6; }
  double ArrivalSeconds() const;
  bool FirstOrder() const { return approach_ == kNoOvershoot; }
  // Where the first-order approach leaves the ramp: that far from the target, after that time.
  double TailDistance() const { return rate_ / 60.0 * kApproachSeconds; }
  double TailStartSeconds() const;

  double start_;
  double target_;
  double rate_ = kDefaultRate;
  std::int32_t approach_ = 0;
  // Settled long before the clock's start.
  std::int64_t t0Us_ = -3'600'000'000LL;
};

class FieldModel {
 public:
  // The rate is held within minRate and maxRate (Oe/s).
  void Set(std::int64_t nowUs, double target, double rateOePerS, std::int32_t approach, std::int32_t mode,
           double minRate, double maxRate);
  double Value(std::int64_t nowUs) const;
  std::int32_t Status(std::int64_t nowUs) const;
  double Target() const { return target_; }
  double Rate() const { return rate_; }
  std::int32_t Mode() const { return mode_; }

 private:
  double start_ = 0;
  double target_ = 0;
  double rate_ = 100;
  std::int32_t approach_ = 0;
  std::int32_t mode_ = 0;
  std::int64_t t0Us_ = -3'600'000'000LL;
};

class ChamberModel {
 public:
  // False when the code is not one the platform knows.
  bool Set(std::int64_t nowUs, std::int32_t code);
  std::int32_t State(std::int64_t nowUs) const;
  std::int32_t LastCode() const { return code_; }

 private:
  std::int32_t settled_ = 1;
  std::int32_t moving_ = 0;  // the transition's state, 0 when settled
  std::int32_t code_ = 0;
  std::int64_t endUs_ = 0;
};

// Torr for a chamber state.
double ChamberPressure(std::int32_t state);

}  // namespace sorbex::sim
