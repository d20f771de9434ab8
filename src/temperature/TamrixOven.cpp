/*
 * Drives the Tamrix oven: redirection is a local flag plus a redirect registration with the host,
 * and start-up and shutdown manage the host's temperature limits and the platform temperature.
 * Each start-up step that took effect pushes its undo onto an OvenRollback, so an early return
 * undoes them, last first. Shutdown turns the heater off first and then unwinds the host settings.
 * Verdict turns Monitor's result codes into a shutdown or a restart with its status texts.
 */
#include "temperature/TamrixOven.h"

#include "temperature/OvenRollback.h"

namespace sorbex::temperature {
namespace {

// The codes Monitor returns for this family; Verdict below maps each result to its action.
constexpr MonitorCodes kTamrixCodes{1, 2, 2, 0, 5, 7, 4, 3, 5, false};
// Register asks the host to redirect kRedirectFrom to kRedirectTo while redirecting, and back to
// kRedirectFrom when not.
constexpr std::int32_t kRedirectFrom = 406;
constexpr std::int32_t kRedirectTo = 396;
const char* const kUnrecoverable = "An unrecoverable Oven Module error occurred. The Oven has been shut down";

}  // namespace

TTamrixOven::TTamrixOven(std::shared_ptr<bus::BusLink> link, int node, OvenEnvironment env)
    : TOvenHWBase(std::move(link), node, kMaxTemp, std::move(env)) {}

TTamrixOven::~TTamrixOven() = default;

int TTamrixOven::StartRedirecting() {
  Redirecting = true;
  return 0;
}

int TTamrixOven::StopRedirecting() {
  Redirecting = false;
  return 0;
}

// The redirect flag changes before the host check, so a missing host returns 1 with the flag
// already changed.
int TTamrixOven::SetMeridanTempSource(bool activate) {
  activate ? StartRedirecting() : StopRedirecting();
  if (env_.host == nullptr) return 1;
  // On Brenvo the option is the host's temperature source from installation on (the coilset
  // thermometer): the oven going does not take that away.
  if (!activate && Brenvo()) return 0;
  return env_.host->SetOptionTempSource(activate ? 1 : 0, env_.optionId);
}

// Repairs each limit separately: a maximum of 40 becomes 400. A failed query resets all four,
// giving 50, 400, 0.01 and 50. The negated comparisons also replace NaN values.
TTamrixOven::Limits TTamrixOven::HostLimits() {
  Limits l;
  if (env_.host != nullptr && env_.host->GetTempLimits(l.minimum, l.maximum, l.minRate, l.maxRate) != 0) l = Limits{};
  if (!(l.maximum > 50)) l.maximum = 400;
  if (!(l.minimum > 0)) l.minimum = 50;
  if (!(l.maxRate > 0.01)) l.maxRate = 50;
  if (!(l.minRate > 0)) l.minRate = 0.01;
  return l;
}

// The host's limits are saved on the first call, before any widening. Activating an active oven
// widens them with option 2; any other call restores the saved limits with option 1, and
// deactivation discards them so the next activation reads them again.
int TTamrixOven::SetMeridanTempLimits(bool activate) {
  if (!savedLimits_) savedLimits_ = HostLimits();
  if (env_.ovenType <= 0) return 0;
  if (env_.host == nullptr) return 1;
  if (activate && Active) {
    return env_.host->SetOptionTempLimits(2, {OvenMinTemp, OvenMaxTemp, 0.01, 1000});
  }
  // The host's own limits, as they were before the oven widened them.
  const Limits l = *savedLimits_;
  const int r = env_.host->SetOptionTempLimits(1, {l.minimum, l.maximum, l.minRate, l.maxRate});
  if (!activate) savedLimits_.reset();
  return r;
}

int TTamrixOven::Register(bool redirect) {
  if (env_.host == nullptr) return 1;
  return env_.host->RegisterRedirect(env_.optionId, 0, kRedirectFrom, redirect ? kRedirectTo : kRedirectFrom);
}

// A simulated oven starts at once at 300 K, rising. For real hardware, the rollback's destructor
// undoes the steps pushed so far on each early return before FinishStartUp.
int TTamrixOven::StartUp(bool set300) {
  if (SimulatedOven()) {
    InitializeRedirection();
    Active = true;
    SetMeridanTempLimits(true);
    Timer(1000);
    OvenSimTemp = 300;
    OvenSimTempRising = true;
    return 0;
  }
  OvenRollback rollback;
  HeaterOffOnFailure(rollback);
  SetStartingUp(true);
  const bool acSimulated = env_.acModuleSimulated && env_.acModuleSimulated();
  // The 295 K setting is skipped when the AC module is simulated or there is no platform.
  if (!acSimulated && env_.platform != nullptr && env_.platform->SetPlatformTemperature(295, 10, 0) != 0) {
    ShowStatus(2, "Error!  Unable to set the temperature to 295K.");
    return 1;
  }
  HiVacErrCounter = 0;
  hiVacLatch_ = false;
  InitializeRedirection();
  ForgetReadings();
  Active = true;
  rollback.Push([this] { Active = false; });
  if (SetMeridanTempLimits(true) != 0) {
    ShowStatus(2, "Error!  Unable to set the oven temperature limits.");
    return 1;
  }
  rollback.Push([this] { SetMeridanTempLimits(false); });
  if (Register(true) != 0) {
    ShowStatus(2, "Error!  Unable to register for temperature redirection.");
    return 1;
  }
  rollback.Push([this] { Register(false); });
  UsingPDOs = true;
  Timer(10000);
  rollback.Push([this] {
    UsingPDOs = false;
    Timer(0);
  });
  if (const int r = FinishStartUp(rollback); r != 0) return r;
  if (set300 && env_.platform != nullptr) {
    if (const int r = env_.platform->SetPlatformTemperature(300, 10, 0); r != 0) {
      ShowStatus(1, "Warning!  Unable to set oven temperature to 300K on startup.");
      return r;
    }
  }
  ShowStatus(0, "Oven Ready");
  return 0;
}

// mark keeps the heater result, and a limits failure turns a 0 into 2. A non-zero EndShutDown
// returns 1 and skips the latch reset and the 295 K platform setting.
int TTamrixOven::ShutDown() {
  // The heater first: nothing below may keep it on.
  int mark = HeaterOff();
  Active = false;
  RedirectReceived = false;
  DiagMode = false;
  GiveBackTempSource(mark);
  const int limits = SetMeridanTempLimits(false);
  Register(false);
  if (limits != 0) {
    ShowStatus(2, "Warning!  Failed to set Meridan temperature limits to normal.");
    mark = mark == 0 ? 2 : mark;
  }
  UsingPDOs = false;
  StopRedirecting();
  UninitializeRedirection();
  Timer(0);
  if (EndShutDown(mark, !Link().Simulated(services::kSimCanLink) && !SimulatedOven()) != 0) return 1;
  hiVacLatch_ = false;
  if (env_.platform != nullptr && !SimulatedOven()) env_.platform->SetPlatformTemperature(295, 20, 0);
  return 0;
}

int TTamrixOven::MonitorOvenSystem() { return Monitor(kTamrixCodes); }

// Even wParam values, or no redirection, return 0, which WMRedirect treats as applied. An
// out-of-range LastSetTemp gives kCommandRefused, which starts no recovery.
int TTamrixOven::HandleRedirect(std::int64_t wParam) {
  if ((wParam & 1) == 0 || !Redirecting) return 0;
  if (!CommandInRange(LastSetTemp)) {
    ShowStatus(2, "Oven temperature command refused: " + std::to_string(LastSetTemp.Temperature) + " K");
    return kCommandRefused;
  }
  return ApplyRedirected(LastSetTemp);
}

// Results 3, 4, 5 and 14 mean shutdown, and 1, 2, 6 and 7 mean restart; any other result, 0
// included, gets a default OvenVerdict. A restart keeps kUnrecoverable as the text used if
// recovery fails.
OvenVerdict TTamrixOven::Verdict(int result) const {
  OvenVerdict v;
  v.shutDownText = kUnrecoverable;
  switch (result) {
    case 3: v.shutDownText = "Sample temp too low. The Oven has been shut down"; break;
    case 4: v.shutDownText = "Sample temperature too high. The Oven has been shut down"; break;
    case 5: v.shutDownText = "The system is not at Hi-Vac. The Oven has been shut down"; break;
    case 14: break;
    case 1: v.restartText = "Oven command error, attempting restart."; break;
    case 2: v.restartText = "Unable to determine Oven Module state, attempting restart."; break;
    case 6: v.restartText = "Chamber temperature out of range, attempting restart."; break;
    case 7: v.restartText = "Oven Module timed out, attempting restart."; break;
    default: return OvenVerdict{};
  }
  v.action = v.restartText.empty() ? OvenVerdict::Action::ShutDown : OvenVerdict::Action::Restart;
  return v;
}

}  // namespace sorbex::temperature
