#pragma once
// The virtual instrument assembled from its description file: the AC module and the motor on a
// virtual bus, the lock-in's physics with the sample, the motor telling the physics where the
// holder is, and the faults the file asks for. The platform's temperature and field come through
// callbacks, so tests can hold them fixed and the program can wire the simulated platform.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cancomm/VirtualBus.h"
#include "platform/Clock.h"
#include "sim/instrument/InstrumentDescription.h"
#include "sim/instrument/SignalModel.h"
#include "sim/modules/AcModuleEmulator.h"
#include "sim/modules/MotorEmulator.h"
#include "sim/modules/OvenEmulator.h"
#include "sim/modules/TemperatureControlEmulator.h"

namespace sorbex::sim::instrument {

class VirtualInstrument {
 public:
  // Builds the modules the description marks present, unpowered. The signal model (and its
  // coupling table) is built here, before any clock runs.
  VirtualInstrument(const InstrumentDescription& description, cancomm::VirtualBus& bus,
                    SignalModel::Reading temperatureK, SignalModel::Reading fieldOe);
  ~VirtualInstrument();
  VirtualInstrument(const VirtualInstrument&) = delete;
  VirtualInstrument& operator=(const VirtualInstrument&) = delete;

  // Boots the modules and injects the described faults.
  void PowerOn();

  const InstrumentDescription& Description() const { return description_; }
  // Null when absent.
  modules::AcModuleEmulator* AcModule() { return acModule_.get(); }
  modules::MotorEmulator* Motor() { return motor_.get(); }
  modules::TemperatureControlEmulator* TemperatureControl() { return temperatureControl_.get(); }
  // The sample oven's module on bus at node, powered; chamber is the sample chamber's temperature
  // (K) it loses heat to. Made once; null until then.
  modules::OvenEmulator& AddOven(cancomm::VirtualBus& bus, int node, std::function<double()> chamber);
  modules::OvenEmulator* Oven() { return oven_.get(); }
  SignalModel& Signal() { return *signal_; }
  // What the platform calls with its temperature and field whenever it takes a new set point, so
  // a sample with a memory sees every turning point of a ramp, not only those a reading catches.
  // It does nothing once the instrument is gone, and takes no lock but the sample's own.
  std::function<void(double temperatureK, double fieldOe)> Follower() const;

  // Where the obstacle of the "STALL" fault sits: half-way up to the coil centre.
  double StallHeightMm() const;

  // The modules by their names on the command line: "ac" and "motor".
  static const std::vector<std::string>& ModuleNames();
  // Null for an unknown name or an absent module.
  modules::CanSlave* Module(std::string_view name);
  // At clock time atMs (platform::MsClock) the named module drops off the bus (its power goes),
  // or comes back and boots as after power-on. False for a module the instrument lacks.
  bool ScheduleDrop(std::string_view name, std::int64_t atMs);
  bool ScheduleReturn(std::string_view name, std::int64_t atMs);

  // Faults that strike at a clock time (platform::MsClock), by module ("ac" or "motor") and name
  // (any case; ScheduledFaultNames lists them):
  //   ac:    RAILING (every sub-sample overloads from then on), LOST HEARTBEAT (reverse-heartbeat
  //          writes are lost: the module stops one time-out after the last one it took),
  //          SDO TIMEOUT (no SDO answers for an hour of clock), NULLING (trim searches begun
  //          from then on fail), DROP (off the bus, as ScheduleDrop)
  //   motor: FOLLOWING ERROR, ENCODER (the emergency; the motor switches itself off),
  //          STALL (jammed where it stands: moves stall, the oscillation dies),
  //          SDO TIMEOUT, DROP
  // False for an unknown module or name, or a module the instrument lacks.
  bool ScheduleFault(std::string_view module, std::string_view fault, std::int64_t atMs);
  static const std::vector<std::string>& ScheduledFaultNames(std::string_view module);

 private:
  void InjectAcModuleFaults();
  void InjectMotorFaults();
  void ScheduleMotorEmergencies();
  bool SchedulePower(std::string_view name, bool on, std::int64_t atMs);
  void ScheduleAt(std::int64_t atMs, std::function<void()> strike);

  InstrumentDescription description_;
  std::unique_ptr<modules::MotorEmulator> motor_;
  std::shared_ptr<SignalModel> signal_;
  std::unique_ptr<modules::AcModuleEmulator> acModule_;
  std::unique_ptr<modules::TemperatureControlEmulator> temperatureControl_;
  std::optional<platform::TimerId> emergencyTimer_;
  std::mutex timersMutex_;
  std::vector<platform::TimerId> scheduled_;
  std::unique_ptr<modules::OvenEmulator> oven_;
};

}  // namespace sorbex::sim::instrument
