/*
 * Supervises an attached oven driver from one registered window, whose message handler dispatches
 * four timers and the redirect message. The oven timer runs MonitorOvenSystem, and the driver's
 * Verdict on the result leads to a shutdown or to a recovery. Recovery is a step machine advanced
 * one step per recovery-timer tick: probe, reset, wait for alive, settle, restart. Temperature
 * commands pass through WMRedirect, which opens a pending window that the set-temperature timer
 * closes and that GetTemperature reports as chasing. The driver pointer is shared under
 * ovenMutex_; each handler takes its own copy, and busy_ and stepping_ stop re-entry while driver
 * calls pump messages.
 */
#include "temperature/OvenSupervisor.h"

#include <exception>

#include "config/NotSetValue.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "services/StatusLine.h"

namespace sorbex::temperature {

OvenSupervisor::OvenSupervisor(platform::Dispatcher& ui, services::StatusLine* status,
                               std::function<int(double&, std::int32_t&)> sampleTemperature)
    : ui_(ui), status_(status), sampleTemperature_(std::move(sampleTemperature)) {
  // The handler captures this; the destructor kills the timers before unregistering the window.
  window_ = ui_.RegisterWindow([this](const platform::Message& message) { OnMessage(message); });
}

OvenSupervisor::~OvenSupervisor() {
  Stop();
  ui_.UnregisterWindow(window_);
}

// redirectWindow and redirectMessage let the driver post kRedirectMessage to this window, where
// OnMessage hands it to WMRedirect. ovenTimer behaves like SetOvenTimer: 0 or less leaves the
// timer stopped.
void OvenSupervisor::FillEnvironment(OvenEnvironment& env) {
  platform::Dispatcher& ui = ui_;
  const platform::WindowHandle window = window_;
  // The window's number, not this object: a driver that outlives it finds the window gone.
  env.ovenTimer = [&ui, window](std::int64_t ms) {
    ui.KillTimer(window, kOvenTimer);
    if (ms > 0) ui.SetTimer(window, kOvenTimer, ms);
  };
  env.redirectWindow = static_cast<std::uint32_t>(window_);
  env.redirectMessage = kRedirectMessage;
  env.pumpWait = [&ui](std::int64_t ms) { ui.PumpWait(ms); };
}

// Only the host-update timer starts here. stopped_ is cleared so the handlers run again, and
// lastSentArrival_ is reset so the first fresh reading is sent to the host.
void OvenSupervisor::Attach(std::shared_ptr<TOvenHWBase> oven) {
  {
    std::lock_guard lock(ovenMutex_);
    oven_ = std::move(oven);
  }
  stopped_ = false;
  lastSentArrival_ = 0;
  ui_.SetTimer(window_, kHostUpdateTimer, kHostUpdateMs);
}

// Kills the timers before releasing the driver, so no handler fires for a driver that is gone; any
// queued redirect and any open pending window are dropped.
void OvenSupervisor::Detach() {
  for (const std::uint32_t timer : {kOvenTimer, kSetTempTimer, kHostUpdateTimer, kRecoveryTimer}) {
    ui_.KillTimer(window_, timer);
  }
  step_ = RecoveryStep::Idle;
  pending_ = false;
  queuedRedirect_ = false;
  std::lock_guard lock(ovenMutex_);
  oven_.reset();
}

std::shared_ptr<TOvenHWBase> OvenSupervisor::Oven() const {
  std::lock_guard lock(ovenMutex_);
  return oven_;
}

// stopped_ also makes an OnOvenTimer whose monitor was already running return without acting on
// the result. The driver stays attached.
void OvenSupervisor::Stop() {
  stopped_ = true;
  for (const std::uint32_t timer : {kOvenTimer, kSetTempTimer, kHostUpdateTimer, kRecoveryTimer}) {
    ui_.KillTimer(window_, timer);
  }
  step_ = RecoveryStep::Idle;
}

void OvenSupervisor::Status(int level, const std::string& text) {
  if (status_ != nullptr) status_->Report(level, text);
}

void OvenSupervisor::SetOvenTimer(std::int64_t ms) {
  ui_.KillTimer(window_, kOvenTimer);
  if (ms > 0) ui_.SetTimer(window_, kOvenTimer, ms);
}

// Redirect messages are handled outside the try. A std::exception thrown by a timer handler is
// reported at level -2 and goes no further.
void OvenSupervisor::OnMessage(const platform::Message& message) {
  if (message.id == kRedirectMessage) {
    WMRedirect(message.wParam);
    return;
  }
  if (message.id != platform::kTimerMessage) return;
  try {
    switch (message.wParam) {
      case kOvenTimer: OnOvenTimer(); break;
      case kSetTempTimer: OnSetTempTimer(); break;
      case kHostUpdateTimer: OnHostUpdate(); break;
      case kRecoveryTimer: OnRecoveryTick(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    Status(-2, std::string("Oven supervision: ") + e.what());
  }
}

// Returns 1 without a driver, and 0 for an already active oven without initializing it again;
// otherwise Initialize's non-zero code or StartUp's result.
int OvenSupervisor::Install(bool set300) {
  const auto oven = Oven();
  if (!oven) return 1;
  if (oven->Active) return 0;
  if (const int r = oven->Initialize(oven->nodeId); r != 0) return r;
  return oven->StartUp(set300);
}

// Cancels any recovery even when no driver is attached, in which case 0 is returned.
int OvenSupervisor::Remove() {
  const auto oven = Oven();
  ui_.KillTimer(window_, kRecoveryTimer);
  step_ = RecoveryStep::Idle;
  if (!oven) return 0;
  return oven->ShutDown();
}

// Refuses when there is no driver, the oven is inactive, it neither redirects nor is simulated, or
// a recovery is running. pending_ is set before the command is applied, so GetTemperature reports
// chasing at once. apply stores the command in LastSetTemp, which the driver's HandleRedirect
// reads through WMRedirect(1).
int OvenSupervisor::SetTemperature(double temperature, double rate, std::int32_t approach) {
  const auto oven = Oven();
  if (!oven || !oven->Active || (!oven->Redirecting && !oven->SimulatedOven())) {
    Status(1, "The oven does not control the temperature: the command was not applied.");
    return 1;
  }
  if (Recovering()) {
    Status(1, "The oven is recovering from an error: the temperature command was not applied.");
    return 1;
  }
  pending_ = true;
  auto apply = [this, temperature, rate, approach] {
    const auto target = Oven();
    if (!target) return 1;
    target->LastSetTemp = {temperature, rate, approach};
    // Every command gets its own pending window.
    ui_.KillTimer(window_, kSetTempTimer);
    ui_.SetTimer(window_, kSetTempTimer, kSetTempPendingMs);
    return WMRedirect(1);
  };
  if (ui_.IsDispatcherThread()) return apply();
  // From another thread the command is applied on the user-interface thread; its failures show
  // there, as a redirect's do.
  ui_.PostTask([apply, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) apply();
  });
  return 0;
}

// Active oven: the driver's temperature, or, while that is NotSetValue, the latest reading with an
// unknown state. Inactive oven: 0 and unknown unless sampleTemperature_ supplies a value; the
// thread_local flag makes a nested call on the same thread return 1.
int OvenSupervisor::GetTemperature(double& temperature, std::int32_t& state) {
  const auto oven = Oven();
  if (oven && oven->Active) {
    const double value = oven->Temperature();
    if (value == config::NotSetValue) {
      temperature = oven->Latest().temperature;
      state = kHostUnknown;
    } else {
      temperature = value;
      state = pending_ ? kHostChasing : oven->HostState();
    }
    return 0;
  }
  temperature = 0;
  state = kHostUnknown;
  // A host that asks the option for the very reading the option asks it for gets no answer.
  thread_local bool reading = false;
  if (reading || !sampleTemperature_) return 1;
  reading = true;
  const int r = sampleTemperature_(temperature, state);
  reading = false;
  return r;
}

// Even wParam values are ignored and return 0. Exceptions from HandleRedirect count as 1.
// kCommandRefused is returned without further action; any other failure stops the oven timer and
// starts a recovery.
int OvenSupervisor::WMRedirect(std::int64_t wParam) {
  if ((wParam & 1) == 0) return 0;
  const auto oven = Oven();
  if (!oven) return 1;
  if (Recovering()) {
    Status(1, "The oven is recovering from an error: the temperature command was not applied.");
    return 1;
  }
  // A monitor waiting below on the stack: the command follows when it is done.
  if (busy_ > 0) {
    queuedRedirect_ = true;
    return 0;
  }
  ++busy_;
  int r = 0;
  try {
    r = oven->HandleRedirect(wParam);
  } catch (...) {
    r = 1;
  }
  --busy_;
  if (r == 0) {
    // Each applied command, whichever way it came, holds the host's wait for the pending window.
    pending_ = true;
    ui_.KillTimer(window_, kSetTempTimer);
    ui_.SetTimer(window_, kSetTempTimer, kSetTempPendingMs);
  }
  if (r == 0 || r == TOvenHWBase::kCommandRefused) return r;
  Status(1, "Oven temperature control error, attempting restart");
  SetOvenTimer(0);
  StartRecovery("Unrecoverable error, shutting down oven");
  return r;
}

void OvenSupervisor::OnSetTempTimer() {
  ui_.KillTimer(window_, kSetTempTimer);
  pending_ = false;
}

// Runs only for an active driver that uses process data and has a fresh reading. MAPDAT and
// $RESTAT go to the platform only on Kelvra and only for a reading not sent before, while
// lastSentArrival_ is updated in every case.
void OvenSupervisor::OnHostUpdate() {
  const auto oven = Oven();
  if (!oven || !oven->Active || !oven->UsingPDOs) return;
  const OvenReading latest = oven->Latest();
  if (!oven->Fresh(latest)) return;
  services::PlatformServices* platform = oven->Env().platform;
  const int hostState = HostTemperatureState(latest.state);
  if (oven->Kelvra() && platform != nullptr && latest.arrival != lastSentArrival_) {
    std::string reply;
    const std::string channel = std::to_string(oven->MapChannel);
    platform->PlatformCommand("MAPDAT " + channel + " -1 " + platform::FormatG(latest.temperature) + " 30;", reply);
    platform->PlatformCommand("$RESTAT 1 " + std::to_string(hostState) + ";", reply);
  }
  lastSentArrival_ = latest.arrival;
  // The host's wait ends once the oven is where it was sent, never while it is still moving.
  if (!pending_ && HostStateReleases(hostState) && oven->RedirectReceived.exchange(false)) {
    std::string reply;
    if (oven->Kelvra() && platform != nullptr) platform->PlatformCommand("$REL_SCAN 1", reply);
  }
}

// Skipped while stopped, recovering, or while a monitor or redirect is running below on the stack.
void OvenSupervisor::OnOvenTimer() {
  const auto oven = Oven();
  if (!oven || stopped_ || Recovering() || busy_ > 0) return;
  ++busy_;
  int r = 0;
  try {
    r = oven->MonitorOvenSystem();
  } catch (...) {
    r = 1;
  }
  --busy_;
  // Checked again because Stop may have run while the monitor pumped messages.
  if (stopped_) return;
  const OvenVerdict verdict = oven->Verdict(r);
  if (verdict.action == OvenVerdict::Action::ShutDown) {
    ShutDownAfterFault(verdict.shutDownText);
  } else if (verdict.action == OvenVerdict::Action::Restart) {
    SetOvenTimer(0);
    Status(1, verdict.restartText);
    StartRecovery(verdict.shutDownText);
  }
  // A redirect queued during the monitor is replayed once if the oven is still active and not
  // recovering; otherwise it is dropped.
  if (queuedRedirect_ && !Recovering() && oven->Active) {
    queuedRedirect_ = false;
    WMRedirect(1);
  }
  queuedRedirect_ = false;
}

void OvenSupervisor::ShutDownAfterFault(const std::string& text) {
  if (const auto oven = Oven()) oven->ShutDown();
  SetOvenTimer(0);
  Status(2, text);
}

// Does nothing without a driver or while a recovery runs. For a simulated oven only the failure
// text is stored and no recovery starts, so step_ stays Idle.
void OvenSupervisor::StartRecovery(const std::string& failureText) {
  const auto oven = Oven();
  if (!oven || Recovering()) return;
  failureText_ = failureText;
  if (oven->SimulatedOven()) return;
  // Whatever the module does meanwhile, it stops heating until the restart sets it going again.
  oven->SendSDO(oven_param::kMoveToTarget, 0);
  passes_ = 0;
  tries_ = 0;
  recoveryStartMs_ = platform::MsClock();
  step_ = RecoveryStep::Probe;
  Status(1, "Oven error occurred.  Attempting Recovery...");
  ui_.SetTimer(window_, kRecoveryTimer, kRecoveryTickMs);
}

// Counts failed passes: after the third (kRecoveryPasses), the recovery ends in a shutdown. Until
// then a new pass starts from Probe with tries_ reset; the time limit keeps counting from
// StartRecovery.
void OvenSupervisor::PassFailed() {
  if (++passes_ >= kRecoveryPasses) {
    EndRecovery(false);
    return;
  }
  tries_ = 0;
  step_ = RecoveryStep::Probe;
  Status(1, "Oven error occurred.  Attempting Recovery...");
}

// A failed recovery shuts the oven down with the text given to StartRecovery.
void OvenSupervisor::EndRecovery(bool recovered) {
  ui_.KillTimer(window_, kRecoveryTimer);
  step_ = RecoveryStep::Idle;
  if (!recovered) ShutDownAfterFault(failureText_);
}

// Advances one step per tick. Probe waits up to kProbeTries ticks, WaitAlive up to
// kWaitAliveTries, and Settle kSettleMs; the whole recovery must finish within kRecoveryLimitMs of
// StartRecovery.
void OvenSupervisor::OnRecoveryTick() {
  const auto oven = Oven();
  if (!oven || stopped_ || platform::Services::Get().activation().Deactivated()) {
    ui_.KillTimer(window_, kRecoveryTimer);
    step_ = RecoveryStep::Idle;
    return;
  }
  // A tick that falls due while a step handles messages comes again once the step is done.
  if (stepping_) return;
  stepping_ = true;
  // Clears stepping_ on every return from this tick, including the early ones.
  struct StepDone {
    bool& stepping;
    ~StepDone() { stepping = false; }
  } done{stepping_};
  if (platform::MsClock() - recoveryStartMs_ > kRecoveryLimitMs) {
    Status(1, "Oven recovery did not succeed in time.");
    EndRecovery(false);
    return;
  }
  // Only the oven node is asked; a link that is down is the main window's to reconnect.
  if (oven->Link().Handle() == 0) {
    Status(2, "The CAN link is closed: the oven cannot be recovered.");
    EndRecovery(false);
    return;
  }
  switch (step_.load()) {
    case RecoveryStep::Idle: ui_.KillTimer(window_, kRecoveryTimer); return;
    case RecoveryStep::Probe:
      // A live module skips the reset and goes straight to settling; after kProbeTries failed
      // probes the module is reset.
      if (oven->ProbeAlive() == 0) {
        step_ = RecoveryStep::Settle;
        settleUntilMs_ = platform::MsClock() + kSettleMs;
      } else if (++tries_ >= kProbeTries) {
        step_ = RecoveryStep::Reset;
      }
      return;
    case RecoveryStep::Reset:
      oven->OvenAlive = false;
      oven->ResetModule();
      tries_ = 0;
      step_ = RecoveryStep::WaitAlive;
      return;
    // Reached only after a reset; when the module is still not alive after kWaitAliveTries ticks,
    // this whole pass has failed.
    case RecoveryStep::WaitAlive:
      if (oven->ProbeAlive() == 0) {
        step_ = RecoveryStep::Settle;
        settleUntilMs_ = platform::MsClock() + kSettleMs;
      } else if (++tries_ >= kWaitAliveTries) {
        PassFailed();
      }
      return;
    case RecoveryStep::Settle:
      if (platform::MsClock() < settleUntilMs_) return;
      step_ = RecoveryStep::Restart;
      [[fallthrough]];
    case RecoveryStep::Restart: {
      oven->OvenAlive = true;
      Status(1, "Shutting down oven before restart.");
      oven->ShutDown();
      // A failed Initialize shuts the oven down again before the pass is counted as failed.
      if (oven->Initialize(oven->nodeId) != 0) {
        Status(1, "Error recovery failed (init oven)");
        oven->ShutDown();
        PassFailed();
        return;
      }
      if (oven->StartUp(false) != 0) {
        Status(1, "Error recovery failed (start oven)");
        PassFailed();
        return;
      }
      Status(0, " Oven recovered from error, setting last temp.");
      // A restore failure does not fail the recovery: the oven runs and the recovery ends as
      // recovered.
      if (oven->RestoreLastTemperature() != 0) {
        // Running, but not where it was asked to be: the host is told through the status.
        Status(1, "The oven restarted but its last temperature could not be set.");
      }
      EndRecovery(true);
      return;
    }
  }
}

}  // namespace sorbex::temperature
