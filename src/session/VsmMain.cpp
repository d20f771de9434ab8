// The main window's model: creation, the timers, the poll tick and the platform status.
#include "session/VsmMain.h"

#include <any>
#include <exception>

#include "ac/SorbexDictionary.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "session/ChamberStatusText.h"

namespace sorbex::session {
namespace {

constexpr int kMagnetDriven = 4;
// A FIELD? field or rate equal to this value makes FieldHold leave the magnet alone.
constexpr double kNoReading = -99999999;

}  // namespace

// The state is 1 until InitializeVsm sets 0 or 2; every message the dispatcher sends to the window
// goes to OnMessage.
VsmMain::VsmMain(InstrumentSession& session, services::OptionLogs& logs, VsmMainSetup setup)
    : session_(session), logs_(logs), setup_(std::move(setup)), ui_(session.Dispatcher()) {
  SetState(1);
  caption_ = setup_.names.displayName;
  window_ = ui_.RegisterWindow([this](const platform::Message& message) { OnMessage(message); });
}

VsmMain::~VsmMain() {
  // Stop kills the timers and ends the threads before the window is unregistered.
  Stop();
  ui_.UnregisterWindow(window_);
}

VsmMain::Busy::~Busy() {
  // Example: InitializeVsm holds busy_ at 1; a DisconnectVsm during cancellation sets the pending
  // flag, and this destructor, taking busy_ to 0, runs DisconnectVsm(false). Nested Busy scopes
  // defer it to the outermost.
  if (--main_.busy_ > 0 || !main_.disconnectPending_) return;
  main_.disconnectPending_ = false;
  main_.DisconnectVsm(false);
}

void VsmMain::StartPoll() {
  stopped_ = false;
  // The first tick sees InitRequested and runs InitializeVsm; the measurement and locate threads
  // start right away, before that tick.
  tag_ = static_cast<int>(PollTag::InitRequested);
  ui_.SetTimer(window_, kPollTimer, kPollMs);
  RunsWiring wiring;
  // Only with "AUTORESET"; the recovery runs here, on the user-interface thread.
  wiring.recoverModules = [this] { return system_.AutoReset != 0 && RequestRecovery() == 0; };
  // Posted, so QueueIdle runs on the user-interface thread and not on the measurement thread.
  wiring.systemIdle = [this] { ui_.Post(window_, platform::Message{kRunIdleMessage, 0, 0, {}}); };
  wiring.systemData = &system_;
  wiring.modules = &modules_;
  session_.StartRuns(std::move(wiring));
  if (!setup_.names.vantorMode) session_.StartLocate(&system_);
}

void VsmMain::Stop() {
  stopped_ = true;
  // The tag becomes Stopped first, so a poll tick still in progress does not re-arm its timer.
  tag_ = static_cast<int>(PollTag::Stopped);
  ui_.KillTimer(window_, kPollTimer);
  ui_.KillTimer(window_, kHeartbeatTimer);
  // The waits end at the stop requests and the deactivation, so the threads can be joined here.
  session_.OvenControl().Stop();
  // Before the modules go: the run's waits end at the stop requests and at deactivation.
  session_.StopCoilThermometer();
  session_.StopLocate();
  session_.StopRuns();
}

bool VsmMain::Cancelled() const {
  return stopped_.load() || platform::Services::Get().activation().State() == platform::Activation::kDeactivated;
}

// Example: asking for kSimCanLink | kSimAcModule while only the AC module bit is set gives false.
bool VsmMain::Simulated(std::int32_t bits) const { return (Mask() & bits) == bits; }

void VsmMain::Status(int level, const std::string& text) { logs_.statusLine.Report(level, text); }

void VsmMain::Trace(const std::string& text) { logs_.trace.Add(text, true); }

// Exceptions go to the trace log only, so the caller carries on.
void VsmMain::Guarded(const char* what, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    Trace(std::string(what) + ": " + e.what());
  } catch (...) {
    Trace(std::string(what) + ": unknown exception");
  }
}

void VsmMain::OnMessage(const platform::Message& message) {
  if (message.id == kRecoverMessage) {
    // The payload must hold a shared_ptr<atomic<int>>, or any_cast throws; 0 is stored for a
    // recovery that succeeded, 1 otherwise.
    const auto outcome = std::any_cast<std::shared_ptr<std::atomic<int>>>(message.payload);
    outcome->store(RecoverModules() ? 0 : 1);
    return;
  }
  if (message.id == kRunIdleMessage) {
    QueueIdle(kRunIdleSeconds);
    return;
  }
  if (message.id != platform::kTimerMessage) return;
  if (message.wParam == kPollTimer) OnPollTimer();
  if (message.wParam == kHeartbeatTimer) OnHeartbeatTimer();
}

// The poll timer is killed while a step runs and re-armed by Rearm on every way out, so ticks
// never pile up behind a long initialisation; Initialising ticks are ignored.
void VsmMain::OnPollTimer() {
  const PollTag tag = Tag();
  if (tag == PollTag::Stopped || tag == PollTag::Initialising) return;
  ui_.KillTimer(window_, kPollTimer);
  // Whatever a step throws, the poll goes on unless deactivation stopped it.
  struct Rearm {
    VsmMain& main;
    ~Rearm() {
      if (main.Tag() != PollTag::Stopped) main.ui_.SetTimer(main.window_, kPollTimer, kPollMs);
    }
  } rearm{*this};
  if (tag == PollTag::InitRequested) {
    tag_ = static_cast<int>(PollTag::Initialising);
    Guarded("InitializeVsm", [this] { InitializeVsm(); });
    int initialising = static_cast<int>(PollTag::Initialising);
    // The exchange only moves Initialising to Running, so a Stop during InitializeVsm keeps its
    // Stopped tag.
    tag_.compare_exchange_strong(initialising, static_cast<int>(PollTag::Running));
    if (Tag() == PollTag::Stopped) return;
  }
  PollSteps();
}

void VsmMain::PollSteps() {
  Guarded("Poll status", [this] { UpdateSystemStatus(); });
  Guarded("Poll colours", [this] {
    const services::StatusLabel& label = logs_.statusLine.Label();
    // A coloured status line goes back to normal colours kColourHoldMs after it was written.
    if (label.colour != services::StatusColour::Normal && platform::MsClock() - label.statusTimerMs > kColourHoldMs) {
      logs_.statusLine.RestoreColours();
    }
  });
  Guarded("Poll idle", [this] {
    // Any status line written after the request cancels it.
    if (idleQueueTimeoutMs_ > 0 && logs_.statusLine.Label().statusTimerMs > idleQueuedAtMs_) idleQueueTimeoutMs_ = 0;
    // Example: QueueIdle(2.5) at clock 1000 sets the timeout to 3500, after which the first tick
    // shows "Ready".
    if (idleQueueTimeoutMs_ > 0 && platform::MsClock() >= idleQueueTimeoutMs_) {
      idleQueueTimeoutMs_ = 0;
      logs_.statusLine.ShowStatus(0, setup_.names.displayName + " Ready");
    }
  });
  Guarded("Poll motor temperatures", [this] {
    if (const auto motor = session_.Motor()) motor->UpdateMotorTemperatures();
  });
  Guarded("Poll emergencies", [this] {
    if (session_.Connected()) session_.Can().CheckEmergencies(0);
  });
  Guarded("Poll monitor output", [this] {
    if (State() != 0) return;
    // Read only every kBncEveryTicks ticks while the state is 0; an output of 1 or 2 is stored as
    // 0 or 1, and any other value keeps the previous one.
    if (++bncTicks_ < kBncEveryTicks) return;
    bncTicks_ = 0;
    const auto module = session_.AcModule();
    int output = 0;
    if (module && module->ReadSDO(ac::param::kMonitorOutput, output) == 0 && (output == 1 || output == 2)) {
      monitorOutput_ = output - 1;
    }
  });
  Guarded("Poll modules online", [this] { CheckModulesOnline(); });
}

void VsmMain::OnHeartbeatTimer() {
  const auto module = session_.AcModule();
  if (!module || module->Simulated()) return;
  // Counts consecutive missed reverse heartbeats; one that succeeds resets the count to 0.
  heartbeatMisses_ = module->SendReverseHeartbeat(kHeartbeatTimeoutS) == 0 ? 0 : heartbeatMisses_ + 1;
}

void VsmMain::QueueIdle(double seconds) {
  idleQueuedAtMs_ = platform::MsClock();
  idleQueueTimeoutMs_ = idleQueuedAtMs_ + static_cast<std::int64_t>(seconds * 1000);
}

std::string VsmMain::Caption() const {
  std::lock_guard lock(textMutex_);
  return caption_;
}

std::string VsmMain::SystemStatusText() const {
  std::lock_guard lock(textMutex_);
  return systemStatusText_;
}

void VsmMain::UpdateSystemStatus() {
  services::PlatformSnapshot snapshot;
  session_.Platform().GetSystemData(snapshot);
  const auto packed = static_cast<std::uint32_t>(snapshot.packedStatus);
  // Example: packed 0x00030401 gives temperature state 1, magnet state 4 and chamber state 3.
  const auto temperatureState = static_cast<int>(packed & 0xFFU);
  const auto magnetState = static_cast<int>((packed >> 8) & 0xFFU);
  const auto chamberState = static_cast<int>((packed >> 16) & 0xFFU);
  // Records the last tick at which the magnet was not driven, so FieldHold can measure how long it
  // has been driven without a break.
  if (magnetState != kMagnetDriven) lastNotDrivenMs_ = platform::MsClock();
  FieldHold(magnetState);
  std::string text = ChamberStatusText(snapshot.temperature, temperatureState, chamberState, false);
  std::lock_guard lock(textMutex_);
  systemStatusText_ = std::move(text);
}

// A magnet left driven for too long is made persistent.
void VsmMain::FieldHold(int magnetState) {
  // Only the Kelvra family, and only when platform commands are not simulated.
  if (session_.Platform().Family() != services::PlatformFamily::Kelvra || Simulated(services::kSimPlatformCommands)) {
    return;
  }
  const double minutes = system_.FieldTimeout;
  if (magnetState != kMagnetDriven || minutes <= 0 || lastNotDrivenMs_ < 0) return;
  // Example: FieldTimeout 30 lets the magnet stay driven for 1,800,000 ms before anything is sent.
  if (static_cast<double>(platform::MsClock() - lastNotDrivenMs_) <= minutes * 60000) return;
  // The timing restarts here, so a failed FIELD? query is tried again only after another full
  // timeout.
  lastNotDrivenMs_ = platform::MsClock();
  std::string reply;
  if (session_.Platform().PlatformCommand("FIELD?", reply)) return;
  const std::size_t comma = reply.find(',');
  if (comma == std::string::npos) return;
  const auto field = platform::ParseDouble(platform::Trim(reply.substr(0, comma)));
  const auto rate = platform::ParseDouble(platform::Trim(reply.substr(comma + 1)));
  if (!field || !rate || *field == kNoReading || *rate == kNoReading) return;
  Status(1, platform::Format("Magnet has been driven for over %g minutes, changing to persistent.", minutes));
  // While a sequence runs, the command is prefixed with FORCE.
  const std::string prefix = session_.Platform().SequenceStatus() != 0 ? "FORCE " : "";
  session_.Platform().PlatformCommand(prefix + platform::Format("FIELD %g %g", *field, *rate), reply);
}

}  // namespace sorbex::session
