// The DC run's set-up: the command's copy into the measurement record, and the motor and the
// lock-in brought to the run's position, amplitude, frequencies and averaging time.
#include <cmath>

#include "ac/SorbexDictionary.h"
#include "bus/MotorDictionary.h"
#include "config/NotSetValue.h"
#include "platform/Format.h"
#include "runs/RunMeasure.h"

namespace sorbex::runs {

namespace {

// Threshold used for every "already there" test below: position in mm, amplitude, motor frequency,
// averaging time and lock-in frequency. A difference above 0.01 forces a move, a new oscillation
// or a lock-in restart.
constexpr double kTolerance = 0.01;
// Remains the position only if the read fails. In that case needMove, newAmplitude and
// newFrequency are all forced true anyway.
constexpr double kUnreadablePosition = -999;
constexpr int kMeasureModeDc = 2;
// Written as the gain when the command asks for autorange, in place of FixedGain.
constexpr double kAutorangeGain = -2;

// The status follows "1.", so status 5 reads "code 1.5" and status -1 reads "code 1.-1".
std::string ModuleErrorText(int status) {
  return "SORBEX Module error, unable to start measurement code 1." + std::to_string(status) +
         ". Try to deactivate and reactivate the Option It may be necessary to power cycle the SORBEX module";
}

}  // namespace

// Returns 0 when the run may start, or 1 after reporting invalid parameters. fMeasure is rebuilt
// from scratch, so nothing from a previous run survives in the record.
int TRunMeasure::LoadSetup(const DcMeasureCommand& command) {
  fMeasure = dc::TVsmMeasurement{};
  auto& setup = fMeasure.fMeasureSetup;
  setup.fMeasureType = ac::kMeasureTypeDc;
  setup.fDataFlags = command.DataFlags;
  setup.fQmapFlags = command.QmapFlags;
  setup.fDuration = command.Duration;
  setup.fRepetitions = command.Repetitions;
  setup.fFrequency = command.Frequency;
  setup.fAmplitude = command.Amplitude;
  setup.fAutorangeMode = command.AutorangeMode;
  setup.fFixedGain = command.FixedGain;
  fMeasure.fCenter = env_.sampleCenter ? env_.sampleCenter() : config::NotSetValue;
  // A run is continuous when a sweep is active or MeasureType is 0. Otherwise it counts
  // Repetitions.
  fContinuous = sweep_.Active() || command.MeasureType == 0;
  fMeasure.fInteractive = command.interactive == 1;
  notices_.Reset();
  lastGoodMotion_.reset();
  // The !(x > 0) form also rejects NaN. Summing the three values catches an infinity in any of
  // them, e.g. Duration 1, Frequency inf and Amplitude 2 sum to inf and fail.
  if (!(setup.fDuration > 0) || !(setup.fFrequency > 0) || !(setup.fAmplitude > 0) ||
      !std::isfinite(setup.fDuration + setup.fFrequency + setup.fAmplitude)) {
    ReportRun(2, "Unable to Start Measurement, Invalid Parameters");
    return 1;
  }
  return 0;
}

// Needs fMotorFrequency already set, as PrepareDC does before calling it. The wait covers one
// averaging window plus 100 ms, e.g. Duration 1 s waits 1100 ms, and is skipped under simulation.
// lastResultNumber_ restarts at 0, which MeasuredSinceSettled reads as a fresh lock-in.
void TRunMeasure::RestartLockin(const std::string& label, std::stop_token stop) {
  const auto& setup = fMeasure.fMeasureSetup;
  module_->SetAveragingTime(0, setup.fDuration, 0, fMeasure.fMeasureData.fMotorFrequency);
  module_->SetDriveField(0);
  module_->SetDriveFrequency(plan_.lockinHz);
  module_->WriteGain(setup.fAutorangeMode != 0 ? kAutorangeGain : setup.fFixedGain);
  module_->SetMeasureMode(kMeasureModeDc, 0);
  module_->StartMeasurement(label);
  if (!AcSimulated()) Wait(static_cast<std::int64_t>(setup.fDuration * 1000) + 100, stop);
  lastResultNumber_ = 0;
}

// Returns kPrepareFailed with a message, or 0 on success or on a stop. Each device setting is only
// redone when its read-back differs from the plan.
int TRunMeasure::PrepareDC(std::string& message, std::stop_token stop) {
  message.clear();
  const auto& setup = fMeasure.fMeasureSetup;
  auto& data = fMeasure.fMeasureData;
  // The requested frequency is split into the motor's oscillation frequency and the lock-in's
  // drive frequency.
  plan_ = PlanDcFrequencies(setup.fFrequency);
  data.fFrequency = plan_.motorHz;
  const double centre = env_.sampleCenter ? env_.sampleCenter() : config::NotSetValue;
  // Without a centre the move would go to the bottom of travel and every point be taken there.
  if (centre == config::NotSetValue) {
    message = "Unable to Start Measurement, the sample is not centred";
    return kPrepareFailed;
  }

  bool restartLockin = true;
  const int status = module_->GetMeasureStatus();
  // Status -1 or 6 keeps the lock-in as it is for now; the read-back checks below can still force
  // a restart. Status 2 keeps it only if the low two mode bits already say DC, e.g. mode 6 gives
  // 6&3 = 2. Railed statuses 3 and 4 keep the restart.
  if (status == -1 || status == 6) {
    restartLockin = false;
  } else if (status == 2) {
    int mode = 0;
    restartLockin = !(module_->ReadSDO(ac::param::kMode, mode) == 0 && (mode & 3) == kMeasureModeDc);
  } else if (status == 3 || status == 4) {
    ReportRun(2, "SORBEX Lockin is railed, attempting to restart");
  }

  double position = kUnreadablePosition;
  const bool positionRead = motor_->ReadSDO(bus::motor::kActualPosition, position) == 0;
  const bool needMove = !positionRead || std::fabs(position - centre) > kTolerance;
  bool newAmplitude = !positionRead || std::fabs(motor_->Status.LastAmplitude.load() - setup.fAmplitude) > kTolerance;
  bool newFrequency = !positionRead || std::fabs(motor_->Status.LastFrequency.load() - plan_.motorHz) > kTolerance;
  double drive = 0;
  // The restart is forced when the averaging time differs from Duration, when the drive field
  // cannot be read or when it is nonzero.
  if (!positionRead || std::fabs(module_->GetAveragingTime() - setup.fDuration) > kTolerance ||
      module_->GetDriveField(drive) != 0 || drive != 0) {
    restartLockin = true;
  }
  double lockinFrequency = 0;
  // A wrong or unreadable lock-in frequency also resets the motor frequency, since both come from
  // the same plan.
  if (module_->GetDriveFrequency(lockinFrequency) != 0 || std::fabs(lockinFrequency - plan_.lockinHz) > kTolerance) {
    restartLockin = true;
    newFrequency = true;
  }
  const bool motorNeeds = needMove || newAmplitude || newFrequency;
  // Measurement stops before either the motor or the lock-in is changed.
  if (motorNeeds || restartLockin) module_->StopMeasurement(false);
  motor_->SendSDO(bus::motor::kCurrentLimit, motor_->Calibration.MeasureCurrentLimit);

  if (needMove) {
    ReportRun(0, "Moving motor to " + platform::Format("%.2f", centre) + " mm ...");
    motor_->SendSDO(bus::motor::kVelocity, motor_->Calibration.TouchdownSlowVelocity);
    // The relative distance comes from the read position, e.g. centre 10 and position 9.5 move 0.5
    // mm at the slow touchdown velocity.
    motor_->MoveToPosition(0.05, centre - position, centre);
    Wait(kMoveSettleMs, stop);
  }
  // A stop here returns 0, not kPrepareFailed, so the caller sees no preparation error.
  if (StopRequested(stop)) return 0;
  if (motorNeeds) {
    motor_->SetOscillation(setup.fAmplitude, plan_.motorHz);
    motor_->WaitForAmplitude(plan_.motorHz);
  }
  // The motion results cover the time since they were last read: read once here, so that the
  // first point's amplitude is not averaged over the ramp up.
  bus::TMotorResults discarded;
  motor_->ReadMotorResults(bus::motor::kResults, discarded);
  double motorFrequency = 0;
  // Falls back to the requested frequency when the motor's own frequency cannot be read.
  // RestartLockin uses this value for the averaging time.
  data.fMotorFrequency =
      motor_->ReadSDO(bus::motor::kFrequency, motorFrequency) == 0 ? motorFrequency : setup.fFrequency;
  if (restartLockin) RestartLockin("run DC", stop);

  const int started = module_->GetMeasureStatus();
  // Only 2, or a status outside the listed ones, counts as started. 3 and 4 are railing messages,
  // and every other listed status gets the module error text.
  switch (started) {
    case 2:
      return 0;
    case 3:
      message = "Signal railed while starting measurment, measure cancelled";
      return kPrepareFailed;
    case 4:
      message = "Signal railed during measurment, measure cancelled";
      return kPrepareFailed;
    case -1:  // the status could not be read: every point would time out
    case 0:
    case 1:
    case 5:
    case 6:
      message = ModuleErrorText(started);
      return kPrepareFailed;
    default:
      return 0;
  }
}

}  // namespace sorbex::runs
