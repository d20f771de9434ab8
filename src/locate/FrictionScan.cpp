/*
 * Records the motor's friction profile. The motor is driven to 1 mm below MaxPosition, sent to 1
 * mm above MinPosition, and then sent back up. Every 25 ms one current and position reading is
 * taken and passed to frictionData, flagged down or up. Recorder either reads the motor or, for a
 * simulated motor, produces readings from its own model and step counter. Restart must be called
 * before each leg.
 */
#include "locate/FrictionScan.h"

#include <cmath>
#include <random>

#include "bus/MotorDictionary.h"
#include "locate/LocateMotor.h"
#include "locate/LocateStatus.h"

namespace sorbex::locate {

using namespace bus::motor;

namespace {

constexpr std::int64_t kSampleMs = 25;
constexpr double kEndBandMm = 0.1;
constexpr double kUpLimitShare = 0.95;
constexpr int kSimulatedSteps = 50;
// A full travel at the slowest velocity is far shorter; the bound only ends a motor that never stops.
constexpr int kMaxSamples = 40000;

class Recorder {
 public:
  Recorder(const LocateContext& ctx, LocateMotor& m) : ctx_(ctx), m_(m) {}

  // The reading, or, for a simulated motor, the stand-in's: positions stepped evenly, currents
  // of the friction model.
  void Read(bool down, double lower, double upper, double& current, double& position) {
    // Simulated readings: position moves by a fiftieth of the span per call, so one leg reaches
    // its end band after 50 readings. The current follows g_, which rises by 0.04 per reading from
    // the -1 that Restart sets.
    if (m_.Simulated()) {
      const double a = down ? 60 : 59.5;
      const double r = uniform_(random_);
      current = (a + std::pow(std::fabs(g_), 8) * (65 - a) + 0.25 * r * (3 - std::fabs(g_))) * 0.001;
      g_ += 0.04;
      const double step = (upper - lower) / kSimulatedSteps;
      simulated_ += down ? -step : step;
      position = simulated_;
      return;
    }
    current = 0;
    m_.Read(kCurrent, current);
    m_.Read(kActualPosition, position);
  }
  void Pass(bool down, double current, double position) {
    if (ctx_.frictionData) ctx_.frictionData(down, current, position);
  }
  void Restart(double from) {
    g_ = -1;
    simulated_ = from;
  }

 private:
  const LocateContext& ctx_;
  LocateMotor& m_;
  double g_ = -1;
  double simulated_ = 0;
  std::mt19937 random_{20260214};
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

// A failed status read counts as still travelling, so only a status that reads 0 ends a leg early.
// A simulated leg ends only in its end band.
bool StillTravelling(LocateMotor& m) {
  if (m.Simulated()) return true;
  double travelling = 1;
  return !m.Read(kTravelStatus, travelling) || travelling != 0;
}

}  // namespace

int FrictionScan(const LocateContext& ctx, const bus::HardwareToken&, std::stop_token stop) {
  const auto motor = ctx.motor ? ctx.motor() : nullptr;
  if (!motor) return kLocateFailed;
  LocateMotor m(ctx, *motor, stop);
  const config::TMotorCalibration& cal = m.Calibration();
  ClosingSteps closing([&] {
    m.SetAmplitude(0);
    m.Write(kCurrentLimit, cal.MeasureCurrentLimit);
  });
  m.Write(kVelocity, cal.HomeVelocity);
  m.SetAmplitude(0);
  m.Settle(cal.HomeFrequency);
  m.Write(kCurrentLimit, cal.HomeCurrentLimit);
  motor->StartOscillate();
  const double lower = cal.MinPosition + 1;
  const double upper = cal.MaxPosition - 1;
  m.Move(bus::TMotor::kStallThreshold, 1, upper);
  if (m.Cancelled()) return kLocateCancelled;

  Recorder recorder(ctx, m);
  recorder.Restart(upper);
  m.Write(kTarget, lower);
  double current = 0, position = 0;
  // The first reading is taken as soon as the target is written, before any wait, so the curve
  // starts at the top.
  recorder.Read(true, lower, upper, current, position);
  recorder.Pass(true, current, position);
  for (int i = 0; i < kMaxSamples; ++i) {
    if (m.Cancelled()) return kLocateCancelled;
    m.Wait(kSampleMs);
    recorder.Read(true, lower, upper, current, position);
    recorder.Pass(true, current, position);
    // A negative current also ends the down leg.
    if (position < lower + kEndBandMm || current < 0) break;
    if (!StillTravelling(m)) break;
  }

  double limit = 0;
  m.Read(kCurrentLimit, limit);
  // Example: a limit of 0.8 ends the up leg once the current passes 0.76, which is taken as the
  // motor pushing on the top stop.
  const double upLimit = kUpLimitShare * limit;
  recorder.Restart(lower);
  m.Write(kTarget, upper);
  recorder.Read(false, lower, upper, current, position);
  // This first upward reading is passed to both curves, so the down curve ends where the up curve
  // begins.
  recorder.Pass(true, current, position);
  recorder.Pass(false, current, position);
  for (int i = 0; i < kMaxSamples; ++i) {
    if (m.Cancelled()) return kLocateCancelled;
    m.Wait(kSampleMs);
    recorder.Read(false, lower, upper, current, position);
    recorder.Pass(false, current, position);
    if (position > upper - kEndBandMm || (!m.Simulated() && current > upLimit)) break;
    if (!StillTravelling(m)) break;
  }
  return kLocateDone;
}

}  // namespace sorbex::locate
