/*
 * Homes the motor. It is driven up past MaxPosition, and the place where it stalls becomes the
 * top. Travel is the top minus MinPosition, and it decides the result. Only a full travel is
 * stored in MaxTravel, after which the motor is backed off below the top. On success the centre
 * comes from MinPosition and the coil's sample offset, or from the present sample centre when no
 * offset is set.
 */
#include "locate/HomeMotor.h"

#include "bus/MotorDictionary.h"
#include "config/NotSetValue.h"
#include "locate/LocateMotor.h"
#include "locate/LocateStatus.h"
#include "platform/Format.h"

namespace sorbex::locate {

using namespace bus::motor;

namespace {

constexpr double kAboveTopMm = 10;
constexpr double kBelowTopMm = 2;
constexpr double kShortestTravelMm = 1;
constexpr std::int64_t kRestMs = 500;

}  // namespace

int HomeMotor(const LocateContext& ctx, double& centre, const bus::HardwareToken&, std::stop_token stop) {
  ctx.state->ClearPendingLocateRow();
  const auto motor = ctx.motor ? ctx.motor() : nullptr;
  if (!motor) {
    if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, "Homing failed: the motor is not connected");
    return kLocateFailed;
  }
  LocateMotor m(ctx, *motor, stop);
  config::TMotorCalibration& cal = m.Calibration();
  m.Trace(platform::Format("Home max.i=%g", cal.HomeCurrentLimit));

  int result = kLocateDone;
  double top = 0;
  {
    ClosingSteps closing([&] {
      m.SetAmplitude(0);
      m.Settle(cal.HomeFrequency);
      m.Write(kCurrentLimit, cal.MeasureCurrentLimit);
    });
    m.SetAmplitude(0);
    m.Write(kVelocity, cal.HomeVelocity);
    m.Write(kCurrentLimit, cal.HomeCurrentLimit);
    m.SetAmplitude(cal.HomeAmplitude);
    m.Settle(cal.HomeFrequency);
    motor->StartOscillate();
    // Aiming 10 mm past MaxPosition makes sure the move can only end on a stall.
    const bus::MoveReport up = m.Move(bus::TMotor::kStallThreshold, 1, cal.MaxPosition + kAboveTopMm);
    m.SetAmplitude(0);
    m.Settle(cal.HomeFrequency);
    m.Wait(kRestMs);
    if (!m.EndedOnStop(up)) {
      result = m.MoveFailure("Homing failed: the move to the top stop", up);
    } else if (!m.Read(kPositionRegister, top)) {
      m.Report("Homing failed: the motor position could not be read");
      result = kLocateFailed;
    } else {
      // A simulated motor has no stop to stall on, so its top is capped at the configured
      // MaxPosition.
      if (m.Simulated() && top > cal.MaxPosition) top = cal.MaxPosition;
      const double travel = top - cal.MinPosition;
      m.Trace(platform::Format("Touchdown sample travel %.2f (%.2f,%.2f)", travel, top, cal.MinPosition));
      // Example: MinPosition 10 and a stall at 10.8 give 0.8 mm, which is travel-limited. A stall
      // at 25 with MinTravel 30 gives 15 mm, which is an obstruction.
      if (travel <= kShortestTravelMm) {
        result = kTravelLimited;
      } else if (travel < cal.MinTravel) {
        // A stall this far below the top is something in the way, not the stop.
        m.Report(platform::Format("Homing failed: the motor stalled at %.2f mm, %.2f mm above the bottom", top, travel));
        result = kLocateFailed;
      } else {
        cal.MaxTravel = travel;
        const bus::MoveReport down = m.Move(bus::TMotor::kStallThreshold, -1, cal.MaxPosition - kBelowTopMm);
        // Only an aborted back-off changes the result; any other outcome still counts as homed.
        if (down.outcome == bus::MoveOutcome::kAborted) result = kLocateCancelled;
      }
    }
  }
  if (result != kLocateDone) return result;
  const auto module = ctx.acModule ? ctx.acModule() : nullptr;
  const double offset = module ? module->Coil().SampleOffset : config::NotSetValue;
  // Example: MinPosition 5, SampleOffset 40 and CoilCenter 35 give a centre of 0.
  centre = offset != config::NotSetValue ? cal.MinPosition - (offset - module->Coil().CoilCenter)
                                         : ctx.state->SampleCenter();
  return kLocateDone;
}

}  // namespace sorbex::locate
