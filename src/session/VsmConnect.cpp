// The main window's model: initialisation, connection and disconnection of the instrument.
#include <exception>
#include <string>
#include <vector>

#include "bus/TTamrix.h"
#include "config/ConfigFileNames.h"
#include "locate/CheckMotorLimits.h"
#include "locate/LocateStatus.h"
#include "platform/Services.h"
#include "services/PlatformText.h"
#include "services/StatusReporter.h"
#include "session/VsmMain.h"

namespace sorbex::session {

// Reads the settings file into system_ and modules_, then gives the session the nodes and driver
// settings for later connections. Reconfigure disconnects the session, so this must come before
// ConnectVsm and never while a connection is in use.
void VsmMain::LoadSettings() {
  // The serials stay "Simulating" until ConnectVsm reads a real module's calibration serial.
  motorSerial_ = acSerial_ = "Simulating";
  services::StatusReporter report(logs_.statusLine, platform::Services::Get().prompts());
  services::SettingsLoad load(report, logs_.trace, setup_.applyEffects);
  services::SettingsLoadInput in;
  in.names = setup_.names;
  in.settingsFile = setup_.folders.settingsFile;
  in.debugLogFile = setup_.folders.debugLog;
  in.byApp = setup_.byApp;
  in.debuggerAttached = setup_.debuggerAttached;
  // The load starts from the option's current mask; the mask it settles on is stored back into the
  // same shared atomic, so every later Mask() and Simulated() check sees the settings' choice.
  in.simulationMask = static_cast<std::uint32_t>(Mask());
  system_.ByAppForFile = setup_.byApp;
  const services::SettingsLoadResult result = load.Run(in, system_, modules_);
  setup_.simulationMask->store(static_cast<std::int32_t>(result.simulationMask));

  // The drivers of this connection take the nodes and files the settings name.
  SessionModules m;
  m.nodes.sorbex = modules_.sorbexCan;
  m.nodes.motor = modules_.motorCan;
  m.nodes.oven = modules_.ovenCan;
  m.nodes.tamrix = modules_.tamrixCan;
  // The motor's node goes into both the bus nodes and the motor driver's own settings.
  m.motor.node = modules_.motorCan;
  m.motor.maxFollowError = modules_.maxFollowError;
  m.motor.enableFollowError = modules_.enableFollowError;
  m.motor.configFileName = config::MotorConfigFileName(setup_.folders.calibration, modules_.motorSerial);
  ac::SorbexEnvironment& env = m.acModule;
  env.productName = setup_.names.displayName;
  env.vantorMode = setup_.names.vantorMode;
  env.identity = modules_.sorbexIdn;
  // The coil file name also depends on the Vantor mode, so the two variants can use different
  // files for the same coil serial.
  env.coilFileName = config::CoilConfigFileName(setup_.folders.calibration, modules_.coilSerial, env.vantorMode);
  env.systemData = &system_;
  // The hooks hold the dispatcher and the window's number, not the model: a driver that outlives
  // it finds the window gone.
  platform::Dispatcher& ui = ui_;
  const platform::WindowHandle window = window_;
  // The AC module driver arms and kills this timer itself; its ticks come back through OnMessage
  // to OnHeartbeatTimer on the window's thread.
  env.hooks.startHeartbeat = [&ui, window] { ui.SetTimer(window, kHeartbeatTimer, kHeartbeatMs); };
  env.hooks.stopHeartbeat = [&ui, window] { ui.KillTimer(window, kHeartbeatTimer); };
  session_.Reconfigure(std::move(m));
}

// Runs on the first poll tick, under Busy, so a DisconnectVsm asked for meanwhile is deferred
// until this returns. The result is ConnectVsm's: 0 ready, nonzero not ready; 1 whenever
// cancellation cut it short, with the state left as it was.
int VsmMain::InitializeVsm() {
  Busy busy(*this);
  LoadSettings();
  // The debug log is shown only when either mode is set and the owner supplied the hook.
  if ((system_.DebugMode != 0 || system_.TraceMode != 0) && setup_.showDebugLog) setup_.showDebugLog();
  // Every long step is followed by a cancellation check: Stop or deactivation ends initialisation
  // with 1, before anything else is reported.
  if (Cancelled()) return 1;

  const int connected = ConnectVsm(false);
  if (Cancelled()) return 1;

  // Example: display name "P" and Harmonics 3 give "BYAPP,P,1.0,2.3".
  if (!setup_.names.vantorMode && system_.Harmonics > 0) {
    system_.ByAppForFile = "BYAPP," + setup_.names.displayName + ",1.0,2." + std::to_string(system_.Harmonics);
  }
  // The TCM is initialised whenever this connection made one, even if other steps failed.
  if (const auto tcm = session_.Tcm()) tcm->Initialize(3);
  // Emergencies are read from the real link before a failed connection turns everything to
  // simulation.
  if (session_.Connected()) session_.Can().CheckEmergencies(0);
  // FailedConnection replaces the drivers with simulated ones, but connected keeps its value, so
  // the status still says "Not Ready" and the state 2.
  if (connected != 0) FailedConnection();
  if (Cancelled()) return 1;
  StartCoilThermometer();
  if (Cancelled()) return 1;

  ReportSimulation();
  LoadGlobalDataMap();
  if (connected != 0) {
    Status(0, setup_.names.displayName + " Not Ready");
    // State 0 is the only state in which the poll reads the monitor output.
    SetState(2);
  } else {
    Status(0, setup_.names.displayName + " Ready");
    SetState(0);
  }
  // Acts only in the Vantor variant with nothing simulated.
  CheckDilutionInsert();
  return connected;
}

// A thermometer that does not start leaves the platform's own as the sample temperature.
void VsmMain::StartCoilThermometer() {
  // The Vantor variant never starts the coil thermometer; a simulated AC module stops after the
  // status line, with no warning.
  if (setup_.names.vantorMode) return;
  Status(0, "Initializing coil thermometer, please wait...");
  if (Simulated(services::kSimAcModule)) return;
  temperature::CoilThermometer& coil = session_.CoilThermometer();
  coil.SetIdentity(setup_.names.displayName, false);
  // A start that succeeded (0) or was cut short by cancellation returns quietly; only a real
  // failure is reported and prompted.
  if (coil.InitCoilThermometer() == 0 || Cancelled()) return;
  Status(1, "Unable to initialize coil thermometer.  Using system thermometer.");
  platform::Services::Get().prompts().Ask(platform::PromptKind::Warning, "Warning",
                                          "Unable to initialize SORBEX thermometer.\n\rUsing system thermometer.",
                                          platform::PromptButtons::Ok);
}

// The modules that came up are shut down before everything turns to simulation: a simulated
// driver never lowers or switches off a real motor.
void VsmMain::FailedConnection() {
  const std::string product = setup_.names.displayName;
  const bool tamrix = session_.Platform().Family() == services::PlatformFamily::Tamrix;
  const std::string text = "Unable to initialize the " + product + ".\n\r" + "Check connectors and power cycle\n\r" +
                           (tamrix ? "the Tamrix.\n\r" : "the Modular Control System.\n\r") +
                           "[Additional information in " + product + " Log]";
  platform::Services::Get().prompts().Ask(platform::PromptKind::Warning, "Warning", text, platform::PromptButtons::Ok);
  // Only modules that came up on real hardware in this attempt are finalised, so a simulated
  // driver never sends commands to a real motor.
  if (const auto motor = session_.Motor(); motor && motorUp_) motor->Finalize(false);
  if (const auto module = session_.AcModule(); module && acUp_) module->Finalize(false);
  // The network commands leave before the board is released.
  if (motorUp_ || acUp_) ui_.PumpWait(kFrameFlushMs);
  session_.Disconnect();
  motorUp_ = acUp_ = false;
  // Every part is marked simulated in the option's mask before the next Connect, so that
  // connection builds only simulated drivers.
  setup_.simulationMask->store(services::kSimAll);
  SetState(2);
  motorSerial_ = acSerial_ = "Simulating";
  // The simulated drivers, so that dialogs, sequences and files still work.
  if (session_.Connect() != 0) return;
  if (const auto motor = session_.Motor()) motor->Initialize(modules_.motorCan);
  if (const auto module = session_.AcModule()) module->Initialize();
}

// Keeps only the kSimAll bits; the Vantor variant has no motor, so its motor bit never counts as a
// simulated part.
std::int32_t VsmMain::SimulatedParts() const {
  std::int32_t mask = Mask() & services::kSimAll;
  if (setup_.names.vantorMode) mask &= ~services::kSimMotor;
  return mask;
}

// The insert's lowest temperature tells whether the refrigerator controls: below 0.1 K only a
// running dilution stage can reach. The third value of the same reply is the insert type, 1 when
// the platform sees the probe outside the cryostat.
void VsmMain::CheckDilutionInsert() {
  if (!setup_.names.vantorMode || SimulatedParts() != 0) return;
  std::string reply;
  // PlatformCommand returns true when the command failed.
  const bool failed = session_.Platform().PlatformCommand("$LIMITS? TEMP 1", reply);
  const std::vector<double> limits = services::ParseReply(reply, 2);
  const double lowest = limits[0];
  // A lowest limit of NotSetValue means no number was read. Example: 0.05 K passes on to the
  // insert-type check, while 1.8 K reports that the refrigerator is not controlling.
  if (failed || lowest == config::NotSetValue || lowest >= 0.1) {
    Status(1, "The Dilution Refrigerator is not controlling the temperature.");
  } else if (limits[2] == 1) {
    Status(1, "The Dilution Refrigerator probe is out of the cryostat.");
  }
}

// Example: product "P", a nonzero mask and InUseForce "M" give the caption "P SemiSim, Live = M
// [No Datafile]"; with nothing simulated it is "P [No Datafile]".
void VsmMain::ReportSimulation() {
  const std::int32_t mask = SimulatedParts();
  const std::string product = setup_.names.displayName;
  std::string caption = product;
  if (mask != 0 && !system_.InUseForce.empty()) {
    caption += " SemiSim, Live = " + system_.InUseForce + " ";
    Status(1, product + " Running in Semi-simulation mode, Live = " + system_.InUseForce);
  } else if (mask != 0) {
    caption += " Simulation";
    Status(1, product + " Running in Simulation mode");
  }
  // Caption() reads caption_ from other threads under the same mutex.
  std::lock_guard lock(textMutex_);
  caption_ = caption + " [No Datafile]";
}

void VsmMain::LoadGlobalDataMap() {
  datafile::DataMaps& maps = session_.Maps();
  // The system data goes into the maps before the global map is loaded, so the load sees the
  // current settings.
  maps.ApplySystemData(system_);
  datafile::MapReports reports;
  reports.status = [this](int level, const std::string& text) { Status(level, text); };
  reports.warningBox = [](const std::string& text) {
    platform::Services::Get().prompts().Ask(platform::PromptKind::Warning, "Warning", text,
                                            platform::PromptButtons::Ok);
  };
  maps.LoadDataMap(datafile::kGlobalMap, reports);
}

void VsmMain::ReportModule(const bus::TModule& module, const std::string& serial) {
  Status(0, "Module name : " + module.ModuleName);
  Status(0, "HW Version  : " + module.HardwareVersion + "  Serial No. " + serial);
  Status(0, "SW Version  : " + module.SoftwareVersion);
}

// Tries, in order, the link, the Tamrix, the motor, the AC module, the DR probe and the oven, then
// switches the bus to operational and checks motor travel. The link and Tamrix steps stop the
// chain by setting result; module failures stay in their own results (-1 meaning not tried), so
// later steps still run, and are folded into result at the end.
int VsmMain::ConnectVsm(bool isReset) {
  const std::string product = setup_.names.displayName;
  int result = 0;
  int acResult = -1;
  int motorResult = -1;
  // Reset for each attempt, so FailedConnection finalises only what this attempt brought up.
  motorUp_ = acUp_ = false;
  try {
    // A reset with the link still open keeps the link and only re-initialises the modules.
    if (!isReset || !session_.Connected()) {
      Status(0, "Connecting to the CAN network");
      if (session_.Connect() != 0) {
        Status(2, "Unable to connect to the CAN network");
        result = 1;
      }
    }
    // Simulated needs all the given bits, so the Tamrix is skipped only when the
    // oven-or-controller mask is fully simulated.
    if (result == 0 && session_.Platform().Family() == services::PlatformFamily::Tamrix &&
        !Simulated(services::kSimOvenOrController)) {
      Status(0, "Connecting to the Tamrix");
      const auto tamrix = session_.Tamrix();
      // A connection that made no Tamrix driver counts as a failure to connect to it.
      if (!tamrix || tamrix->Initialize(modules_.tamrixCan) != 0) {
        Status(2, "Unable to connect to the Tamrix");
        result = 1;
      }
    }
    if (result == 0 && !Cancelled()) {
      if (setup_.names.vantorMode) {
        // The Vantor variant has no motor: success without initialisation, which anyUp below does
        // not count.
        motorResult = 0;
      } else {
        Status(0, "Initializing Motor module");
        const auto motor = session_.Motor();
        motorResult = motor ? motor->Initialize(modules_.motorCan) : 1;
        if (motorResult != 0) {
          Status(2, "Unable to initialize Motor module");
        } else {
          // Only a real motor sets motorUp_, which FailedConnection uses to decide what to
          // finalise.
          motorUp_ = !motor->Simulated();
          motor->TakeRestarted();
          motorSerial_ = motor->Simulated() ? "Simulating" : motor->Calibration.SerialNumber;
          ReportModule(*motor, motorSerial_);
        }
      }
    }
    if (result == 0 && !Cancelled()) {
      Status(0, "Initializing " + product + " module");
      const auto module = session_.AcModule();
      acResult = module ? module->Initialize() : 1;
      if (acResult != 0) {
        Status(2, "Unable to initialize " + product + " module");
      } else {
        acUp_ = !module->Simulated();
        module->TakeRestarted();
        acSerial_ = module->Simulated() ? "Simulating" : module->Calibration().SerialNumber;
        ReportModule(*module, acSerial_);
      }
    }
    // A failed DR probe is reported at level 1 and leaves the result unchanged.
    if (result == 0 && setup_.names.vantorMode && !Cancelled() && session_.Connected() &&
        !Simulated(services::kSimCanLink | services::kSimAcModule)) {
      if (const int status = bus::ProbeDrModule(session_.Link()); status != 0) {
        Status(1, "Unable to communicate with the DR module, CAN status= " + std::to_string(status));
      }
    }
    int ovenResult = -1;
    if (result == 0 && !Cancelled()) ovenResult = ConnectOven();
    // Each connection starts counting missed heartbeats from zero.
    heartbeatMisses_ = 0;
    // Example: Vantor, AC module failing with 1 and no oven tried (-1) gives anyUp false, so
    // SetOperational is skipped.
    const bool anyUp = acResult == 0 || (motorResult == 0 && !setup_.names.vantorMode) || ovenResult == 0;
    // A refusal is reported by the link.
    if (result == 0 && anyUp && !Cancelled() && session_.Can().SetOperational() != 0) result = 1;
    // Motor travel is checked only outside Vantor when both the motor and the AC module came up.
    if (result == 0 && acResult == 0 && motorResult == 0 && !setup_.names.vantorMode && !Cancelled()) {
      CheckMotorTravel();
    }
  } catch (const std::exception& e) {
    Trace(std::string("ConnectVsm: ") + e.what());
    result = 1;
  } catch (...) {
    result = 1;
  }
  // Only positive module failures are folded in (a -1 means the step was never tried); the AC
  // module's result takes precedence over the motor's.
  if (result == 0 && acResult > 0) result = acResult;
  if (result == 0 && motorResult > 0) result = motorResult;
  if (result == 0 && Cancelled()) result = 1;
  connectResult_ = result;
  return result;
}

void VsmMain::CheckMotorTravel() {
  // A run that asked for this reconnection holds the motor: its scale stays as it is.
  bus::HardwareClaim claim = session_.Hardware().TryAcquire();
  if (!claim) {
    Trace("Motor limits not checked: " + claim.refusal);
    return;
  }
  Status(0, "Checking motor limits and homing motor, please wait...");
  // The claim's token is passed on, so the homing runs under the hardware lock taken above.
  const int limits = locate::CheckMotorLimits(session_.MakeLocateContext(&system_), true, *claim.token, {});
  // Limited travel is a warning (level 1); restricted travel or a failed location is an error
  // (level 2).
  if (limits == locate::kTravelLimited) {
    Status(1, "Motor travel is limited. Measurement accuracy may be reduced.");
  } else if (limits == locate::kTravelRestricted || limits == locate::kLocateFailed) {
    Status(2, "Motor travel is restricted. Motor may be blocked or disconnected.");
  }
}

void VsmMain::DisconnectVsm(bool isReset) {
  // Deferring only when cancelled and busy lets the Busy destructor perform the disconnection once
  // the initialisation or recovery unwinds.
  if (busy_ > 0 && Cancelled()) {
    // An initialisation or recovery is suspended below: it disconnects when it unwinds.
    disconnectPending_ = true;
    return;
  }
  // The thermometer's thread has ended (Stop); what it set up goes while the modules still answer.
  if (!isReset && !setup_.names.vantorMode) {
    // Only a full disconnection outside Vantor shuts the thermometer down.
    Guarded("Coil thermometer shut-down", [&] { session_.CoilThermometer().ShutDownCoilThermometer(); });
  }
  // Each finalisation is guarded so that one throwing never skips the rest; the link goes last,
  // after the motor, AC module, oven and TCM.
  if (const auto motor = session_.Motor()) Guarded("Motor Finalize", [&] { motor->Finalize(isReset); });
  if (const auto module = session_.AcModule()) Guarded("AC module Finalize", [&] { module->Finalize(isReset); });
  Guarded("Oven Finalize", [&] { FinalizeOven(isReset); });
  if (const auto tcm = session_.Tcm()) Guarded("TCM Finalize", [&] { tcm->Finalize(isReset); });
  // A reset keeps the link open, so ConnectVsm(true) can reuse it.
  if (!isReset) Guarded("Disconnect", [&] { session_.Disconnect(); });
}

}  // namespace sorbex::session
