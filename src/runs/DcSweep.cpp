// The DC run's field and temperature sweeps: the targets, setting a field or a temperature on the
// platform, and the state machine that decides per point what is recorded and where to go next.
#include <algorithm>
#include <cmath>

#include "config/NotSetValue.h"
#include "datafile/DatafileRow.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/Services.h"
#include "runs/RunMeasure.h"
#include "services/PlatformText.h"

namespace sorbex::runs {

namespace {

using platform::FormatG;

// Polling period shared by all of the settle and wait loops below.
constexpr std::int64_t kStepMs = 100;
// The step budget is shared by the 5 s hold settle (50 steps), the wait for holding and the
// persistent-switch wait, about 10 s in all.
constexpr int kFieldSteps = 100;        // bound of one field setting, in 100 ms steps
// Includes the 20 steps of the 2 s settle, leaving at most 30 steps for the status wait.
constexpr int kTemperatureSteps = 50;   // bound of one temperature setting
constexpr std::int64_t kHoldSettleMs = 5000;
constexpr std::int64_t kTemperatureSettleMs = 2000;
constexpr std::int64_t kResendMs = 1000;
constexpr std::int64_t kTargetTimeoutMs = 60000;
constexpr int kHolding = 4;
constexpr int kPersistent = 1;
// Substituted when the platform reports all statuses as 0. It is neither settled nor an error in
// Classify, so the sweep just waits.
constexpr int kNoStatus = 16;

// Indexed by the integer value of SweepState passed from go in SweepStep, so the order must follow
// that enumeration. Out-of-range values clamp to HOMING or DONE.
const char* StateName(int state) {
  static const char* const names[] = {"HOMING", "WAITING", "MEASURE", "NEW_TARGET", "FINAL", "ERROR", "DONE"};
  return names[std::clamp(state, 0, 6)];
}

}  // namespace

void TRunMeasure::TraceSweep() {
  TraceRun("fHysteresis = " + std::to_string(static_cast<int>(sweep_.mode)));
  for (const auto& [name, value] : sweep_.trace) TraceRun(name + " = " + value);
  for (std::size_t i = 0; i < sweep_.endFields.size(); ++i) {
    TraceRun("  HysEndFields[" + std::to_string(i) + "] = " + FormatG(sweep_.endFields[i]));
  }
  // Matches the state StartSweep sets.
  TraceRun("HysteresisState = HOMING");
}

// Returns true once the platform accepts the command; PlatformCommand returning true means failure
// here. There is a single resend after 1 s, or at once under simulation. With no platform it
// returns false.
bool TRunMeasure::SendWithResend(const std::string& command, const std::string& traceText, const std::string& retraceText,
                                 std::stop_token stop) {
  if (env_.platform == nullptr) return false;
  // While a sequence is running, the command is prefixed with FORCE.
  const std::string sent = (env_.platform->SequenceStatus() != 0 ? "FORCE " : "") + command;
  std::string reply;
  TraceRun(traceText + sent);
  if (!env_.platform->PlatformCommand(sent, reply)) return true;
  if (!AcSimulated()) Wait(kResendMs, stop);
  TraceRun(retraceText + sent);
  return !env_.platform->PlatformCommand(sent, reply);
}

bool TRunMeasure::StartSweep(std::stop_token stop) {
  const SweepLimits limits = requests_.Limits();
  // Stepped sweeps visit setPoints, and other modes visit endFields. An empty endFields falls back
  // to setPoints.
  targets_ = sweep_.mode == SweepMode::Stepped ? sweep_.setPoints : sweep_.endFields;
  if (targets_.empty()) targets_ = sweep_.setPoints;
  scanFields_ = ScanFieldCursor(sweep_.mode == SweepMode::ScanFields ? sweep_.setPoints : std::vector<double>{});
  fActiveFieldN = 1;
  sweepState_ = SweepState::Homing;
  settledResultNumber_ = -1;
  lastFieldMode_ = -1;
  fStartWaiting = 0;
  fHysteresisRepsCount = 0;
  fDCCount = 1;
  // At least one point is recorded per target.
  fHysteresisRepsMax = std::max(1, sweep_.repetitions);
  fHysteresisKeepRatio = sweep_.keepRatio;
  fWaitForTime = sweep_.waitTime;
  // Starting at 100 makes the first KeepShare point record at once, since 100 plus the ratio is at
  // least 100.
  fKeepCount = 100;
  const int result = sweep_.type == SweepType::Field
                         ? SetSweepField(std::min(sweep_.stepMode, 1), limits.FieldRateMax, targets_.front(), stop)
                         : SetSweepTemperature(0.95 * limits.TempRateMax, targets_.front(), stop);
  return result == 0;
}

// Holds at the present field first: 5 s fixed, then up to the remaining steps until the status
// reads holding. Only then does it send the target in the given mode. With a persistent switch it
// waits while the magnet stays persistent or holding. Returns 0, or 1 after reporting a refused
// command.
int TRunMeasure::SetSweepField(int mode, double rate, double target, std::stop_token stop) {
  const SweepLimits limits = requests_.Limits();
  before_ = dc::NotSetFields();
  TraceRun("Hysteresis Set Field = " + FormatG(target) + " " + FormatG(rate) + " " + std::to_string(sweep_.approach) +
           " " + std::to_string(mode));
  rate = std::min(rate, 0.99 * limits.FieldRateMax);
  const dc::TFields now = ReadPlatformData();
  const double present = now[3] == config::NotSetValue ? 0 : now[3];
  sweepTarget_ = target;
  targetSetMs_ = NowMs();
  scanDistance_ = target - present;
  fStartWaiting = 0;
  // A move smaller than the field resolution in the same mode is skipped, e.g. present 1000,
  // target 1000.5, resolution 1. scanDistance_ becomes 0, which makes ScanFieldRecording record at
  // every call.
  if (std::fabs(scanDistance_) < limits.FieldResolution && mode == lastFieldMode_) {
    scanDistance_ = 0;
    return 0;
  }
  const auto fieldStatus = [this] {
    double field = 0;
    std::int32_t status = 0;
    if (env_.platform != nullptr) env_.platform->ReadField(field, status);
    return status;
  };
  int steps = 0;
  const std::string rateText = " " + FormatG(rate) + " " + std::to_string(sweep_.approach) + " ";
  if (!SendWithResend("FIELD " + FormatG(present) + rateText + "1", "Hysteresis Sending Holding Field = ",
                      "Hysteresis Resending Holding Field = ", stop)) {
    ReportRun(2, "Unable to Set Field for Hysteresis Measurement");
    return 1;
  }
  for (; steps < kHoldSettleMs / kStepMs && !StopRequested(stop); ++steps) Wait(kStepMs, stop);
  while (steps < kFieldSteps && !StopRequested(stop) && fieldStatus() != kHolding) {
    Wait(kStepMs, stop);
    ++steps;
  }
  if (!SendWithResend("FIELD " + FormatG(target) + rateText + std::to_string(mode), "Hysteresis Sending Field = ",
                      "Hysteresis Resending Field = ", stop)) {
    ReportRun(2, "Unable to Set Field for Hysteresis Measurement");
    return 1;
  }
  lastFieldMode_ = mode;
  // The switch is probed once and cached. A failed or unparsable reply counts as word 1, i.e. no
  // switch. Word 9 gives 9&8 = 8, so a switch is present.
  if (!persistentSwitch_) {
    std::string reply;
    const bool failed = env_.platform == nullptr || env_.platform->PlatformCommand("$DIP?", reply);
    const double word = failed ? 1 : services::ParseReply(reply, 0)[0];
    const int bits = word == config::NotSetValue || !std::isfinite(word) ? 1 : static_cast<int>(word);
    persistentSwitch_ = (bits & 8) != 0;
  }
  if (*persistentSwitch_) {
    for (int s = fieldStatus(); (s == kPersistent || s == kHolding) && steps < kFieldSteps && !StopRequested(stop);
         s = fieldStatus()) {
      Wait(kStepMs, stop);
      ++steps;
    }
  }
  TraceRun("HysteresisScanFieldX = " + FormatG(scanDistance_));
  TraceRun("SystemStepSize = " + FormatG(limits.FieldResolution));
  return 0;
}

// Sends the target, waits 2 s, then waits up to 30 more steps while the status still reads 1. An
// unknown or non-positive present temperature gives scanDistance_ 0.
int TRunMeasure::SetSweepTemperature(double rate, double target, std::stop_token stop) {
  const SweepLimits limits = requests_.Limits();
  before_ = dc::NotSetFields();
  rate = std::min(rate, limits.TempRateMax);
  TraceRun("Hysteresis Set Tempr = " + FormatG(target) + " " + FormatG(rate) + " " + std::to_string(sweep_.approach));
  ReportRun(0, "Setting Temperature to " + FormatG(target) + "K for Temperature measurement");
  const dc::TFields now = ReadPlatformData();
  const double present = now[2] != config::NotSetValue && now[2] > 0 ? now[2] : 0;
  sweepTarget_ = target;
  targetSetMs_ = NowMs();
  scanDistance_ = present > 0 ? target - present : 0;
  fStartWaiting = 0;
  if (!SendWithResend("TEMP " + FormatG(target) + " " + FormatG(rate) + " " + std::to_string(sweep_.approach),
                      "Hysteresis Sending Tempr = ", "Hysteresis Resending Tempr = ", stop)) {
    ReportRun(2, "Unable to Set Temperature for Measurement");
    return 1;
  }
  int steps = 0;
  for (; steps < kTemperatureSettleMs / kStepMs && !StopRequested(stop); ++steps) Wait(kStepMs, stop);
  const auto temperatureStatus = [this] {
    double t = 0;
    std::int32_t status = 0;
    if (env_.platform != nullptr) env_.platform->ReadTemperature(t, status);
    return status;
  };
  while (steps < kTemperatureSteps && !StopRequested(stop) && temperatureStatus() == 1) {
    Wait(kStepMs, stop);
    ++steps;
  }
  TraceRun("HysteresisScanFieldX = " + FormatG(scanDistance_));
  TraceRun("SystemStepTSize = " + FormatG(limits.TempRateMin));
  return 0;
}

// The wait clock starts at the first settled call after a new target, which zeroes fStartWaiting.
// It is at least 1, so 0 keeps meaning "not started". With waitTime 3 the result turns true 3000
// ms later. A status dropping out in between does not restart the clock.
bool TRunMeasure::Settled(int temperatureStatus, int fieldStatus) {
  if (temperatureStatus != 1 || (fieldStatus != 1 && fieldStatus != kHolding)) return false;
  const std::int64_t now = NowMs();
  if (fStartWaiting == 0) fStartWaiting = std::max<std::int64_t>(now, 1);
  return fWaitForTime == 0 || static_cast<double>(now - fStartWaiting) >= fWaitForTime * 1000;
}

// The lock-in averages without a pause: the window in progress when the platform is found settled
// began before that, part of it at the previous set point. Only a window begun after it is the
// set point's own; whatever the settling wait, a point at the set point is never older.
void TRunMeasure::NoteSettledResult() {
  int number = 0;
  // If the number cannot be read, the result after the last one seen is assumed.
  settledResultNumber_ = module_->GetResultNumber(number) == 0 ? number : lastResultNumber_ + 1;
  TraceRun("Settled at result " + std::to_string(settledResultNumber_));
}

// Settled at 7: last results 7 and 8 are rejected, and 9 is accepted. A count below 7 means
// RestartLockin reset the counter. -1 means nothing was noted, and both are accepted.
bool TRunMeasure::MeasuredSinceSettled() const {
  // A lock-in restarted since counts afresh, from a window begun after its start.
  return settledResultNumber_ < 0 || lastResultNumber_ < settledResultNumber_ ||
         lastResultNumber_ > settledResultNumber_ + 1;
}

// Returns 0 to send SweepStep to Error, 2 to record a point, and 3 to drive KeepShare or
// ScanFields recording while moving. 1 does nothing. In field sweeps, near means within the larger
// of 10% of the distance and 1, e.g. 500 for a 5000 move. A holding or persistent magnet still
// counts as arrived 60 s after the target was set.
int TRunMeasure::Classify(int temperatureStatus, int fieldStatus) {
  if (sweep_.type == SweepType::Temperature) {
    const int s = temperatureStatus;
    if (s >= 13 && s <= 15) return 0;
    if (s == 1) return 2;
    if (s == 2 || s == 5 || s == 6) return 3;
    return 1;
  }
  const int s = fieldStatus;
  if (s >= 9 && s <= 15) return 0;
  if (s == 1 || s == kHolding) {
    const double field = fMeasure.fMeasureData.fField;
    const bool near = field != config::NotSetValue &&
                      std::fabs(field - sweepTarget_) <= std::max(0.1 * std::fabs(scanDistance_), 1.0);
    if (near) {
      TraceRun("HYS_STATE_MEASURE magnet persistent/holding near target");
      return 2;
    }
    if (NowMs() - targetSetMs_ > kTargetTimeoutMs) {
      TraceRun("HYS_STATE_MEASURE magnet timeout");
      return 2;
    }
    return 1;
  }
  if (s == 6 || s == 7) return 3;
  return 1;
}

// A stop during the AC run returns with the lock-in left on the AC side and without re-preparing
// DC.
void TRunMeasure::RunAcInSweep(int count, std::stop_token stop) {
  // The AC run is this sweep's: the sequence's hold stays with the sweep, and the lock-in goes back
  // to DC detection afterwards.
  const bool waiting = requests_.SequenceWaiting.exchange(false);
  requests_.StoreAc(sweep_.ac);
  requests_.ACStartRequest = true;
  module_->SendSDO(kLockinVsmSwitch, 0);
  if (acRun_) acRun_(sweep_.ac, count, *token_, stop);
  requests_.ACStartRequest = false;
  if (waiting) requests_.SequenceWaiting = true;
  if (StopRequested(stop)) return;
  module_->SendSDO(kLockinVsmSwitch, 1);
  if (!Reprepare(stop)) ReportRun(2, "Unable to return to the DC measurement after the AC measurement");
  before_ = dc::NotSetFields();
}

void TRunMeasure::RecordSweepPoint(std::stop_token stop) {
  if (sweep_.runDc) AppendRow(lastRow_);
  ++fHysteresisRepsCount;
  // fDCCount runs one ahead of the points taken and becomes the next row's measurement number. The
  // AC run receives it too.
  fDCCount = fHysteresisRepsCount + 1;
  fMeasure.fMeasureData.measurementNumber = fDCCount;
  if (sweep_.runAc) RunAcInSweep(fDCCount, stop);
}

void TRunMeasure::ScanFieldRecording(std::stop_token stop) {
  const auto& data = fMeasure.fMeasureData;
  const double present = sweep_.type == SweepType::Temperature ? data.fTemperature : data.fField;
  if (present == config::NotSetValue) return;
  // Up, with target 10000 and a 10000 move, the error is 1000: 8500 is still short and records if
  // the cursor's next field was passed. 9500 is close enough to return without recording.
  const double error = std::max(0.1 * std::fabs(scanDistance_), 1.0);
  TraceRun("CurrentField = " + FormatG(present));
  TraceRun("fActiveFieldN = " + std::to_string(fActiveFieldN));
  TraceRun("CurrentFieldError = " + FormatG(error));
  if (scanDistance_ == 0) {
    TraceRun("HysteresisScanFieldX = 0, writing data");
    RecordSweepPoint(stop);
    return;
  }
  const bool up = scanDistance_ > 0;
  const bool short_ = up ? present < sweepTarget_ - error : present > sweepTarget_ + error;
  if (!short_) return;
  TraceRun("Not at final Field, recording data");
  TraceRun("fActiveScanFieldN = " + std::to_string(scanFields_.Index()));
  if (!scanFields_.Reached(present, up)) {
    TraceRun("skipping data");
    return;
  }
  TraceRun(up ? "Passed field plus side, writing data" : "Passed field minus side, writing data");
  RecordSweepPoint(stop);
  // Once the repetitions for this scan field are done, the cursor moves beyond it and the counts
  // start again.
  if (fHysteresisRepsCount >= fHysteresisRepsMax) {
    TraceRun(up ? "Passed field plus side, finished reps" : "Passed field minus side, finished reps");
    scanFields_.AdvancePast(present, up);
    fHysteresisRepsCount = 0;
    fDCCount = 1;
  }
}

// Advances the sweep by one point. Returns false once Done or stopped, with failed set on a
// set-point failure or an error state. NewTarget, Final and Error are handled in the same call
// that enters them, so one call can pass from a recorded point straight to the next target.
bool TRunMeasure::SweepStep(std::stop_token stop, bool& failed) {
  const datafile::PlatformStatuses raw = datafile::StatusesFromPlatform(fMeasure.fMeasureData);
  const bool none = raw.temperature == 0 && raw.field == 0 && raw.chamber == 0;
  const int temperatureStatus = none ? kNoStatus : raw.temperature;
  const int fieldStatus = none ? kNoStatus : raw.field;
  const SweepLimits limits = requests_.Limits();
  const auto go = [this](SweepState next) {
    sweepState_ = next;
    TraceRun(std::string("HysteresisState = ") + StateName(static_cast<int>(next)));
  };
  switch (sweepState_) {
    case SweepState::Homing:
      // Non-stepped modes record at the first target until the repetitions are done. Stepped mode
      // instead waits for a result begun after settling.
      if (!Settled(temperatureStatus, fieldStatus)) break;
      if (sweep_.mode == SweepMode::Stepped) {
        NoteSettledResult();
        go(SweepState::Measure);
        break;
      }
      RecordSweepPoint(stop);
      if (fHysteresisRepsCount >= fHysteresisRepsMax) go(SweepState::NewTarget);
      break;
    case SweepState::Waiting:
      // Counts restart on every waiting call, so the next target begins with no points.
      fHysteresisRepsCount = 0;
      fKeepCount = 100;
      TraceRun("HYS_STATE_WAITING Stat = " + std::to_string(fieldStatus));
      if (Settled(temperatureStatus, fieldStatus)) {
        NoteSettledResult();
        go(SweepState::Measure);
      }
      break;
    case SweepState::Measure: {
      const int klass = Classify(temperatureStatus, fieldStatus);
      TraceRun("HYS_STATE_MEASURE Stat = " + std::to_string(sweep_.type == SweepType::Temperature ? temperatureStatus : fieldStatus) +
               "  HysMeasureState = " + std::to_string(klass));
      if (klass == 0) {
        go(SweepState::Error);
      } else if (klass == 2 && sweep_.mode == SweepMode::Stepped && !MeasuredSinceSettled()) {
        TraceRun("HYS_STATE_MEASURE result begun before settling, skipped");
      } else if (klass == 2) {
        RecordSweepPoint(stop);
        if (fHysteresisRepsCount >= fHysteresisRepsMax) go(SweepState::NewTarget);
      } else if (klass == 3 && sweep_.mode == SweepMode::KeepShare) {
        fKeepCount += fHysteresisKeepRatio;
        if (fKeepCount >= 100) {
          RecordSweepPoint(stop);
          fKeepCount = 0;
        }
      } else if (klass == 3 && sweep_.mode == SweepMode::ScanFields) {
        ScanFieldRecording(stop);
      }
      break;
    }
    default: break;
  }
  if (StopRequested(stop)) return false;
  // The states that need no point of their own follow at once.
  if (sweepState_ == SweepState::NewTarget) {
    fHysteresisRepsCount = 0;
    fDCCount = 1;
    fKeepCount = 100;
    // fActiveFieldN is 1-based. The target just left is kept to skip scan fields equal to it.
    const double passed = targets_[static_cast<std::size_t>(fActiveFieldN - 1)];
    ++fActiveFieldN;
    if (fActiveFieldN > static_cast<int>(targets_.size())) {
      go(SweepState::Final);
    } else {
      const double next = targets_[static_cast<std::size_t>(fActiveFieldN - 1)];
      const int set = sweep_.type == SweepType::Field ? SetSweepField(std::min(sweep_.stepMode, 1), sweep_.sweepRate, next, stop)
                                                       : SetSweepTemperature(sweep_.sweepRate, next, stop);
      if (set != 0) {
        failed = true;
        return false;
      }
      // The turning point was recorded on arrival; the way back starts past it.
      while (scanFields_.Next() && *scanFields_.Next() == passed) scanFields_.AdvancePast(passed, next > passed);
      // Only stepped sweeps wait for settling again; the others record while the field moves.
      go(sweep_.mode == SweepMode::Stepped ? SweepState::Waiting : SweepState::Measure);
    }
  }
  if (sweepState_ == SweepState::Final) {
    fHysteresisRepsCount = 0;
    fDCCount = 1;
    if (sweep_.type == SweepType::Field && !sweep_.endFields.empty()) {
      // The return value is ignored: the sweep ends Done either way.
      SetSweepField(sweep_.endMode, limits.FieldRateMax, sweep_.endFields.back(), stop);
    }
    go(SweepState::Done);
  }
  if (sweepState_ == SweepState::Error) {
    fHysteresisRepsCount = 0;
    fDCCount = 1;
    ReportRun(2, sweep_.type == SweepType::Field ? "Magnet error, unable to complete Hysteresis Measurement"
                                                 : "Temperature error, unable to complete Hysteresis Measurement");
    failed = true;
    go(SweepState::Done);
  }
  return sweepState_ != SweepState::Done;
}

}  // namespace sorbex::runs
