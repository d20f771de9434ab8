#pragma once
// The steps the mechanical locate operations share: the motor's waits (skipped for a simulated
// motor, ended by the stop token and deactivation), settling, moves that say how they ended, the
// trace and the failure report. One per operation, on the operation's thread.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "bus/TMotor.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

class LocateMotor {
 public:
  LocateMotor(const LocateContext& ctx, bus::TMotor& motor, std::stop_token stop);

  bus::TMotor& Motor() { return motor_; }
  config::TMotorCalibration& Calibration() { return motor_.Calibration; }
  std::stop_token Stop() const { return stop_; }
  bool Simulated() const;
  // The stop token, MotionAbort or deactivation.
  bool Cancelled() const;

  // A wait that a simulated motor skips.
  void Wait(std::int64_t ms);
  // The plain sleep of the top redefinition; skipped for a simulated motor too.
  void Sleep(std::int64_t ms);
  void Settle(double frequency);
  void SetAmplitude(double amplitude);
  bus::MoveReport Move(double threshold, double direction, double target);
  // A move that ended on an end stop: a stall, or, for a simulated motor that has no stops, its
  // arrival.
  bool EndedOnStop(const bus::MoveReport& report) const;
  int Write(int param, double value);
  // False when the read failed or gave no finite value.
  bool Read(int param, double& value);

  void Trace(const std::string& text) const;
  // The reason of a failure, on the status line (level 2).
  void Report(const std::string& text) const;
  // kLocateCancelled when the move was aborted or the operation cancelled, else kLocateFailed
  // with what went wrong reported.
  int MoveFailure(const std::string& what, const bus::MoveReport& report) const;

 private:
  const LocateContext& ctx_;
  bus::TMotor& motor_;
  std::stop_token stop_;
};

// Runs its closing steps when it goes out of scope, whichever way the operation left.
class ClosingSteps {
 public:
  explicit ClosingSteps(std::function<void()> steps) : steps_(std::move(steps)) {}
  ~ClosingSteps() {
    if (steps_) steps_();
  }
  ClosingSteps(const ClosingSteps&) = delete;
  ClosingSteps& operator=(const ClosingSteps&) = delete;

 private:
  std::function<void()> steps_;
};

}  // namespace sorbex::locate
