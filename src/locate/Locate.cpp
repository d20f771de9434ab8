/*
 * Runs the locate worker thread. Request stores the newest command and raises request_. Execute
 * wakes, takes a copy of the command and serves it with its own stop source, which both Stop and
 * Cancel can trigger. Serve checks a defined location, claims the hardware and runs CenterSample.
 * Finish reports the result, installs the auto-centre setup and releases the sequence hold-off.
 */
#include "locate/Locate.h"

#include <cmath>

#include "locate/LocateStatus.h"
#include "platform/Services.h"

namespace sorbex::locate {

TLocate::TLocate(LocateContext ctx) : ctx_(std::move(ctx)) {}

TLocate::~TLocate() { Stop(); }

void TLocate::Start() {
  // Calling this while the thread runs does nothing.
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TLocate::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // Signalling the wake event cuts short the idle wait, so join does not sit out kIdleMs.
  wake_.Signal();
  thread_.join();
  // The handle is reset to empty so that Start can launch the thread again.
  thread_ = std::jthread();
}

void TLocate::Request(const LocateCommand& command) {
  {
    std::lock_guard lock(commandMutex_);
    // The command is stored before the flag is raised, so the thread never sees the flag without
    // it. request_ is a flag, not a queue: a second request made before the thread copies the
    // command replaces the first.
    command_ = command;
  }
  request_ = true;
  wake_.Signal();
}

void TLocate::Cancel() {
  std::lock_guard lock(commandMutex_);
  // Only an operation already being served is stopped. A waiting request still runs.
  if (operation_ != nullptr) operation_->request_stop();
}

void TLocate::Execute(std::stop_token stop) {
  const platform::Activation& activation = platform::Services::Get().activation();
  platform::Clock& clock = ctx_.clock != nullptr ? *ctx_.clock : platform::ProcessClock();
  while (!stop.stop_requested() && !activation.Deactivated()) {
    wake_.WaitFor(clock, kIdleMs, stop);
    while (!stop.stop_requested() && !activation.Deactivated() && request_.exchange(false)) {
      serving_ = true;
      LocateCommand command;
      {
        std::lock_guard lock(commandMutex_);
        command = command_;
      }
      // The operation's own stop: the thread's stop and Cancel both end it.
      std::stop_source operation;
      // If the thread stop has already been requested, the callback runs at once, so the operation
      // starts already stopped.
      std::stop_callback chained(stop, [&operation] { operation.request_stop(); });
      {
        std::lock_guard lock(commandMutex_);
        operation_ = &operation;
      }
      const int result = Serve(command, operation.get_token());
      {
        std::lock_guard lock(commandMutex_);
        // The pointer is cleared under the mutex before operation goes out of scope, so Cancel
        // never stops a source that is gone.
        operation_ = nullptr;
      }
      lastResult_ = result;
      Finish(command, result);
      serving_ = false;
    }
  }
}

int TLocate::Serve(const LocateCommand& command, std::stop_token stop) {
  // A location from outside never reaches the motor unchecked.
  if (command.method == kMethodDefineCentre) {
    if (const std::string refusal = LocationRefusal(ctx_, command.location); !refusal.empty()) {
      Status(2, refusal);
      return kLocateFailed;
    }
  }
  // Another holder of the hardware makes the request fail with the claim's refusal, not wait.
  bus::HardwareClaim claim = ctx_.hardware->TryAcquire();
  if (!claim) {
    Status(2, claim.refusal);
    return kLocateFailed;
  }
  double centre = command.location;
  const int result = CenterSample(ctx_, command.method, centre, *claim.token, stop, command.drive);
  if (result != kLocateDone) return result;
  switch (command.method) {
    case kMethodTouchdown:
    case kMethodAcScan:
    case kMethodDcScan:
    // Only these methods, and only on success, pass the resulting centre to updateDatafile. Moves
    // and homing do not.
    case kMethodDefineCentre:
      if (ctx_.updateDatafile) ctx_.updateDatafile(command.method, centre);
      break;
    default:
      break;
  }
  return result;
}

void TLocate::Finish(const LocateCommand& command, int result) {
  if (ctx_.showLocateParams) ctx_.showLocateParams();
  AutoCenterSetup setup;
  // The auto-centre mode is rounded to the nearest whole number, so 1.6 becomes 2. The setup is
  // installed whatever the result.
  setup.mode = static_cast<int>(std::lround(command.autoCenter));
  setup.deltaTime = command.deltaTime;
  setup.deltaTemperature = command.deltaTemperature;
  setup.deltaField = command.deltaField;
  ctx_.state->SetAutoCenter(setup);
  if (result == kLocateDone) {
    Status(0, "Locate operation complete");
  } else if (result == kLocateCancelled) {
    const bool scan = command.method == kMethodAcScan || command.method == kMethodDcScan;
    Status(1, scan ? "Centering scan was cancelled" : "Locate operation was cancelled");
  } else {
    Status(2, "Locate operation failed");
  }
  // Once, whatever the result: the sequence goes on.
  if (ctx_.releaseHoldoff) {
    ctx_.releaseHoldoff(kReleaseTag);
  } else if (ctx_.platform != nullptr) {
    ctx_.platform->ReleaseHoldoff(kReleaseTag);
  }
}

void TLocate::Status(int level, const std::string& text) const {
  if (ctx_.logs != nullptr) ctx_.logs->statusLine.Report(level, text);
}

}  // namespace sorbex::locate
