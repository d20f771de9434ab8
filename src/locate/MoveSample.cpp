/*
 * Moves the motor straight to the requested position, clamped to the calibration's limits, at the
 * calibration's move velocity. The move's outcome and bus status become a locate result.
 */
#include "locate/MoveSample.h"

#include <algorithm>

#include "bus/MotorDictionary.h"
#include "locate/LocateMotor.h"
#include "locate/LocateStatus.h"

namespace sorbex::locate {

int MoveSample(const LocateContext& ctx, double position, const bus::HardwareToken&, std::stop_token stop) {
  const auto motor = ctx.motor ? ctx.motor() : nullptr;
  if (!motor) {
    if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, "Moving the sample failed: the motor is not connected");
    return kLocateFailed;
  }
  LocateMotor m(ctx, *motor, stop);
  const config::TMotorCalibration& cal = m.Calibration();
  // With MinPosition 0 and MaxPosition 60, a request for 75 moves to 60 and a request for -3 moves
  // to 0.
  const double target = std::min(std::max(position, cal.MinPosition), cal.MaxPosition);
  m.Write(bus::motor::kVelocity, cal.MoveVelocity);
  bus::MoveReport report;
  // The motor is called directly rather than through m.Move, so that the bus status of the move is
  // available. The move uses the stall threshold and direction 0.
  const int status = motor->MoveToPosition(bus::TMotor::kStallThreshold, 0, target, &report, stop);
  if (report.outcome == bus::MoveOutcome::kReached && status == 0) return kLocateDone;
  // The move arrived but the bus reported a non-zero status; that status is passed up as the
  // result.
  if (report.outcome == bus::MoveOutcome::kReached) return status;
  return m.MoveFailure("Moving the sample failed: the move", report);
}

}  // namespace sorbex::locate
