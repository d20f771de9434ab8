/*
 * Builds and owns one instrument session: the oven supervisor, platform services, data-file
 * service, bus link, the CAN board with its module factories, and the coilset thermometer thread.
 * The callables in SessionOptions that FillSeams covers get closures into this session only when
 * left empty, so tests can replace any of them. Connect creates the drivers and caches them under
 * driversMutex_. The accessors hand out shared copies, and Disconnect takes them back before
 * freeing the board. Run and locate threads get environments whose closures call back into the
 * session, so they are stopped before the drivers are released.
 */
#include "session/InstrumentSession.h"

#include <filesystem>
#include <utility>

#include "dc/PlatformFields.h"
#include "locate/CenterSample.h"
#include "locate/HomeMotor.h"
#include "locate/ScanActivity.h"
#include "locate/UpdateDatafile.h"
#include "platform/Services.h"

namespace sorbex::session {

namespace {

// Keeps a callable the options carry (a test's fake); fills an empty one.
template <typename F, typename G>
void FillEmpty(std::function<F>& seam, G&& fill) {
  // An empty std::function tests false, so only unset seams receive the default.
  if (!seam) seam = std::forward<G>(fill);
}

// The trace category of the coilset thermometer's thread.
constexpr std::uint32_t kThermThreadTrace = 256;

}  // namespace

InstrumentSession::InstrumentSession(platform::Clock& clock, platform::Dispatcher& dispatcher, services::OptionLogs& logs,
                                     SessionOptions options)
    : clock_(clock), dispatcher_(dispatcher), logs_(logs) {
  // Without atomics from the caller, the session's own members are used. The platform lambda below
  // captures the chosen mask by reference, so a caller's atomic must outlive the session.
  const std::atomic<std::int32_t>& mask = options.simulationMask ? *options.simulationMask : ownSimulationMask_;
  std::atomic<int>& state = options.operationalState ? *options.operationalState : ownOperationalState_;
  simulationMask_ = &mask;
  ovenType_ = options.ovenType;
  optionId_ = options.optionId;
  host_ = options.host ? options.host : &ownHost_;
  // The default sample reader overrides only the temperature, and only when the coil reading is in
  // use and fresh. coilThermometer_ stays null until the constructor's last step, so earlier calls
  // give the platform value.
  auto sample = options.sampleTemperature;
  if (!sample) {
    // The coilset thermometer is the sample's while it is in use and reading; the state stays the
    // platform's, which is what the host waits on.
    sample = [this](double& t, std::int32_t& code) {
      const int r = PlatformTemperature(t, code);
      if (coilThermometer_) {
        if (const temperature::CoilReading coil = coilThermometer_->Latest(); coil.inUse && coil.fresh) t = coil.kelvin;
      }
      return r;
    };
  }
  ovenControl_ = std::make_unique<temperature::OvenSupervisor>(dispatcher_, &logs_.statusLine, std::move(sample));
  platform_ = std::make_unique<services::PlatformServices>(
      options.family, *host_, [&mask] { return mask.load(); }, &logs_.trace);
  datafiles_ = std::make_unique<datafile::DataFileService>(maps_);
  // Shared, because the board and any driver a caller still holds keep the link.
  link_ = std::make_shared<bus::BusLink>(logs_.statusLine, logs_.trace, state, mask, options.family, options.nodes);
  // Must run before the hooks and module settings are moved out of options below, since it fills
  // them in place. MakeCan then gets the filled motor and AC settings.
  FillSeams(options);
  link_->hooks = std::move(options.busHooks);
  platform_->SetSeams(std::move(options.platformSeams));
  datafiles_->SetHooks(std::move(options.datafileHooks));
  can_ = MakeCan(std::move(options.motor), std::move(options.acModule));
  // Last, because the thermometer's closures use platform_, link_ and the driver accessors, which
  // all exist by now.
  MakeCoilThermometer();
}

void InstrumentSession::MakeCoilThermometer() {
  temperature::CoilThermometerContext c;
  c.clock = &clock_;
  c.dispatcher = &dispatcher_;
  c.platform = platform_.get();
  c.host = host_;
  c.link = link_.get();
  // Drivers are looked up on each call, so the thread sees reconnects and gets null while
  // disconnected.
  c.module = [this] { return AcModule(); };
  c.controller = [this] { return Tamrix(); };
  c.tracker = &tracker_;
  c.status = [this](int level, const std::string& text) { logs_.statusLine.Report(level, text); };
  // The typed add uses 256, the kTraceSequence bit, so these lines appear only while that switch
  // is set.
  c.trace = [this](const std::string& text) { logs_.trace.Add(kThermThreadTrace, text, true); };
  // Cancelled by StopCoilThermometer or by deactivation.
  c.cancelled = [this] { return coilStopped_.load() || platform::Services::Get().activation().Deactivated(); };
  c.simulationMask = [this] { return simulationMask_->load(); };
  c.moduleFault = [this] {
    const auto tcm = Tcm();
    // Reads 0 while no TCM is connected.
    return tcm ? tcm->CoilThermFault.load() : 0;
  };
  c.deactivation = [] { return platform::Services::Get().activation().Token(); };
  coilThermometer_ = std::make_unique<temperature::CoilThermometer>(std::move(c));
}

void InstrumentSession::StopCoilThermometer() {
  // The flag is set first, so the thread's cancelled check is already true when StopThread is
  // called.
  coilStopped_.store(true);
  coilThermometer_->StopThread();
}

// The board gets a share of link_ and a factory for the motor, the AC module and the oven.
std::unique_ptr<bus::TCAN> InstrumentSession::MakeCan(bus::MotorSettings motor, ac::SorbexEnvironment acModule) {
  bus::ModuleFactories factories;
  factories.motor = bus::MotorFactory(std::move(motor));
  factories.sorbex = ac::SorbexModuleFactory(std::move(acModule));
  AddOvenFactory(factories);
  return std::make_unique<bus::TCAN>(link_, std::move(factories));
}

void InstrumentSession::Reconfigure(SessionModules modules) {
  // Drivers go before the board and the node list change. The new module settings get the same
  // default seams as at construction.
  Disconnect();
  FillModuleSeams(modules.motor, modules.acModule);
  std::shared_ptr<bus::TTamrix> tamrix;
  {
    std::lock_guard lock(driversMutex_);
    tamrix.swap(tamrix_);
  }
  tamrix.reset();
  can_.reset();
  // The nodes change only while no board exists.
  link_->SetNodes(modules.nodes);
  can_ = MakeCan(std::move(modules.motor), std::move(modules.acModule));
}

InstrumentSession::~InstrumentSession() {
  // First: the thermometer's thread reads the drivers and the platform services.
  coilThermometer_.reset();
  // Runs and locate reach the drivers through session closures, so they stop before Disconnect.
  StopLocate();
  StopRuns();
  Disconnect();
  std::shared_ptr<bus::TTamrix> tamrix;
  {
    std::lock_guard lock(driversMutex_);
    tamrix.swap(tamrix_);
  }
  tamrix.reset();
  can_.reset();
  // A driver a caller still holds keeps the link: it must not reach back into a session that is gone.
  link_->hooks = {};
}

void InstrumentSession::FillSeams(SessionOptions& o) {
  bus::BusHooks& bus = o.busHooks;
  FillEmpty(bus.platformCommand,
            [this](const std::string& command, std::string& reply) { return platform_->PlatformCommand(command, reply); });
  FillEmpty(bus.postToUi, [this](std::function<void()> work) { dispatcher_.PostTask(std::move(work)); });
  // True while the DC run state or the AC measuring counter is positive.
  FillEmpty(bus.measurementRunning, [this] { return runs_.DCRunState.load() > 0 || runs_.AcMeasuring.load() > 0; });
  // The bus callback thread: flags only.
  FillEmpty(bus.requestMeasurementStop, [this] { runs_.StopAll(); });
  // The dialog number is ignored; every stop goes through StopAll.
  FillEmpty(bus.stopMeasurementDialogs, [this](int) { runs_.StopAll(); });

  FillModuleSeams(o.motor, o.acModule);

  services::PlatformSeams& platform = o.platformSeams;
  FillEmpty(platform.readControllerParameter, [this](int parameter, double& value) -> std::int32_t {
    const auto controller = Tamrix();
    // Returns 1 when no controller is connected.
    return controller ? controller->ReadSDO(parameter, value) : 1;
  });
  FillEmpty(platform.writeControllerParameter, [this](int parameter, double value) -> std::int32_t {
    const auto controller = Tamrix();
    return controller ? controller->SendSDO(parameter, value) : 1;
  });
  FillEmpty(platform.temperatureChannel, [this]() -> std::int32_t {
    // Both thermometer seams allow for a missing thermometer: the channel reads 0 and a restart
    // does nothing.
    return coilThermometer_ ? coilThermometer_->UserTempChannel() : 0;
  });
  FillEmpty(platform.restartCoilThermometer, [this] {
    if (coilThermometer_) coilThermometer_->LoadCoilPIDs();
  });

  datafile::DatafileHooks& files = o.datafileHooks;
  FillEmpty(files.trace, [this](const std::string& text) { logs_.trace.Add(text, true); });
  // Data-file status goes straight to ShowStatus, so this hook belongs on the user-interface
  // thread. The trace hook may be called from any thread.
  FillEmpty(files.status, [this](int level, const std::string& text) { logs_.statusLine.ShowStatus(level, text); });
}

void InstrumentSession::FillModuleSeams(bus::MotorSettings& motor, ac::SorbexEnvironment& acModule) {
  FillEmpty(acModule.hooks.readPlatform, [this] { return ReadPlatform(); });
  FillEmpty(acModule.hooks.positionScanRunning, [] { return locate::Scanning().threadRunning.load(); });
  FillEmpty(motor.stopAcMeasurement, [this] {
    // Stops the AC measurement only while a module is connected.
    if (const auto module = AcModule()) module->StopMeasurement(false);
  });
}

dc::TFields InstrumentSession::ReadPlatform() {
  services::PlatformSnapshot snapshot;
  platform_->GetSystemData(snapshot);
  return dc::FieldsOf(snapshot);
}

int InstrumentSession::Connect() {
  // Returns 0 when already connected, without recreating the board.
  if (Connected()) return 0;
  can_->Create();
  // If InitComm fails, the partly made board is freed through Disconnect and 1 is returned.
  if (can_->InitComm() != 0) {
    Disconnect();
    return 1;
  }
  std::lock_guard lock(driversMutex_);
  // A driver of another type casts to null and is held as null.
  motor_ = std::dynamic_pointer_cast<bus::TMotor>(can_->Motor);
  acModule_ = std::dynamic_pointer_cast<ac::TSorbexModule>(can_->SorbexModule);
  tcm_ = can_->Tcm;
  tamrix_ = can_->Tamrix;
  oven_ = std::dynamic_pointer_cast<temperature::TOvenHWBase>(can_->Oven);
  // The supervisor is attached only when an oven exists; Disconnect detaches it.
  if (oven_) ovenControl_->Attach(oven_);
  return 0;
}

void InstrumentSession::Disconnect() {
  {
    // Released outside the lock (a driver going may call a seam that asks for another), and
    // before the board, while the modules still answer.
    std::shared_ptr<bus::TMotor> motor;
    std::shared_ptr<ac::TSorbexModule> module;
    std::shared_ptr<bus::TTCM> tcm;
    // Read through the accessor, which takes the lock only briefly.
    std::shared_ptr<temperature::TOvenHWBase> oven = Oven();
    // No heater is left on by a connection that goes, whoever ends it.
    if (oven && oven->Active) {
      try {
        oven->ShutDown();
      } catch (...) {
      }
    }
    // The local is reset so that the swap below leaves it holding oven_. That driver is then
    // released at the end of the block.
    oven.reset();
    ovenControl_->Detach();
    {
      std::lock_guard lock(driversMutex_);
      motor.swap(motor_);
      module.swap(acModule_);
      tcm.swap(tcm_);
      oven.swap(oven_);
    }
  }
  // Runs after every driver share held here is gone.
  can_->Free();
}

std::shared_ptr<bus::TMotor> InstrumentSession::Motor() const {
  // The returned copy keeps the driver alive across a Disconnect; it is null while disconnected.
  std::lock_guard lock(driversMutex_);
  return motor_;
}

std::shared_ptr<ac::TSorbexModule> InstrumentSession::AcModule() const {
  std::lock_guard lock(driversMutex_);
  return acModule_;
}

std::shared_ptr<bus::TTCM> InstrumentSession::Tcm() const {
  std::lock_guard lock(driversMutex_);
  return tcm_;
}

std::shared_ptr<temperature::TOvenHWBase> InstrumentSession::Oven() const {
  std::lock_guard lock(driversMutex_);
  return oven_;
}

std::shared_ptr<bus::TTamrix> InstrumentSession::Tamrix() const {
  std::lock_guard lock(driversMutex_);
  return tamrix_;
}

void InstrumentSession::SetRunEvents(runs::RunEvents events) {
  // Replaced under the mutex, so run threads may call RunEventsCopy at any time.
  std::lock_guard guard(runEventsMutex_);
  runEvents_ = std::move(events);
}

runs::RunEvents InstrumentSession::RunEventsCopy() const {
  std::lock_guard guard(runEventsMutex_);
  // Callers invoke the copy outside the lock, so a callback may itself call SetRunEvents.
  return runEvents_;
}

}  // namespace sorbex::session

namespace sorbex::session {

runs::RunEnvironment InstrumentSession::MakeRunEnvironment(const RunsWiring& wiring) {
  runs::RunEnvironment env;
  env.clock = &clock_;
  env.dispatcher = &dispatcher_;
  env.logs = &logs_;
  env.systemData = wiring.systemData;
  env.modules = wiring.modules;
  env.simulationMask = simulationMask_;
  env.platform = platform_.get();
  env.datafiles = datafiles_.get();
  env.maps = &maps_;
  env.channelReader = ChannelReader();
  env.hardware = &hardware_;
  env.acModule = [this] { return AcModule(); };
  env.motor = [this] { return Motor(); };
  env.sampleCenter = [this] { return SampleCenter(); };
  env.takePendingTouchdown = [this] { return locate_.TakePendingTouchdown(); };
  env.locate = &locate_;
  env.recoverModules = wiring.recoverModules;
  env.dcRunActive = [this] { return runs_.DCRunState.load() > 0; };
  env.systemIdle = wiring.systemIdle;
  env.tracker = &tracker_;
  // The runs' automatic re-centring: the centring dispatcher from the present centre, under the
  // run's token.
  env.recenter = [this, systemData = wiring.systemData](int method, const bus::HardwareToken& token,
                                                         std::stop_token stop) {
    // Reads the present centre on each call and builds a fresh locate context.
    double centre = SampleCenter();
    return locate::CenterSample(MakeLocateContext(systemData), method, centre, token, stop);
  };
  // Copied per result, so a window set later still gets the rows.
  env.events.result = [this](const runs::RunResult& result) {
    if (const auto events = RunEventsCopy(); events.result) events.result(result);
  };
  env.events.finished = [this](runs::RunResult::Kind kind) {
    if (const auto events = RunEventsCopy(); events.finished) events.finished(kind);
  };
  env.events.acPointStarted = [this](double driveOe, double frequencyHz) {
    if (const auto events = RunEventsCopy(); events.acPointStarted) events.acPointStarted(driveOe, frequencyHz);
  };
  return env;
}

void InstrumentSession::StartRuns(RunsWiring wiring) {
  // A second StartRuns while one is running does nothing, and its wiring is discarded.
  if (runMeasure_) return;
  // The AC run is taken out of the wiring and given to TRunMeasure separately.
  auto acRun = std::move(wiring.acRun);
  runMeasure_ = std::make_unique<runs::TRunMeasure>(MakeRunEnvironment(wiring), runs_, std::move(acRun));
  runMeasure_->Start();
}

void InstrumentSession::StopRuns() {
  if (!runMeasure_) return;
  runMeasure_->Stop();
  runMeasure_.reset();
}

locate::LocateContext InstrumentSession::MakeLocateContext(services::TSystemData* systemData) {
  locate::LocateContext ctx;
  ctx.clock = &clock_;
  ctx.dispatcher = &dispatcher_;
  ctx.logs = &logs_;
  ctx.systemData = systemData;
  ctx.simulationMask = simulationMask_;
  ctx.platform = platform_.get();
  ctx.datafiles = datafiles_.get();
  ctx.state = &locate_;
  ctx.hardware = &hardware_;
  ctx.acModule = [this] { return AcModule(); };
  ctx.motor = [this] { return Motor(); };
  ctx.dcRunActive = [this] { return runs_.DCRunState.load() > 0; };
  ctx.updateDatafile = [this, systemData](int locateType, double location) {
    // Builds a new context on each call, so it sees the session's state at that moment.
    locate::UpdateDatafile(MakeLocateContext(systemData), locateType, location);
  };
  // The scan files go beside the status log.
  ctx.logFolder = std::filesystem::path(logs_.statusLog.FileName()).parent_path().string();
  ctx.homeMotor = [this, systemData](const bus::HardwareToken& token, std::stop_token stop) {
    // Homing starts with the centre unset.
    double centre = config::NotSetValue;
    return locate::HomeMotor(MakeLocateContext(systemData), centre, token, stop);
  };
  return ctx;
}

void InstrumentSession::StartLocate(services::TSystemData* systemData) {
  // Only one locate thread exists at a time; a second call is ignored, along with its system data.
  if (locateThread_) return;
  locateThread_ = std::make_unique<locate::TLocate>(MakeLocateContext(systemData));
  locateThread_->Start();
}

void InstrumentSession::StopLocate() {
  // With no thread this does nothing, so the destructor may call it at any time.
  if (!locateThread_) return;
  locateThread_->Stop();
  locateThread_.reset();
}

}  // namespace sorbex::session
