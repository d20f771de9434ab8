/*
 * Wraps one motor for a single locate operation and passes the operation's stop token to every
 * wait, settle and move, so callers never hand over a token themselves. Cancellation joins the
 * token, the bus-wide MotionAbort flag and deactivation. Move folds a cancellation into the
 * report's outcome, and MoveFailure turns a report into the operation's result code. Report traces
 * the text and also puts it on the status line.
 */
#include "locate/LocateMotor.h"

#include <cmath>

#include "bus/BusHooks.h"
#include "bus/MotorDictionary.h"
#include "bus/TModule.h"
#include "locate/LocateStatus.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/Waits.h"
#include "services/SimulationBits.h"
#include "services/TraceList.h"

namespace sorbex::locate {

LocateMotor::LocateMotor(const LocateContext& ctx, bus::TMotor& motor, std::stop_token stop)
    : ctx_(ctx), motor_(motor), stop_(std::move(stop)) {}

bool LocateMotor::Simulated() const { return motor_.Simulated(); }

bool LocateMotor::Cancelled() const {
  // Move checks this after the move returns as well, so a stop that comes while the motor is
  // travelling still marks the move as aborted.
  return stop_.stop_requested() || bus::MotionAbort().load() ||
         platform::Services::Get().activation().Deactivated();
}

void LocateMotor::Wait(std::int64_t ms) {
  // Zero or negative durations return at once. Wait goes through the UI dispatcher's PumpWait with
  // the operation's token, while Sleep honours the activation token as well.
  if (Simulated() || ms <= 0) return;
  platform::UiDispatcher().PumpWait(ms, stop_);
}

void LocateMotor::Sleep(std::int64_t ms) {
  if (Simulated() || ms <= 0) return;
  platform::SleepUnlessStopped(platform::ProcessClock(), ms, platform::Services::Get().activation().Token(), stop_);
}

void LocateMotor::Settle(double frequency) { motor_.WaitForAmplitude(frequency, stop_); }

void LocateMotor::SetAmplitude(double amplitude) { motor_.SetAmplitude(amplitude, 0, stop_); }

bus::MoveReport LocateMotor::Move(double threshold, double direction, double target) {
  bus::MoveReport report;
  motor_.MoveToPosition(threshold, direction, target, &report, stop_);
  // An outcome that is already kAborted is kept. Otherwise a cancellation seen after the move
  // replaces a reached or stalled outcome, so no caller acts on a move that raced a stop.
  if (report.outcome != bus::MoveOutcome::kAborted && Cancelled()) report.outcome = bus::MoveOutcome::kAborted;
  return report;
}

bool LocateMotor::EndedOnStop(const bus::MoveReport& report) const {
  return report.outcome == bus::MoveOutcome::kStalled ||
         (Simulated() && report.outcome == bus::MoveOutcome::kReached);
}

int LocateMotor::Write(int param, double value) { return motor_.SendSDO(param, value); }

bool LocateMotor::Read(int param, double& value) {
  double read = 0;
  // A non-zero SDO status or a NaN or infinite reading leaves the caller's value as it was.
  if (motor_.ReadSDO(param, read) != 0 || !std::isfinite(read)) return false;
  value = read;
  return true;
}

void LocateMotor::Trace(const std::string& text) const {
  // With no logs the trace is dropped, and Report's status line is dropped too.
  if (ctx_.logs != nullptr) ctx_.logs->trace.Add(services::kTraceTouchdown, text, false);
}

void LocateMotor::Report(const std::string& text) const {
  Trace(text);
  if (ctx_.logs != nullptr) ctx_.logs->statusLine.Report(2, text);
}

int LocateMotor::MoveFailure(const std::string& what, const bus::MoveReport& report) const {
  // Cancelled is checked again, so a failure that happens together with a stop is returned as a
  // cancellation and puts no message on the status line. The position is printed with two
  // decimals, so 12.345 shows as 12.35 mm.
  if (report.outcome == bus::MoveOutcome::kAborted || Cancelled()) return kLocateCancelled;
  Report(platform::Format("%s %s at %.2f mm", what.c_str(), bus::MoveOutcomeText(report.outcome), report.position));
  return kLocateFailed;
}

}  // namespace sorbex::locate
