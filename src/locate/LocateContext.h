#pragma once
// What the sample location reaches of the running instrument. The session fills it; a test fills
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
#include "locate/LocateState.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "services/OptionLogs.h"
#include "services/PlatformServices.h"
#include "services/SystemData.h"

namespace sorbex::locate {

struct LocateContext {
  platform::Clock* clock = nullptr;
  platform::Dispatcher* dispatcher = nullptr;
  services::OptionLogs* logs = nullptr;  // status line (Report from any thread), trace, log folder
  services::TSystemData* systemData = nullptr;  // the settings: scan thresholds, PDO SCAN, ...
  const std::atomic<std::int32_t>* simulationMask = nullptr;
  services::PlatformServices* platform = nullptr;
  datafile::DataFileService* datafiles = nullptr;
  LocateState* state = nullptr;
  bus::HardwareLock* hardware = nullptr;
  // The drivers of the present connection; null while disconnected.
  std::function<std::shared_ptr<ac::TSorbexModule>()> acModule;
  std::function<std::shared_ptr<bus::TMotor>()> motor;
  // True while a DC run is active; empty: none.
  std::function<bool()> dcRunActive;
  // The oven's temperature while the oven is active; empty or NotSetValue: no active oven.
  std::function<double()> ovenTemperature;
  // The main window's UpdateCenter: shows the new centre (posted to the user-interface thread).
  std::function<void(double centreMm)> updateCenter;
  // The option's log folder: the scan files go there (empty: they are not written).
  std::string logFolder;
  // Homing before an AC scan, under the scan's token (empty: the scan starts from where it is).
  std::function<int(const bus::HardwareToken& token, std::stop_token stop)> homeMotor;
  // The friction scan's readings for the main window's graph (down: the descent); empty: dropped.
  std::function<void(bool down, double current, double position)> frictionData;
  // Writes the data row that records a centring (the centring command's UpdateDatafile); empty:
  // no row is written.
  std::function<void(int locateType, double location)> updateDatafile;
  // Releases a sequence hold with its tag; empty: the platform services' ReleaseHoldoff.
  std::function<void(double tag)> releaseHoldoff;
  // The main window shows the centring command's parameters; empty: nothing shown.
  std::function<void()> showLocateParams;
};

}  // namespace sorbex::locate
