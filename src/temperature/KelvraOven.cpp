/*
 * Drives the Kelvra oven through text commands to the host platform. StartUp makes the host hand
 * its temperature commands to the oven: it registers for redirects, starts redirection, sets up
 * the data channel table, the alternate display, the limits, the channel ID and the HiVac
 * override. After each of those steps succeeds, it pushes an undo for it onto an OvenRollback.
 * HandleRedirect reads each redirected command from the host and applies it. ShutDown switches the
 * heater off first, then undoes the host-side set-up, keeping the first failure code it sees.
 */
#include "temperature/KelvraOven.h"

#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "services/PlatformText.h"
#include "temperature/OvenRollback.h"

namespace sorbex::temperature {
namespace {

constexpr MonitorCodes kKelvraCodes{1, 1, 1, 1, 1, 1, 2, 2, 2, true};
constexpr int kCryopumpHiVac = 2;
const char* const kUnrecoverable = "An unrecoverable Oven Module error occurred. Oven has been shut down";

// Joins up to count values with spaces, stopping early if values is shorter. If any value is
// NotSetValue it returns an empty string, so a partly parsed reply counts as nothing saved and
// RestoreHostLimits falls back to its fixed defaults.
std::string Numbers(const std::vector<double>& values, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < values.size(); ++i) {
    if (values[i] == config::NotSetValue) return {};
    text += (i > 0 ? " " : "") + platform::FormatG(values[i]);
  }
  return text;
}

}  // namespace

TKelvraOven::TKelvraOven(std::shared_ptr<bus::BusLink> link, int node, OvenEnvironment env)
    : TOvenHWBase(std::move(link), node, kMaxTemp, std::move(env)) {}

TKelvraOven::~TKelvraOven() = default;

// Registers only once: a non-zero handle is kept across calls. It returns 1 when the library is
// not loaded or registration gave back 0.
int TKelvraOven::InitializeRedirection() {
  // The simulated channel has no host to register with.
  if (Link().Simulated(services::kSimPlatformCommands)) return 0;
  if (redirectHandle_ == 0 && env_.platform != nullptr && env_.platform->LibraryLoaded()) {
    redirectHandle_ = env_.platform->RegisterForRedirects(env_.redirectWindow, env_.redirectMessage);
  }
  return redirectHandle_ != 0 ? 0 : 1;
}

// The handle is cleared even when the library is gone, so a later InitializeRedirection registers
// afresh.
int TKelvraOven::UninitializeRedirection() {
  if (redirectHandle_ != 0 && env_.platform != nullptr && env_.platform->LibraryLoaded()) {
    env_.platform->UnregisterFromRedirects(redirectHandle_);
  }
  redirectHandle_ = 0;
  return 0;
}

// PlatformCommand returns true on failure, so Redirecting changes only after the host accepted the
// command.
int TKelvraOven::StartRedirecting() {
  if (PlatformCommand("$redir temp VsmOven 6 0 0;")) return 1;
  Redirecting = true;
  return 0;
}

int TKelvraOven::StopRedirecting() {
  if (PlatformCommand("$redir temp vsmoven 0 0 0;")) return 1;
  Redirecting = false;
  return 0;
}

int TKelvraOven::SetMeridanTempSource(bool activate) {
  if (env_.host == nullptr) return 1;
  return env_.host->SetOptionTempSource(activate ? 1 : 0, MapChannel);
}

// In simulation the lower limit stays 1.6. Otherwise the first value of the host's $LIMITS? reply
// becomes the lower bound, and an unparsed value returns 1.
int TKelvraOven::SetMeridanTempLimits(bool activate) {
  double lower = 1.6;
  if (!Link().Simulated(services::kSimPlatformCommands)) {
    std::string reply;
    if (PlatformCommand("$LIMITS? TEMP 1 " + platform::FormatFixed(OvenMinTemp, 2) + " " +
                            platform::FormatFixed(OvenMaxTemp, 2) + ";",
                        reply)) {
      return 1;
    }
    lower = services::ParseReply(reply, 0)[0];
    if (lower == config::NotSetValue) return 1;
  }
  if (env_.host == nullptr) return 1;
  return env_.host->SetOptionTempLimits(activate ? 1 : 0, {lower, OvenMaxTemp, 100, 0, 1000});
}

// A failed query stores an empty string, which makes RestoreHostLimits use its built-in defaults
// for that limit.
void TKelvraOven::SaveHostLimits() {
  std::string reply;
  hostLimits1_ = PlatformCommand("$LIMITS? TEMP 1", reply) ? "" : Numbers(services::ParseReply(reply, 2), 3);
  hostLimits2_ = PlatformCommand("$LIMITS? TEMP 2", reply) ? "" : Numbers(services::ParseReply(reply, 1), 2);
}

// The second command is sent only if the first succeeded. The saved texts are cleared either way,
// so the next restore uses defaults unless SaveHostLimits runs again.
bool TKelvraOven::RestoreHostLimits() {
  const bool tamrix = Link().Family() == services::PlatformFamily::Tamrix;
  const std::string first = !hostLimits1_.empty() ? "$LIMITS TEMP 1 " + hostLimits1_ + ";"
                            : tamrix             ? "$LIMITS TEMP 1 50.0 402.0 1.0;"
                                                 : "$LIMITS TEMP 1 1.7 402.0 1.0;";
  const std::string second =
      !hostLimits2_.empty() ? "$LIMITS TEMP 2 " + hostLimits2_ + ";" : "$LIMITS TEMP 2 .01 20.0 .1;";
  const bool failed = PlatformCommand(first) || PlatformCommand(second);
  hostLimits1_.clear();
  hostLimits2_.clear();
  return failed;
}

// Returns true only on a failure worth a warning. It returns false when the host cannot be asked
// or does not report a cryopump (value 2), because there is then nothing to change.
bool TKelvraOven::ApplyHiVacOverride() {
  std::string reply;
  // A host that cannot tell its high vacuum has no cryopump timing to relax.
  if (PlatformCommand("HIVAC_CNF?;", reply)) return false;
  if (services::ParseReply(reply, 0)[0] != kCryopumpHiVac) return false;
  CryoSettings saved;
  // From here on, any unreadable setting counts as a failure, because the host did report a
  // cryopump.
  if (PlatformCommand("$CRYO_PRSCNF?", reply)) return true;
  const auto pressure = services::ParseReply(reply, 1);
  if (PlatformCommand("$CRYO_TIMO? 1", reply)) return true;
  const auto times = services::ParseReply(reply, 1);
  for (double v : {pressure[0], pressure[1], times[0], times[1]}) {
    if (v == config::NotSetValue) return true;
  }
  saved.pressureConfig = pressure[0];
  saved.timeout = pressure[1];
  saved.prepumpMin = times[0];
  saved.prepumpMax = times[1];
  // Saved before anything changes: only what was saved is ever written back.
  hiVacSaved_ = saved;
  // Only the timeout is scaled, by kCryoTimeoutFactor. If the write fails, the saved values are
  // written back at once.
  if (PlatformCommand("$CRYO_PRSCNF " + platform::FormatG(saved.pressureConfig) + " " +
                      platform::FormatG(saved.timeout * kCryoTimeoutFactor) + ";")) {
    RemoveHiVacOverride();
    return true;
  }
  return false;
}

// Returns false when nothing was saved. The prepump write is tried only if the pressure write
// succeeded. The saved settings are kept on failure, so a later call can retry.
bool TKelvraOven::RemoveHiVacOverride() {
  if (!hiVacSaved_) return false;
  const CryoSettings saved = *hiVacSaved_;
  bool failed = false;
  if (PlatformCommand("$CRYO_PRSCNF " + platform::FormatG(saved.pressureConfig) + " " +
                      platform::FormatG(saved.timeout) + ";")) {
    ShowStatus(1, "Warning!  Unable to configure Cryopump timeout.");
    failed = true;
  } else if (PlatformCommand("$CRYO_TIMO 1 " + platform::FormatG(saved.prepumpMin) + " " +
                             platform::FormatG(saved.prepumpMax) + ";")) {
    ShowStatus(1, "Warning!  Unable to configure Cryopump prepump time.");
    failed = true;
  }
  if (!failed) hiVacSaved_.reset();
  return failed;
}

int TKelvraOven::StartUp(bool set300) {
  if (SimulatedOven()) {
    Timer(1000);
    OvenSimTemp = 300;
    OvenSimTempRising = true;
    Active = true;
    return 0;
  }
  OvenRollback rollback;
  HeaterOffOnFailure(rollback);
  SetStartingUp(true);
  const bool acSimulated = env_.acModuleSimulated && env_.acModuleSimulated();
  // The 295 K set-point is skipped when the AC module is simulated or Registered() holds. While a
  // host sequence runs, the command needs the FORCE prefix.
  if (!acSimulated && !Registered()) {
    const bool sequence = env_.platform != nullptr && env_.platform->SequenceStatus() != 0;
    if (PlatformCommand(std::string(sequence ? "FORCE " : "") + "TEMP 295 10 0;")) {
      ShowStatus(2, "Error!  Unable to set " + env_.productName + " coilset control temperature to 295K.");
      return 1;
    }
  }
  HiVacErrCounter = 0;
  if (InitializeRedirection() != 0) {
    ShowStatus(2, "Error!  Unable to register for Kelvra temperature redirection.");
    return 1;
  }
  rollback.Push([this] { UninitializeRedirection(); });
  if (StartRedirecting() != 0) {
    ShowStatus(2, "Error!  Unable to start Kelvra temperature redirection.");
    return 1;
  }
  rollback.Push([this] { StopRedirecting(); });
  const std::string channel = std::to_string(MapChannel);
  if (PlatformCommand("TBLMODE " + channel + " 0;") ||
      PlatformCommand("TABLE " + channel + ",0,0,#0 0,0,1000,1000,2000,2000;") ||
      PlatformCommand("TBLMODE " + channel + " 1;")) {
    ShowStatus(2, "Error!  Unable to configure the oven temperature data channel.");
    // No undo for the table mode is pushed yet, so a partial table set-up is reset here directly.
    PlatformCommand("TBLMODE " + channel + " 0;");
    return 1;
  }
  rollback.Push([this, channel] { PlatformCommand("TBLMODE " + channel + " 0;"); });
  if (PlatformCommand("$ALT_TEMP " + channel + " 1150 1200;")) {
    ShowStatus(2, "Error!  Unable to set oven temperature limits.");
    return 1;
  }
  rollback.Push([this] { PlatformCommand("$ALT_TEMP 0"); });
  SaveHostLimits();
  rollback.Push([this] { RestoreHostLimits(); });
  if (PlatformCommand("$LIMITS TEMP 1 " + platform::FormatFixed(OvenMinTemp, 2) + " " +
                      platform::FormatFixed(OvenMaxTemp, 2) + ";") ||
      PlatformCommand("$LIMITS TEMP 2 .01 1000;")) {
    ShowStatus(2, "Error!  Unable to configure Kelvra temperature limits.");
    return 1;
  }
  // A failed channel ID only warns. Its undo is pushed anyway, so a shutdown still clears the ID.
  if (PlatformCommand("MAP_ID " + channel + " \"Oven\"")) {
    ShowStatus(1, "Warning!  Unable to configure Kelvra temperature limits.");
  }
  rollback.Push([this, channel] { PlatformCommand("MAP_ID " + channel + " \"\";"); });
  // The undo is harmless when nothing was saved, because RemoveHiVacOverride then does nothing.
  if (ApplyHiVacOverride()) ShowStatus(1, "Warning!  Unable to configure Kelvra HiVac override.");
  rollback.Push([this] { RemoveHiVacOverride(); });
  ForgetReadings();
  Active = true;
  UsingPDOs = true;
  Timer(10000);
  // Undoes the active state that the three lines above set, should FinishStartUp fail.
  rollback.Push([this] {
    Active = false;
    UsingPDOs = false;
    Timer(0);
  });
  // FinishStartUp takes over the rollback, so its own failure can unwind every step pushed so far.
  if (const int r = FinishStartUp(rollback); r != 0) return r;
  if (set300 && PlatformCommand("TEMP 300 20 0;")) {
    ShowStatus(1, "Warning!  Unable to set oven temperature to 300K on startup.");
  }
  ShowStatus(0, "Oven Ready");
  return 0;
}

// mark keeps the first failure code. Later failures set 2 only while mark is still 0: with
// HeaterOff returning 0 and RestoreHostLimits failing, mark becomes 2 and stays 2.
int TKelvraOven::ShutDown() {
  // The heater first: nothing below may keep it on.
  int mark = HeaterOff();
  // exchange both clears Active and returns its old value, which decides below whether the host
  // set-up is undone.
  const bool wasActive = Active.exchange(false);
  UsingPDOs = false;
  RedirectReceived = false;
  DiagMode = false;
  Timer(0);
  GiveBackTempSource(mark);
  if (SimulatedOven()) {
    SelectOven(false);
    return 0;
  }
  // The host-side settings are touched only if StartUp got as far as redirecting or activating.
  if (wasActive || Redirecting) {
    if (RestoreHostLimits()) {
      ShowStatus(2, "Error!  Unable to configure Kelvra temperature limits.");
      mark = mark == 0 ? 2 : mark;
    }
    if (StopRedirecting() != 0) {
      ShowStatus(1, "Error!  Unable to stop Kelvra temperature redirection.");
      mark = mark == 0 ? 2 : mark;
    }
    const std::string channel = std::to_string(MapChannel);
    if (PlatformCommand("TBLMODE " + channel + " 0;")) ShowStatus(1, "Warning!  Unable to configure Kelvra data Channel.");
    if (PlatformCommand("$ALT_TEMP 0")) {
      ShowStatus(2, "Error!  Unable to turn off Kelvra alternate temperature display.");
      mark = mark == 0 ? 2 : mark;
    }
    if (PlatformCommand("MAP_ID " + channel + " \"\";")) ShowStatus(1, "Warning!  Unable to turn off oven data channel ID.");
    if (RemoveHiVacOverride()) ShowStatus(1, "Warning!  Unable to remove Kelvra HiVac override.");
  }
  return EndShutDown(mark, true);
}

int TKelvraOven::MonitorOvenSystem() { return Monitor(kKelvraCodes); }

// Acts only when bit 0 of wParam is set and redirection is on; any other message returns 0
// untouched.
int TKelvraOven::HandleRedirect(std::int64_t wParam) {
  if ((wParam & 1) == 0 || !Redirecting) return 0;
  std::string reply;
  if (PlatformCommand("TEMP?", reply)) {
    ErrorStatus(2, "Oven unable to read the temperature command from the host.");
    return kCommandRefused;
  }
  const std::vector<double> v = services::ParseReply(reply, 2);
  TTempRec command;
  command.Temperature = v[0];
  command.Rate = v[1];
  // A reply without a third value gives ApproachMode -1.
  command.ApproachMode = v[2] == config::NotSetValue ? -1 : static_cast<int>(v[2]);
  if (!CommandInRange(command)) {
    ShowStatus(2, "Oven temperature command refused: " + reply);
    return kCommandRefused;
  }
  // LastSetTemp is updated only for a command that passed the range check.
  LastSetTemp = command;
  return ApplyRedirected(command);
}

// A result of 0 gives the default verdict. A result of 2 shuts the oven down, and any other
// non-zero result asks for a restart. Both non-zero verdicts carry the unrecoverable text.
OvenVerdict TKelvraOven::Verdict(int result) const {
  OvenVerdict v;
  if (result == 0) return v;
  v.shutDownText = kUnrecoverable;
  if (result == 2) {
    v.action = OvenVerdict::Action::ShutDown;
  } else {
    v.action = OvenVerdict::Action::Restart;
    v.restartText = "Oven Module error, attempting restart.";
  }
  return v;
}

int TKelvraOven::ResetModule() {
  return SendSDO(oven_param::kReset, static_cast<double>(bus::kModuleResetValue));
}

}  // namespace sorbex::temperature
