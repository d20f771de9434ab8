#pragma once
// The coilset thermometer: calibrated inside the AC module, made the platform's sample temperature
// in each family's way, watched by its thread, and handed back to the platform's own thermometer
// when it fails. Set-up, revert and shut-down run on the user-interface thread; the thread only
// reads, reports, and posts the revert there, so every controller write comes from one thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "ac/SorbexModule.h"
#include "bus/BusLink.h"
#include "bus/TTamrix.h"
#include "dc/MinMaxTracker.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "services/HostClient.h"
#include "services/PlatformServices.h"
#include "temperature/TThermThread.h"

namespace sorbex::temperature {

// How long the thermometer may disagree with the platform or stay silent (CoilTempTimeout).
inline constexpr std::int64_t kCoilTempTimeoutMs = 30000;
// A reading older than this is not used: the module sends one a second.
inline constexpr double kFreshReadingS = 3;
inline constexpr int kCoilTempUnavailable = 15;

// What the thermometer reaches of the instrument; the session fills it.
struct CoilThermometerContext {
  platform::Clock* clock = nullptr;
  platform::Dispatcher* dispatcher = nullptr;
  services::PlatformServices* platform = nullptr;
  services::HostClient* host = nullptr;
  bus::BusLink* link = nullptr;
  std::function<std::shared_ptr<ac::TSorbexModule>()> module;
  std::function<std::shared_ptr<bus::TTamrix>()> controller;
  dc::TMinMaxTracker* tracker = nullptr;
  // Status lines (any thread) and trace lines.
  std::function<void(int level, const std::string& text)> status;
  std::function<void(const std::string& text)> trace;
  // True once deactivation or the owner's stop came: a start in progress gives up after a wait.
  std::function<bool()> cancelled;
  std::function<std::int32_t()> simulationMask;
  // The temperature-control module's coil temperature fault word (Brenvo); empty: none.
  std::function<int()> moduleFault;
  // The stop token that deactivation raises (empty: none).
  std::function<std::stop_token()> deactivation;
  std::string productName;
  bool vantorMode = false;
  std::int64_t timeoutMs = kCoilTempTimeoutMs;
};

// The coil thermometer's latest reading as the host's temperature read sees it.
struct CoilReading {
  bool inUse = false;  // the platform's sample temperature comes from it
  bool fresh = false;  // a reading above 0 within kFreshReadingS
  double kelvin = 0;
  int status = 0;
};

class CoilThermometer {
 public:
  static constexpr const char* kRedirectCodeTexts[5] = {"exception", "invalid interface", "ok", "cannot redirect",
                                                        "redirect failed"};
  // The Brenvo redirect's arguments.
  static constexpr std::int32_t kRedirectNode = 406;
  static constexpr std::int32_t kRedirectKind = 4;

  explicit CoilThermometer(CoilThermometerContext context);
  // Stops the thread; nothing is written to the instrument.
  ~CoilThermometer();
  CoilThermometer(const CoilThermometer&) = delete;
  CoilThermometer& operator=(const CoilThermometer&) = delete;

  // The product name of the status lines, and the variant that has no coil thermometer; set before
  // the start (user-interface thread).
  void SetIdentity(std::string productName, bool vantorMode) {
    ctx_.productName = std::move(productName);
    ctx_.vantorMode = vantorMode;
  }
  // 0 (in use, or nothing to do) or -1 (failed; the platform keeps its own thermometer).
  int InitCoilThermometer();
  int RevertToSystemThermometer();
  // Ends the thread, reverts and switches the bridge off.
  int ShutDownCoilThermometer();
  bool CoilThermometerHealthy();
  // Tamrix: 0 or the failing step (1 to 5).
  int LoadCoilPIDs();
  // Ends and joins the thread; the thermometer stays as it is.
  void StopThread();
  bool ThreadRunning() const;

  CoilReading Latest() const;
  int UserTempMask() const { return userTempMask_.load(); }
  int UserTempChannel() const { return userTempChannel_.load(); }
  std::string UserTempIxText() const;
  int CoilThermFault() const { return coilThermFault_.load(); }
  // The thread gave up on the thermometer.
  bool Failed() const { return failed_.load(); }
  // The platform text the redirect result gives; "unknown" outside the host's codes.
  static std::string RedirectCodeText(std::int32_t code);

 private:
  // Set-up steps; each false/non-zero ends the start.
  int Begin();
  int StartBridge();
  int CalibrateAndRead(double& kelvin);
  void LoadMagnetoresistance();
  int ConfigureTamrixThermometry();
  int RedirectKelvra();
  int RedirectBrenvo();
  int CheckKelvraControl(double kelvin);
  void StartThread();
  void SetInUse(int ix);
  void BridgeOff();
  // A wait that lets window messages through; false when the option went meanwhile.
  bool Pause(std::int64_t ms);
  // A hardware settle time: a plain sleep, whatever the option's state.
  void Settle(std::int64_t ms);
  void Status(int level, const std::string& text) const;
  void Trace(const std::string& text) const;
  bool Simulated(std::int32_t bits) const;
  bool Cancelled() const;
  services::PlatformFamily Family() const;
  bool KelvraControlsUser(bool& answered);
  std::stop_token Deactivation() const { return ctx_.deactivation ? ctx_.deactivation() : std::stop_token(); }

  // The thread's work.
  void ThreadStep();
  void Fail();
  CoilReading ReadRecord() const;

  CoilThermometerContext ctx_;
  std::atomic<int> userTempMask_{0};
  std::atomic<int> userTempChannel_{0};
  std::atomic<int> userTempIx_{0};
  std::atomic<int> coilThermFault_{0};
  std::atomic<bool> failed_{false};
  std::atomic<std::int64_t> startedUs_{0};
  std::int64_t goodSinceMs_ = 0;  // the thread's own
  std::unique_ptr<TThermThread> thread_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace sorbex::temperature
