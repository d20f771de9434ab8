/*
 * Carries out one measurement point: moving the sample, waiting for the lock-in module's next
 * result and unpacking its data block. WaitForNewMeasure reads the current result number and calls
 * WaitForResultAfter once or twice. WaitForResultAfter polls the number and the measure status
 * until one of these decides the wait: a new result, a stop, a bus failure, a stall or the
 * deadline. Every wait and retry goes through the ResultWait's pass callable and every diagnostic
 * through its trace, so a caller can drive time and capture the messages.
 */
#include "runs/PointProcedure.h"

#include <cmath>

#include "ac/SorbexDictionary.h"
#include "bus/MotorDictionary.h"
#include "config/NotSetValue.h"
#include "platform/Format.h"
#include "platform/Services.h"

namespace sorbex::runs {

namespace {

// When the callable is set, time passes under the caller's control instead of the process clock's.
void Pass(const ResultWait& wait, std::int64_t ms) {
  if (wait.pass) {
    wait.pass(ms);
  } else {
    platform::ProcessClock().SleepFor(ms);
  }
}

void Trace(const ResultWait& wait, const std::string& text) {
  if (wait.trace) wait.trace(text);
}

// One retry after 100 ms, as a single lost frame should not end a point.
int ReadNumber(ac::TSorbexModule& module, const ResultWait& wait, int& n) {
  if (module.GetResultNumber(n) == 0) return 0;
  Pass(wait, 100);
  return module.GetResultNumber(n);
}

}  // namespace

std::int64_t ResultDeadlineMs(double averagingS) {
  // Zero, negative, NaN and infinite times all fall back to 1 s; the negated comparison also
  // catches NaN. 2 s gives ceil(6000) + 10000 = 16000 ms, and 0.0004 s gives ceil(1.2) + 10000 =
  // 10002 ms.
  if (!(averagingS > 0) || !std::isfinite(averagingS)) averagingS = 1;
  return static_cast<std::int64_t>(std::ceil(3000 * averagingS)) + 10000;
}

ResultWaitOutcome WaitForResultAfter(ac::TSorbexModule& module, int after, const ResultWait& wait) {
  ResultWaitOutcome out;
  std::int64_t stalledSince = -1;
  // Each pass checks, in this order, the stop callable, the result number, the status, the stall
  // limit and the deadline. The first that decides ends the wait; otherwise the loop sleeps
  // pollMs, so a stop is seen at most one poll late.
  for (;;) {
    if (wait.stop && wait.stop()) {
      out.code = kPointStopped;
      return out;
    }
    int n = 0;
    if (ReadNumber(module, wait, n) != 0) {
      Trace(wait, "Unable to read measurement sequence number[2]");
      out.code = kPointBusError;
      return out;
    }
    out.number = n;
    // Zero means no result yet, so with after 0 the wait only ends here once the module reports 1
    // or more.
    if (n > 0 && n != after) {
      out.code = 0;
      return out;
    }
    const int status = module.GetMeasureStatus();
    out.status = status;
    const std::int64_t now = platform::MsClock();
    if (status == -1) {
      Trace(wait, "GetMeasureStatus, CAN i/o");
      out.code = kPointBusError;
      return out;
    }
    if (status == 0) {
      Trace(wait, "SORBEX_MEASURE_STATUS_IDLE, Measurement stalled or failed to start");
      out.code = kPointLockinError;
      return out;
    }
    // Status 2 counts as measuring and restarts the stall timer. Any other status apart from -1
    // and 0 must last stalledMs without a break before the point fails.
    if (status == 2) {
      stalledSince = -1;
    } else {
      if (stalledSince < 0) stalledSince = now;
      if (now - stalledSince >= wait.stalledMs) {
        // An overload before the start's first result is the signal's as much as one after it:
        // a lower gain may take it, the lock-in has not failed.
        const bool railed = ac::measure::Railed(status);
        Trace(wait, railed ? "Measurement railed." : "Measurement failed to start digital lockin.");
        out.code = railed ? kPointRailed : kPointLockinError;
        return out;
      }
    }
    // deadlineMs is compared with MsClock directly, so it is an absolute time, not a duration.
    if (now >= wait.deadlineMs) {
      Trace(wait, platform::Format("Measurement stalled: no new result (status %d, result %d)", status, n));
      out.code = kPointLockinError;
      return out;
    }
    Pass(wait, wait.pollMs);
  }
}

ResultWaitOutcome WaitForNewMeasure(ac::TSorbexModule& module, const ResultWait& wait) {
  Trace(wait, "Wait for new measure");
  int n0 = 0;
  if (ReadNumber(module, wait, n0) != 0) {
    Trace(wait, "Unable to read measurement sequence number[1]");
    ResultWaitOutcome out;
    out.code = kPointBusError;
    return out;
  }
  // A zero number means no result since the start. The first result is waited for and skipped, and
  // the wait below takes the next one.
  if (n0 == 0) {
    const ResultWaitOutcome first = WaitForResultAfter(module, 0, wait);
    if (first.code != 0) return first;
    n0 = first.number;
  }
  return WaitForResultAfter(module, n0, wait);
}

int ReadPoint(ac::TSorbexModule& module, AcPoint& point, ac::TSorbexDataBlock& block, ac::TRawMeasureResults& raw) {
  const int status = module.ReadResults(block, raw);
  if (status != 0) return status;
  point.signal = {block.InPhaseVoltage, block.QuadVoltage};
  point.signalStd = {block.InPhaseStdDev, block.QuadStdDev};
  point.cal = {block.InPhaseVoltageCh2, block.QuadVoltageCh2};
  point.calStd = {block.InPhaseStdDevCh2, block.QuadStdDevCh2};
  point.time = raw.time;
  point.h = {};
  point.hStd = {};
  // The block's slots hold the harmonics present, in increasing order.
  std::size_t slot = 0;
  // Bit k - 1 of harmonicMask marks harmonic k present. With bits 2 and 4 set (harmonics 3 and 5),
  // slot 0 goes to h[1] and slot 1 to h[3]. The loop stops at the tenth harmonic or when the slots
  // run out, and absent harmonics stay zeroed from above.
  for (int k = 2; k <= 10 && slot < ac::kBlockHarmonics; ++k) {
    if (((block.harmonicMask >> (k - 1)) & 1) == 0) continue;
    const auto& s = block.h[slot++];
    const auto i = static_cast<std::size_t>(k - 2);
    point.h[i] = {s.inPhase, s.quadrature};
    point.hStd[i] = {s.inPhaseStdDev, s.quadStdDev};
  }
  return 0;
}

int MoveSampleTo(bus::TMotor& motor, double sampleCentre, double offsetMm, bool* moved) {
  if (moved != nullptr) *moved = false;
  if (sampleCentre == config::NotSetValue || !std::isfinite(sampleCentre)) return kPointNoCentre;
  const double target = sampleCentre + offsetMm;
  double position = 0;
  const int read = motor.ReadSDO(bus::motor::kActualPosition, position);
  // A failed position read skips this early return and makes the move go in the positive
  // direction.
  if (read == 0 && std::fabs(position - target) <= 0.02) return 0;
  if (motor.FaultState() != 0) return kPointMotorFault;
  const double direction = read == 0 && target < position ? -1 : 1;
  bus::MoveReport report;
  // moved turns true before the move is attempted, so it also reads true when the move then fails.
  if (moved != nullptr) *moved = true;
  const int status = motor.MoveToPosition(bus::TMotor::kStallThreshold, direction, target, &report);
  if (status != 0) return status;
  if (report.outcome != bus::MoveOutcome::kReached) return kPointMotorFault;
  return 0;
}

bool ModulesOffline(bus::TMotor& motor, ac::TSorbexModule& module) {
  if (motor.MotorOffline() || motor.MotorOffline()) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int gain = 0;
    // A failed read and a reported gain of zero both count as no answer; one good nonzero gain in
    // two attempts is enough.
    if (module.ReadSDO(ac::param::kGain, gain) == 0 && gain != 0) return false;
  }
  return true;
}

}  // namespace sorbex::runs
