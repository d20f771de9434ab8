/*
 * Puts the module's coilset thermometer in use as the platform's temperature source, watches it
 * from a worker thread, and hands control back to the system thermometer on failure or shutdown.
 * Begin switches the bridge on and reads it, loads the thermometer and magnetoresistance tables,
 * then redirects by platform family: controller parameters and PID banks on Tamrix, platform
 * commands on Kelvra, a host redirect on Brenvo. The index, mask, channel, failure, fault and
 * start-time atomics are shared between the thread and the caller; a channel above 0 means
 * redirection is active and a revert is owed. ThreadStep feeds the tracker and checks health, and
 * Fail posts the revert to the dispatcher.
 */
#include "temperature/CoilThermometer.h"

#include <array>
#include <cmath>
#include <vector>

#include "platform/Format.h"
#include "services/SimulationBits.h"
#include "services/PlatformText.h"
#include "temperature/CoilPids.h"
#include "temperature/MrTable.h"
#include "temperature/ThermometerTable.h"

namespace sorbex::temperature {
namespace {

// A 32-bit mask of the user-temperature channels: one bit per index.
constexpr int kMaxUserTempIx = 30;
constexpr double kAgreement = 0.2;
// The bridge's voltage mode and its excitation in the module's units.
constexpr int kBridgeVoltageMode = 1;
constexpr double kBridgeExcitation = 9000;
constexpr int kBridgeOn = 4;
constexpr int kBridgeIdle = 1;
// The bridge reading must exceed 10 ohms.
constexpr double kMinResistanceOhm = 10;
// The Kelvra controller reports 2 as the second value of "CNTR_TEMP?" while it controls on the
// user thermometer.
constexpr double kControlsUser = 2;

}  // namespace

CoilThermometer::CoilThermometer(CoilThermometerContext context) : ctx_(std::move(context)) {}

CoilThermometer::~CoilThermometer() { StopThread(); }

void CoilThermometer::Status(int level, const std::string& text) const {
  // Every context callback is optional; one that is missing is simply skipped.
  if (ctx_.status) ctx_.status(level, text);
}

void CoilThermometer::Trace(const std::string& text) const {
  if (ctx_.trace) ctx_.trace(text);
}

bool CoilThermometer::Simulated(std::int32_t bits) const {
  return ctx_.simulationMask && (ctx_.simulationMask() & bits) != 0;
}

bool CoilThermometer::Cancelled() const { return ctx_.cancelled && ctx_.cancelled(); }

services::PlatformFamily CoilThermometer::Family() const { return ctx_.platform->Family(); }

// Keeps the dispatcher pumping while it waits, and returns false once cancelled. Settle below only
// sleeps, so shutdown steps are never cut short by a cancellation.
bool CoilThermometer::Pause(std::int64_t ms) {
  ctx_.dispatcher->PumpWait(ms, Deactivation());
  return !Cancelled();
}

void CoilThermometer::Settle(std::int64_t ms) { ctx_.clock->SleepFor(ms); }

std::string CoilThermometer::UserTempIxText() const {
  const int ix = userTempIx_.load();
  // Empty unless redirection is active.
  return ix > 0 && userTempChannel_.load() > 0 ? std::to_string(ix) : std::string();
}

std::string CoilThermometer::RedirectCodeText(std::int32_t code) {
  // Codes -2 to 2 map to table entries 0 to 4, so -2 gives the first text.
  if (code < -2 || code > 2) return "unknown";
  return kRedirectCodeTexts[code + 2];
}

// An index of 3 gives mask 8 and channel 4. Since the index is at least 1, the channel is always
// positive, and the MAPDAT commands send channel - 1, which is the index.
void CoilThermometer::SetInUse(int ix) {
  userTempIx_.store(ix);
  userTempMask_.store(1 << ix);
  userTempChannel_.store(ix + 1);
}

int CoilThermometer::InitCoilThermometer() {
  // Any running thread is stopped, and the failure and fault flags are cleared, so a repeated
  // initialisation starts fresh.
  StopThread();
  coilThermFault_.store(0);
  failed_.store(false);
  const int result = Begin();
  if (result != 0 && !ThreadRunning()) {
    // Whatever the start left switched on goes off again.
    if (userTempChannel_.load() > 0) RevertToSystemThermometer();
    BridgeOff();
  }
  return result;
}

int CoilThermometer::Begin() {
  const auto module = ctx_.module ? ctx_.module() : nullptr;
  // In these cases the thermometer is simply not used; a channel of 0 keeps ThreadStep and the
  // shutdown off the redirect paths.
  if (module == nullptr || Simulated(services::kSimAcModule) || ctx_.vantorMode || module->Coil().UserTempIx == 0) {
    userTempMask_.store(0);
    userTempChannel_.store(0);
    return 0;
  }
  const int ix = module->Coil().UserTempIx;
  if (ix < 1 || ix > kMaxUserTempIx) {
    // The index comes from the coil file; a bit beyond the mask would be meaningless.
    Status(1, "Coilset thermometer index " + std::to_string(ix) + " is outside 1 to " +
                  std::to_string(kMaxUserTempIx) + ": the coil thermometer is not used.");
    userTempMask_.store(0);
    userTempChannel_.store(0);
    return 0;
  }
  // The bridge, the calibration and the magnetoresistance table are set up before any redirect, so
  // the platform is only redirected once a positive temperature has been read. A magnetoresistance
  // failure does not stop the start.
  if (const int r = StartBridge(); r != 0) return r;
  double kelvin = 0;
  if (const int r = CalibrateAndRead(kelvin); r != 0) return r;
  LoadMagnetoresistance();
  if (Cancelled()) return -1;

  const services::PlatformFamily family = Family();
  // Tamrix publishes the index only after its configuration succeeds. Kelvra and Brenvo publish it
  // before redirecting, because their commands read the index.
  if (family == services::PlatformFamily::Tamrix) {
    Status(0, "Initializing coil thermometer, please wait...");
    if (ConfigureTamrixThermometry() != 0) {
      Status(1, "Unable to setup temperature control, using system thermometer");
      return -1;
    }
    SetInUse(ix);
    if (Cancelled()) return -1;
    StartThread();
    return 0;
  }
  SetInUse(ix);
  int code = 0;
  if (family == services::PlatformFamily::Kelvra) {
    code = RedirectKelvra();
  } else if (family == services::PlatformFamily::Brenvo) {
    code = RedirectBrenvo();
  }
  if (Cancelled()) return -1;
  if (code == 0 && kelvin > 0) code = CheckKelvraControl(kelvin);
  if (Cancelled()) return -1;
  if (code != 0) {
    Status(1, "Unable to setup temperature control, using system thermometer");
    return -1;
  }
  StartThread();
  return 0;
}

int CoilThermometer::StartBridge() {
  auto module = ctx_.module();
  if (module == nullptr) return -1;
  // Each step runs only if the previous one returned 0. A cancelled pause returns -1 without any
  // status message.
  int r = module->SetTableNumber(1, 0);
  if (r == 0) r = module->SetTableState(0);
  if (r == 0) r = module->SetBridgeState(kBridgeIdle);
  if (r == 0 && !Pause(100)) return -1;
  if (r == 0) r = module->SetBridgeIVmode(kBridgeVoltageMode);
  if (r == 0 && !Pause(100)) return -1;
  if (r == 0) r = module->SetBridgeState(kBridgeOn);
  if (r == 0 && !Pause(200)) return -1;
  if (r == 0) r = module->SetBridgeVoltage(kBridgeExcitation);
  if (r == 0 && !Pause(1000)) return -1;
  double resistance = 0;
  if (r == 0) r = module->ReadBridgeResistance(resistance);
  if (r != 0) {
    Status(1, platform::Format("Unable to read SORBEX coilset thermometer. CAN error = %d", r));
    return -1;
  }
  // Written as a negation so that a NaN reading is refused as well.
  if (!(resistance > kMinResistanceOhm)) {
    Status(1, platform::Format("Invalid SORBEX coilset resistance reading = %g Ohms, ", resistance));
    return -1;
  }
  return 0;
}

int CoilThermometer::CalibrateAndRead(double& kelvin) {
  auto module = ctx_.module();
  if (module == nullptr || !Pause(1000)) return -1;
  const config::TCoilCalibration& coil = module->Coil();
  if (coil.ThermCal.empty()) {
    Status(1, "SORBEX Coilset thermometer calibration data is missing from the Coil config file.");
    return -1;
  }
  int r = LoadThermometerTable(*module, coil.ThermCal, coil.SerialNumber);
  if (r == 0 && !Pause(1000)) return -1;
  // The calibration table is enabled only after it has loaded.
  if (r == 0) r = module->SetTableState(1);
  if (r != 0) {
    Status(1, platform::Format("Unable to enable SORBEX thermometer calibration. CAN error = %d", r));
    return -1;
  }
  if (!Pause(1000)) return -1;
  r = module->ReadThermometer(kelvin);
  if (r != 0) {
    Status(1, platform::Format("Unable to read SORBEX coilset thermometer temperature. CAN error = %d", r));
    return -1;
  }
  if (!(kelvin > 0)) {
    Status(1, platform::Format("Invalid SORBEX coilset thermometer temperature = %g", kelvin));
    return -1;
  }
  return 0;
}

// A table that does not load leaves the thermometer in use without the correction, as the message
// tells the operator.
void CoilThermometer::LoadMagnetoresistance() {
  auto module = ctx_.module();
  if (module == nullptr) return;
  // The correction is switched off first, so an absent or failed table leaves no magnetoresistance
  // table enabled.
  module->SetMrTableState(0);
  const config::TCoilCalibration& coil = module->Coil();
  if (coil.MRCal.empty()) return;
  int r = module->SetTableNumber(2, 0);
  // Pause(0) lets the loader keep the dispatcher pumping and stop on cancellation.
  if (r == 0) r = LoadMRTable(*module, coil.MRCal, coil.SerialNumber, [this] { return Pause(0); });
  if (r == 0) r = module->SetMrTableState(1);
  if (r != 0) {
    Status(1, platform::Format(
                  "Unable to load SORBEX magneto-resistance thermometer calibration [code %d]. MR Correction will "
                  "not be applied",
                  r));
  }
}

int CoilThermometer::RedirectKelvra() {
  const std::string ix = std::to_string(userTempIx_.load());
  const std::string commands[] = {"USERTEMP 0",
                                  "TBLMODE " + ix + ",0",
                                  "TABLE " + ix + ",0,0,#0 0,0,250,250,500,500;",
                                  "TBLMODE " + ix + ",1",
                                  "USERTEMP " + ix + "," + (ctx_.module() ? ctx_.module()->Coil().UserTemp : ""),
                                  "$ALT_TEMP " + ix + ",402,405"};
  for (const std::string& command : commands) {
    std::string reply;
    // A true result from PlatformCommand counts as a failure and stops the sequence at that
    // command.
    if (ctx_.platform->PlatformCommand(command, reply)) return 1;
  }
  return Pause(1000) ? 0 : 1;
}

int CoilThermometer::RedirectBrenvo() {
  std::int32_t code = ctx_.host->RegisterRedirectEx(kRedirectNode, kRedirectNode, kRedirectKind);
  if (code == 0) {
    // Restarts the never-answered clock that CoilThermometerHealthy measures from.
    startedUs_.store(ctx_.clock->NowUs());
    if (!Pause(1000)) return 1;
    if (!CoilThermometerHealthy()) code = 2;
  }
  if (code != 0) {
    // Any nonzero code, the unhealthy 2 included, removes the registration again.
    ctx_.host->UnregisterRedirect(kRedirectNode, kRedirectNode);
    Status(1, "Unable to setup temperature redirection: code " + std::to_string(code) + " " + RedirectCodeText(code));
  }
  return code;
}

bool CoilThermometer::KelvraControlsUser(bool& answered) {
  std::string reply;
  answered = !ctx_.platform->PlatformCommand("CNTR_TEMP?", reply, false);
  // Counts as controlling only when the command answers and the second parsed value is 2.
  return answered && services::ParseReply(reply, 1)[1] == kControlsUser;
}

int CoilThermometer::CheckKelvraControl(double kelvin) {
  if (Family() == services::PlatformFamily::Kelvra) {
    std::string reply;
    ctx_.platform->PlatformCommand(
        platform::Format("MAPDAT %d -1 %g 30", userTempChannel_.load() - 1, kelvin), reply);
    if (!Pause(1000)) return 1;
    bool answered = false;
    if (!KelvraControlsUser(answered)) return 1;
  }
  // Without the platform's own readings there is nothing to compare the thermometer against.
  services::PlatformSnapshot snapshot;
  if (ctx_.platform->GetSystemData(snapshot) != 0) return 1;
  double platformKelvin = 0;
  std::int32_t status = 0;
  ctx_.platform->ReadPlatformTemperature(platformKelvin, status);
  return 0;
}

int CoilThermometer::ConfigureTamrixThermometry() {
  const auto controller = ctx_.controller ? ctx_.controller() : nullptr;
  const auto module = ctx_.module();
  const std::string product = ctx_.productName;
  // The step codes: 2 means missing pieces or the first write to object 0x1401; 3 means the second
  // write; 4 means parameter 161; 10 plus the PID result means the PID load; 6 means parameter
  // 162. A failed timeout write only warns.
  int step = 0;
  std::vector<std::uint8_t> savedCobId;
  if (controller == nullptr || ctx_.link == nullptr || module == nullptr) {
    step = 2;
  } else {
    const int node = controller->Node();
    // Read first so the old value can be restored; a failed read leaves it empty, and the size
    // check below then skips the restore.
    ctx_.link->ReadSDO(node, 0x1401, savedCobId, 1, 4);
    const std::uint32_t cobId = 0x180u + static_cast<std::uint32_t>(module->nodeId);
    // The identifier goes low byte first: node 5 gives 0x185, sent as 0x85, 0x01, 0, 0.
    const std::array<std::uint8_t, 4> cob{static_cast<std::uint8_t>(cobId), static_cast<std::uint8_t>(cobId >> 8), 0, 0};
    const std::array<std::uint8_t, 1> onEvent{255};
    if (ctx_.link->WriteSDO(node, 0x1401, cob, 1) != 0) {
      step = 2;
    } else if (ctx_.link->WriteSDO(node, 0x1401, onEvent, 2) != 0) {
      step = 3;
    } else if (controller->SendSDO(161, 1) != 0) {
      step = 4;
    } else if (const int r = LoadCoilPIDs(); r != 0) {
      Status(1, "Unable to configure " + product + " coil thermometry (" + std::to_string(r + 10) + ")");
      step = r + 10;
    } else if (controller->SendSDO(162, 1) != 0) {
      step = 6;
    } else if (controller->SendSDO(172, static_cast<int>(ctx_.timeoutMs + 5000)) != 0) {
      Status(1, "Unable to set " + product + " coil temperature timeout, using default.");
    }
  }
  if (step == 0) return 0;
  Status(1, "Unable to configure " + product + " coil thermometry, using system thermometer.");
  // Undone in the reverse order of the steps that were done.
  if (controller != nullptr) {
    // Each undo runs when the step code is above its threshold, starting from the last step.
    if (step > 5) controller->SendSDO(162, 0);
    if (step > 4) {
      if (const auto m = ctx_.module()) CoilPids(*controller, *ctx_.link).ClearCoilPIDs(m->Coil().FastSettlePID, m->Coil().NoOvershootPID);
    }
    if (step > 3) controller->SendSDO(161, 0);
    if (step > 2 && savedCobId.size() == 4) ctx_.link->WriteSDO(controller->Node(), 0x1401, savedCobId, 1);
  }
  return step;
}

int CoilThermometer::LoadCoilPIDs() {
  const auto controller = ctx_.controller ? ctx_.controller() : nullptr;
  const auto module = ctx_.module ? ctx_.module() : nullptr;
  if (controller == nullptr || module == nullptr || ctx_.link == nullptr) return 1;
  config::TCoilCalibration& coil = module->Coil();
  // The sets are passed by reference, so the bank handles the controller gives are stored in the
  // module's coil calibration.
  return CoilPids(*controller, *ctx_.link).LoadCoilPIDs(coil.FastSettlePID, coil.NoOvershootPID);
}

void CoilThermometer::StartThread() {
  // Both clocks restart, so the failure timeout counts from the thread's start.
  startedUs_.store(ctx_.clock->NowUs());
  goodSinceMs_ = ctx_.clock->NowMs();
  thread_ = std::make_unique<TThermThread>(
      *ctx_.clock, Deactivation(), [this] { ThreadStep(); },
      [this](const std::string& what) { Status(2, ctx_.productName + " Temperature Exception: " + what); });
  Trace(std::string("ThermThread Create") + (Family() == services::PlatformFamily::Tamrix ? " (Tamrix) " : " ") +
        thread_->IdText());
  thread_->Start();
}

void CoilThermometer::StopThread() {
  if (!thread_) return;
  Trace("ThermThread Destroy " + thread_->IdText());
  // The thread is stopped before it is released; the destructor also goes through here.
  thread_->Stop();
  thread_.reset();
}

bool CoilThermometer::ThreadRunning() const { return thread_ != nullptr && thread_->Alive(); }

int CoilThermometer::RevertToSystemThermometer() {
  const std::string ix = std::to_string(userTempIx_.load());
  // Clearing the channel first makes ReadRecord report the thermometer as not in use, and makes a
  // posted Fail task skip a second revert.
  userTempMask_.store(0);
  userTempChannel_.store(0);
  switch (Family()) {
    case services::PlatformFamily::Kelvra: {
      std::string reply;
      ctx_.platform->PlatformCommand("USERTEMP 0", reply);
      ctx_.platform->PlatformCommand("TBLMODE " + ix + ",0", reply);
      ctx_.platform->PlatformCommand("$ALT_TEMP 0", reply);
      break;
    }
    case services::PlatformFamily::Tamrix: {
      if (Simulated(services::kSimPlatformCommands)) break;
      const auto controller = ctx_.controller ? ctx_.controller() : nullptr;
      if (controller == nullptr) break;
      // Each write's failure is reported and the next one is still tried, undoing parameter 161,
      // the PID banks, then parameter 162.
      if (const int r = controller->SendSDO(161, 0); r != 0) {
        Status(1, "Failed to turn off option temperature.  Err: " + std::to_string(r));
      }
      const auto module = ctx_.module ? ctx_.module() : nullptr;
      if (module != nullptr && ctx_.link != nullptr &&
          CoilPids(*controller, *ctx_.link).ClearCoilPIDs(module->Coil().FastSettlePID, module->Coil().NoOvershootPID) != 0) {
        Status(1, "Failed to disable SORBEX PID.");
      }
      if (const int r = controller->SendSDO(162, 0); r != 0) {
        Status(1, "Failed to start controlling in system therm.  Err: " + std::to_string(r));
      }
      break;
    }
    case services::PlatformFamily::Brenvo:
      ctx_.host->UnregisterRedirect(kRedirectNode, kRedirectNode);
      // Settle is not cut short by a cancellation, so the redirect has a full second to end.
      Settle(1000);
      break;
    default: break;
  }
  return 0;
}

void CoilThermometer::BridgeOff() {
  const auto module = ctx_.module ? ctx_.module() : nullptr;
  if (module == nullptr || Simulated(services::kSimAcModule)) return;
  // A failure skips the later writes, but the idle state is always sent, with a 100 ms settle
  // after each step.
  int r = module->SetTableState(0);
  Settle(100);
  if (r == 0) r = module->SetBridgeVoltage(0);
  Settle(100);
  if (r == 0) r = module->SetBridgeCurrent(0);
  Settle(100);
  module->SetBridgeState(kBridgeIdle);
  Settle(100);
}

int CoilThermometer::ShutDownCoilThermometer() {
  // In this mode Begin started nothing, so there is nothing to undo.
  if (ctx_.vantorMode) return 0;
  // The thread ends before anything it uses changes.
  StopThread();
  if (userTempChannel_.load() > 0) RevertToSystemThermometer();
  BridgeOff();
  return 0;
}

CoilReading CoilThermometer::ReadRecord() const {
  CoilReading reading;
  reading.inUse = userTempChannel_.load() > 0 && !failed_.load();
  const auto module = ctx_.module ? ctx_.module() : nullptr;
  if (module == nullptr) return reading;
  const bus::ThermometerState s = module->Thermometer.Snapshot();
  reading.kelvin = s.value;
  reading.status = s.status;
  // Fresh means a positive value and a timestamp no older than kFreshReadingS seconds.
  reading.fresh = s.value > 0 && s.timeStamp > 0 && ctx_.clock->Seconds() - s.timeStamp <= kFreshReadingS;
  return reading;
}

CoilReading CoilThermometer::Latest() const { return ReadRecord(); }

bool CoilThermometer::CoilThermometerHealthy() {
  const auto module = ctx_.module ? ctx_.module() : nullptr;
  const double now = ctx_.clock->Seconds();
  const double limitS = static_cast<double>(ctx_.timeoutMs) / 1000;
  const double stamp = module != nullptr ? module->Thermometer.Snapshot().timeStamp : 0;
  // With a timeout of 30000 ms, a timestamp more than 30 s old counts as unhealthy.
  if (stamp > 0 && now - stamp > limitS) return false;
  // One that never answered is as silent as one that stopped.
  const double started = static_cast<double>(startedUs_.load()) / 1e6;
  if (stamp <= 0 && now - started > limitS) return false;
  switch (Family()) {
    case services::PlatformFamily::Brenvo:
      // Brenvo fails on a fault recorded here or one reported by the module.
      if (coilThermFault_.load() == kCoilTempUnavailable) return false;
      if (ctx_.moduleFault && ctx_.moduleFault() == kCoilTempUnavailable) return false;
      return true;
    case services::PlatformFamily::Kelvra: {
      bool answered = false;
      if (!KelvraControlsUser(answered)) {
        // The fault is recorded so later checks see it.
        coilThermFault_.store(kCoilTempUnavailable);
        return false;
      }
      return true;
    }
    default: return true;
  }
}

void CoilThermometer::ThreadStep() {
  const CoilReading coil = ReadRecord();
  double platformKelvin = 0;
  std::int32_t platformStatus = 0;
  // After Fail, failed_ makes inUse false, so every later step takes this branch and Fail does not
  // repeat.
  if (!coil.inUse) {
    // The thermometer in use is the platform's: the measurements follow it.
    if (ctx_.platform->ReadPlatformTemperature(platformKelvin, platformStatus) == 0 && platformKelvin > 0 &&
        ctx_.tracker != nullptr) {
      ctx_.tracker->Add(platformKelvin, "minmax add system");
    }
    return;
  }
  const double v = coil.kelvin;
  if (coil.fresh) {
    if (ctx_.tracker != nullptr) ctx_.tracker->Add(v);
    if (Family() == services::PlatformFamily::Kelvra) {
      std::string reply;
      ctx_.platform->PlatformCommand(platform::Format("MAPDAT %d -1 %g 30", userTempChannel_.load() - 1, v), reply,
                                     false);
    }
  }
  const std::int32_t read = ctx_.platform->ReadPlatformTemperature(platformKelvin, platformStatus);
  const bool healthy = CoilThermometerHealthy();
  const double p = platformKelvin;
  const bool platformSettled = read == 0 && platformStatus == 1;
  // Agreement is only tested when the platform read succeeded with status 1, and it is measured
  // relative to either value.
  const bool agrees = !platformSettled || (p > 0 && std::fabs(v - p) / p < kAgreement) ||
                      (v > 0 && std::fabs(v - p) / v < kAgreement);
  const std::int64_t now = ctx_.clock->NowMs();
  if (healthy && coil.fresh && agrees) goodSinceMs_ = now;
  // With a 30000 ms timeout and the last good step at 100000 ms, the step at 130001 ms fails.
  if (now - goodSinceMs_ > ctx_.timeoutMs) Fail();
}

// The revert writes to the controller and the host: it runs on the user-interface thread, and only
// while this object is still there.
void CoilThermometer::Fail() {
  failed_.store(true);
  Status(2, ctx_.productName + " Thermometer not responding or out of calibration, changing to System thermometer");
  std::weak_ptr<int> alive = lifetime_;
  ctx_.dispatcher->PostTask([this, alive] {
    // The channel is checked again because a shutdown may already have reverted.
    if (alive.lock() && userTempChannel_.load() > 0) RevertToSystemThermometer();
  });
}

}  // namespace sorbex::temperature
