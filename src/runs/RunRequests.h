#pragma once
// What the windows, the sequences and the fault handling ask of the runs, and the run state they
// read back. Flags are atomics; the commands are handed over as copies. Safe from any thread.
#include <atomic>
#include <mutex>

#include "platform/WakeEvent.h"
#include "runs/MeasureCommands.h"
#include "runs/SweepPlan.h"

namespace sorbex::runs {

class RunRequests {
 public:
  std::atomic<bool> ACStartRequest{false};
  std::atomic<bool> ACStopRequest{false};
  std::atomic<bool> ACPauseRequest{false};
  std::atomic<int> AcMeasuring{0};  // 0 idle, 1 running
  std::atomic<bool> DCStartRequest{false};
  std::atomic<bool> DCStopRequest{false};
  std::atomic<bool> DCPauseRequest{false};
  std::atomic<int> DCRunState{0};  // 0 idle, 1 measuring, 3 re-centring within a run
  std::atomic<bool> LocateRequest{false};
  std::atomic<int> LocateKind{0};
  // A sequence command waits for the DC run it started; the run releases the hold when it ends.
  std::atomic<bool> SequenceWaiting{false};
  // The idle run thread waits on it; every request signals it.
  platform::WakeEvent RunWakeEvent;

  // Stores a copy of command for the next run of its kind, sets the start request, wakes the thread.
  void RequestAc(const AcMeasureCommand& command);
  void RequestDc(const DcMeasureCommand& command);
  // A DC run that sweeps the field or the temperature as the plan says.
  void RequestSweep(const DcMeasureCommand& command, const SweepPlan& plan);
  // Stores the command an AC run started by the measurement thread itself reads (no request).
  void StoreAc(const AcMeasureCommand& command);
  // The copy a starting run works on.
  AcMeasureCommand AcCommand() const;
  DcMeasureCommand DcCommand() const;
  // The DC run about to start with its sweep (an inactive plan for a plain run), read together.
  void DcRun(DcMeasureCommand& command, SweepPlan& plan) const;
  SweepLimits Limits() const;
  void SetLimits(const SweepLimits& limits);
  // Both stop requests (deactivation, emergencies, the windows' stop buttons).
  void StopAll();

 private:
  mutable std::mutex lock_;
  AcMeasureCommand ac_;
  DcMeasureCommand dc_;
  SweepPlan sweep_;
  SweepLimits limits_;
};

}  // namespace sorbex::runs
