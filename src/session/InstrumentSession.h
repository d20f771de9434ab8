#pragma once
// The one owner of the running instrument: the bus link and its TCAN, the typed module drivers,
// the platform services, the data files and the hardware lock, with the clock and dispatcher it
// was built with. It is the one place that fills the seams of the pieces below it (the bus hooks,
// the AC module's hooks, the platform seams, the motor settings' callables, the data-file hooks);
// a callable the options already carry is kept, so a test can pass a fake.
//
// Connect and Disconnect on the user-interface thread; the driver accessors from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ac/SorbexModule.h"
#include "bus/BusLink.h"
#include "bus/HardwareLock.h"
#include "bus/TCAN.h"
#include "bus/TMotor.h"
#include "config/NotSetValue.h"
#include "datafile/DataFileService.h"
#include "datafile/ModuleChannelReader.h"
#include "services/HostClient.h"
#include "services/OptionLogs.h"
#include "services/PlatformServices.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "dc/MinMaxTracker.h"
#include "locate/Locate.h"
#include "locate/LocateContext.h"
#include "locate/LocateState.h"
#include "runs/RunEnvironment.h"
#include "runs/RunMeasure.h"
#include "runs/RunRequests.h"
#include "temperature/CoilThermometer.h"
#include "temperature/OvenModule.h"
#include "temperature/OvenSupervisor.h"

namespace sorbex::session {

// What the settings file decides about the modules: their nodes, and the drivers' settings.
struct SessionModules {
  bus::BusNodes nodes;
  bus::MotorSettings motor;
  ac::SorbexEnvironment acModule;
};

// What the measurement thread gets from the session's owner (the main window's model).
struct RunsWiring {
  runs::AcRunStarter acRun;
  std::function<bool()> recoverModules;
  std::function<void()> systemIdle;
  services::TSystemData* systemData = nullptr;
  const services::ModuleSettings* modules = nullptr;
};

struct SessionOptions {
  services::PlatformFamily family = services::PlatformFamily::None;
  bus::BusNodes nodes;
  // The option's, read at every use; null: the session's own (nothing simulated, operational).
  const std::atomic<std::int32_t>* simulationMask = nullptr;
  std::atomic<int>* operationalState = nullptr;
  // The host's automation client; null: none.
  services::HostClient* host = nullptr;
  bus::MotorSettings motor;
  ac::SorbexEnvironment acModule;
  bus::BusHooks busHooks;
  services::PlatformSeams platformSeams;
  datafile::DatafileHooks datafileHooks;
  // The oven type: the product holds it at 0 whatever the settings say; the virtual instrument,
  // its tests and `sorbex oven` give 1 so that the oven is looked for and driven.
  int ovenType = 0;
  // The option's identifier for the host's redirect calls.
  std::int32_t optionId = 0;
  // The sample temperature and its host state while no oven controls it (the coilset
  // thermometer's once it is there); 0 on success. Default: the platform's.
  std::function<int(double&, std::int32_t&)> sampleTemperature;
};

class InstrumentSession {
 public:
  InstrumentSession(platform::Clock& clock, platform::Dispatcher& dispatcher, services::OptionLogs& logs,
                    SessionOptions options = {});
  // Disconnects first: no bus callback runs once the members go.
  ~InstrumentSession();
  InstrumentSession(const InstrumentSession&) = delete;
  InstrumentSession& operator=(const InstrumentSession&) = delete;

  platform::Clock& Clock() const { return clock_; }
  platform::Dispatcher& Dispatcher() const { return dispatcher_; }

  // Makes the drivers and opens the link: 0, or 1 after the link reported the failing step, with
  // nothing left open.
  int Connect();
  // Frees the drivers and releases the link; the bus callbacks have ended when it returns.
  void Disconnect();
  bool Connected() const { return link_->Handle() != 0; }
  // Disconnects, then makes the drivers of later connections with these nodes and settings; a
  // callable they already carry is kept, as in the options.
  void Reconfigure(SessionModules modules);

  // Null while disconnected or when the connection made no such module. The oven joins them when
  // its driver comes.
  std::shared_ptr<bus::TMotor> Motor() const;
  std::shared_ptr<ac::TSorbexModule> AcModule() const;
  std::shared_ptr<bus::TTCM> Tcm() const;
  std::shared_ptr<bus::TTamrix> Tamrix() const;
  // The oven driver of this connection (TKelvraOven or TTamrixOven); null without an oven type.
  std::shared_ptr<temperature::TOvenHWBase> Oven() const;
  int OvenType() const { return ovenType_; }
  // The oven's timers, redirected commands and recovery (the main window's part).
  temperature::OvenSupervisor& OvenControl() { return *ovenControl_; }

  bus::BusLink& Link() { return *link_; }
  // User-interface thread: SetOperational and the emergency checks.
  bus::TCAN& Can() { return *can_; }
  services::PlatformServices& Platform() { return *platform_; }
  datafile::DataMaps& Maps() { return maps_; }
  // Reads the mapped module channels of a data row through the link.
  datafile::SdoReader ChannelReader() const { return datafile::ModuleChannelReader(link_); }
  datafile::DataFileService& DataFiles() { return *datafiles_; }
  bus::HardwareLock& Hardware() { return hardware_; }
  // What the windows, the sequences and the fault handling ask of the measurement runs.
  runs::RunRequests& Runs() { return runs_; }
  // Where the runs' results go (the windows, or the command line); set before a run starts.
  void SetRunEvents(runs::RunEvents events);
  runs::RunEvents RunEventsCopy() const;
  // The sample centre on the motor scale (mm), NotSetValue until the sample is centred.
  double SampleCenter() const { return locate_.SampleCenter(); }
  void SetSampleCenter(double mm) { locate_.SetSampleCenter(mm); }
  // The sample location's state: centre, pending touchdown and locate row, re-centring references.
  locate::LocateState& Locate() { return locate_; }
  // What the sample location reaches of this session. systemData: the settings (null: none).
  locate::LocateContext MakeLocateContext(services::TSystemData* systemData = nullptr);
  // The locate thread, started and stopped with the measurement thread (not in the Vantor
  // variant); null while it does not run.
  void StartLocate(services::TSystemData* systemData = nullptr);
  void StopLocate();
  locate::TLocate* Locator() { return locateThread_.get(); }
  // The sample temperature's tracker the runs and the coilset thermometer share.
  dc::TMinMaxTracker& Tracker() { return tracker_; }

  // What the runs reach of this session, with the owner's part.
  runs::RunEnvironment MakeRunEnvironment(const RunsWiring& wiring);
  // The measurement thread, from installation to deactivation: StartRuns makes and starts it (once);
  // StopRuns raises the stop requests and joins it. The destructor stops it before disconnecting;
  // a disconnection alone (a recovery the run asked for) leaves it running.
  void StartRuns(RunsWiring wiring);
  void StopRuns();
  bool RunsStarted() const { return runMeasure_ != nullptr; }

  // The coilset thermometer (user-interface thread, but for the reading). Its start gives up
  // after a wait once StopCoilThermometer ran or the option was deactivated.
  temperature::CoilThermometer& CoilThermometer() { return *coilThermometer_; }
  // Deactivation: the thermometer's thread ends and a start in progress gives up; nothing is written.
  void StopCoilThermometer();
  // What the host's temperature read gives while the coil thermometer is the sample temperature
  // (any thread).
  temperature::CoilReading CoilTemperature() const { return coilThermometer_->Latest(); }

 private:
  void FillSeams(SessionOptions& options);
  void FillModuleSeams(bus::MotorSettings& motor, ac::SorbexEnvironment& acModule);
  std::unique_ptr<bus::TCAN> MakeCan(bus::MotorSettings motor, ac::SorbexEnvironment acModule);
  dc::TFields ReadPlatform();
  void MakeCoilThermometer();
  // The oven driver factory of the family, when the oven type asks for one.
  void AddOvenFactory(bus::ModuleFactories& factories);
  int PlatformTemperature(double& temperature, std::int32_t& state);

  platform::Clock& clock_;
  platform::Dispatcher& dispatcher_;
  services::OptionLogs& logs_;
  std::atomic<std::int32_t> ownSimulationMask_{0};
  const std::atomic<std::int32_t>* simulationMask_ = &ownSimulationMask_;
  std::atomic<int> ownOperationalState_{0};
  services::HostClient ownHost_;
  services::HostClient* host_ = &ownHost_;
  bus::HardwareLock hardware_;
  runs::RunRequests runs_;
  locate::LocateState locate_;
  mutable std::mutex runEventsMutex_;
  runs::RunEvents runEvents_;
  std::unique_ptr<services::PlatformServices> platform_;
  datafile::DataMaps maps_;
  std::unique_ptr<datafile::DataFileService> datafiles_;
  std::shared_ptr<bus::BusLink> link_;
  std::unique_ptr<bus::TCAN> can_;

  mutable std::mutex driversMutex_;
  std::shared_ptr<bus::TMotor> motor_;
  std::shared_ptr<ac::TSorbexModule> acModule_;
  std::shared_ptr<bus::TTCM> tcm_;
  std::shared_ptr<bus::TTamrix> tamrix_;
  std::shared_ptr<temperature::TOvenHWBase> oven_;

  int ovenType_ = 0;
  std::int32_t optionId_ = 0;
  std::unique_ptr<temperature::OvenSupervisor> ovenControl_;

  dc::TMinMaxTracker tracker_;
  std::unique_ptr<runs::TRunMeasure> runMeasure_;
  std::unique_ptr<locate::TLocate> locateThread_;
  std::atomic<bool> coilStopped_{false};
  std::unique_ptr<temperature::CoilThermometer> coilThermometer_;
};

}  // namespace sorbex::session
