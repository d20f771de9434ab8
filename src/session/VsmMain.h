#pragma once
// The main window's model: the connection of the instrument, the one-second poll with its Tag
// states, the platform status text, the AC module's reverse heartbeat, the emergency reports, the
// idle "Ready" and the recovery of modules that went off the bus. The window only renders it.
//
// Everything runs on the user-interface thread (the session's dispatcher) except the accessors and
// RequestRecovery. Status lines go through the status line's thread-safe Report.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "services/OptionLogs.h"
#include "services/SystemData.h"
#include "platform/Message.h"
#include "session/InstrumentSession.h"
#include "session/PollTag.h"
#include "session/VsmMainSetup.h"

namespace sorbex::session {

class VsmMain {
 public:
  static constexpr std::int64_t kPollMs = 1000;
  static constexpr std::int64_t kHeartbeatMs = 1000;
  // What the module is told to wait for the next heartbeat before it stops measuring (s).
  static constexpr int kHeartbeatTimeoutS = 5;
  static constexpr std::int64_t kModuleRestartMs = 15000;
  static constexpr std::int64_t kColourHoldMs = 120000;
  static constexpr std::int64_t kFrameFlushMs = 50;
  static constexpr int kBncEveryTicks = 6;
  // Longest wait of RequestRecovery beyond the restart time.
  static constexpr std::int64_t kRecoveryWaitMs = 120000;

  // Creation: OperationalState 1 until InitializeVsm ends. The session and the logs outlive it.
  VsmMain(InstrumentSession& session, services::OptionLogs& logs, VsmMainSetup setup);
  ~VsmMain();
  VsmMain(const VsmMain&) = delete;
  VsmMain& operator=(const VsmMain&) = delete;

  // Installation: Tag 1 and the poll timer armed; the first tick initialises.
  void StartPoll();
  // Deactivation: Tag 0, the window's timers stopped, a running initialisation or recovery cancelled.
  void Stop();

  int InitializeVsm();
  // 0 on success. With isReset and an open link the modules are initialised again in place.
  int ConnectVsm(bool isReset = false);
  // Finalises the modules; without isReset also releases the link. Called while an initialisation
  // or a recovery is suspended below on the stack, it is done when that one unwinds.
  void DisconnectVsm(bool isReset);
  void UpdateSystemStatus();
  // "Ready" after seconds, unless another status line comes first.
  void QueueIdle(double seconds);

  // Re-initialises the modules in place after a reset ("AUTORESET"). True when they came back.
  bool RecoverModules();
  // Any thread: posts the recovery to the user-interface thread and waits for it, within a bound
  // and until deactivation or stop. 0 recovered, 1 failed, -1 not done.
  int RequestRecovery(std::stop_token stop = {});

  PollTag Tag() const { return static_cast<PollTag>(tag_.load()); }
  // The chamber and platform status the poll refreshes (any thread).
  std::string SystemStatusText() const;
  // The window's caption: the product name, the simulation mode, the data file (any thread).
  std::string Caption() const;
  const services::TSystemData& SystemData() const { return system_; }
  services::TSystemData& SystemData() { return system_; }
  const services::ModuleSettings& Modules() const { return modules_; }
  // The "BNC selector" choice the poll read back from the AC module; -1 before the first.
  int MonitorOutput() const { return monitorOutput_.load(); }
  // The last ConnectVsm's result; -1 before the first.
  int ConnectResult() const { return connectResult_.load(); }

 private:
  static constexpr std::uint32_t kPollTimer = 1;
  static constexpr std::uint32_t kHeartbeatTimer = 2;
  static constexpr std::uint32_t kRecoverMessage = platform::kUserMessage + 0x40;
  // A run ended: treat the system as idle for a while.
  static constexpr std::uint32_t kRunIdleMessage = platform::kUserMessage + 0x41;
  static constexpr double kRunIdleSeconds = 5;

  void OnMessage(const platform::Message& message);
  void OnPollTimer();
  void PollSteps();
  void OnHeartbeatTimer();
  void LoadSettings();
  void ReportModule(const bus::TModule& module, const std::string& serial);
  // The motor-limit check with homing after connecting; its findings on the status line.
  void CheckMotorTravel();
  void FailedConnection();
  // The coilset thermometer's start, with the fallback warning when it fails.
  void StartCoilThermometer();
  // The simulation mode's status line and caption.
  void ReportSimulation();
  // The simulation bits that still count: the Vantor variant never has a motor of its own.
  std::int32_t SimulatedParts() const;
  // The dilution refrigerator's state, on a live Vantor system.
  void CheckDilutionInsert();
  void LoadGlobalDataMap();
  // A module that no longer answers: recovered with "AUTORESET", else reported once.
  void CheckModulesOnline();
  bool AcModuleOffline(ac::TSorbexModule& module);
  void FieldHold(int magnetState);
  // The oven step of the connection: -1 without an oven type, else 0 or the check's failure.
  int ConnectOven();
  // Disconnection: an active oven is shut down and released, the host's limits given back.
  void FinalizeOven(bool isReset);
  // Runs work; what it throws is traced under what and goes no further.
  void Guarded(const char* what, const std::function<void()>& work);
  void Status(int level, const std::string& text);
  void Trace(const std::string& text);
  bool Cancelled() const;
  bool Simulated(std::int32_t bits) const;
  std::int32_t Mask() const { return setup_.simulationMask->load(); }
  void SetState(int state) { setup_.operationalState->store(state); }
  int State() const { return setup_.operationalState->load(); }
  // Counts the initialisations and recoveries on the stack; the last one out runs a deferred disconnect.
  class Busy {
   public:
    explicit Busy(VsmMain& main) : main_(main) { ++main_.busy_; }
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    VsmMain& main_;
  };

  InstrumentSession& session_;
  services::OptionLogs& logs_;
  VsmMainSetup setup_;
  platform::Dispatcher& ui_;
  platform::WindowHandle window_ = 0;
  std::atomic<int> tag_{static_cast<int>(PollTag::Stopped)};
  std::atomic<bool> stopped_{false};
  int busy_ = 0;
  bool disconnectPending_ = false;
  std::atomic<int> connectResult_{-1};

  services::TSystemData system_;
  services::ModuleSettings modules_;
  bool motorUp_ = false;  // live and initialised by the last connection
  bool acUp_ = false;
  std::string motorSerial_ = "Simulating";
  std::string acSerial_ = "Simulating";

  mutable std::mutex textMutex_;
  std::string systemStatusText_;
  std::string caption_;
  std::int64_t idleQueueTimeoutMs_ = 0;
  std::int64_t idleQueuedAtMs_ = 0;
  std::int64_t lastNotDrivenMs_ = -1;
  int bncTicks_ = 0;
  std::atomic<int> monitorOutput_{-1};
  int heartbeatMisses_ = 0;
  bool offlineReported_ = false;
};

}  // namespace sorbex::session
