// The main window's model: modules that went off the bus, and their recovery in place.
#include <memory>

#include "ac/SorbexDictionary.h"
#include "platform/Services.h"
#include "session/VsmMain.h"

namespace sorbex::session {
namespace {

constexpr int kMissedHeartbeats = 2;

}  // namespace

bool VsmMain::AcModuleOffline(ac::TSorbexModule& module) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int gain = 0;
    if (module.ReadSDO(ac::param::kGain, gain) == 0 && gain != 0) return false;
  }
  return true;
}

void VsmMain::CheckModulesOnline() {
  if (State() != 0 || offlineReported_ || !session_.Connected()) return;
  const auto motor = session_.Motor();
  const auto module = session_.AcModule();
  // Gone (no answers), or back from a restart that lost its set-up.
  const bool motorOffline = motor && motorUp_ && (motor->TakeRestarted() || motor->MotorOffline());
  const bool acOffline = module && acUp_ && (module->TakeRestarted() || heartbeatMisses_ >= kMissedHeartbeats);
  if (!motorOffline && !acOffline) return;
  if (system_.AutoReset != 0) {
    RecoverModules();
    return;
  }
  // Without the automatic reset the operator restarts the option; the poll stays quiet meanwhile.
  offlineReported_ = true;
  if (motorOffline) Status(2, "Motor module is offline");
  if (acOffline) Status(2, "SORBEX module is offline");
  SetState(2);
}

bool VsmMain::RecoverModules() {
  Busy busy(*this);
  const std::string product = setup_.names.displayName;
  SetState(1);
  Status(2, "Modules Unable to Communicate, Resetting...");
  bool reset = false;
  if (const auto motor = session_.Motor(); motor && !motor->Simulated()) {
    if (motor->TakeRestarted() || motor->MotorOffline() || motor->MotorOffline()) {
      Status(2, "Motor module is offline, attempting to reset...");
      motor->ResetModule();
      reset = true;
    }
  }
  if (const auto module = session_.AcModule();
      module && !module->Simulated() && (module->TakeRestarted() || AcModuleOffline(*module))) {
    Status(2, "SORBEX module is offline, attempting to reset...");
    module->SendSDO(bus::kParamReset, static_cast<double>(bus::kModuleResetValue));
    reset = true;
  }
  if (reset) ui_.PumpWait(kModuleRestartMs);
  heartbeatMisses_ = 0;
  if (Cancelled()) return false;
  // The same driver objects, initialised again: whoever holds one keeps a valid object.
  DisconnectVsm(true);
  const bool recovered = ConnectVsm(true) == 0;
  if (Cancelled()) return false;
  if (recovered) {
    Status(0, product + " Ready");
    SetState(0);
  } else {
    Status(2, "Unable to initialize the " + product + " option.");
    SetState(2);
  }
  return recovered;
}

int VsmMain::RequestRecovery(std::stop_token stop) {
  if (ui_.IsDispatcherThread()) return RecoverModules() ? 0 : 1;
  auto outcome = std::make_shared<std::atomic<int>>(-1);
  // Posted to the window, not as a task: it is dropped if the model goes first.
  if (!ui_.Post(window_, platform::Message{kRecoverMessage, 0, 0, outcome})) return -1;
  const std::int64_t deadline = platform::MsClock() + kModuleRestartMs + kRecoveryWaitMs;
  while (outcome->load() < 0 && platform::MsClock() < deadline && !stop.stop_requested() && !Cancelled()) {
    ui_.PumpWait(25, stop);
  }
  return outcome->load();
}

}  // namespace sorbex::session
