#pragma once
// The oven module's driver base: identity, temperature range, the typed parameter access, the
// presence check, the process data, the heater-stick check, the heater test and the diagnostic
// start-up. The family's controller (TKelvraOven, TTamrixOven) adds start-up, shut-down,
// supervision and the redirection of the host's temperature control.
//
// Everything runs on the user-interface thread except OnPdo (the bus callback thread), which only
// records the latest temperature, state and arrival time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bus/BusLink.h"
#include "bus/TModule.h"
#include "config/ConfigList.h"
#include "services/HostClient.h"
#include "services/PlatformServices.h"
#include "temperature/OvenDictionary.h"

namespace sorbex::temperature {

class OvenRollback;

// What the oven reaches of the option; the session fills it.
struct OvenEnvironment {
  services::PlatformServices* platform = nullptr;
  services::HostClient* host = nullptr;
  std::int32_t optionId = 0;  // the option's identifier for the host's redirect calls
  std::string productName = "Sorbex";
  int ovenType = 0;
  std::function<bool()> acModuleSimulated;
  // The label beside the status line ("Status: [Oven Active]").
  std::function<void(const std::string&)> statusLabel;
  // Arms the supervision timer with an interval (ms), or stops it (0).
  std::function<void(std::int64_t)> ovenTimer;
  // The window Kelvra's host posts redirected commands to, and its message number.
  std::uint32_t redirectWindow = 0;
  std::uint32_t redirectMessage = 0;
  // Waits that let the user-interface thread work meanwhile; ends early at deactivation.
  std::function<void(std::int64_t)> pumpWait;
};

// The latest process data; arrival in bus seconds, 0 = none yet.
struct OvenReading {
  float temperature = 0;
  int state = 0;
  double arrival = 0;
};

// What the supervision does with a monitor result, and the texts it shows.
struct OvenVerdict {
  enum class Action { None, Restart, ShutDown } action = Action::None;
  std::string restartText;   // level 1, before the recovery
  std::string shutDownText;  // level 2, after the shut-down
};

// The monitor's result codes by meaning; each family has its own numbers.
struct MonitorCodes {
  int rebooted, stateUnreadable, errorState, standby, hiVac, heartbeat, tooHigh, tooLow, chamber;
  bool standbyIsError;
};

class TOvenHWBase : public bus::TModule {
 public:
  static constexpr const char* kDeviceName = "Ostrel Oven Module";
  static constexpr int kMapChannel = 24;
  // A reading older than this is no reading (s).
  static constexpr double kStaleAfterS = 5;
  // HandleRedirect: the command itself was refused (unreadable or out of range); the module is fine.
  static constexpr int kCommandRefused = 0x100;
  static constexpr std::int64_t kTestPollMs = 100;
  static constexpr std::int64_t kTestLimitMs = 10000;

  TOvenHWBase(std::shared_ptr<bus::BusLink> link, int node, double maxTemp, OvenEnvironment env);
  ~TOvenHWBase() override;

  double OvenMinTemp = 300;
  double OvenMaxTemp;
  const double DefaultMaxTemp;
  int MapChannel = kMapChannel;
  std::atomic<bool> OvenAlive{false};
  std::atomic<bool> StartingUp{false};
  std::atomic<bool> Active{false};
  std::atomic<bool> DiagMode{false};
  std::atomic<bool> UsingPDOs{false};
  std::atomic<bool> Redirecting{false};
  bool PDOsCreated = false;
  // A redirected command was applied and the host still waits for it.
  std::atomic<bool> RedirectReceived{false};
  double OvenSimTemp = 300;
  bool OvenSimTempRising = true;
  // The first redirected command may never come: after this the start-up checks run anyway.
  static constexpr std::int64_t kStartingUpLimitMs = 60000;
  static constexpr int kRangeRereads = 9;
  static constexpr std::int64_t kRangeRereadMs = 250;
  // When StartingUp was set (MsClock), to bound it.
  std::int64_t StartingUpSinceMs = 0;
  struct TTempRec {
    double Temperature = 300;
    double Rate = 20;
    int ApproachMode = 0;
  };
  TTempRec LastSetTemp;
  int HiVacErrCounter = 0;
  double HeaterBottom = 0, HeaterTop = 0, HeaterCenter = 0;
  config::ConfigList Srom;
  std::string StatusLabel;

  // Typed parameter access: 6 without a link, 0 (value zeroed) when simulated, 3 for an unknown
  // parameter; an exception inside the transfer is a failure (-1), never a success.
  int SendSDO(int param, double value) override;
  int SendSDO(int param, int value) override;
  int ReadSDO(int param, double& value);
  int ReadSDO(int param, int& value);
  int ReadText(int param, std::string& text);

  int CheckForModule();
  int InitDiagMode();
  int CheckHeaterStick();
  int CreatePDOs();
  int TestHeater(double current, bool startTest);
  int Finalize(bool isReset);
  void SelectOven(bool select);

  // The family's operations.
  // Brings the module up, operational, heater off and at 300 K (the same in both families).
  virtual int Initialize(int canId);
  virtual int StartUp(bool set300) = 0;
  virtual int ShutDown() = 0;
  virtual int MonitorOvenSystem() = 0;
  virtual int InitializeRedirection() = 0;
  virtual int UninitializeRedirection() = 0;
  virtual int StartRedirecting() = 0;
  virtual int StopRedirecting() = 0;
  // Applies the last temperature command (Kelvra first asks the host for it). 0 or a failure code.
  virtual int HandleRedirect(std::int64_t wParam) = 0;
  virtual int SetMeridanTempLimits(bool activate) = 0;
  virtual int SetMeridanTempSource(bool activate) = 0;
  virtual bool Kelvra() const = 0;
  // What the supervision does with a result of MonitorOvenSystem.
  virtual OvenVerdict Verdict(int monitorResult) const = 0;
  // Recovery's pieces: whether the module answers (0), its reset, and the last command again.
  int ProbeAlive();
  virtual int ResetModule() { return 0; }
  int RestoreLastTemperature();
  // Refuses a command outside the oven's range (a failed or short host reply among them).
  bool CommandInRange(const TTempRec& command) const;

  // The latest process data, and whether they are recent enough to count.
  OvenReading Latest() const;
  bool Fresh(const OvenReading& reading) const;
  // The temperature the host is shown: the process data while fresh, else NotSetValue.
  double Temperature() const;
  // The host state of the latest oven state; unknown when the data are stale.
  int HostState() const;

  void OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double timeStamp) override;
  bool AnswersEmergencyPoll() const override { return OvenAlive.load(); }

  OvenEnvironment& Env() { return env_; }
  bool SimulatedOven() const { return Simulated(); }
  bool BoardOpen() { return Link().Handle() != 0; }

 protected:
  // The first steps of the presence check: 0, or the failing call's code after its text.
  int ProbeNode();
  void ReadRange();
  int LoadSrom();
  int ReloadDescriptionsAndSrom();
  void ShowStatus(int level, const std::string& text) { Link().Status(level, text); }
  void ErrorStatus(int level, const std::string& text) { Link().ErrorStatus(level, text); }
  bool PlatformCommand(const std::string& command, std::string& reply);
  bool PlatformCommand(const std::string& command) {
    std::string reply;
    return PlatformCommand(command, reply);
  }
  void Timer(std::int64_t ms) {
    if (env_.ovenTimer) env_.ovenTimer(ms);
  }
  void PumpWait(std::int64_t ms) {
    if (env_.pumpWait) env_.pumpWait(ms);
  }
  // The checks both families make, with their codes.
  int Monitor(const MonitorCodes& codes);
  // The simulated oven: moves 5 K per call between 300 K and the maximum.
  int MonitorSimulated();
  // Writes the command to the module; 0 or the failing write's code after its text.
  int ApplyCommand(const TTempRec& command);
  void RecordReading(float temperature, int state);
  // Clears the process-data record (a new start, a deleted node).
  void ForgetReadings();
  void SetStartingUp(bool on);

  // The steps both families take alike. A start-up's undo list begins with the heater off, so that
  // whatever fails leaves it off.
  void HeaterOffOnFailure(OvenRollback& rollback);
  // The reverse heartbeat, the active label and the host's temperature source; commits the undo
  // list. 0, or the heartbeat's failure code (the undo list then runs).
  int FinishStartUp(OvenRollback& rollback);
  // A shut-down's first step: the move to target, then the heater, both written whatever the
  // first does. 0, or the shut-down's mark: 1 when the heater write failed, else 2.
  int HeaterOff();
  // Gives the host its own temperature source back; a failure marks 2 unless a worse mark stands.
  void GiveBackTempSource(int& mark);
  // A shut-down's last steps: the oven deselected, the node handed back to the bus (releaseNode),
  // the module's flags cleared. 1 with the operator's text when mark holds a failure, else 0.
  int EndShutDown(int mark, bool releaseNode);
  // Writes a redirected command and marks it received; 0 or the failing write's code.
  int ApplyRedirected(const TTempRec& command);

  OvenEnvironment env_;
  // Tamrix: high vacuum was seen since the last successful shut-down.
  bool hiVacLatch_ = false;

 private:
  mutable std::mutex readingMutex_;
  OvenReading reading_;
};

}  // namespace sorbex::temperature
