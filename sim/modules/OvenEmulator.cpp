/*
 * Emulates a CAN oven module. It models a heated mass that exchanges heat with a chamber, a
 * lagging sensor, a proportional heater loop that follows a ramped set point, a heater test mode
 * and a heartbeat watchdog. The constructor fills the object dictionary and installs hooks that
 * turn option writes into changes of the shared Physics state. A clock timer then runs Tick every
 * kStepMs; Tick calls Step and sends the reading and state as process data. Physics is read and
 * changed inside Locked, the hooks included.
 */
#include "sim/modules/OvenEmulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "cancomm/BoardControl.h"
#include "cancomm/CanFrame.h"
#include "platform/Services.h"

namespace sorbex::sim::modules {
namespace {

constexpr std::uint16_t kControl = 0x6000;   // 1 set point, 2 rate, 3 approach, 4 move to target
constexpr std::uint16_t kReadings = 0x6001;  // 1 temperature, 2 spare, 5 state
constexpr std::uint16_t kHeater = 0x6002;    // 1 mode, 2 current, 3 spare
constexpr std::uint16_t kRange = 0x6003;     // 1 minimum, 2 maximum, 3 and 4 spare
constexpr std::uint16_t kWatch = 0x6005;     // 1 reverse heartbeat, 2 its time-out (s)
// These state codes are what 0x6001 sub 5 and byte 4 of the process data report.
constexpr std::uint8_t kStandby = 2, kRamping = 3, kTracking = 4, kNear = 5, kStable = 6,
                       kTestReady = 7, kError = 8, kSettled = 9;
// Each kelvin the ramp is above the seen reading adds 2 W on top of the loss feed-forward.
constexpr double kGain = 2;  // W/K of the module's proportional loop
constexpr double kTestReadyAfterS = 0.5;

}  // namespace

// The simulated oven, in kelvin, watts and seconds. testS below 0 means no heater test, ramp is
// the moving set point, and withinS is how long the reading has stayed within kStableBand.
struct OvenEmulator::Physics {
  std::function<double()> chamber;
  double temperature = 300;
  double reading = 300;
  double power = 0;
  std::uint8_t state = kStandby;
  bool moving = false;
  double ramp = 300;  // the set point on its way to the target
  double withinS = 0;
  double testS = 0;
  bool watchArmed = false;
  double sinceHeartbeatS = 0;
  int heartbeats = 0;
  OvenFault fault = OvenFault::None;
  double pdoDueS = 0;

  // Without a chamber source the surroundings are taken as 300 K.
  double Chamber() const { return chamber ? chamber() : 300.0; }
  // Leaves the state alone; each caller sets the state that follows.
  void Stop() {
    moving = false;
    power = 0;
    withinS = 0;
  }
};

OvenEmulator::OvenEmulator(std::unique_ptr<cancomm::Transport> port, int node)
    : CanSlave(node, std::move(port)), p_(std::make_unique<Physics>()) {
  SetIdentity("Ostrel Oven Module", "2.1", "1.4.0");
  SetDescriptions({"{21,1} Oven heater open circuit", "{21,2} Oven sensor open", "{21,3} Oven over temperature"});
  Locked([this, node](ObjectDictionary& d) {
    d.AddReal32(kControl, 1, Access::kReadWrite, 300);
    d.AddReal32(kControl, 2, Access::kReadWrite, 20);
    d.AddUnsigned(kControl, 3, DataType::kUnsigned8, Access::kReadWrite, 0);
    d.AddUnsigned(kControl, 4, DataType::kUnsigned8, Access::kReadWrite, 0);
    d.AddReal32(kReadings, 1, Access::kReadOnly, static_cast<float>(p_->reading));
    d.AddReal32(kReadings, 2, Access::kReadOnly, 0);
    d.AddUnsigned(kReadings, 5, DataType::kUnsigned16, Access::kReadOnly, kStandby);
    d.AddUnsigned(kHeater, 1, DataType::kUnsigned8, Access::kReadWrite, 0);
    d.AddReal32(kHeater, 2, Access::kReadWrite, 0);
    d.AddReal32(kHeater, 3, Access::kReadWrite, 0);
    d.AddReal32(kRange, 1, Access::kReadOnly, static_cast<float>(kMinTemp));
    d.AddReal32(kRange, 2, Access::kReadOnly, static_cast<float>(kMaxTemp));
    d.AddReal32(kRange, 3, Access::kReadOnly, 0);
    d.AddReal32(kRange, 4, Access::kReadOnly, 0);
    d.AddUnsigned(kWatch, 1, DataType::kUnsigned8, Access::kReadWrite, 0);
    d.AddUnsigned(kWatch, 2, DataType::kUnsigned32, Access::kReadWrite, 0);
    d.AddUnsigned(0x1800, 1, DataType::kUnsigned32, Access::kReadWrite, cancomm::cob::Tpdo(1, node));
    d.AddUnsigned(0x1800, 2, DataType::kUnsigned8, Access::kReadWrite, 254);
    // The module's readings are computed when asked.
    d.SetReadHook(kReadings, 1, [this](std::vector<std::uint8_t>& value) {
      // Serves the live sensor value rather than the stored bytes.
      const auto f = static_cast<float>(p_->reading);
      value.resize(4);
      std::memcpy(value.data(), &f, 4);
      return 0u;
    });
    d.SetReadHook(kReadings, 5, [this](std::vector<std::uint8_t>& value) {
      // Two bytes, low byte first, to fill the Unsigned16 entry.
      value = {p_->state, 0};
      return 0u;
    });
    d.SetWriteHook(kControl, 4, [this](std::span<const std::uint8_t> value) {
      Physics& p = *p_;
      if (value.empty()) return 0u;
      // A start ramps from the current reading, so the set point does not jump. In the error state
      // the write is stored but starts nothing. Zero stops the heater and keeps an error.
      if (value[0] != 0 && p.state != kError) {
        p.moving = true;
        p.ramp = p.reading;
        p.withinS = 0;
      } else if (value[0] == 0) {
        p.Stop();
        if (p.state != kError) p.state = kStandby;
      }
      return 0u;
    });
    d.SetWriteHook(kHeater, 1, [this](std::span<const std::uint8_t> value) {
      Physics& p = *p_;
      if (value.empty()) return 0u;
      // Mode 3 starts the heater test: regulation stops, and Step powers the heater from the
      // current in sub 2. Any other mode ends the test and drops TestReady back to Standby.
      if (value[0] == 3) {
        p.Stop();
        p.testS = 0;
        if (p.state != kError) p.state = kStandby;
      } else if (p.state == kTestReady) {
        p.state = kStandby;
      }
      if (value[0] != 3) p.testS = -1;
      return 0u;
    });
    // Every write of sub 1, whatever its value, counts as a heartbeat and arms the watchdog.
    d.SetWriteHook(kWatch, 1, [this](std::span<const std::uint8_t>) {
      p_->watchArmed = true;
      p_->sinceHeartbeatS = 0;
      ++p_->heartbeats;
      return 0u;
    });
  });
  // Physics starts with testS 0, which would mean a running test; -1 starts outside it.
  p_->testS = -1;
  // Setting the clock here keeps the first tick's dt to about one step.
  lastTickUs_ = platform::ProcessClock().NowUs();
  Schedule(kStepMs, [this] { Tick(); });
}

OvenEmulator::~OvenEmulator() { Shutdown(); }

void OvenEmulator::Tick() {
  const std::int64_t nowUs = platform::ProcessClock().NowUs();
  // A late tick is integrated as one step, capped at 10 s.
  const double dt = std::min(static_cast<double>(nowUs - lastTickUs_) / 1e6, 10.0);
  lastTickUs_ = nowUs;
  // The frame is built under the lock and sent once the lock is released.
  std::optional<std::array<std::uint8_t, 6>> pdo;
  Locked([&](ObjectDictionary& d) {
    Step(d, dt);
    Physics& p = *p_;
    p.pdoDueS -= dt;
    // Skipped while the reading is 0, as with an open sensor, or while the node is lost.
    if (p.pdoDueS <= 0 && p.reading > 0 && p.fault != OvenFault::LostNode) {
      p.pdoDueS = static_cast<double>(kPdoPeriodMs) / 1000;
      // Layout: the float reading in bytes 0 to 3, the state in byte 4, and byte 5 zero.
      std::array<std::uint8_t, 6> bytes{};
      const auto f = static_cast<float>(p.reading);
      std::memcpy(bytes.data(), &f, 4);
      bytes[4] = p.state;
      pdo = bytes;
    }
  });
  if (pdo) SendPdo(1, *pdo);
  Schedule(kStepMs, [this] { Tick(); });
}

void OvenEmulator::Step(ObjectDictionary& d, double dt) {
  Physics& p = *p_;
  if (dt <= 0) return;
  // The module stops its heater when the option's heartbeat stops coming.
  const double timeoutS = static_cast<double>(d.Unsigned(kWatch, 2)) * cancomm::RealTimeScale();
  if (p.watchArmed && timeoutS > 0) {
    p.sinceHeartbeatS += dt;
    // Trips only while the heater is in use; an idle oven just keeps counting.
    if (p.sinceHeartbeatS > timeoutS && (p.moving || p.power > 0)) {
      p.Stop();
      p.state = kError;
    }
  }
  const double target = d.Real32(kControl, 1);
  // The rate is in K/min and floored at 0.01, so the ramp always advances.
  const double rate = std::max(static_cast<double>(d.Real32(kControl, 2)), 0.01);  // K/min
  // The test branch is checked before regulation. After kTestReadyAfterS the heater gets I²R from
  // the current in sub 2, clamped to kMaxPower. Before that, or in error, the heater gets no
  // power.
  if (p.testS >= 0) {
    p.testS += dt;
    if (p.state != kError && p.testS >= kTestReadyAfterS) p.state = kTestReady;
    const double amps = d.Real32(kHeater, 2);
    p.power = p.state == kTestReady ? std::clamp(amps * amps * kHeaterOhms, 0.0, kMaxPower) : 0.0;
  } else if (p.moving) {
    // Example: at 20 K/min with dt 0.005 s the ramp moves 20 / 60 × 0.005 ≈ 0.0017 K toward the
    // target, and it stops exactly on the target.
    const double step = rate / 60 * dt;
    p.ramp = p.ramp < target ? std::min(p.ramp + step, target) : std::max(p.ramp - step, target);
    // Open sensor: the loop sees 0 K and drives the heater as hard as it can.
    const double seen = p.fault == OvenFault::SensorOpen ? 0 : p.reading;
    // Feed-forward power that would hold the ramp temperature against the loss to the chamber; the
    // proportional term is added on top.
    const double hold = kLoss * (p.ramp - p.Chamber());
    p.power = std::clamp(hold + kGain * (p.ramp - seen), 0.0, kMaxPower);
    const double error = std::fabs(p.reading - target);
    if (p.fault == OvenFault::SensorOpen) {
      p.state = kError;
    } else if (p.ramp != target) {
      p.state = kRamping;
      p.withinS = 0;
    } else if (error > kNearBand) {
      p.state = kTracking;
      p.withinS = 0;
    } else {
      p.withinS = error <= kStableBand ? p.withinS + dt : 0;
      p.state = p.withinS >= kSettledAfterS ? kSettled : p.withinS >= kStableAfterS ? kStable : kNear;
    }
  } else {
    p.power = 0;
  }
  // Explicit Euler step of the heat balance: heater power minus the loss to the chamber, divided
  // by the heat capacity.
  p.temperature += (p.power - kLoss * (p.temperature - p.Chamber())) / kHeatCapacity * dt;
  const double sensed = p.temperature + (p.fault == OvenFault::OverTemperature ? kRunawayOffset : 0);
  // The sensor lags with time constant kSensorTau. The min keeps a long dt from overshooting: with
  // dt at or above kSensorTau the reading jumps straight to the sensed value.
  p.reading += (sensed - p.reading) * std::min(dt / kSensorTau, 1.0);
  // An open sensor reads 0 whatever the modelled temperature is.
  if (p.fault == OvenFault::SensorOpen) p.reading = 0;
}

void OvenEmulator::SetChamber(std::function<double()> chamber) {
  Locked([&](ObjectDictionary&) {
    p_->chamber = std::move(chamber);
    // Starts the oven, the sensor and the ramp at the chamber temperature, in equilibrium with no
    // heater power.
    p_->temperature = p_->reading = p_->ramp = p_->Chamber();
  });
}

void OvenEmulator::InjectFault(OvenFault fault) {
  Locked([&](ObjectDictionary&) {
    p_->fault = fault;
    // An open sensor shows as an error at once, not on the next step.
    if (fault == OvenFault::SensorOpen) p_->state = kError;
  });
  // Off the bus: no answers, no heartbeats, no process data; the heater runs on by itself.
  if (fault == OvenFault::LostNode) CanSlave::PowerOff();
}

void OvenEmulator::OnReset() {
  Locked([&](ObjectDictionary& d) {
    p_->Stop();
    p_->testS = -1;
    p_->watchArmed = false;
    // A reset clears the error state unless the sensor is open.
    p_->state = p_->fault == OvenFault::SensorOpen ? kError : kStandby;
    // Zeroes the stored control bytes to match the stopped heater, without running their hooks.
    d.SetUnsigned(kControl, 4, 0);
    d.SetUnsigned(kHeater, 1, 0);
  });
}

void OvenEmulator::OnPowerOff() {
  Locked([&](ObjectDictionary&) {
    // A lost node keeps its power (and its heater) while it is off the bus.
    if (p_->fault == OvenFault::LostNode) return;
    p_->Stop();
    p_->testS = -1;
    p_->watchArmed = false;
    p_->state = kStandby;
  });
}

// Each accessor reads one value under the slave lock.
double OvenEmulator::TemperatureK() {
  return Locked([&](ObjectDictionary&) { return p_->temperature; });
}

double OvenEmulator::ReadingK() {
  return Locked([&](ObjectDictionary&) { return p_->reading; });
}

double OvenEmulator::HeaterPowerW() {
  return Locked([&](ObjectDictionary&) { return p_->power; });
}

int OvenEmulator::OvenState() {
  return Locked([&](ObjectDictionary&) { return static_cast<int>(p_->state); });
}

double OvenEmulator::TargetK() {
  return Locked(
      [&](ObjectDictionary& d) { return static_cast<double>(d.Real32(kControl, 1)); });
}

int OvenEmulator::HeartbeatsSeen() {
  return Locked([&](ObjectDictionary&) { return p_->heartbeats; });
}

}  // namespace sorbex::sim::modules
