#pragma once
// The sample oven's module: a heater of up to 5 W into 2 J/K, losing 0.01 W/K to the sample
// chamber, a sensor that follows with a 1 s time constant, and the module's own controller (states
// 2 to 9), reverse-heartbeat watch, heater test and process data (temperature and state). All of
// it is integrated on the process clock every kStepMs.
//
// Injected faults: an open sensor (reads 0, error state, while its control loop drives the heater
// at full power), an over-temperature (the reading runs far above the module's maximum), and a lost
// node (silent on the bus while the heater keeps its power until the heartbeat watch stops it).
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/modules/CanSlave.h"

namespace sorbex::sim::modules {

enum class OvenFault { None, SensorOpen, OverTemperature, LostNode };

class OvenEmulator final : public CanSlave {
 public:
  static constexpr int kNode = 12;
  static constexpr std::int64_t kStepMs = 50;
  static constexpr std::int64_t kPdoPeriodMs = 200;
  static constexpr double kHeatCapacity = 2;     // J/K
  static constexpr double kLoss = 0.01;          // W/K
  static constexpr double kMaxPower = 5;         // W
  static constexpr double kSensorTau = 1;        // s
  static constexpr double kHeaterOhms = 10;
  static constexpr double kMinTemp = 300, kMaxTemp = 1000;
  // Within this of the target the control counts as near, and within kStableBand as stable.
  static constexpr double kNearBand = 2, kStableBand = 0.5;
  static constexpr double kStableAfterS = 5, kSettledAfterS = 20;
  // What the over-temperature fault adds to the reading.
  static constexpr double kRunawayOffset = 1000;

  explicit OvenEmulator(std::unique_ptr<cancomm::Transport> port, int node = kNode);
  // The sample chamber's temperature the oven loses heat to (K); 300 K unless set.
  void SetChamber(std::function<double()> chamber);
  ~OvenEmulator() override;

  // The emulator's own view (any thread).
  double TemperatureK();  // the heater's true temperature
  double ReadingK();      // what the sensor reports
  double HeaterPowerW();
  bool HeaterOn() { return HeaterPowerW() > 0; }
  int OvenState();
  double TargetK();
  int HeartbeatsSeen();

  void InjectFault(OvenFault fault);

 protected:
  void OnReset() override;
  void OnPowerOff() override;

 private:
  struct Physics;
  void Tick();
  void Step(ObjectDictionary& d, double dt);

  std::unique_ptr<Physics> p_;  // under the slave's lock (Locked)
  std::int64_t lastTickUs_ = 0;
};

}  // namespace sorbex::sim::modules
