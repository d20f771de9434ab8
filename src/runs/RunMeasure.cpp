/*
 * Runs the measurement thread's loop and the life of a DC run: taking a start request, claiming
 * the hardware, preparing, measuring the points, ending the run and later parking the motor. Loop
 * wakes on RunWakeEvent or after kIdleWaitMs, serves an AC request before a DC one, and parks the
 * motor only when a run's end time is pending. RunDc keeps the hardware token, the module and the
 * motor in members until EndRun drops them. The requests, the hold releases and the status reports
 * are the state shared with the owner, the windows and a waiting sequence.
 */
#include "runs/RunMeasure.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "config/NotSetValue.h"
#include "datafile/DatafileRow.h"
#include "dc/PlatformFields.h"

#include "ac/SorbexDictionary.h"
#include "bus/MotorDictionary.h"
#include "platform/Activation.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "services/SimulationBits.h"
#include "services/TraceList.h"

namespace sorbex::runs {

namespace {

bool Deactivated() { return platform::Services::Get().activation().Deactivated(); }

}  // namespace

TRunMeasure::TRunMeasure(RunEnvironment env, RunRequests& requests, AcRunStarter acRun)
    : env_(std::move(env)), requests_(requests), acRun_(std::move(acRun)) {
  // Without a starter the thread runs its own TACMeasure, and the starter built here ignores the
  // command and the count. The requests are cleared so that none left from before construction
  // starts a run.
  if (!acRun_) {
    acMeasure_ = std::make_unique<TACMeasure>(env_, requests_);
    acRun_ = [this](const AcMeasureCommand&, int, const bus::HardwareToken& token, std::stop_token stop) {
      acMeasure_->StartMeasure(token, stop);
    };
  }
  requests_.ACStartRequest = false;
  requests_.DCStartRequest = false;
  requests_.DCStopRequest = false;
  requests_.DCPauseRequest = false;
}

TRunMeasure::~TRunMeasure() { Stop(); }

void TRunMeasure::Start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
}

// Signalling the wake event after the stop request ends the idle wait at once rather than at its
// timeout.
void TRunMeasure::Stop() {
  if (!thread_.joinable()) return;
  requests_.StopAll();
  thread_.request_stop();
  requests_.RunWakeEvent.Signal();
  thread_.join();
}

std::int64_t TRunMeasure::NowMs() const { return env_.clock->NowMs(); }

// Returns false at once when already stopped or deactivated. Otherwise it returns false when the
// sleep was cut short or deactivation came during it.
bool TRunMeasure::Wait(std::int64_t ms, std::stop_token stop) {
  if (stop.stop_requested() || Deactivated()) return false;
  return env_.clock->SleepFor(ms, stop) && !Deactivated();
}

bool TRunMeasure::AcSimulated() const {
  return env_.simulationMask != nullptr && (env_.simulationMask->load() & services::kSimAcModule) != 0;
}

void TRunMeasure::ReportRun(int level, const std::string& text) {
  // The same text again within a second says nothing new.
  const std::int64_t now = NowMs();
  // Example: the same text at 0 ms and at 600 ms is reported once. At 1200 ms it is reported
  // again, since 1200 - 0 is not under 1000.
  if (text == lastReport_ && now - lastReportMs_ < 1000) return;
  lastReport_ = text;
  lastReportMs_ = now;
  if (env_.logs != nullptr) env_.logs->statusLine.Report(level, text);
}

void TRunMeasure::TraceRun(const std::string& text) {
  if (env_.logs != nullptr) env_.logs->trace.Add(services::kTraceHysteresis, text, false);
}

void TRunMeasure::Loop(std::stop_token stop) {
  while (!stop.stop_requested() && !Deactivated()) {
    requests_.RunWakeEvent.WaitFor(*env_.clock, kIdleWaitMs, stop);
    if (stop.stop_requested() || Deactivated()) break;
    firstPoint_ = true;
    try {
      // An AC request wins over a DC one, and continue skips the park for that pass.
      if (requests_.ACStartRequest.load()) {
        ServeAc(stop);
        continue;
      }
      if (requests_.DCStartRequest.load()) ServeDc(stop);
      // Parking waits until no locate request is pending, and then happens on a later pass once
      // the idle time has run.
      if (measureFinished_.load() != 0 && !requests_.LocateRequest.load()) ParkMotor(stop);
    } catch (const std::exception& e) {
      ReportRun(2, std::string("Exception: ") + e.what() + " Unable to Measure");
      ReportRun(2, "Measurement terminated due to error");
      EndRun(true, stop);
    }
  }
  // Whatever was asked is void once the thread ends.
  if (requests_.DCRunState.load() > 0) EndRun(true, stop);
  // The owner ends the thread at deactivation, where the disconnection stops the module; a bus
  // call here would wait on an owner that is joining this thread.
  requests_.DCRunState = 0;
  requests_.ACStartRequest = false;
  requests_.DCStartRequest = false;
  requests_.DCPauseRequest = false;
}

void TRunMeasure::ServeAc(std::stop_token stop) {
  busy_ = true;
  ++runsTaken_;
  TraceRun("AC measurement requested");
  bus::HardwareClaim claim = env_.hardware->TryAcquire();
  // A refused claim drops the request and releases a waiting sequence's hold with kRefusedHoldTag,
  // so the sequence does not wait on a run that never starts.
  if (!claim) {
    requests_.ACStartRequest = false;
    ReportRun(2, claim.refusal);
    if (requests_.SequenceWaiting.exchange(false)) ReleaseHold(kRefusedHoldTag);
    busy_ = false;
    return;
  }
  // The claim stays in scope for the whole AC run, and its token is passed down.
  if (const auto module = env_.acModule ? env_.acModule() : nullptr) module->StopMeasurement(false);
  // The AC run clears the request itself, runs again for one made while it ran, and releases the
  // hold of a sequence that waited on it. Nothing here may touch the flags after it: once the hold
  // is released the next line may already have raised them for its own run.
  acRun_(requests_.AcCommand(), 1, *claim.token, stop);
  busy_ = false;
}

void TRunMeasure::ReleaseHold(double tag) {
  if (env_.releaseHoldoff) {
    env_.releaseHoldoff(tag);
  } else if (env_.platform != nullptr) {
    env_.platform->ReleaseHoldoff(tag);
  }
}

void TRunMeasure::ServeDc(std::stop_token stop) {
  busy_ = true;
  if (const auto module = env_.acModule ? env_.acModule() : nullptr) module->StopMeasurement(false);
  // The request is cleared before the run, so one raised while this run goes on starts the next
  // run here instead of being lost.
  while (requests_.DCStartRequest.load() && !stop.stop_requested() && !Deactivated()) {
    requests_.DCStartRequest = false;
    ++runsTaken_;
    const bool ok = RunDc(stop);
    EndRun(!ok, stop);
  }
  busy_ = false;
}

bool TRunMeasure::RunDc(std::stop_token stop) {
  bus::HardwareClaim claim = env_.hardware->TryAcquire();
  if (!claim) {
    ReportRun(2, claim.refusal);
    return false;
  }
  token_ = std::move(claim.token);
  module_ = env_.acModule ? env_.acModule() : nullptr;
  motor_ = env_.motor ? env_.motor() : nullptr;
  if (!module_ || !motor_) {
    ReportRun(2, "Unable to Start Measurement, the modules are not connected");
    return false;
  }
  // DCRunState 1 marks the run active for the owner; EndRun takes it back to 0.
  requests_.DCRunState = 1;
  requests_.DCStopRequest = false;
  measureFinished_ = 0;
  fUpdateTimer = static_cast<double>(NowMs());
  DcMeasureCommand command;
  requests_.DcRun(command, sweep_);
  command_ = command;
  if (LoadSetup(command) != 0) return false;
  if (sweep_.Active() && !StartSweep(stop)) return false;
  if (RecentreLimitsOf(command).Asks() && !env_.recenter) {
    ReportRun(2, "Unable to Start Measurement, automatic centring is not available");
    return false;
  }
  offline_ = false;
  if (!Reprepare(stop)) return false;
  // A stop during the preparation ends the run as not failed, without measuring.
  if (StopRequested(stop)) return true;
  ReportRun(0, "Measuring DC Moment");
  // A duration above 1 s is used in ms, otherwise 1000 ms: 3 s gives 3000 and 0.5 s gives 1000.
  fIntervalTime = fMeasure.fMeasureSetup.fDuration > 1 ? fMeasure.fMeasureSetup.fDuration * 1000 : 1000;
  module_->SendSDO(kLockinVsmSwitch, 1);
  const bool failed = RunPoints(stop);
  // The DC detection switch is turned off again whatever RunPoints returned.
  module_->SendSDO(kLockinVsmSwitch, 0);
  if (sweep_.Active() && sweepState_ != SweepState::Done && !targets_.empty()) {
    // The host's sequence goes on after the release whatever happened: the operator must see that
    // this line's data end early.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(fActiveFieldN, 1)), targets_.size());
    const bool field = sweep_.type == SweepType::Field;
    ReportRun(2, platform::Format("%s sweep stopped before its end, at target %d of %d (%g %s)",
                                  field ? "Field" : "Temperature", static_cast<int>(at),
                                  static_cast<int>(targets_.size()), targets_[at - 1], field ? "Oe" : "K"));
  }
  return !failed;
}

void TRunMeasure::EndRun(bool failed, std::stop_token stop) {
  // exchange(0) lets only the first EndRun of an active run post the finished event and set the
  // park time; a failed end does both in any case.
  if (requests_.DCRunState.exchange(0) > 0 || failed) {
    if (env_.dispatcher != nullptr && env_.events.finished) {
      const auto finished = env_.events.finished;
      env_.dispatcher->PostTask([finished] { finished(RunResult::Kind::Dc); });
    }
    // At least 1, because 0 means no park is pending.
    measureFinished_ = std::max<std::int64_t>(NowMs(), 1);
    const bool stopped = requests_.DCStopRequest.load() || stop.stop_requested() || Deactivated();
    // Completion is reported only for a run that neither failed nor was stopped, and the idle
    // notice follows a one-second wait.
    if (!failed && !stopped) {
      ReportRun(0, "Measuring completed");
      Wait(kDoneWaitMs, stop);
      if (env_.systemIdle) env_.systemIdle();
    }
  }
  fContinuous = false;
  sweep_ = SweepPlan{};
  // The sequence's hold is kept while another DC start is already queued, so the sequence goes on
  // only after the last queued run.
  if (!requests_.DCStartRequest.load() && requests_.SequenceWaiting.exchange(false)) ReleaseHold(kRunEndHoldTag);
  module_.reset();
  motor_.reset();
  token_.reset();
}

void TRunMeasure::ParkMotor(std::stop_token stop) {
  const double idleMs = env_.systemData != nullptr ? env_.systemData->MotorIdleTimeout : 60000;
  // Without system data the motor parks 60000 ms after the run's end.
  if (static_cast<double>(NowMs() - measureFinished_.load()) <= idleMs) return;
  // Parking drives the motor: only while nobody else does, and once.
  bus::HardwareClaim claim = env_.hardware->TryAcquire();
  if (!claim) return;
  // Cleared once the claim is taken, so the park is tried only once even when no motor is
  // connected.
  measureFinished_ = 0;
  const auto motor = env_.motor ? env_.motor() : nullptr;
  if (!motor) return;
  TraceRun("Parking the motor");
  motor->SetAmplitude(0);
  motor->WaitForAmplitude(fMeasure.fMeasureSetup.fFrequency);
  // The extra wait is skipped in continuous mode and when the AC module is simulated.
  if (!fContinuous && !AcSimulated()) Wait(kParkExtraMs, stop);
}

bool TRunMeasure::StopRequested(std::stop_token stop) {
  if (stop.stop_requested() || Deactivated()) return true;
  // An interactive run ends only on a stop request; a sequence run also ends when SequenceStatus
  // reports 0.
  if (fMeasure.fInteractive) return requests_.DCStopRequest.load();
  if (env_.platform != nullptr && env_.platform->SequenceStatus() == 0) return true;
  return requests_.DCStopRequest.load();
}

bool TRunMeasure::HonourPause(std::stop_token stop) {
  bool paused = false;
  while (requests_.DCPauseRequest.load() && !StopRequested(stop)) {
    paused = true;
    // Polled every kPollMs; a stop or a cut-short wait ends the pause.
    if (!Wait(kPollMs, stop)) break;
  }
  return paused;
}

dc::TFields TRunMeasure::ReadPlatformData() {
  if (env_.platform == nullptr) return dc::NotSetFields();
  services::PlatformSnapshot snapshot;
  env_.platform->GetSystemData(snapshot);
  return dc::FieldsOf(snapshot);
}

bool TRunMeasure::RecoverModulesIfNeeded() {
  if (!offline_) return false;
  // Cleared first, so each offline notice gets one recovery attempt. A missing recovery callable
  // counts as a failed recovery and ends the run.
  offline_ = false;
  const bool recovered = env_.recoverModules && env_.recoverModules();
  if (!recovered) {
    ReportRun(2, "Modules Unable to Communicate, measuring terminated.");
    return true;
  }
  return false;
}

}  // namespace sorbex::runs

namespace sorbex::runs {


bool TRunMeasure::RecenterDue() {
  // A module in vantorMode never re-centres within a run. Minutes are the clock's seconds divided
  // by 60, and now[2] and now[3] go in as the temperature and the field.
  if (!env_.recenter || module_->Environment().vantorMode) return false;
  const dc::TFields now = ReadPlatformData();
  return recentre_.Due(RecentreLimitsOf(command_), env_.clock->Seconds() / 60, now[2], now[3]);
}

int TRunMeasure::Recenter(int method, std::stop_token stop) {
  const dc::TFields now = ReadPlatformData();
  // The references are set before the centring, so even a failed centring waits for the next
  // delta.
  recentre_.Note(env_.clock->Seconds() / 60, now[2], now[3]);
  module_->StopMeasurement(false);
  // DCRunState 3 marks the centring in progress and goes back to 1 after it, whatever its status.
  requests_.DCRunState = 3;
  const int status = env_.recenter(method, *token_, stop);
  requests_.DCRunState = 1;
  // Only a centring that succeeded moves the run's centre and is recorded.
  if (status == 0) {
    // Without a sampleCenter callable the centre becomes NotSetValue. The locate row uses fresh
    // platform readings, and a failure to write it is reported but does not change the returned
    // status.
    fMeasure.fCenter = env_.sampleCenter ? env_.sampleCenter() : config::NotSetValue;
    if (env_.datafiles != nullptr) {
      WriteLocateRow(*env_.datafiles, fMeasure, LocateTypeForMethod(method), ReadPlatformData(), module_->SignalScale,
                     [this](const std::string& line) { ReportRun(2, line); });
    }
  }
  return status;
}

}  // namespace sorbex::runs
