#include "locate/CheckMotorLimits.h"

#include <algorithm>

#include "bus/MotorDictionary.h"
#include "bus/TModule.h"
#include "locate/LocateMotor.h"
#include "locate/LocateStatus.h"
#include "locate/Touchdown.h"
#include "platform/Format.h"

namespace sorbex::locate {

using namespace bus::motor;

namespace {

constexpr double kBelowFloorMm = -10;
constexpr double kAboveTopMm = 10;
constexpr double kBelowTopMm = 2;
constexpr double kOffFloorMm = 1.5;
constexpr double kCurrentStep = 0.05;
constexpr std::int64_t kCurrentStepMs = 200;
constexpr std::int64_t kLimpMs = 5000;
constexpr std::int64_t kRedefineMs = 1000;
constexpr int kRedefineTries = 6;
constexpr int kRedefineBusy = 4;

struct Travel {
  double bottom = 0;
  double top = 0;
};

// Down into the bottom stop, let go there, then up into the top stop: both ends on the present
// scale.
int FindEnds(LocateMotor& m, Travel& ends) {
  bus::TMotor& motor = m.Motor();
  const config::TMotorCalibration& cal = m.Calibration();
  m.SetAmplitude(0);
  m.Write(kVelocity, cal.HomeVelocity);
  double unused = 0;
  m.Read(kPositionRegister, unused);
  m.SetAmplitude(cal.HomeAmplitude);
  m.Settle(cal.ScanDCfrequency);
  m.Write(kCurrentLimit, cal.HomeCurrentLimit);
  motor.StartOscillate();
  const bus::MoveReport down = m.Move(bus::TMotor::kStallThreshold, -1, kBelowFloorMm);
  m.SetAmplitude(0);
  m.Settle(cal.HomeFrequency);
  if (!m.EndedOnStop(down)) return m.MoveFailure("Motor limits: the move to the bottom stop", down);

  double c = cal.HomeCurrentLimit;
  do {
    c -= kCurrentStep;
    m.Write(kCurrentLimit, std::max(c, 0.0));
    m.Wait(kCurrentStepMs);
  } while (c >= kCurrentStep);
  c = 0;
  m.Write(kCurrentLimit, 0);
  m.Wait(kLimpMs);
  if (!m.Read(kPositionRegister, ends.bottom)) {
    m.Report("Motor limits: the bottom position could not be read");
    return kLocateFailed;
  }
  m.Move(bus::TMotor::kStallThreshold, 1, ends.bottom);
  do {
    c += kCurrentStep;
    m.Write(kCurrentLimit, c);
    m.Wait(kCurrentStepMs);
  } while (c < cal.HomeCurrentLimit - 0.055);
  m.Trace(platform::Format("Limits.2 max.i=%g", c));

  m.Move(bus::TMotor::kStallThreshold, 1, ends.bottom + kOffFloorMm);
  m.SetAmplitude(cal.HomeAmplitude);
  m.Settle(cal.HomeFrequency);
  motor.StartOscillate();
  const bus::MoveReport up = m.Move(bus::TMotor::kStallThreshold, 1, cal.MaxPosition + kAboveTopMm);
  m.SetAmplitude(0);
  if (!m.EndedOnStop(up)) return m.MoveFailure("Motor limits: the move to the top stop", up);
  if (!m.Read(kPositionRegister, ends.top)) {
    m.Report("Motor limits: the top position could not be read");
    return kLocateFailed;
  }
  if (m.Simulated()) {
    // A simulated motor has no stops: its travel is the configured one.
    ends.bottom = std::max(ends.bottom, cal.MinPosition);
    ends.top = std::min(ends.top, cal.MaxPosition);
  }
  m.Trace(platform::Format("Sample limits %.2f (%.2f,%.2f)", ends.top - ends.bottom, ends.top, ends.bottom));
  return m.Cancelled() ? kLocateCancelled : kLocateDone;
}

// Makes the top stop MaxPosition of the scale. True when the module took it.
bool RedefineTop(LocateMotor& m) {
  const config::TMotorCalibration& cal = m.Calibration();
  m.Write(kState, 1);
  m.Sleep(kRedefineMs);
  int written = 0;
  for (int i = 0; i < kRedefineTries && !m.Cancelled(); ++i) {
    m.Sleep(kRedefineMs);
    written = m.Write(kPositionRegister, cal.MaxPosition);
    if (written != kRedefineBusy) break;
  }
  if (written != 0) {
    m.Motor().Link().Status(1, platform::Format("Cannot redefine motor top at %.3f", cal.MaxPosition));
    return false;
  }
  return true;
}

}  // namespace

int CheckMotorLimits(const LocateContext& ctx, bool redefineTop, const bus::HardwareToken& token, std::stop_token stop) {
  ctx.state->ClearPendingLocateRow();
  const auto motor = ctx.motor ? ctx.motor() : nullptr;
  if (!motor) {
    if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, "Motor limits: the motor is not connected");
    return kLocateFailed;
  }
  LocateMotor m(ctx, *motor, stop);
  config::TMotorCalibration& cal = m.Calibration();
  m.Trace(platform::Format("Limits(%s) max.i=%g", redefineTop ? "-1" : "0", cal.HomeCurrentLimit));

  ClosingSteps closing([&] {
    m.SetAmplitude(0);
    m.Write(kCurrentLimit, cal.MeasureCurrentLimit);
  });
  Travel ends;
  if (const int found = FindEnds(m, ends); found != kLocateDone) return found;
  double travel = ends.top - ends.bottom;
  double bottom = ends.bottom;
  // Only a stop far enough above the bottom can be the top of the travel; anything lower is in the
  // way, and the scale stays as it is.
  const bool onTopStop = travel >= cal.MinTravel;
  if (redefineTop && onTopStop && RedefineTop(m)) {
    // The scale moved: the bottom found on the old one is where the new one puts it, until the
    // touchdown finds it exactly.
    bottom += cal.MaxPosition - ends.top;
    cal.MinPosition = bottom;
    motor->StartOscillate();
    double found = 0;
    if (const int touchdown = Touchdown(ctx, found, true, token, stop); touchdown != kLocateDone) {
      return touchdown == kLocateCancelled ? kLocateCancelled : kLocateFailed;
    }
    bottom = found;
    travel = cal.MaxPosition - bottom;
    m.Trace(platform::Format("Sample touchdown %.2f (%.2f,%.2f)", travel, cal.MaxPosition, bottom));
  }
  if (m.Cancelled()) return kLocateCancelled;
  // Ends that something in the way made are not the travel's: nothing is learned from them.
  if (onTopStop) {
    cal.MaxTravel = travel;
    cal.MinPosition = bottom;
    m.Move(bus::TMotor::kStallThreshold, -1, cal.MaxPosition - kBelowTopMm);
  }

  const auto module = ctx.acModule ? ctx.acModule() : nullptr;
  if (module && travel < module->Coil().CoilCC) return kTravelRestricted;
  if (travel < cal.MinTravel) return kTravelLimited;
  return kLocateDone;
}

}  // namespace sorbex::locate
