#pragma once
// What the runs reach of the running instrument. The instrument session fills it; a test fills
// what it needs. Callables left empty mean "not available".
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "ac/SorbexModule.h"
#include "bus/HardwareLock.h"
#include "bus/TMotor.h"
#include "datafile/DataFileService.h"
#include "datafile/DataMap.h"
#include "dc/MinMaxTracker.h"
#include "dc/VsmMeasurement.h"
#include "locate/LocateState.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "services/OptionLogs.h"
#include "services/PlatformServices.h"
#include "services/SystemData.h"

namespace sorbex::runs {

// A written row as the windows get it: a copy, posted, never the run's live record.
struct RunResult {
  enum class Kind { Ac, Dc };
  Kind kind = Kind::Dc;
  dc::TVsmMeasurement measurement;
  std::string row;     // the data-file row as written
  std::string status;  // the result's status text ("Measure completed", ...)
};

// The windows' side; each runs on the user-interface thread (the runs post them).
struct RunEvents {
  std::function<void(const RunResult&)> result;
  std::function<void(RunResult::Kind kind)> finished;
  std::function<void(double driveOe, double frequencyHz)> acPointStarted;
};

struct RunEnvironment {
  platform::Clock* clock = nullptr;
  platform::Dispatcher* dispatcher = nullptr;
  services::OptionLogs* logs = nullptr;  // status line (Report from any thread) and trace
  services::TSystemData* systemData = nullptr;
  // The motor temperature limits; null: none.
  const services::ModuleSettings* modules = nullptr;
  const std::atomic<std::int32_t>* simulationMask = nullptr;
  services::PlatformServices* platform = nullptr;
  datafile::DataFileService* datafiles = nullptr;
  datafile::DataMaps* maps = nullptr;
  datafile::SdoReader channelReader;
  bus::HardwareLock* hardware = nullptr;
  // The drivers of the present connection; null while disconnected.
  std::function<std::shared_ptr<ac::TSorbexModule>()> acModule;
  std::function<std::shared_ptr<bus::TMotor>()> motor;
  // The sample centre on the motor scale (mm); NotSetValue until the sample is centred.
  std::function<double()> sampleCenter;
  // Automatic re-centring with a method, under the caller's hardware token; its status. Empty
  // until the centring exists: a run that asks for it is refused at its start.
  std::function<int(int method, const bus::HardwareToken& token, std::stop_token stop)> recenter;
  // The main window's module recovery, on its own thread, waited for with a bound; true when the
  // modules are back.
  std::function<bool()> recoverModules;
  // The diagnostic page's waveform recording: 0 off, -1 every wave, n > 0 at most n; empty: off.
  std::function<int()> waveformRecording;
  // Releases a sequence hold with its tag; empty: the platform services' ReleaseHoldoff.
  std::function<void(double tag)> releaseHoldoff;
  // The platform's time, status, temperature and field for a result; empty: the platform services'
  // GetSystemData. Nonzero when a reading failed.
  std::function<std::int32_t(services::PlatformSnapshot& snapshot)> readPlatform;
  // True while a DC run is active (the AC run then leaves the completion lines to it); empty: none.
  std::function<bool()> dcRunActive;
  // The main window treats the system as idle for a while after a run (its "Ready").
  std::function<void()> systemIdle;
  // A touchdown position waiting for the next row's comment, taken (NotSetValue when none).
  std::function<double()> takePendingTouchdown;
  // The sample location's state: the re-centring references; null: the run's own.
  locate::LocateState* locate = nullptr;
  // The sample temperature's tracker, shared with the coilset thermometer; null: the run's own.
  dc::TMinMaxTracker* tracker = nullptr;
  RunEvents events;
};

}  // namespace sorbex::runs
