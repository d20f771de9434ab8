// Nulling the coilset's background with the module's trim coil: the standard variant asks the
// module to search the trim itself; the Vantor variant writes trim values from the coil file's
// tables, optionally followed by the module's target-phase nulling.
#include <algorithm>
#include <cmath>

#include "ac/AcImageResponse.h"
#include "ac/SorbexDictionary.h"
#include "ac/SorbexModule.h"
#include "platform/Format.h"
#include "platform/Services.h"

namespace sorbex::ac {
namespace {

bool NullingDeactivated() { return platform::Services::Get().activation().Deactivated(); }

// A stop of the run, or the option going away: either ends a nulling wait.
bool NullingStopped(const std::function<bool()>& stopRequested) {
  return NullingDeactivated() || (stopRequested && stopRequested());
}

}  // namespace

std::int64_t TSorbexModule::NullingTimeLimitMs(double duration) {
  const double ms = 4000.0 * duration;
  if (!(ms > static_cast<double>(kNullingMinLimitMs))) return kNullingMinLimitMs;
  return ms >= static_cast<double>(kNullingMaxLimitMs) ? kNullingMaxLimitMs : static_cast<std::int64_t>(ms);
}

double TSorbexModule::WrapPhaseDegrees(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  double wrapped = std::fmod(degrees, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  // A tiny negative remainder rounds up to 360 itself.
  if (wrapped >= 360.0) wrapped -= 360.0;
  return wrapped;
}

int TSorbexModule::NullCoil(int nullMode) {
  if (Simulated()) return 0;
  return SendSDO(param::kNullingCommand, nullMode);
}

// The typed write keeps the value in the simulation table when simulated.
int TSorbexModule::SetNullingField(double field) { return SendSDO(param::kNullingField, field); }

int TSorbexModule::SetNullingFrequency(double freq) {
  if (Simulated()) return 0;
  return SendSDO(param::kNullingFrequency, freq);
}

int TSorbexModule::SetNullingTime(double seconds) {
  if (Simulated()) return 0;
  return SendSDO(param::kNullingTime, seconds);
}

int TSorbexModule::SetDrTargetPhase(double phase) {
  if (Simulated()) return 0;
  return SendSDO(param::kTargetPhase, phase);
}

int TSorbexModule::GetNullingField(double& field) {
  field = 0;
  if (Simulated()) return 0;
  return ReadSDO(param::kNullingField, field);
}

// "Finished" until the module says otherwise: a caller must look at the result first.
int TSorbexModule::GetNullingStatus(int& status) {
  status = kNullingFinished;
  if (Simulated()) return 0;
  int value = 0;
  const int result = ReadSDO(param::kNullingStatus, value);
  if (result == 0) status = value;
  return result;
}

int TSorbexModule::NullSignal(double amplitude, double frequency, double duration, int iNulling, double targetPhase,
                              int& NullStatus, double& TrimRatio, double& TrimPhase,
                              const std::function<bool()>& stopRequested) {
  const int result = env_.vantorMode
                         ? NullSignalDR(amplitude, frequency, duration, iNulling, targetPhase, NullStatus, TrimRatio,
                                        TrimPhase, stopRequested)
                         : NullSignalStandard(amplitude, frequency, duration, NullStatus, TrimRatio, TrimPhase,
                                              stopRequested);
  // What the module uses now, whatever the nulling gave.
  GetTrimPhase(TrimPhase);
  GetTrimRatio(TrimRatio);
  return result;
}

int TSorbexModule::NullSignalStandard(double amplitude, double frequency, double duration, int& NullStatus,
                                      double& /*TrimRatio*/, double& /*TrimPhase*/,
                                      const std::function<bool()>& stopRequested) {
  const double maxField = calibration_->MaxNullingField;
  TraceSteps(platform::Format("AC nulling %g max %g Oe %g Hz", amplitude, maxField, frequency));
  int err = SetNullingField(amplitude > maxField ? maxField : amplitude);
  if (err == 0) err = SetNullingFrequency(frequency);
  if (err == 0) err = SetNullingTime(1);
  if (err == 0) err = NullCoil(1);
  const std::int64_t limitMs = NullingTimeLimitMs(duration);
  if (err == 0) {
    // The monotonic clock: the bus time stamp stands still while the link is down.
    const std::int64_t start = platform::MsClock();
    const bool simulated = Simulated();
    if (!simulated) Wait(kNullingSettleMs);
    for (;;) {
      if (!simulated) Wait(kNullingPollMs);
      err = GetNullingStatus(NullStatus);
      if (err == 0 && NullStatus == kNullingFailed) {
        err = kNullingFailedResult;
        break;
      }
      if (NullStatus == kNullingFinished) break;
      if (platform::MsClock() - start > limitMs) {
        err = kNullingTimeoutResult;
        break;
      }
      if (err != 0) break;
      if (NullingStopped(stopRequested)) {
        err = kNullingFailedResult;
        break;
      }
    }
  }
  if (err != 0) NullCoil(0);
  return err;
}

int TSorbexModule::NullSignalDR(double amplitude, double frequency, double /*duration*/, int iNulling,
                                double targetPhase, int& NullStatus, double& TrimRatio, double& TrimPhase,
                                const std::function<bool()>& stopRequested) {
  TrimRatio = 0;
  TrimPhase = 0;
  const config::TCoilCalibration& coil = *coil_;
  const int tables = std::min(coil.nTrimTables, static_cast<int>(coil.TrimRatioTable.size()));
  if (tables <= 0 || coil.TrimRatioTable[0].Count() == 0) return 0;

  int status = kNullingFinished;
  int err = GetNullingStatus(status);
  if (err != 0 || status != kNullingFinished) {
    // A module that has not nulled yet searches once at a token field first.
    NullSignalStandard(kDrFirstNullingField, frequency, 1, NullStatus, TrimRatio, TrimPhase, stopRequested);
  }

  // The first table that reaches the frequency holds the trim for it.
  for (int i = 0; i < tables; ++i) {
    const tables::TTableXY& ratios = coil.TrimRatioTable[static_cast<std::size_t>(i)];
    if (ratios.Count() == 0 || !(ratios.P(ratios.Count()).x >= frequency)) continue;
    const double ratio = TableValueAt(ratios, false, frequency);
    TrimRatio = ratio > 0 ? ratio : 0;
    TrimPhase = TableValueAt(coil.TrimPhaseTable[static_cast<std::size_t>(i)], false, frequency);
    break;
  }
  TrimPhase = WrapPhaseDegrees(TrimPhase);

  // The Vantor drive is small: the nulling field is the drive itself.
  if (err == 0) err = SetNullingField(amplitude);
  if (err == 0) err = SetNullingFrequency(frequency);
  if (err == 0) err = SetNullingTime(1);
  Wait(kDrStepMs);
  if (err == 0) err = GetNullingStatus(NullStatus);
  if (err == 0) err = SetTrimPhase(TrimPhase);
  if (err == 0) err = SetTrimRatio(TrimRatio);
  TraceSteps(platform::Format("VANTOR nulling err=%d h=%gOe f=%gHz ratio=%g phase=%g", err, amplitude, frequency,
                              TrimRatio, TrimPhase));
  Wait(kDrStepMs);

  if (iNulling == 2 && FwVersion >= kTargetPhaseFirmware) {
    err = SetDrTargetPhase(targetPhase - 90);
    if (err == 0) err = NullCoil(kNullingTargetPhaseCommand);
    if (err == 0) {
      Wait(kNullingSettleMs);
      status = kNullingTargetPhase;
      const std::int64_t start = platform::MsClock();
      while (status == kNullingTargetPhase) {
        if (NullingStopped(stopRequested)) {
          err = kDrStoppedResult;
          break;
        }
        if (platform::MsClock() - start > kTargetPhaseLimitMs) {
          err = kDrTimeoutResult;
          break;
        }
        Wait(kTargetPhasePollMs);
        err = GetNullingStatus(status);
      }
      // A failed search ends the stage as a failure, not as a finish.
      if (err == 0 && status == kNullingFailed) err = kDrTimeoutResult;
    }
  }

  if (err != 0) NullCoil(0);
  if (err != kDrStoppedResult) {
    // Measuring resumes either way; a failed nulling still reports its own failure.
    const int restart = StartMeasurement("VANTOR");
    if (err == 0) err = restart;
  }
  return err;
}

}  // namespace sorbex::ac
