/*
 * Carries commands from the windows and sequences to the measurement thread. Each Request method
 * copies its command under the mutex, then sets the start flag and signals the wake event. The
 * thread reads the commands back as copies taken under the same lock. StopAll only sets flags and
 * leaves the stored commands as they are.
 */
#include "runs/RunRequests.h"

namespace sorbex::runs {

void RunRequests::RequestAc(const AcMeasureCommand& command) {
  {
    std::lock_guard guard(lock_);
    ac_ = command;
  }
  // The flag is set after the lock is released, so a thread that sees it finds the new command
  // already stored.
  ACStartRequest.store(true);
  RunWakeEvent.Signal();
}

void RunRequests::RequestDc(const DcMeasureCommand& command) {
  {
    std::lock_guard guard(lock_);
    dc_ = command;
    // A default SweepPlan is inactive, so a sweep left by an earlier RequestSweep does not carry
    // into a plain DC run.
    sweep_ = SweepPlan{};
  }
  DCStartRequest.store(true);
  RunWakeEvent.Signal();
}

void RunRequests::RequestSweep(const DcMeasureCommand& command, const SweepPlan& plan) {
  {
    std::lock_guard guard(lock_);
    dc_ = command;
    sweep_ = plan;
  }
  DCStartRequest.store(true);
  RunWakeEvent.Signal();
}

void RunRequests::StoreAc(const AcMeasureCommand& command) {
  std::lock_guard guard(lock_);
  ac_ = command;
}

void RunRequests::DcRun(DcMeasureCommand& command, SweepPlan& plan) const {
  std::lock_guard guard(lock_);
  command = dc_;
  plan = sweep_;
}

SweepLimits RunRequests::Limits() const {
  std::lock_guard guard(lock_);
  return limits_;
}

void RunRequests::SetLimits(const SweepLimits& limits) {
  std::lock_guard guard(lock_);
  limits_ = limits;
}

AcMeasureCommand RunRequests::AcCommand() const {
  std::lock_guard guard(lock_);
  return ac_;
}

DcMeasureCommand RunRequests::DcCommand() const {
  std::lock_guard guard(lock_);
  return dc_;
}

void RunRequests::StopAll() {
  ACStopRequest.store(true);
  DCStopRequest.store(true);
  RunWakeEvent.Signal();
}

}  // namespace sorbex::runs
