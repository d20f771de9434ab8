#include "locate/Touchdown.h"

#include <cmath>

#include "bus/MotorDictionary.h"
#include "config/NotSetValue.h"
#include "locate/BuildLocateRow.h"
#include "locate/LocateMotor.h"
#include "locate/LocateStatus.h"
#include "platform/Format.h"

namespace sorbex::locate {

using namespace bus::motor;

namespace {

constexpr double kStartAboveFloorMm = 2.5;
constexpr double kSlowDescentMm = 5;
constexpr double kLiftMm = 5;
constexpr double kCurrentStep = 0.05;
constexpr std::int64_t kCurrentStepMs = 200;
constexpr std::int64_t kLimpMs = 1000;

// The sample offset of the coil file; NotSetValue without an AC module.
double SampleOffsetOf(const LocateContext& ctx, double& coilCentre) {
  const auto module = ctx.acModule ? ctx.acModule() : nullptr;
  if (!module) return config::NotSetValue;
  coilCentre = module->Coil().CoilCenter;
  return module->Coil().SampleOffset;
}

// Lowers the sample onto the bottom: a move at the touchdown velocity to just above the floor,
// then the slow descent that must end in a stall.
int Descend(LocateMotor& m) {
  const config::TMotorCalibration& cal = m.Calibration();
  m.Motor().StartOscillate();
  double z = 0;
  if (!m.Read(kActualPosition, z)) {
    m.Report("Touchdown failed: the motor position could not be read");
    return kLocateFailed;
  }
  if (z > cal.MinPosition + kStartAboveFloorMm) z = cal.MinPosition + kStartAboveFloorMm;
  const bus::MoveReport approach = m.Move(bus::TMotor::kStallThreshold, 0, z);
  // Stalling above the floor is an obstacle, not the bottom.
  if (approach.outcome != bus::MoveOutcome::kReached) return m.MoveFailure("Touchdown failed: the approach", approach);
  m.Write(kVelocity, cal.TouchdownSlowVelocity);
  double t = z - kSlowDescentMm;
  if (t > cal.MinPosition) t = cal.MinPosition - kSlowDescentMm;
  const bus::MoveReport descent = m.Move(0.01, -1, t);
  if (!m.EndedOnStop(descent)) return m.MoveFailure("Touchdown failed: the descent to the bottom", descent);
  return kLocateDone;
}

}  // namespace

int Touchdown(const LocateContext& ctx, double& position, bool returnBottom, const bus::HardwareToken&,
              std::stop_token stop) {
  LocateState& state = *ctx.state;
  state.ClearPendingLocateRow();
  state.SetPendingTouchdown(config::NotSetValue);
  double coilCentre = 0;
  const double sampleOffset = SampleOffsetOf(ctx, coilCentre);
  // Finding the bottom alone needs no offset.
  if (!returnBottom && sampleOffset == config::NotSetValue) return kTouchdownsDisabled;
  const auto motor = ctx.motor ? ctx.motor() : nullptr;
  if (!motor) {
    if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, "Touchdown failed: the motor is not connected");
    return kLocateFailed;
  }
  LocateMotor m(ctx, *motor, stop);
  const config::TMotorCalibration& cal = m.Calibration();

  m.Write(kVelocity, cal.TouchdownVelocity);
  m.SetAmplitude(cal.TouchdownAmplitude);
  m.Settle(cal.TouchdownFrequency);
  // The motor must hold the sample afterwards: an unreadable limit is replaced by the measuring one.
  double kept = 0;
  if (!m.Read(kCurrentLimit, kept) || kept <= 0) kept = cal.MeasureCurrentLimit;
  m.Write(kCurrentLimit, cal.TouchdownCurrentLimit);

  int result = kLocateDone;
  bool limp = false;
  double bottom = 0;
  {
    ClosingSteps closing([&] {
      m.SetAmplitude(0);
      m.Settle(cal.TouchdownFrequency);
      // Relaxed, the holder rests on the bottom with nothing pushing it.
      double c = cal.TouchdownCurrentLimit;
      do {
        c -= kCurrentStep;
        m.Write(kCurrentLimit, std::max(c, 0.0));
        m.Wait(kCurrentStepMs);
      } while (c >= kCurrentStep);
      limp = m.Write(kCurrentLimit, 0) == 0;
      m.Wait(kLimpMs);
      if (result == kLocateDone && !m.Read(kActualPosition, bottom)) {
        m.Report("Touchdown failed: the bottom position could not be read");
        result = kLocateFailed;
      }
      if (result == kLocateDone && m.Simulated() && bottom < cal.MinPosition) bottom = cal.MinPosition;
      m.Write(kVelocity, cal.TouchdownVelocity);
      for (double i = 0.1 * cal.TouchdownCurrentLimit; i <= cal.TouchdownCurrentLimit + 0.001; i += kCurrentStep) {
        m.Write(kCurrentLimit, i);
        m.Wait(kCurrentStepMs);
      }
      m.Write(kCurrentLimit, kept);
    });
    result = Descend(m);
  }
  if (result == kLocateDone && m.Cancelled()) result = kLocateCancelled;
  if (result != kLocateDone) return result;

  state.SetPendingTouchdown(bottom);
  m.Trace(platform::Format("Bottom position = %.2f", bottom));
  if (returnBottom) {
    position = bottom;
    return kLocateDone;
  }
  // Off the bottom before anything else moves it.
  const bus::MoveReport lift = m.Move(bus::TMotor::kStallThreshold, 0, bottom + kLiftMm);
  if (lift.outcome == bus::MoveOutcome::kAborted) {
    state.SetPendingTouchdown(config::NotSetValue);
    return kLocateCancelled;
  }
  position = bottom - (sampleOffset - coilCentre);
  const LocateRow row = BuildLocateRow(ctx, kLocateTypeTouchdownItself, position, true);
  if (limp) {
    RecentreReferences references;
    references.timeMinutes = ctx.clock != nullptr ? ctx.clock->Seconds() / 60 : 0;
    references.temperature = row.temperature;
    references.field = row.field;
    state.SetReferences(references);
  }
  return kLocateDone;
}

}  // namespace sorbex::locate
