#pragma once
// The main window's oven part: the supervision timer (OvenTimer), the set-point-pending window
// (OvenSetTempTimer), the host updates of the oven temperature (at most every 0.5 s, from the
// latest process data the bus callback recorded), the redirected temperature commands, and the
// recovery, a bounded state machine driven by its own timer that probes only the oven node.
//
// User-interface thread, except SetTemperature and GetTemperature (any thread) and the accessors.
// Every timer stops at Stop (deactivation) and at Detach (disconnection).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Dispatcher.h"
#include "services/StatusLine.h"
#include "temperature/OvenModule.h"

namespace sorbex::temperature {

enum class RecoveryStep { Idle, Probe, Reset, WaitAlive, Settle, Restart };

class OvenSupervisor {
 public:
  static constexpr std::uint32_t kOvenTimer = 1;
  static constexpr std::uint32_t kSetTempTimer = 2;
  static constexpr std::uint32_t kHostUpdateTimer = 3;
  static constexpr std::uint32_t kRecoveryTimer = 4;
  static constexpr std::uint32_t kRedirectMessage = platform::kUserMessage + 0x06;
  static constexpr std::int64_t kSetTempPendingMs = 5000;
  static constexpr std::int64_t kHostUpdateMs = 500;
  static constexpr std::int64_t kRecoveryTickMs = 1000;
  static constexpr int kProbeTries = 10;
  static constexpr int kWaitAliveTries = 15;
  static constexpr std::int64_t kSettleMs = 2000;
  static constexpr int kRecoveryPasses = 3;
  static constexpr std::int64_t kRecoveryLimitMs = 180000;

  // sampleTemperature: the sample temperature when the oven is not active (the coilset
  // thermometer's, else the platform's); 0 on success.
  OvenSupervisor(platform::Dispatcher& ui, services::StatusLine* status,
                 std::function<int(double&, std::int32_t&)> sampleTemperature);
  ~OvenSupervisor();
  OvenSupervisor(const OvenSupervisor&) = delete;
  OvenSupervisor& operator=(const OvenSupervisor&) = delete;

  // What the oven's environment reaches of this object: its timer, its window.
  void FillEnvironment(OvenEnvironment& env);

  // Connection: the oven driver of this connection; disconnection: none.
  void Attach(std::shared_ptr<TOvenHWBase> oven);
  void Detach();
  std::shared_ptr<TOvenHWBase> Oven() const;
  // Deactivation: the timers and a running recovery stop; the oven is left to DisconnectVsm.
  void Stop();

  // As the install wizard does: the module up and the redirection started. 0 or the failing step's code.
  int Install(bool set300);
  // Shuts the oven down (heater off, host given back). 0 or 1.
  int Remove();

  // The host's temperature command: 0 when applied; non-zero when the oven does not control the
  // temperature, refused the command, or is recovering.
  int SetTemperature(double temperature, double rate, std::int32_t approach);
  // The temperature and host state the host is shown.
  int GetTemperature(double& temperature, std::int32_t& state);
  // The redirect message's handler; also called by SetTemperature.
  int WMRedirect(std::int64_t wParam);

  bool SetPointPending() const { return pending_.load(); }
  bool Recovering() const { return step_.load() != RecoveryStep::Idle; }
  RecoveryStep Step() const { return step_.load(); }
  int RecoveryPasses() const { return passes_; }
  platform::WindowHandle Window() const { return window_; }

  // The handlers, for a test that drives them without the timers.
  void OnOvenTimer();
  void OnSetTempTimer();
  void OnHostUpdate();
  void OnRecoveryTick();

 private:
  void OnMessage(const platform::Message& message);
  void SetOvenTimer(std::int64_t ms);
  void StartRecovery(const std::string& failureText);
  void PassFailed();
  void EndRecovery(bool recovered);
  void ShutDownAfterFault(const std::string& text);
  void Status(int level, const std::string& text);

  platform::Dispatcher& ui_;
  services::StatusLine* status_;
  std::function<int(double&, std::int32_t&)> sampleTemperature_;
  platform::WindowHandle window_ = 0;
  mutable std::mutex ovenMutex_;
  std::shared_ptr<TOvenHWBase> oven_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> stopped_{false};
  // Re-entry guard: a monitor or a redirect is running below on the stack.
  int busy_ = 0;
  bool queuedRedirect_ = false;
  double lastSentArrival_ = 0;

  std::atomic<RecoveryStep> step_{RecoveryStep::Idle};
  // A recovery step is running below on the stack (its transfers handle waiting messages).
  bool stepping_ = false;
  int passes_ = 0;
  int tries_ = 0;
  std::int64_t recoveryStartMs_ = 0;
  std::int64_t settleUntilMs_ = 0;
  std::string failureText_;
  // Tasks posted from other threads run only while this object exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorbex::temperature
